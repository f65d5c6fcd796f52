/*
 * Turns a piece size typed as text into a byte count. The text is first compared with the names of
 * the standard sizes, then read as a decimal number followed by exactly one suffix from a fixed
 * table. Both comparisons are case-sensitive, and text that fits neither gives nothing.
 */
#include "cli/PieceSize.h"

#include "engine/PieceNames.h"
#include "engine/StandardSizes.h"

#include <array>
#include <charconv>
#include <string>

namespace fendrel::cli {
namespace {

struct Suffix {
    std::string_view text;
    std::uint64_t factor;
};

constexpr std::uint64_t kKibi = 1024;
constexpr std::uint64_t kKilo = 1000;
constexpr std::array<Suffix, 13> kSuffixes{{
    {"", 1},
    {"K", kKibi},
    {"M", kKibi* kKibi},
    {"G", kKibi* kKibi* kKibi},
    {"T", kKibi* kKibi* kKibi* kKibi},
    {"KiB", kKibi},
    {"MiB", kKibi* kKibi},
    {"GiB", kKibi* kKibi* kKibi},
    {"TiB", kKibi* kKibi* kKibi* kKibi},
    {"KB", kKilo},
    {"MB", kKilo* kKilo},
    {"GB", kKilo* kKilo* kKilo},
    {"TB", kKilo* kKilo* kKilo* kKilo},
}};

// A standard size by its name as listed, or, for names with a fraction, without the blank.
std::optional<std::int64_t> StandardSizeNamed(std::string_view text) {
    for (const StandardSize& size : StandardSizes()) {
        std::string joined(size.name);
        if (const std::size_t blank = joined.find(' '); blank != std::string::npos) {
            joined.erase(blank, 1);
        }
        // Only a name with a point may lose its blank: "1.44MB" cannot be a whole number with a
        // suffix, while "64KB" can, and is left to the table as 64 * 1000 = 64000 bytes.
        const bool hasFraction = size.name.find('.') != std::string_view::npos;
        if (text == size.name || (hasFraction && text == joined)) {
            return size.bytes;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::int64_t> ParsePieceSize(std::string_view text) {
    if (const auto standard = StandardSizeNamed(text)) {
        return standard;
    }
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end == text.data()) {
        return std::nullopt;
    }
    const std::string_view suffix(end, static_cast<std::size_t>(text.data() + text.size() - end));
    for (const Suffix& known : kSuffixes) {
        if (suffix == known.text) {
            // Dividing the limit keeps the test itself from overflowing: 20000000T is about 2.2e19
            // bytes, past 64 bits, and multiplied first it would wrap to a smaller number.
            if (number == 0 || number > static_cast<std::uint64_t>(kLargestPieceSize) / known.factor) {
                return std::nullopt;
            }
            return static_cast<std::int64_t>(number * known.factor);
        }
    }
    return std::nullopt;
}

} // namespace fendrel::cli
