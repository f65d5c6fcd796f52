#pragma once

// The byte-shuffle kernel, written once for any vector width. Included only by KernelSsse3.cpp and
// KernelAvx2.cpp after their `#pragma GCC target`, so that each compiles it for its own instruction
// set; the unnamed namespace keeps the two compilations apart.
//
// A word's product is the XOR of the products of its four 4-bit parts, each looked up in a
// 16-entry table with a byte shuffle: one table for the low bytes of the products, one for the high.
// The shuffle wants a vector of low bytes and one of high bytes, so each pair of vectors read is
// first split that way (the target once per block, each source as it comes) and the target put back
// in PAR2's order at the end of its block.

#include "engine/galois/Kernels.h"

#include <cstddef>
#include <cstdint>

namespace fendrel::galois::detail {
namespace {

// Factors whose tables are made at once: 32 * 128 bytes on the stack, in the L1 cache.
constexpr std::size_t shuffleSourcesPerPass = 32;

// Ops: a vector type and its operations (Load, Store, Broadcast of 16 bytes, Shuffle, ShiftRight4,
// Nibbles, Split and Join of a pair of vectors).
template <class Ops>
[[gnu::always_inline]] inline void AddProducts(const NibbleTables& tables, const unsigned char* in,
                                               typename Ops::Vector& low, typename Ops::Vector& high) {
    using Vector = typename Ops::Vector;
    Vector inLow, inHigh;
    Ops::Split(Ops::Load(in), Ops::Load(in + sizeof(Vector)), inLow, inHigh);
    const Vector nibbleMask = Ops::Nibbles();
    const Vector parts[4] = {inLow & nibbleMask, Ops::ShiftRight4(inLow) & nibbleMask, inHigh & nibbleMask,
                             Ops::ShiftRight4(inHigh) & nibbleMask};
    for (int part = 0; part < 4; ++part) {
        low ^= Ops::Shuffle(Ops::Broadcast(tables.bytes[part]), parts[part]);
        high ^= Ops::Shuffle(Ops::Broadcast(tables.bytes[4 + part]), parts[part]);
    }
}

template <class Ops>
[[gnu::always_inline]] inline void MultiplyAddManyShuffle(const std::uint16_t* factors, const void* const* sources,
                                                          std::size_t sourceCount, void* target,
                                                          std::size_t bytes) {
    using Vector = typename Ops::Vector;
    constexpr std::size_t block = 2 * sizeof(Vector);
    const std::size_t blockBytes = bytes - bytes % block;
    auto* out = static_cast<unsigned char*>(target);
    NibbleTables tables[shuffleSourcesPerPass];
    for (std::size_t first = 0; first < sourceCount; first += shuffleSourcesPerPass) {
        const std::size_t left = sourceCount - first;
        const std::size_t count = left < shuffleSourcesPerPass ? left : shuffleSourcesPerPass;
        for (std::size_t i = 0; i < count; ++i) {
            tables[i] = NibbleTablesOf(factors[first + i]);
        }
        for (std::size_t offset = 0; offset < blockBytes; offset += block) {
            Vector low, high;
            Ops::Split(Ops::Load(out + offset), Ops::Load(out + offset + sizeof(Vector)), low, high);
            for (std::size_t i = 0; i < count; ++i) {
                AddProducts<Ops>(tables[i], static_cast<const unsigned char*>(sources[first + i]) + offset, low,
                                 high);
            }
            Vector front, back;
            Ops::Join(low, high, front, back);
            Ops::Store(out + offset, front);
            Ops::Store(out + offset + sizeof(Vector), back);
        }
    }
    MultiplyAddRemainder(factors, sources, sourceCount, target, blockBytes, bytes);
}

} // namespace
} // namespace fendrel::galois::detail
