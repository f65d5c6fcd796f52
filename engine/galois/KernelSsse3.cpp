// The byte-shuffle kernel on 128-bit vectors (SSSE3), for processors without AVX2: 32 bytes a step.
#include "engine/galois/Kernels.h"

#include <immintrin.h>

namespace fendrel::galois::detail {

// Before the target pragma: this test must run on processors without SSSE3.
bool Ssse3Supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}

} // namespace fendrel::galois::detail

#pragma GCC push_options
#pragma GCC target("ssse3")
#include "engine/galois/ShuffleKernel.h"

namespace fendrel::galois::detail {
namespace {

struct Ssse3 {
    using Vector = __m128i;

    [[gnu::always_inline]] static Vector Load(const unsigned char* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    }
    [[gnu::always_inline]] static void Store(unsigned char* at, Vector value) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), value);
    }
    [[gnu::always_inline]] static Vector Broadcast(const unsigned char* table) { return Load(table); }
    [[gnu::always_inline]] static Vector Shuffle(Vector table, Vector indices) {
        return _mm_shuffle_epi8(table, indices);
    }
    [[gnu::always_inline]] static Vector ShiftRight4(Vector value) { return _mm_srli_epi16(value, 4); }
    [[gnu::always_inline]] static Vector Nibbles() { return _mm_set1_epi8(0x0F); }
    // Each vector's low bytes into its first half and high bytes into its second, then the halves
    // of both gathered; Join undoes it.
    [[gnu::always_inline]] static void Split(Vector first, Vector second, Vector& low, Vector& high) {
        const Vector lowBytesFirst = _mm_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
        first = _mm_shuffle_epi8(first, lowBytesFirst);
        second = _mm_shuffle_epi8(second, lowBytesFirst);
        low = _mm_unpacklo_epi64(first, second);
        high = _mm_unpackhi_epi64(first, second);
    }
    [[gnu::always_inline]] static void Join(Vector low, Vector high, Vector& first, Vector& second) {
        first = _mm_unpacklo_epi8(low, high);
        second = _mm_unpackhi_epi8(low, high);
    }
};

} // namespace

void MultiplyAddManySsse3(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                          void* target, std::size_t bytes) {
    MultiplyAddManyShuffle<Ssse3>(factors, sources, sourceCount, target, bytes);
}

} // namespace fendrel::galois::detail

#pragma GCC pop_options
