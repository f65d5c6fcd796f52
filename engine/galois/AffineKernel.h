#pragma once

// The GF(2^8) affine kernel (GFNI), written once for any vector width. Included only by
// KernelAvx2Gfni.cpp and KernelAvx512Gfni.cpp after their `#pragma GCC target`.
//
// Multiplication by a factor is linear over GF(2): a 16x16 bit matrix, that is four 8x8 matrices
// from input bytes to result bytes, and one instruction applies an 8x8 matrix to every byte of a
// 64-bit lane, each lane with a matrix of its own. So each 128-bit lane of a source is first
// shuffled into halves, the low bytes of its 8 words in the first 64-bit lane and their high bytes
// in the second. Then two instructions serve a whole vector: one gives each half what it adds to
// its own half of the product (low from low, high from high), the other what it adds to the other
// half (high from low, low from high). The second kind is summed apart, over all the sources, and
// its halves are put in their places once a block, as the target is put back in PAR2's order.

#include "engine/galois/Vectors.h"

namespace fendrel::galois::detail {
namespace {

// Factors whose matrices are made at once: 64 * 32 bytes on the stack.
constexpr std::size_t affineSourcesPerPass = 64;

// Byte shuffles within each 128-bit lane. Into halves: PAR2's words as their low bytes, then their
// high bytes. Out of halves: the inverse. Out of the other-half sums: the inverse of halves whose
// two 64-bit lanes are exchanged.
alignas(16) constexpr unsigned char intoHalves[16] = {0, 2, 4, 6, 8, 10, 12, 14, 1, 3, 5, 7, 9, 11, 13, 15};
alignas(16) constexpr unsigned char outOfHalves[16] = {0, 8, 1, 9, 2, 10, 3, 11, 4, 12, 5, 13, 6, 14, 7, 15};
alignas(16) constexpr unsigned char outOfExchangedHalves[16] = {8,  0, 9,  1, 10, 2, 11, 3,
                                                                12, 4, 13, 5, 14, 6, 15, 7};

// Ops holds a Vector type and the instructions of its width: Broadcast (16 bytes to every 128-bit
// lane), Shuffle (bytes picked within each 128-bit lane), Affine (each 64-bit lane's bytes through
// that lane's 8x8 matrix), Xor3 (a ^ b ^ c, in one instruction where there is one); blockVectors and
// matrixBlockVectors, the vectors of the target kept in registers by MultiplyAddMany and by
// MultiplyAddMatrix; and pinsWords, whether the registers are enough to hold each source vector
// read for both its products.
template <class Ops> struct AffineKernel {
    using Vector = typename Ops::Vector;
    using Form = AffineMatrices;
    static constexpr std::size_t perPass = affineSourcesPerPass;
    static constexpr std::size_t stepBytes = sizeof(Vector);
    static constexpr std::size_t blockSteps = Ops::blockVectors;
    static constexpr std::size_t matrixBlockSteps = Ops::matrixBlockVectors;
    // A step in the layout MultiplyAddMatrix makes: the same vector in halves.
    static constexpr std::size_t preparedStepBytes = sizeof(Vector);

    // The matrices in the order the halves want them: {lowFromLow, highFromHigh} for the own
    // halves, {highFromLow, lowFromHigh} for the other ones.
    static_assert(offsetof(AffineMatrices, highFromHigh) == offsetof(AffineMatrices, lowFromLow) + 8 &&
                  offsetof(AffineMatrices, lowFromHigh) == offsetof(AffineMatrices, highFromLow) + 8);

    // The forms of the factors' parts, which FormOfParts sums into a factor's.
    static const Form* PartForms() {
        static const AffineMatrices* const parts = AffineMatricesOfParts();
        return parts;
    }

    // Vector v of a block of source i in halves, read from the source and shuffled as it comes...
    struct ShuffledAsRead {
        const void* const* sources;
        std::size_t at;
        Vector halves;
        [[gnu::always_inline]] Vector operator()(std::size_t i, std::size_t v) const {
            const auto* in = static_cast<const unsigned char*>(sources[i]) + at + v * sizeof(Vector);
            return Ops::Shuffle(Load<Vector>(in), halves);
        }
    };
    // ...and also kept, in a block laid out source after source, for the targets that follow...
    template <std::size_t count> struct ShuffledAndKept {
        ShuffledAsRead read;
        unsigned char* block;
        [[gnu::always_inline]] Vector operator()(std::size_t i, std::size_t v) const {
            const Vector halves = read(i, v);
            Store(block + (i * count + v) * sizeof(Vector), halves);
            return halves;
        }
    };
    template <std::size_t count>
    [[gnu::always_inline]] static ShuffledAndKept<count> LayingOut(const void* const* sources, std::size_t at,
                                                                   unsigned char* block) {
        return {{sources, at, Ops::Broadcast(intoHalves)}, block};
    }
    // ...which read it from there.
    template <std::size_t count> struct Prepared {
        const unsigned char* block;
        [[gnu::always_inline]] Vector operator()(std::size_t i, std::size_t v) const {
            return Load<Vector>(block + (i * count + v) * sizeof(Vector));
        }
    };

    // Adds the products of `sourceCount` sources, whose vectors in halves `words` gives, to `count`
    // vectors of the target at `out`; those are kept in registers while the sources pass, two
    // sources at a time so that each sum takes a three-way XOR.
    template <std::size_t count, class Words>
    [[gnu::always_inline]] static void AddWords(const AffineMatrices* matrices, std::size_t sourceCount,
                                                const Words& words, unsigned char* out) {
        Vector own[count], other[count];
        for (std::size_t v = 0; v < count; ++v) {
            own[v] = Vector{};
            other[v] = Vector{};
        }
        std::size_t i = 0;
        for (; i + 2 <= sourceCount; i += 2) {
            const Vector own0 = Ops::Broadcast(&matrices[i].lowFromLow);
            const Vector other0 = Ops::Broadcast(&matrices[i].highFromLow);
            const Vector own1 = Ops::Broadcast(&matrices[i + 1].lowFromLow);
            const Vector other1 = Ops::Broadcast(&matrices[i + 1].highFromLow);
            for (std::size_t v = 0; v < count; ++v) {
                Vector words0 = words(i, v);
                Vector words1 = words(i + 1, v);
                // In registers from here on: GCC would otherwise load each vector again for its
                // second product, and the loads would outnumber what the load units take a cycle.
                if constexpr (Ops::pinsWords) {
                    asm("" : "+v"(words0), "+v"(words1));
                }
                own[v] = Ops::Xor3(own[v], Ops::Affine(words0, own0), Ops::Affine(words1, own1));
                other[v] = Ops::Xor3(other[v], Ops::Affine(words0, other0), Ops::Affine(words1, other1));
            }
        }
        if (i < sourceCount) {
            const Vector own0 = Ops::Broadcast(&matrices[i].lowFromLow);
            const Vector other0 = Ops::Broadcast(&matrices[i].highFromLow);
            for (std::size_t v = 0; v < count; ++v) {
                const Vector words0 = words(i, v);
                own[v] ^= Ops::Affine(words0, own0);
                other[v] ^= Ops::Affine(words0, other0);
            }
        }
        const Vector ownOut = Ops::Broadcast(outOfHalves), otherOut = Ops::Broadcast(outOfExchangedHalves);
        for (std::size_t v = 0; v < count; ++v) {
            unsigned char* at = out + v * sizeof(Vector);
            Store(at, Load<Vector>(at) ^ Ops::Shuffle(own[v], ownOut) ^ Ops::Shuffle(other[v], otherOut));
        }
    }

    template <std::size_t count>
    [[gnu::always_inline]] static void AddBlock(const AffineMatrices* matrices, const void* const* sources,
                                                std::size_t sourceCount, unsigned char* target, std::size_t at) {
        AddWords<count>(matrices, sourceCount, ShuffledAsRead{sources, at, Ops::Broadcast(intoHalves)},
                        target + at);
    }
};

} // namespace
} // namespace fendrel::galois::detail
