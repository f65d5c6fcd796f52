#pragma once

#include "engine/Progress.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace fendrel::cli {

// A one-line bar on a terminal: what is being done, the percentage, and the rate, redrawn
// at most ten times a second; a line of its own once finished. The percentage never goes back, as
// a window's bar does not, when a job finds more work on its way (a repair's rebuild).
class ProgressLine : public TProgressBar {
public:
    ProgressLine(std::FILE* terminal, std::string label);
    ~ProgressLine() override;

    void SetPosition(int position) override;
    void BytesCopied(std::int64_t done, std::int64_t total) override;
    bool CancelRequested() override;

private:
    void Draw(bool force);

    std::FILE* terminal_;
    std::string label_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point drawn_;
    std::int64_t done_ = 0;
    std::int64_t total_ = 0;
    std::int64_t percentShown_ = 0;
    bool shown_ = false;
};

// "1.5 GiB"-style text for a byte count.
std::string HumanBytes(double bytes);

} // namespace fendrel::cli
