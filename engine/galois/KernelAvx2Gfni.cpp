// The GF(2^8) affine kernel on 256-bit vectors (GFNI with AVX2, as on processors without
// AVX-512): 64 bytes a step.
#include "engine/galois/Kernels.h"

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2,gfni")
#include "engine/galois/AffineKernel.h"

namespace fendrel::galois::detail {
namespace {

struct Avx2Gfni {
    // 2 * 2 of the 16 registers hold the target; 4 hold the matrices.
    static constexpr std::size_t blockVectors = 2;

    [[gnu::always_inline]] static __m256i Repeat(std::uint64_t matrix) {
        return _mm256_set1_epi64x(static_cast<long long>(matrix));
    }
    // Both matrices over every byte, then the high bytes taken from the second result.
    [[gnu::always_inline]] static __m256i EachHalf(__m256i words, __m256i lowMatrix, __m256i highMatrix) {
        return _mm256_blendv_epi8(_mm256_gf2p8affine_epi64_epi8(words, lowMatrix, 0),
                                  _mm256_gf2p8affine_epi64_epi8(words, highMatrix, 0), _mm256_set1_epi16(-256));
    }
    [[gnu::always_inline]] static __m256i SwapBytes(__m256i words) {
        return _mm256_or_si256(_mm256_slli_epi16(words, 8), _mm256_srli_epi16(words, 8));
    }
};

} // namespace

void MultiplyAddManyAvx2Gfni(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                             void* target, std::size_t bytes) {
    MultiplyAddManyAffine<__m256i, Avx2Gfni>(factors, sources, sourceCount, target, bytes);
}

} // namespace fendrel::galois::detail

#pragma GCC pop_options
