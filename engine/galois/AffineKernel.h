#pragma once

// The GF(2^8) affine kernel (GFNI), written once for any vector width. Included only by
// KernelAvx2Gfni.cpp and KernelAvx512Gfni.cpp after their `#pragma GCC target`.
//
// Multiplication by a factor is linear over GF(2): a 16x16 bit matrix, that is four 8x8 matrices
// from input bytes to result bytes, and one instruction applies an 8x8 matrix to every byte of a
// vector. Words stay in PAR2's order: the even bytes of a vector are low bytes, the odd ones high,
// so each byte gets the matrix of its half of the word. What belongs to the other byte of its word
// is gathered apart and swapped into place once per block, not once per source.

#include "engine/galois/Vectors.h"

namespace fendrel::galois::detail {
namespace {

// Factors whose matrices are made at once: 64 * 32 bytes on the stack.
constexpr std::size_t affineSourcesPerPass = 64;

// Ops holds the instructions of one width: Repeat (a 64-bit matrix into every lane), EachHalf
// (words' low bytes through one matrix, their high bytes through another), SwapBytes (the two bytes
// of each word exchanged), and blockVectors, the vectors of the target kept in registers.
template <class Vector, class Ops, std::size_t count>
[[gnu::always_inline]] inline void AddBlock(const AffineMatrices* matrices, const void* const* sources,
                                            std::size_t sourceCount, unsigned char* target, std::size_t at) {
    Vector inPlace[count], swapped[count];
    for (std::size_t v = 0; v < count; ++v) {
        inPlace[v] = Load<Vector>(target + at + v * sizeof(Vector));
        swapped[v] = Vector{};
    }
    for (std::size_t i = 0; i < sourceCount; ++i) {
        const Vector lowFromLow = Ops::Repeat(matrices[i].lowFromLow);
        const Vector highFromHigh = Ops::Repeat(matrices[i].highFromHigh);
        const Vector highFromLow = Ops::Repeat(matrices[i].highFromLow);
        const Vector lowFromHigh = Ops::Repeat(matrices[i].lowFromHigh);
        const auto* in = static_cast<const unsigned char*>(sources[i]) + at;
        for (std::size_t v = 0; v < count; ++v) {
            const Vector words = Load<Vector>(in + v * sizeof(Vector));
            inPlace[v] ^= Ops::EachHalf(words, lowFromLow, highFromHigh);
            swapped[v] ^= Ops::EachHalf(words, highFromLow, lowFromHigh);
        }
    }
    for (std::size_t v = 0; v < count; ++v) {
        Store(target + at + v * sizeof(Vector), inPlace[v] ^ Ops::SwapBytes(swapped[v]));
    }
}

template <class Vector, class Ops>
[[gnu::always_inline]] inline void AddAffinePass(const AffineMatrices* matrices, const void* const* sources,
                                                 std::size_t sourceCount, unsigned char* target,
                                                 std::size_t bytes) {
    constexpr std::size_t blockBytes = Ops::blockVectors * sizeof(Vector);
    std::size_t at = 0;
    for (; at + blockBytes <= bytes; at += blockBytes) {
        AddBlock<Vector, Ops, Ops::blockVectors>(matrices, sources, sourceCount, target, at);
    }
    for (; at + sizeof(Vector) <= bytes; at += sizeof(Vector)) {
        AddBlock<Vector, Ops, 1>(matrices, sources, sourceCount, target, at);
    }
}

template <class Vector, class Ops>
[[gnu::always_inline]] inline void MultiplyAddManyAffine(const std::uint16_t* factors, const void* const* sources,
                                                         std::size_t sourceCount, void* target,
                                                         std::size_t bytes) {
    auto* out = static_cast<unsigned char*>(target);
    InPasses<AffineMatrices, affineSourcesPerPass>(
        factors, sources, sourceCount, AffineMatricesOf,
        [&](const AffineMatrices* matrices, const void* const* passSources, std::size_t count) {
            AddAffinePass<Vector, Ops>(matrices, passSources, count, out, bytes);
        });
    MultiplyAddRemainder(factors, sources, sourceCount, target, bytes - bytes % sizeof(Vector), bytes);
}

} // namespace
} // namespace fendrel::galois::detail
