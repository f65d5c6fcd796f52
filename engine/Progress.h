#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace fendrel {

// The total that BytesCopied gives for a job whose size is not known (a stream read to its end).
inline constexpr std::int64_t kUnknownTotal = -1;

// What the engine needs of a progress bar: a position from 0 to 100.
class TProgressBar {
public:
    virtual ~TProgressBar() = default;
    virtual void SetPosition(int position) = 0;

    // Bytes copied so far out of all the job will copy, told every few MiB during a copy,
    // for front ends that show a finer bar or a rate (kUnknownTotal: the total is not known).
    // Bars that need only the position ignore it.
    virtual void BytesCopied(std::int64_t done, std::int64_t total) {
        (void)done;
        (void)total;
    }

    // Asked between pieces and at least every 64 MiB of a copy, from the thread that called the
    // engine; true stops the job with Cancelled, after it has cleaned up.
    virtual bool CancelRequested() { return false; }

    // The pieces a join rebuilt from recovery data before joining, told once they are in place.
    virtual void PiecesRebuilt(const std::vector<std::string>& names) { (void)names; }
};

// A bar for work that shows no progress of its own.
class NoProgress : public TProgressBar {
public:
    void SetPosition(int) override {}
};

// A part of a bar for one stage of a longer job: the stage's positions and byte counts, each from
// 0 to its own total, land between `before` and `before + span` out of `total` units of the bar.
class PartOfBar : public TProgressBar {
public:
    PartOfBar(TProgressBar& bar, std::int64_t before, std::int64_t span, std::int64_t total)
        : bar_(bar), before_(before), span_(span), total_(total) {}
    void SetPosition(int position) override {
        bar_.SetPosition(
            static_cast<int>((before_ + span_ * position / 100) * 100 / std::max<std::int64_t>(total_, 1)));
    }
    void BytesCopied(std::int64_t done, std::int64_t total) override {
        bar_.BytesCopied(before_ + (total == 0 ? span_ : span_ * done / total), total_);
    }
    bool CancelRequested() override { return bar_.CancelRequested(); }
    void PiecesRebuilt(const std::vector<std::string>& names) override { bar_.PiecesRebuilt(names); }

private:
    TProgressBar& bar_;
    std::int64_t before_;
    std::int64_t span_;
    std::int64_t total_;
};

} // namespace fendrel
