#include "engine/par2/Crc32.h"

#include <zlib.h>

namespace fendrel::par2 {

std::uint32_t Crc32(const void* bytes, std::size_t count, std::uint32_t previous) {
    // zlib counts in uInt; a slice may be larger.
    constexpr std::size_t kMostPerCall = 1u << 30;
    auto crc = static_cast<uLong>(previous);
    const auto* next = static_cast<const Bytef*>(bytes);
    while (count > 0) {
        const std::size_t step = count < kMostPerCall ? count : kMostPerCall;
        crc = ::crc32(crc, next, static_cast<uInt>(step));
        next += step;
        count -= step;
    }
    return static_cast<std::uint32_t>(crc);
}

} // namespace fendrel::par2
