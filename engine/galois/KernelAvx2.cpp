// The byte-shuffle kernel on 256-bit vectors (AVX2): 64 bytes a step.
#include "engine/galois/Kernels.h"

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")
#include "engine/galois/ShuffleKernel.h"

namespace fendrel::galois::detail {
namespace {

// Shuffle, Pack and both unpacks work within each 128-bit lane, and none moves a byte across
// lanes.
struct Avx2 {
    using Vector = __m256i;

    // Both lanes get the same 16 bytes, since a lookup in the upper lane cannot reach a table held
    // in the lower one.
    [[gnu::always_inline]] static __m256i Broadcast(const unsigned char* at) {
        return _mm256_broadcastsi128_si256(Load<__m128i>(at));
    }
    // An index byte picks by its low four bits, but gives 0 when its top bit is set.
    [[gnu::always_inline]] static __m256i Shuffle(__m256i table, __m256i index) {
        return _mm256_shuffle_epi8(table, index);
    }
    // Saturates, so only words of 0 to 255 keep their value: 0x0100 would become 0xFF.
    [[gnu::always_inline]] static __m256i Pack(__m256i a, __m256i b) { return _mm256_packus_epi16(a, b); }
    // Bytes of `a` become the low halves of the resulting words.
    [[gnu::always_inline]] static __m256i UnpackLow(__m256i a, __m256i b) { return _mm256_unpacklo_epi8(a, b); }
    [[gnu::always_inline]] static __m256i UnpackHigh(__m256i a, __m256i b) { return _mm256_unpackhi_epi8(a, b); }
};

} // namespace

void MultiplyAddManyAvx2(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                         void* target, std::size_t bytes) {
    MultiplyAddManyWith<ShuffleKernel<Avx2>>(factors, sources, sourceCount, target, bytes);
}

void MultiplyAddMatrixAvx2(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                           void* const* targets, std::size_t targetCount, std::size_t bytes) {
    MultiplyAddMatrixWith<ShuffleKernel<Avx2>>(factors, sources, sourceCount, targets, targetCount, bytes);
}

} // namespace fendrel::galois::detail

#pragma GCC pop_options
