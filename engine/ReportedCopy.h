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
    ReportedCopy(TProgressBar& progress, std::int64_t total) : progress_(progress), total_(total) {}

    // Copies exactly `count` bytes from source to target; errors as FileStream::CopyTo, and
    // Cancelled when the bar asks for it.
    void Copy(FileStream& source, FileStream& target, std::int64_t count);

    // Copies exactly `count` bytes of source from `offset` on through the flight's buffers, each
    // read once, hashed by the flight's readers and written to target as it is (no target: only
    // hashed). Errors as FileStream::ReadExactlyAt and Write, and Cancelled when the bar asks.
    void CopyThrough(const FileStream& source, std::int64_t offset, std::int64_t count, BytesInFlight& flight,
                     FileStream* target);

private:
    TProgressBar& progress_;
    std::int64_t total_;
    std::int64_t done_ = 0;
    std::int64_t untold_ = 0; // bytes copied through the flight since the bar was last told
    CopyBuffer buffer_;
};

} // namespace fendrel
