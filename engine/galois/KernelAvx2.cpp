// The byte-shuffle kernel on 256-bit vectors (AVX2): 64 bytes a step.
#include "engine/galois/Kernels.h"

#include <immintrin.h>

namespace fendrel::galois::detail {

// Before the target pragma: this test must run on processors without AVX2.
bool Avx2Supported() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

} // namespace fendrel::galois::detail

#pragma GCC push_options
#pragma GCC target("avx2")
#include "engine/galois/ShuffleKernel.h"

namespace fendrel::galois::detail {
namespace {

struct Avx2 {
    using Vector = __m256i;

    [[gnu::always_inline]] static Vector Load(const unsigned char* at) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    }
    [[gnu::always_inline]] static void Store(unsigned char* at, Vector value) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), value);
    }
    [[gnu::always_inline]] static Vector Broadcast(const unsigned char* table) {
        return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table)));
    }
    [[gnu::always_inline]] static Vector Shuffle(Vector table, Vector indices) {
        return _mm256_shuffle_epi8(table, indices);
    }
    [[gnu::always_inline]] static Vector ShiftRight4(Vector value) { return _mm256_srli_epi16(value, 4); }
    [[gnu::always_inline]] static Vector Nibbles() { return _mm256_set1_epi8(0x0F); }
    // Each 128-bit lane's low bytes into its first half and high bytes into its second, then the
    // halves of both vectors gathered: the byte shuffles stay within lanes, so Join undoes it.
    [[gnu::always_inline]] static void Split(Vector first, Vector second, Vector& low, Vector& high) {
        const Vector lowBytesFirst = _mm256_setr_epi8(0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15, //
                                                      0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15);
        first = _mm256_shuffle_epi8(first, lowBytesFirst);
        second = _mm256_shuffle_epi8(second, lowBytesFirst);
        low = _mm256_unpacklo_epi64(first, second);
        high = _mm256_unpackhi_epi64(first, second);
    }
    [[gnu::always_inline]] static void Join(Vector low, Vector high, Vector& first, Vector& second) {
        first = _mm256_unpacklo_epi8(low, high);
        second = _mm256_unpackhi_epi8(low, high);
    }
};

} // namespace

void MultiplyAddManyAvx2(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                         void* target, std::size_t bytes) {
    MultiplyAddManyShuffle<Avx2>(factors, sources, sourceCount, target, bytes);
}

} // namespace fendrel::galois::detail

#pragma GCC pop_options
