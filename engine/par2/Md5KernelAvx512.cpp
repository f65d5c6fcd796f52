// MD5 on 512-bit vectors: sixteen computations, one in each 32-bit lane, with AVX-512F's
// three-input logic and rotations making each step a few instructions.
#include "engine/par2/Md5Kernels.h"

#include <immintrin.h>

#pragma GCC push_options
#pragma GCC target("avx512f")
#include "engine/par2/Md5Rounds.h"

namespace fendrel::par2::detail {
namespace {

// Every lane: the masked forms of the instructions below, whose unmasked twins trip GCC 12's
// -Wmaybe-uninitialized in its own header.
constexpr __mmask16 kAll = 0xffff;
constexpr __mmask8 kAllPairs = 0xff;

struct Avx512 {
    using Vector = __m512i;

    [[gnu::always_inline]] static __m512i Add(__m512i x, __m512i y) { return _mm512_add_epi32(x, y); }
    [[gnu::always_inline]] static __m512i Constant(std::uint32_t value) {
        return _mm512_set1_epi32(static_cast<int>(value));
    }
    template <int Rotation> [[gnu::always_inline]] static __m512i RotateLeft(__m512i x) {
        return _mm512_maskz_rol_epi32(kAll, x, Rotation);
    }
    // The rounds' functions as truth tables of (d, b, c), d the highest bit of the index: the
    // instruction overwrites its first operand, and a copy of d, ready steps before, keeps the copy
    // off the chain that b starts. The masked add is one the compiler leaves where it is, at the end
    // of that chain, rather than moving the constants' addition onto it.
    template <int Round>
    [[gnu::always_inline]] static __m512i AddMixed(__m512i sum, __m512i b, __m512i c, __m512i d) {
        constexpr int kTables[4] = {
            0xb8, // b ? c : d
            0xca, // d ? b : c
            0x96, // b ^ c ^ d
            0x65, // c ^ (b | ~d)
        };
        return _mm512_maskz_add_epi32(kAll, sum, _mm512_ternarylogic_epi32(d, b, c, kTables[Round]));
    }

    [[gnu::always_inline]] static void LoadMessage(__m512i (&message)[16], const unsigned char* const* blocks,
                                                   std::size_t offset) {
        for (std::size_t lane = 0; lane < 16; ++lane) {
            message[lane] = _mm512_loadu_si512(blocks[lane] + offset);
        }
        Transpose(message);
    }

    // Rows of sixteen words, one row a lane, turned into sixteen vectors of one word from each lane.
    [[gnu::always_inline]] static void Transpose(__m512i (&rows)[16]) {
        __m512i pairs[16];
        for (int i = 0; i < 16; i += 2) {
            pairs[i] = _mm512_maskz_unpacklo_epi32(kAll, rows[i], rows[i + 1]);
            pairs[i + 1] = _mm512_maskz_unpackhi_epi32(kAll, rows[i], rows[i + 1]);
        }
        // In each 128-bit quarter k, quads[4g + e] holds word 4k + e of lanes 4g to 4g + 3.
        __m512i quads[16];
        for (int i = 0; i < 16; i += 4) {
            quads[i] = _mm512_maskz_unpacklo_epi64(kAllPairs, pairs[i], pairs[i + 2]);
            quads[i + 1] = _mm512_maskz_unpackhi_epi64(kAllPairs, pairs[i], pairs[i + 2]);
            quads[i + 2] = _mm512_maskz_unpacklo_epi64(kAllPairs, pairs[i + 1], pairs[i + 3]);
            quads[i + 3] = _mm512_maskz_unpackhi_epi64(kAllPairs, pairs[i + 1], pairs[i + 3]);
        }
        for (int e = 0; e < 4; ++e) {
            // The even quarters (words e and 8 + e) and the odd ones (4 + e and 12 + e) of lanes 0-7 and
            // of lanes 8-15, then each quarter of all sixteen lanes put together.
            const __m512i evenLow = _mm512_maskz_shuffle_i32x4(kAll, quads[e], quads[4 + e], 0x88);
            const __m512i oddLow = _mm512_maskz_shuffle_i32x4(kAll, quads[e], quads[4 + e], 0xdd);
            const __m512i evenHigh = _mm512_maskz_shuffle_i32x4(kAll, quads[8 + e], quads[12 + e], 0x88);
            const __m512i oddHigh = _mm512_maskz_shuffle_i32x4(kAll, quads[8 + e], quads[12 + e], 0xdd);
            rows[e] = _mm512_maskz_shuffle_i32x4(kAll, evenLow, evenHigh, 0x88);
            rows[8 + e] = _mm512_maskz_shuffle_i32x4(kAll, evenLow, evenHigh, 0xdd);
            rows[4 + e] = _mm512_maskz_shuffle_i32x4(kAll, oddLow, oddHigh, 0x88);
            rows[12 + e] = _mm512_maskz_shuffle_i32x4(kAll, oddLow, oddHigh, 0xdd);
        }
    }
};

} // namespace

void Md5CompressAvx512(Md5State* const* states, const unsigned char* const* blocks, std::size_t count) {
    CompressLanes<Avx512, 1>(states, blocks, count);
}

void Md5CompressAvx512Twice(Md5State* const* states, const unsigned char* const* blocks, std::size_t count) {
    CompressLanes<Avx512, 2>(states, blocks, count);
}

} // namespace fendrel::par2::detail

#pragma GCC pop_options
