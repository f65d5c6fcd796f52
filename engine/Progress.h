#pragma once

#include <cstdint>

namespace fendrel {

// What the engine needs of a progress bar: a position from 0 to 100.
class TProgressBar {
public:
    virtual ~TProgressBar() = default;
    virtual void SetPosition(int position) = 0;

    // Bytes copied so far out of all the job will copy, told every few MiB during a copy,
    // for front ends that show a finer bar or a rate. Bars that need only the position ignore it.
    virtual void BytesCopied(std::int64_t done, std::int64_t total) {
        (void)done;
        (void)total;
    }

    // Asked between pieces and at least every 64 MiB of a copy, from the thread that called the
    // engine; true stops the job with Cancelled, after it has cleaned up.
    virtual bool CancelRequested() { return false; }
};

} // namespace fendrel
