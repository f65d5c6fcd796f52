#include "pages/IntegerText.h"

#include "engine/Error.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

namespace fendrel::pages {
namespace {

constexpr std::uint64_t kLargestMagnitude = std::uint64_t{1} << 63; // of a negative 64-bit number
constexpr std::uint64_t kLargestHex = ~std::uint64_t{0};

// Reads the digits of `text` in `base`; false when any other character is there or the
// value passes `limit`.
bool ReadDigits(std::string_view text, int base, std::uint64_t limit, std::uint64_t& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return !text.empty() && error == std::errc() && end == text.data() + text.size() && value <= limit;
}

// The digits after a hexadecimal prefix, or nothing when the text has no such prefix.
std::optional<std::string_view> HexDigitsAfterPrefix(std::string_view text) {
    for (const std::string_view prefix : {"0x", "0X", "$", "x", "X"}) {
        if (text.substr(0, prefix.size()) == prefix) {
            return text.substr(prefix.size());
        }
    }
    return std::nullopt;
}

} // namespace

std::int64_t StrToInt64(std::string_view text) {
    const auto invalid = [&] {
        std::string message(1, '\'');
        message.append(text).append("' is not a valid integer value");
        return Error(message);
    };
    std::string_view rest = text.substr(std::min(text.find_first_not_of(' '), text.size()));
    const bool negative = !rest.empty() && rest.front() == '-';
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) {
        rest.remove_prefix(1);
    }
    std::uint64_t value = 0;
    const auto hexDigits = HexDigitsAfterPrefix(rest);
    const bool read = hexDigits
                          ? ReadDigits(*hexDigits, 16, kLargestHex, value)
                          : ReadDigits(rest, 10, negative ? kLargestMagnitude : kLargestMagnitude - 1, value);
    if (!read) {
        throw invalid();
    }
    // Hex digits are two's complement; a "-" negates either form.
    return static_cast<std::int64_t>(negative ? 0u - value : value);
}

} // namespace fendrel::pages
