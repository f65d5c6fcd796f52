/*
 * Writes each byte as two digits, high half first, so 0x0F gives "0f"; both platforms' HexDigest
 * use it.
 */
#include "engine/Sha256.h"

namespace fendrel {

std::string Sha256::Hex(const unsigned char* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t index = 0; index < count; ++index) {
        text += kDigits[bytes[index] >> 4];
        text += kDigits[bytes[index] & 0xF];
    }
    return text;
}

} // namespace fendrel
