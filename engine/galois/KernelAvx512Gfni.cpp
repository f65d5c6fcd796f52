// The GF(2^8) affine kernel on 512-bit vectors (GFNI with AVX-512BW): 64 bytes a step.
#include "engine/galois/Kernels.h"

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,gfni")
#include "engine/galois/AffineKernel.h"

namespace fendrel::galois::detail {
namespace {

struct Avx512Gfni {
    using Vector = __m512i;

    // 2 * 4 of the 32 registers hold the target in MultiplyAddMany; 2 * 8 in MultiplyAddMatrix, which
    // halves the loads of the matrices a source vector. Measured on a 15-core AMD EPYC, 64 sources
    // into 200 targets: 218-234 GB/s against 205 with 4; MultiplyAddMany, whose sources are read
    // as they are, does best with 4 (88-90 GB/s against 77-81).
    static constexpr std::size_t blockVectors = 4;
    static constexpr std::size_t matrixBlockVectors = 8;
    static constexpr bool pinsWords = true;

    [[gnu::always_inline]] static __m512i Broadcast(const void* at) {
        // The masked form, whose unmasked twin trips GCC 12's -Wmaybe-uninitialized in its own header.
        return _mm512_maskz_broadcast_i32x4(0xFFFF, Load<__m128i>(static_cast<const unsigned char*>(at)));
    }
    [[gnu::always_inline]] static __m512i Shuffle(__m512i bytes, __m512i index) {
        return _mm512_shuffle_epi8(bytes, index);
    }
    [[gnu::always_inline]] static __m512i Xor3(__m512i a, __m512i b, __m512i c) {
        return _mm512_ternarylogic_epi64(a, b, c, 0x96);
    }
    [[gnu::always_inline]] static __m512i Affine(__m512i bytes, __m512i matrices) {
        return _mm512_gf2p8affine_epi64_epi8(bytes, matrices, 0);
    }
};

} // namespace

void MultiplyAddManyAvx512Gfni(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                               void* target, std::size_t bytes) {
    MultiplyAddManyWith<AffineKernel<Avx512Gfni>>(factors, sources, sourceCount, target, bytes);
}

void MultiplyAddMatrixAvx512Gfni(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                                 void* const* targets, std::size_t targetCount, std::size_t bytes) {
    MultiplyAddMatrixWith<AffineKernel<Avx512Gfni>>(factors, sources, sourceCount, targets, targetCount, bytes);
}

} // namespace fendrel::galois::detail

#pragma GCC pop_options
