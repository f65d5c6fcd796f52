// The GF(2^8) affine kernel on 256-bit vectors (GFNI with AVX2, as on processors without
// AVX-512): 32 bytes a step.
#include "engine/galois/Kernels.h"

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2,gfni")
#include "engine/galois/AffineKernel.h"

namespace fendrel::galois::detail {
namespace {

struct Avx2Gfni {
    using Vector = __m256i;

    // 2 * 4 of the 16 registers hold the target; 4 hold the matrices of two sources. Too few left to
    // pin the source vectors: GCC then spills (MultiplyAddMany fell from 68 to 51 GB/s).
    static constexpr std::size_t blockVectors = 4;
    static constexpr std::size_t matrixBlockVectors = 4;
    static constexpr bool pinsWords = false;

    [[gnu::always_inline]] static __m256i Broadcast(const void* at) {
        return _mm256_broadcastsi128_si256(Load<__m128i>(static_cast<const unsigned char*>(at)));
    }
    [[gnu::always_inline]] static __m256i Shuffle(__m256i bytes, __m256i index) {
        return _mm256_shuffle_epi8(bytes, index);
    }
    [[gnu::always_inline]] static __m256i Xor3(__m256i a, __m256i b, __m256i c) { return a ^ b ^ c; }
    [[gnu::always_inline]] static __m256i Affine(__m256i bytes, __m256i matrices) {
        return _mm256_gf2p8affine_epi64_epi8(bytes, matrices, 0);
    }
};

} // namespace

void MultiplyAddManyAvx2Gfni(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                             void* target, std::size_t bytes) {
    MultiplyAddManyWith<AffineKernel<Avx2Gfni>>(factors, sources, sourceCount, target, bytes);
}

void MultiplyAddMatrixAvx2Gfni(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                               void* const* targets, std::size_t targetCount, std::size_t bytes) {
    MultiplyAddMatrixWith<AffineKernel<Avx2Gfni>>(factors, sources, sourceCount, targets, targetCount, bytes);
}

} // namespace fendrel::galois::detail

#pragma GCC pop_options
