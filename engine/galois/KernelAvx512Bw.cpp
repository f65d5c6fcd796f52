// The byte-shuffle kernel on 512-bit vectors (AVX-512BW, as on processors without GFNI): 128 bytes
// a step.
#include "engine/galois/Kernels.h"

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw")
#include "engine/galois/ShuffleKernel.h"

namespace fendrel::galois::detail {
namespace {

struct Avx512Bw {
    using Vector = __m512i;

    [[gnu::always_inline]] static __m512i Broadcast(const unsigned char* at) {
        // The masked form, whose unmasked twin trips GCC 12's -Wmaybe-uninitialized in its own header.
        return _mm512_maskz_broadcast_i32x4(0xFFFF, Load<__m128i>(at));
    }
    [[gnu::always_inline]] static __m512i Shuffle(__m512i table, __m512i index) {
        return _mm512_shuffle_epi8(table, index);
    }
    [[gnu::always_inline]] static __m512i Pack(__m512i a, __m512i b) { return _mm512_packus_epi16(a, b); }
    [[gnu::always_inline]] static __m512i UnpackLow(__m512i a, __m512i b) { return _mm512_unpacklo_epi8(a, b); }
    [[gnu::always_inline]] static __m512i UnpackHigh(__m512i a, __m512i b) { return _mm512_unpackhi_epi8(a, b); }
};

} // namespace

void MultiplyAddManyAvx512Bw(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                             void* target, std::size_t bytes) {
    MultiplyAddManyWith<ShuffleKernel<Avx512Bw>>(factors, sources, sourceCount, target, bytes);
}

void MultiplyAddMatrixAvx512Bw(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                               void* const* targets, std::size_t targetCount, std::size_t bytes) {
    MultiplyAddMatrixWith<ShuffleKernel<Avx512Bw>>(factors, sources, sourceCount, targets, targetCount, bytes);
}

} // namespace fendrel::galois::detail

#pragma GCC pop_options
