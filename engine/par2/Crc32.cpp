#include "engine/par2/Crc32.h"

#include <array>
#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace fendrel::par2 {
namespace {

#if defined(__x86_64__)

// The CRC's polynomial, bit-reversed as the CRC reads bytes low bit first.
constexpr std::uint32_t kReversedPolynomial = 0xedb88320;

// The byte-at-a-time CRC without the inversions at either end, for the folded value's last bytes.
constexpr std::array<std::uint32_t, 256> kByteTable = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 1) ? (crc >> 1) ^ kReversedPolynomial : crc >> 1;
        }
        table[byte] = crc;
    }
    return table;
}();

std::uint32_t RawCrc(std::uint32_t crc, const unsigned char* bytes, std::size_t count) {
    for (std::size_t index = 0; index < count; ++index) {
        crc = kByteTable[(crc ^ bytes[index]) & 0xff] ^ (crc >> 8);
    }
    return crc;
}

// x^(512+32) and x^(512-32) mod P, bit-reversed and shifted as a reflected carry-less product
// wants them: moving a 128-bit value 64 bytes further on; then the same for 16 bytes.
constexpr long long kBy64Low = 0x154442bd4;
constexpr long long kBy64High = 0x1c6e41596;
constexpr long long kBy16Low = 0x1751997d0;
constexpr long long kBy16High = 0x0ccaa009e;

// Below this the folding's set-up costs more than it saves.
constexpr std::size_t kSmallestFolded = 64;

[[gnu::target("pclmul,sse4.1")]] __m128i Fold(__m128i value, __m128i constants) {
    return _mm_xor_si128(_mm_clmulepi64_si128(value, constants, 0x00),
                         _mm_clmulepi64_si128(value, constants, 0x11));
}

[[gnu::target("pclmul,sse4.1")]] __m128i Load(const unsigned char* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// Four 128-bit lanes are multiplied forward over the bytes and added to those they land on; what
// is left, 16 bytes congruent to everything before it, is finished a byte at a time.
[[gnu::target("pclmul,sse4.1")]] std::uint32_t FoldedCrc(const unsigned char* bytes, std::size_t count,
                                                         std::uint32_t previous) {
    const std::uint32_t start = ~previous;
    __m128i lanes[4] = {Load(bytes), Load(bytes + 16), Load(bytes + 32), Load(bytes + 48)};
    lanes[0] = _mm_xor_si128(lanes[0], _mm_cvtsi32_si128(static_cast<int>(start)));
    bytes += 64;
    count -= 64;
    const __m128i by64 = _mm_set_epi64x(kBy64High, kBy64Low);
    for (; count >= 64; bytes += 64, count -= 64) {
        for (int lane = 0; lane < 4; ++lane) {
            lanes[lane] = _mm_xor_si128(Fold(lanes[lane], by64), Load(bytes + 16 * lane));
        }
    }
    const __m128i by16 = _mm_set_epi64x(kBy16High, kBy16Low);
    __m128i folded = lanes[0];
    for (int lane = 1; lane < 4; ++lane) {
        folded = _mm_xor_si128(Fold(folded, by16), lanes[lane]);
    }
    for (; count >= 16; bytes += 16, count -= 16) {
        folded = _mm_xor_si128(Fold(folded, by16), Load(bytes));
    }
    alignas(16) unsigned char rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), folded);
    return ~RawCrc(RawCrc(0, rest, sizeof rest), bytes, count);
}

const bool kHasCarrylessMultiply = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");

#endif

} // namespace

std::uint32_t Crc32Portable(const void* bytes, std::size_t count, std::uint32_t previous) {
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

std::uint32_t Crc32(const void* bytes, std::size_t count, std::uint32_t previous) {
#if defined(__x86_64__)
    if (kHasCarrylessMultiply && count >= kSmallestFolded) {
        return FoldedCrc(static_cast<const unsigned char*>(bytes), count, previous);
    }
#endif
    return Crc32Portable(bytes, count, previous);
}

} // namespace fendrel::par2
