// The byte-shuffle kernel on 128-bit vectors (SSSE3), for processors without AVX2: 32 bytes a step.
#include "engine/galois/Kernels.h"

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("ssse3")
#include "engine/galois/ShuffleKernel.h"

namespace fendrel::galois::detail {
namespace {

struct Ssse3 {
    using Vector = __m128i;

    // A 128-bit vector has a single lane, so an unaligned load of the 16 table bytes is the whole
    // broadcast.
    [[gnu::always_inline]] static __m128i Broadcast(const unsigned char* at) { return Load<__m128i>(at); }
    // An index byte with bit 7 set would give zero; PartsOf masks indices to 0..15.
    [[gnu::always_inline]] static __m128i Shuffle(__m128i table, __m128i index) {
        return _mm_shuffle_epi8(table, index);
    }
    // Saturates signed words to 0..255, so Split first brings each below 256: 0x1234 becomes 0x34
    // or 0x12, never clamped.
    [[gnu::always_inline]] static __m128i Pack(__m128i a, __m128i b) { return _mm_packus_epi16(a, b); }
    [[gnu::always_inline]] static __m128i UnpackLow(__m128i a, __m128i b) { return _mm_unpacklo_epi8(a, b); }
    [[gnu::always_inline]] static __m128i UnpackHigh(__m128i a, __m128i b) { return _mm_unpackhi_epi8(a, b); }
};

} // namespace

void MultiplyAddManySsse3(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                          void* target, std::size_t bytes) {
    // For 100 bytes: one 64-byte block, one 32-byte step, then 4 bytes through
    // MultiplyAddRemainder.
    MultiplyAddManyWith<ShuffleKernel<Ssse3>>(factors, sources, sourceCount, target, bytes);
}

void MultiplyAddMatrixSsse3(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                            void* const* targets, std::size_t targetCount, std::size_t bytes) {
    // Factors run target by target: source i of target t takes factors[t * sourceCount + i].
    MultiplyAddMatrixWith<ShuffleKernel<Ssse3>>(factors, sources, sourceCount, targets, targetCount, bytes);
}

} // namespace fendrel::galois::detail

#pragma GCC pop_options
