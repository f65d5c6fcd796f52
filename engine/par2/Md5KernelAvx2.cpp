// MD5 on 256-bit vectors: eight computations, one in each 32-bit lane.
#include "engine/par2/Md5Kernels.h"

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx2")
#include "engine/par2/Md5Rounds.h"

namespace fendrel::par2::detail {
namespace {

struct Avx2 {
    using Vector = __m256i;

    [[gnu::always_inline]] static __m256i Add(__m256i x, __m256i y) { return _mm256_add_epi32(x, y); }
    [[gnu::always_inline]] static __m256i Constant(std::uint32_t value) {
        return _mm256_set1_epi32(static_cast<int>(value));
    }
    template <int Rotation> [[gnu::always_inline]] static __m256i RotateLeft(__m256i x) {
        return _mm256_or_si256(_mm256_slli_epi32(x, Rotation), _mm256_srli_epi32(x, 32 - Rotation));
    }
    // Whatever does not need b is worked out first (see Md5Step).
    template <int Round>
    [[gnu::always_inline]] static __m256i AddMixed(__m256i sum, __m256i b, __m256i c, __m256i d) {
        if constexpr (Round == 0) {
            return Add(sum, _mm256_xor_si256(d, _mm256_and_si256(b, _mm256_xor_si256(c, d))));
        } else if constexpr (Round == 1) {
            // (b & d) | (c & ~d), whose two parts share no bit.
            return Add(Add(sum, _mm256_andnot_si256(d, c)), _mm256_and_si256(b, d));
        } else if constexpr (Round == 2) {
            return Add(sum, _mm256_xor_si256(b, _mm256_xor_si256(c, d)));
        } else {
            const __m256i notD = _mm256_xor_si256(d, _mm256_set1_epi32(-1));
            return Add(sum, _mm256_xor_si256(c, _mm256_or_si256(b, notD)));
        }
    }

    [[gnu::always_inline]] static void LoadMessage(__m256i (&message)[16], const unsigned char* const* blocks,
                                                   std::size_t offset) {
        for (int half = 0; half < 2; ++half) {
            __m256i rows[8];
            for (std::size_t lane = 0; lane < 8; ++lane) {
                rows[lane] =
                    _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blocks[lane] + offset + 32 * half));
            }
            Transpose(rows);
            for (int word = 0; word < 8; ++word) {
                message[8 * half + word] = rows[word];
            }
        }
    }

    // Rows of eight words, one row a lane, turned into eight vectors of one word from each lane.
    [[gnu::always_inline]] static void Transpose(__m256i (&rows)[8]) {
        __m256i pairs[8];
        for (int i = 0; i < 8; i += 2) {
            pairs[i] = _mm256_unpacklo_epi32(rows[i], rows[i + 1]);
            pairs[i + 1] = _mm256_unpackhi_epi32(rows[i], rows[i + 1]);
        }
        // In each 128-bit half h, quads[e] and quads[4 + e] hold word 4h + e of lanes 0-3 and 4-7.
        __m256i quads[8];
        for (int i = 0; i < 8; i += 4) {
            quads[i] = _mm256_unpacklo_epi64(pairs[i], pairs[i + 2]);
            quads[i + 1] = _mm256_unpackhi_epi64(pairs[i], pairs[i + 2]);
            quads[i + 2] = _mm256_unpacklo_epi64(pairs[i + 1], pairs[i + 3]);
            quads[i + 3] = _mm256_unpackhi_epi64(pairs[i + 1], pairs[i + 3]);
        }
        for (int e = 0; e < 4; ++e) {
            rows[e] = _mm256_permute2x128_si256(quads[e], quads[4 + e], 0x20);
            rows[4 + e] = _mm256_permute2x128_si256(quads[e], quads[4 + e], 0x31);
        }
    }
};

} // namespace

void Md5CompressAvx2(Md5State* const* states, const unsigned char* const* blocks, std::size_t count) {
    CompressLanes<Avx2, 1>(states, blocks, count);
}

} // namespace fendrel::par2::detail

#pragma GCC pop_options
