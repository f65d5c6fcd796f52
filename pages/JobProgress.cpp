#include "pages/JobProgress.h"

#include "engine/Joiner.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace fendrel::pages {
namespace {

constexpr int kFull = 100;
// Too early for a rate that means anything: the first moments measure the disk's cache.
constexpr double kSecondsBeforeRate = 0.5;

std::string Format(const char* format, auto... values) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), format, values...);
    return text.data();
}

} // namespace

std::optional<int> JobBar::MoveTo(int position) {
    position = std::clamp(position, 0, kFull);
    if (position <= shown_) {
        return std::nullopt;
    }
    shown_ = position;
    return shown_;
}

std::optional<int> JobBar::OnSetPosition(int position) {
    if (kind_ == JobKind::Split) {
        return MoveTo(position);
    }
    // The joiner's positions around each piece say nothing of the bytes; only its first
    // position (the output is open) and its last (all is joined) are taken.
    if (position == kJoinOutputOpen || (position == kJoinPieceJoined && (total_ < 0 || done_ >= total_))) {
        return MoveTo(position);
    }
    return std::nullopt;
}

std::optional<int> JobBar::OnBytesCopied(std::int64_t done, std::int64_t total) {
    if (total <= 0) {
        return std::nullopt;
    }
    done_ = done;
    total_ = total;
    if (kind_ == JobKind::Split) {
        return MoveTo(static_cast<int>(done * kFull / total));
    }
    // Short of 100 until the joiner says the end is reached: its checks come after the bytes.
    const int joined = kJoinOutputOpen + static_cast<int>(done * (kFull - kJoinOutputOpen) / total);
    return MoveTo(std::min(joined, kFull - 1));
}

std::string ByteCountText(std::int64_t bytes) {
    static constexpr std::array<const char*, 4> kUnits{"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) {
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    }
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    for (; value >= 1024 && unit + 1 < kUnits.size(); ++unit) {
        value /= 1024;
    }
    return Format("%.1f %s", value, kUnits[unit]);
}

std::string DurationText(double seconds) {
    const auto whole = static_cast<long long>(std::ceil(std::max(seconds, 0.0)));
    if (whole < 60) {
        return Format("%lld s", whole);
    }
    if (whole < 3600) {
        return Format("%lld min %02lld s", whole / 60, whole % 60);
    }
    return Format("%lld h %02lld min", whole / 3600, whole % 3600 / 60);
}

std::string ProgressText(int position, std::int64_t done, std::int64_t total, double seconds) {
    if (total <= 0) {
        return std::to_string(position) + " %";
    }
    std::string text = std::to_string(std::clamp(done, std::int64_t{0}, total) * kFull / total) + " %";
    text += "  \xC2\xB7  " + ByteCountText(done) + " of " + ByteCountText(total);
    if (seconds < kSecondsBeforeRate || done <= 0) {
        return text;
    }
    const double bytesPerSecond = static_cast<double>(done) / seconds;
    text += "  \xC2\xB7  " + ByteCountText(static_cast<std::int64_t>(bytesPerSecond)) + "/s";
    text += "  \xC2\xB7  " + DurationText(static_cast<double>(total - done) / bytesPerSecond) + " left";
    return text;
}

} // namespace fendrel::pages
