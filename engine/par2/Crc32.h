#pragma once

#include <cstddef>
#include <cstdint>

namespace fendrel::par2 {

// The CRC-32 of PAR2's slice checksums (that of zip and Ethernet): folded with the processor's
// carry-less multiply where it has one, zlib's otherwise.
std::uint32_t Crc32(const void* bytes, std::size_t count, std::uint32_t previous = 0);

// The same from zlib alone, the reference the folded one is held to.
std::uint32_t Crc32Portable(const void* bytes, std::size_t count, std::uint32_t previous = 0);

} // namespace fendrel::par2
