#pragma once

#include <cstdint>
#include <string_view>

namespace fendrel::pages {

// Reads a whole number as the piece size field takes it: leading blanks, an optional sign,
// then decimal digits (-2147483648 to 2147483647) or "$", "x", "X", "0x", "0X" and hex digits
// that fit in 32 bits, read as two's complement ($FFFFFFFF is -1); nothing may follow.
// Anything else throws Error("'<text>' is not a valid integer value").
std::int32_t StrToInt(std::string_view text);

} // namespace fendrel::pages
