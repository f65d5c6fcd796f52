#pragma once

#include "engine/FileStream.h"
#include "engine/Hashing.h"
#include "engine/Progress.h"

#include <cstdint>

namespace fendrel {

// Often enough for a smooth bar and a rate on a terminal (several times a second even at
// 2 GB/s), rarely enough that the kernel copies in long runs.
inline constexpr std::int64_t kBytesBetweenReports = 64 * CopyBuffer::kSize;

// A copy that tells the bar how many bytes of the whole job are done, every few MiB.
class ReportedCopy {
public:
    // `written`, if given, learns after every step how many bytes of the job are written.
    ReportedCopy(TProgressBar& progress, std::int64_t total, WrittenSoFar* written = nullptr)
        : progress_(progress), total_(total), written_(written) {}

    // Copies exactly `count` bytes from source to target; errors as FileStream::CopyTo, and
    // Cancelled when the bar asks for it.
    void Copy(FileStream& source, FileStream& target, std::int64_t count);

private:
    TProgressBar& progress_;
    std::int64_t total_;
    WrittenSoFar* written_;
    std::int64_t done_ = 0;
    CopyBuffer buffer_;
};

} // namespace fendrel
