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

// The 16-byte value congruent to everything before `bytes`, carried over the rest 16 bytes at a
// time; the last few bytes a byte at a time.
[[gnu::target("pclmul,sse4.1")]] std::uint32_t FinishFolded(__m128i folded, const unsigned char* bytes,
                                                            std::size_t count) {
    const __m128i by16 = _mm_set_epi64x(kBy16High, kBy16Low);
    for (; count >= 16; bytes += 16, count -= 16) {
        folded = _mm_xor_si128(Fold(folded, by16), Load(bytes));
    }
    alignas(16) unsigned char rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), folded);
    return ~RawCrc(RawCrc(0, rest, sizeof rest), bytes, count);
}

// Four 128-bit lanes are multiplied forward over the bytes and added to those they land on, then
// into one another.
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
    return FinishFolded(folded, bytes, count);
}

// The same with four 512-bit lanes of four 128-bit ones each, 256 bytes a step, where the processor
// multiplies four pairs at once (VPCLMULQDQ): x^(D+32) and x^(D-32) mod P as above, for D = 2048,
// 384 and 256 (moving 256, 48 and 32 bytes on).
constexpr long long kBy256Low = 0x11542778a;
constexpr long long kBy256High = 0x1322d1430;
constexpr long long kBy48Low = 0x03db1ecdc;
constexpr long long kBy48High = 0x174359406;
constexpr long long kBy32Low = 0x0f1da05aa;
constexpr long long kBy32High = 0x15a546366;

constexpr std::size_t kSmallestWide = 256;

#pragma GCC push_options
#pragma GCC target("avx512f,vpclmulqdq,pclmul,sse4.1")

// The masked form of the extraction, all of whose four words are kept: the unmasked one trips GCC
// 12's -Wuninitialized in its own header.
constexpr __mmask8 kWhole = 0xf;

__m512i FoldWide(__m512i value, __m512i constants) {
    return _mm512_xor_si512(_mm512_clmulepi64_epi128(value, constants, 0x00),
                            _mm512_clmulepi64_epi128(value, constants, 0x11));
}

__m512i LoadWide(const unsigned char* at) {
    return _mm512_loadu_si512(at);
}

__m512i EachLane(long long high, long long low) {
    return _mm512_set_epi64(high, low, high, low, high, low, high, low);
}

std::uint32_t WideFoldedCrc(const unsigned char* bytes, std::size_t count, std::uint32_t previous) {
    __m512i lanes[4] = {LoadWide(bytes), LoadWide(bytes + 64), LoadWide(bytes + 128), LoadWide(bytes + 192)};
    lanes[0] = _mm512_xor_si512(lanes[0], _mm512_maskz_set1_epi32(1, static_cast<int>(~previous)));
    bytes += 256;
    count -= 256;
    const __m512i by256 = EachLane(kBy256High, kBy256Low);
    for (; count >= 256; bytes += 256, count -= 256) {
        for (int lane = 0; lane < 4; ++lane) {
            lanes[lane] = _mm512_xor_si512(FoldWide(lanes[lane], by256), LoadWide(bytes + 64 * lane));
        }
    }
    const __m512i by64 = EachLane(kBy64High, kBy64Low);
    __m512i folded = lanes[0];
    for (int lane = 1; lane < 4; ++lane) {
        folded = _mm512_xor_si512(FoldWide(folded, by64), lanes[lane]);
    }
    for (; count >= 64; bytes += 64, count -= 64) {
        folded = _mm512_xor_si512(FoldWide(folded, by64), LoadWide(bytes));
    }
    // The first three 128-bit parts moved onto the last, 48, 32 and 16 bytes on.
    const __m512i moved =
        FoldWide(folded, _mm512_set_epi64(0, 0, kBy16High, kBy16Low, kBy32High, kBy32Low, kBy48High, kBy48Low));
    const __m128i last = _mm_xor_si128(_mm_xor_si128(_mm512_maskz_extracti32x4_epi32(kWhole, moved, 0),
                                                     _mm512_maskz_extracti32x4_epi32(kWhole, moved, 1)),
                                       _mm_xor_si128(_mm512_maskz_extracti32x4_epi32(kWhole, moved, 2),
                                                     _mm512_maskz_extracti32x4_epi32(kWhole, folded, 3)));
    return FinishFolded(last, bytes, count);
}

#pragma GCC pop_options

const bool kHasCarrylessMultiply = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
const bool kHasWideCarrylessMultiply = [] {
    __builtin_cpu_init();
    return kHasCarrylessMultiply && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq");
}();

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
    if (kHasWideCarrylessMultiply && count >= kSmallestWide) {
        return WideFoldedCrc(static_cast<const unsigned char*>(bytes), count, previous);
    }
    if (kHasCarrylessMultiply && count >= kSmallestFolded) {
        return FoldedCrc(static_cast<const unsigned char*>(bytes), count, previous);
    }
#endif
    return Crc32Portable(bytes, count, previous);
}

} // namespace fendrel::par2
