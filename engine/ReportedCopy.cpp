#include "engine/ReportedCopy.h"

#include "engine/Error.h"

#include <algorithm>

namespace fendrel {

void ReportedCopy::Copy(FileStream& source, FileStream& target, std::int64_t count) {
    while (count > 0) {
        if (progress_.CancelRequested()) {
            throw Cancelled();
        }
        const std::int64_t step = std::min(count, kBytesBetweenReports);
        source.CopyTo(target, step, buffer_);
        count -= step;
        done_ += step;
        if (written_) {
            written_->Advance(done_);
        }
        progress_.BytesCopied(done_, total_);
    }
}

} // namespace fendrel
