#include "ReportedCopy.h"

#include <algorithm>

namespace fendrel {
namespace {

// Often enough for a smooth bar and a rate on a terminal (several times a second even at
// 2 GB/s), rarely enough that the kernel copies in long runs.
constexpr std::int64_t kReportInterval = 64 * CopyBuffer::kSize;

} // namespace

void ReportedCopy::Copy(FileStream& source, FileStream& target, std::int64_t count) {
    while (count > 0) {
        const std::int64_t step = std::min(count, kReportInterval);
        source.CopyTo(target, step, buffer_);
        count -= step;
        done_ += step;
        progress_.BytesCopied(done_, total_);
    }
}

} // namespace fendrel
