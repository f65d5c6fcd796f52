/*
 * Redraws one terminal line in place as a job reports its bytes. Reports store the counts and pass
 * through a time limit before drawing; the destructor skips that limit, so the last figures are
 * shown before the line ends.
 */
#include "cli/ProgressLine.h"

#include "cli/Terminal.h"

#include <algorithm>
#include <array>

namespace fendrel::cli {
namespace {

constexpr std::chrono::milliseconds kRedrawInterval(100);

} // namespace

bool ProgressLine::CancelRequested() {
    return InterruptingSignal() != 0;
}

std::string HumanBytes(double bytes) {
    static constexpr std::array<const char*, 5> kUnits{"B", "KiB", "MiB", "GiB", "TiB"};
    std::size_t unit = 0;
    // Stops at TiB however large the count; 1536 becomes "1.5 KiB", while 1023 stays in whole
    // bytes.
    while (bytes >= 1024 && unit + 1 < kUnits.size()) {
        bytes /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", bytes, kUnits[unit]);
    return text;
}

ProgressLine::ProgressLine(std::FILE* terminal, std::string label)
    : terminal_(terminal), label_(std::move(label)), started_(std::chrono::steady_clock::now()) {}

ProgressLine::~ProgressLine() {
    // A job that never drew leaves no blank line behind.
    if (shown_) {
        Draw(true);
        std::fputc('\n', terminal_);
    }
}

void ProgressLine::SetPosition(int) {
    Draw(false);
}

void ProgressLine::BytesCopied(std::int64_t done, std::int64_t total) {
    done_ = done;
    total_ = total;
    Draw(false);
}

void ProgressLine::Draw(bool force) {
    const auto now = std::chrono::steady_clock::now();
    // The first draw passes whatever the clock says, since drawn_ holds no time yet.
    if (!force && shown_ && now - drawn_ < kRedrawInterval) {
        return;
    }
    drawn_ = now;
    shown_ = true;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    // A stream's end is not known: no share of it to show.
    if (total_ != kUnknownTotal) {
        // Going from 50 of 100 bytes to 60 of 200 gives 30, but 50 stays.
        percentShown_ = std::max(percentShown_, total_ > 0 ? done_ * 100 / total_ : 100);
    }
    const std::string percent = total_ == kUnknownTotal ? std::string() : std::to_string(percentShown_) + "%";
    const std::string rate = seconds > 0 ? HumanBytes(done_ / seconds) + "/s" : "";
    // The closing escape erases what a longer previous text left behind.
    std::fprintf(terminal_, "\r%s %4s  %s  %s\x1b[K", label_.c_str(), percent.c_str(), HumanBytes(done_).c_str(),
                 rate.c_str());
    std::fflush(terminal_);
}

} // namespace fendrel::cli
