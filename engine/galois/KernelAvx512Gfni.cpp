// The GF(2^8) affine kernel (GFNI on 512-bit vectors): multiplication by a factor is linear over GF(2),
// a 16x16 bit matrix, that is four 8x8 matrices from input bytes to result bytes, and one
// instruction applies an 8x8 matrix to 64 bytes at once. Words stay in PAR2's order: the even bytes
// of a vector are low bytes, the odd ones high, so a byte mask picks the matrix per byte. The
// contributions that belong to the other byte of their word are gathered apart and swapped into
// place once per block, not once per source. Masked loads and stores do the last partial vector.
#include "engine/galois/Kernels.h"

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,gfni")

namespace fendrel::galois::detail {
namespace {

constexpr std::size_t vectorBytes = 64;
// Vectors of the target kept in registers while the sources pass: 2 * 4 of the 32 registers.
constexpr std::size_t vectorsPerBlock = 4;
// Factors whose matrices are made at once: 64 * 32 bytes on the stack.
constexpr std::size_t sourcesPerPass = 64;
// Bit i set for byte i of a vector: the high bytes of the words.
constexpr __mmask64 highBytes = 0xAAAAAAAAAAAAAAAAull;

struct Matrices {
    __m512i lowFromLow, highFromHigh, highFromLow, lowFromHigh;
};

[[gnu::always_inline]] inline Matrices Broadcast(const AffineMatrices& matrices) {
    return {_mm512_set1_epi64(static_cast<long long>(matrices.lowFromLow)),
            _mm512_set1_epi64(static_cast<long long>(matrices.highFromHigh)),
            _mm512_set1_epi64(static_cast<long long>(matrices.highFromLow)),
            _mm512_set1_epi64(static_cast<long long>(matrices.lowFromHigh))};
}

// `count` vectors of the target from `at` on, the last of them cut to the bytes in `lastMask`.
template <std::size_t count>
[[gnu::always_inline]] inline void AddBlock(const AffineMatrices* matrices, const void* const* sources,
                                            std::size_t sourceCount, unsigned char* target, std::size_t at,
                                            __mmask64 lastMask) {
    __mmask64 masks[count];
    __m512i inPlace[count], swapped[count];
    for (std::size_t v = 0; v < count; ++v) {
        masks[v] = v + 1 == count ? lastMask : ~__mmask64{0};
        inPlace[v] = _mm512_maskz_loadu_epi8(masks[v], target + at + v * vectorBytes);
        swapped[v] = _mm512_setzero_si512();
    }
    for (std::size_t i = 0; i < sourceCount; ++i) {
        const Matrices m = Broadcast(matrices[i]);
        const auto* in = static_cast<const unsigned char*>(sources[i]) + at;
        for (std::size_t v = 0; v < count; ++v) {
            const __m512i words = _mm512_maskz_loadu_epi8(masks[v], in + v * vectorBytes);
            const __m512i same = _mm512_mask_gf2p8affine_epi64_epi8(
                _mm512_gf2p8affine_epi64_epi8(words, m.lowFromLow, 0), highBytes, words, m.highFromHigh, 0);
            const __m512i other = _mm512_mask_gf2p8affine_epi64_epi8(
                _mm512_gf2p8affine_epi64_epi8(words, m.highFromLow, 0), highBytes, words, m.lowFromHigh, 0);
            inPlace[v] = _mm512_xor_si512(inPlace[v], same);
            swapped[v] = _mm512_xor_si512(swapped[v], other);
        }
    }
    const __m512i swapBytes =
        _mm512_set_epi64(0x0E0F0C0D0A0B0809ll, 0x0607040502030001ll, 0x0E0F0C0D0A0B0809ll, 0x0607040502030001ll,
                         0x0E0F0C0D0A0B0809ll, 0x0607040502030001ll, 0x0E0F0C0D0A0B0809ll, 0x0607040502030001ll);
    for (std::size_t v = 0; v < count; ++v) {
        const __m512i sum = _mm512_xor_si512(inPlace[v], _mm512_shuffle_epi8(swapped[v], swapBytes));
        _mm512_mask_storeu_epi8(target + at + v * vectorBytes, masks[v], sum);
    }
}

void AddPass(const AffineMatrices* matrices, const void* const* sources, std::size_t sourceCount,
             unsigned char* target, std::size_t bytes) {
    constexpr std::size_t blockBytes = vectorsPerBlock * vectorBytes;
    std::size_t at = 0;
    for (; at + blockBytes <= bytes; at += blockBytes) {
        AddBlock<vectorsPerBlock>(matrices, sources, sourceCount, target, at, ~__mmask64{0});
    }
    for (; at < bytes; at += vectorBytes) {
        const std::size_t left = bytes - at;
        const __mmask64 mask = left >= vectorBytes ? ~__mmask64{0} : (__mmask64{1} << left) - 1;
        AddBlock<1>(matrices, sources, sourceCount, target, at, mask);
    }
}

} // namespace

void MultiplyAddManyAvx512Gfni(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                               void* target, std::size_t bytes) {
    AffineMatrices matrices[sourcesPerPass];
    for (std::size_t first = 0; first < sourceCount; first += sourcesPerPass) {
        const std::size_t count = PassSize(sourceCount - first, sourcesPerPass);
        for (std::size_t i = 0; i < count; ++i) {
            matrices[i] = AffineMatricesOf(factors[first + i]);
        }
        AddPass(matrices, sources + first, count, static_cast<unsigned char*>(target), bytes);
    }
}

} // namespace fendrel::galois::detail

#pragma GCC pop_options
