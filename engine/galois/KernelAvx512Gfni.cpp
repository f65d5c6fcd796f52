// The GF(2^8) affine kernel on 512-bit vectors (GFNI with AVX-512BW): 256 bytes a step.
#include "engine/galois/Kernels.h"

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,gfni")
#include "engine/galois/AffineKernel.h"

namespace fendrel::galois::detail {
namespace {

// Bit i set for byte i of a vector: the high bytes of the words.
constexpr __mmask64 highBytes = 0xAAAAAAAAAAAAAAAAull;

struct Avx512Gfni {
    // 2 * 4 of the 32 registers hold the target.
    static constexpr std::size_t blockVectors = 4;

    [[gnu::always_inline]] static __m512i Repeat(std::uint64_t matrix) {
        return _mm512_set1_epi64(static_cast<long long>(matrix));
    }
    // The high bytes' matrix applied under a mask, merged into the low bytes' result.
    [[gnu::always_inline]] static __m512i EachHalf(__m512i words, __m512i lowMatrix, __m512i highMatrix) {
        return _mm512_mask_gf2p8affine_epi64_epi8(_mm512_gf2p8affine_epi64_epi8(words, lowMatrix, 0), highBytes,
                                                  words, highMatrix, 0);
    }
    [[gnu::always_inline]] static __m512i SwapBytes(__m512i words) {
        return _mm512_or_si512(_mm512_slli_epi16(words, 8), _mm512_srli_epi16(words, 8));
    }
};

} // namespace

void MultiplyAddManyAvx512Gfni(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                               void* target, std::size_t bytes) {
    MultiplyAddManyAffine<__m512i, Avx512Gfni>(factors, sources, sourceCount, target, bytes);
}

} // namespace fendrel::galois::detail

#pragma GCC pop_options
