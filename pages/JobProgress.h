#pragma once
// What a page shows while its job runs: the bar's position from what the engine tells, and a
// line with the percentage, the bytes done, the speed and the time left; then what became of it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fendrel::pages {

enum class JobKind { Split, Join };

// The bar of one job, fed from the engine's calls to its TProgressBar. Each call returns the
// position to show when the bar moves; it never moves back. A split's bar shows the share of
// the source copied; a join's goes to kJoinOutputOpen once the output is open and on by the share
// of bytes joined, to 100 at the end. Not shared between threads: one per job, called where the engine
// calls its bar.
class JobBar {
public:
    explicit JobBar(JobKind kind) : kind_(kind) {}

    std::optional<int> OnSetPosition(int position);
    std::optional<int> OnBytesCopied(std::int64_t done, std::int64_t total);

private:
    std::optional<int> MoveTo(int position);

    JobKind kind_;
    int shown_ = 0;
    std::int64_t done_ = 0;
    std::int64_t total_ = -1; // not told yet
};

// The line under a running job: "45 %  ·  1.2 GiB of 2.7 GiB  ·  85.3 MiB/s  ·  18 s left".
// The percentage is the share of bytes done once `total` is known (a join's bar runs ahead of
// it, from kJoinOutputOpen), the bar's `position` before. Speed and time left appear once `seconds` (since
// the job began) and `done` give a rate.
std::string ProgressText(int position, std::int64_t done, std::int64_t total, double seconds);

// A byte count as people read it: "512 bytes", "1.4 MiB", "2.7 GiB".
std::string ByteCountText(std::int64_t bytes);

// A duration in whole units: "18 s", "3 min 05 s", "1 h 02 min".
std::string DurationText(double seconds);

// While a cancel takes effect (up to a few seconds with large pieces), and once it has.
inline constexpr std::string_view kStopping = "Stopping...";
inline constexpr std::string_view kCancelled = "Cancelled";

} // namespace fendrel::pages
