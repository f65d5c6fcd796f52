#pragma once

#include <cstdint>
#include <string_view>

namespace fendrel::pages {

// Reads a whole number as the piece size field takes it: leading blanks, an optional sign,
// then decimal digits (-9223372036854775808 to 9223372036854775807) or "$", "x", "X", "0x", "0X"
// and hex digits that fit in 64 bits, read as two's complement ($FFFFFFFFFFFFFFFF is -1);
// nothing may follow. Anything else throws Error("'<text>' is not a valid integer value").
std::int64_t StrToInt64(std::string_view text);

} // namespace fendrel::pages
