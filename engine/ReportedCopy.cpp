/*
 * Copies in bounded steps, so that between steps a cancel is obeyed and the bar told. Both methods
 * add to the same done_, so calls made one after another report a single rising count.
 */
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
        progress_.BytesCopied(done_, total_);
    }
}

void ReportedCopy::CopyThrough(const FileStream& source, std::int64_t offset, std::int64_t count,
                               BytesInFlight& flight, FileStream* target) {
    for (std::int64_t done = 0; done < count;) {
        // Each call ends with untold_ at 0, so a copy shorter than the interval never asks about
        // cancelling; CopyPiecesThroughFlight asks before each piece instead.
        if (untold_ >= kBytesBetweenReports) {
            if (progress_.CancelRequested()) {
                throw Cancelled();
            }
            progress_.BytesCopied(done_, total_);
            untold_ = 0;
        }
        const std::span<std::byte> buffer = flight.NextBuffer();
        const auto step = static_cast<std::size_t>(std::min<std::int64_t>(count - done, buffer.size()));
        source.ReadExactlyAt(offset + done, buffer.data(), step);
        // The write below still uses this buffer, so nothing may refill it before NextBuffer is
        // called again.
        flight.Pass(step);
        if (target) {
            target->Write(buffer.first(step));
        }
        done += static_cast<std::int64_t>(step);
        done_ += static_cast<std::int64_t>(step);
        untold_ += static_cast<std::int64_t>(step);
    }
    if (count > 0) {
        progress_.BytesCopied(done_, total_);
        untold_ = 0;
    }
}

} // namespace fendrel
