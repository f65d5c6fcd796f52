#pragma once

// The byte-shuffle kernel, written once for any vector width. Included only by KernelSsse3.cpp,
// KernelAvx2.cpp and KernelAvx512Bw.cpp after their `#pragma GCC target`, so that each compiles it for its own
// instruction set; the unnamed namespace keeps the two compilations apart.
//
// A word's product is the XOR of the products of its four 4-bit parts, each looked up in a
// 16-entry table with a byte shuffle: one table for the low bytes of the products, one for the high.
// The shuffle wants a vector of low bytes and one of high bytes, so each pair of vectors read is
// first split that way (the target once per block, each source as it comes) and the target put back
// in PAR2's order at the end of its block.

#include "engine/galois/Vectors.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace fendrel::galois::detail {
namespace {

// Factors whose tables are made at once: 32 * 128 bytes on the stack.
constexpr std::size_t shuffleSourcesPerPass = 32;

// Ops holds the instructions of one width for Vector: Broadcast (16 bytes to every 128-bit lane),
// Shuffle (bytes of a 16-byte table picked by the low 4 bits of each index, within each 128-bit
// lane), Pack (the low bytes of the 16-bit words of two vectors, lane by lane) and
// UnpackLow/UnpackHigh (the bytes of two vectors' lane halves interleaved), which undo Pack.
// The 16-bit words of a vector of `bytes`, for GCC's vector operators (vector_size with a template
// parameter is lost, so each width is spelled out).
template <std::size_t bytes> struct WordsBySize;
template <> struct WordsBySize<16> { typedef std::uint16_t Type __attribute__((vector_size(16))); };
template <> struct WordsBySize<32> { typedef std::uint16_t Type __attribute__((vector_size(32))); };
template <> struct WordsBySize<64> { typedef std::uint16_t Type __attribute__((vector_size(64))); };
template <class Vector> using WordsOf = typename WordsBySize<sizeof(Vector)>::Type;

template <class Vector> [[gnu::always_inline]] inline Vector ShiftWordsRight(Vector value, int bits) {
    return __builtin_bit_cast(Vector, __builtin_bit_cast(WordsOf<Vector>, value) >> bits);
}

template <class Vector> [[gnu::always_inline]] inline Vector LowBytesOfWords(Vector value) {
    return __builtin_bit_cast(Vector, __builtin_bit_cast(WordsOf<Vector>, value) & std::uint16_t{0xFF});
}

template <class Vector> [[gnu::always_inline]] inline Vector Nibbles() {
    return __builtin_bit_cast(Vector, WordsOf<Vector>{} + std::uint16_t{0x0F0F});
}

template <class Vector, class Ops>
[[gnu::always_inline]] inline void Split(Vector front, Vector back, Vector& low, Vector& high) {
    low = Ops::Pack(LowBytesOfWords(front), LowBytesOfWords(back));
    high = Ops::Pack(ShiftWordsRight(front, 8), ShiftWordsRight(back, 8));
}

template <class Vector, class Ops>
[[gnu::always_inline]] inline void AddProducts(const NibbleTables& tables, const unsigned char* in, Vector& low,
                                               Vector& high) {
    Vector inLow, inHigh;
    Split<Vector, Ops>(Load<Vector>(in), Load<Vector>(in + sizeof(Vector)), inLow, inHigh);
    const Vector nibbleMask = Nibbles<Vector>();
    const Vector parts[4] = {inLow & nibbleMask, ShiftWordsRight(inLow, 4) & nibbleMask, inHigh & nibbleMask,
                             ShiftWordsRight(inHigh, 4) & nibbleMask};
    for (int part = 0; part < 4; ++part) {
        low ^= Ops::Shuffle(Ops::Broadcast(tables.bytes[part]), parts[part]);
        high ^= Ops::Shuffle(Ops::Broadcast(tables.bytes[4 + part]), parts[part]);
    }
}

template <class Vector, class Ops>
[[gnu::always_inline]] inline void AddPass(const NibbleTables* tables, const void* const* sources,
                                           std::size_t sourceCount, unsigned char* target, std::size_t bytes) {
    constexpr std::size_t block = 2 * sizeof(Vector);
    for (std::size_t offset = 0; offset + block <= bytes; offset += block) {
        Vector low, high;
        Split<Vector, Ops>(Load<Vector>(target + offset), Load<Vector>(target + offset + sizeof(Vector)), low,
                           high);
        for (std::size_t i = 0; i < sourceCount; ++i) {
            AddProducts<Vector, Ops>(tables[i], static_cast<const unsigned char*>(sources[i]) + offset, low, high);
        }
        Store(target + offset, Ops::UnpackLow(low, high));
        Store(target + offset + sizeof(Vector), Ops::UnpackHigh(low, high));
    }
}

template <class Vector, class Ops>
[[gnu::always_inline]] inline void MultiplyAddManyShuffle(const std::uint16_t* factors, const void* const* sources,
                                                          std::size_t sourceCount, void* target,
                                                          std::size_t bytes) {
    auto* out = static_cast<unsigned char*>(target);
    InPasses<NibbleTables, shuffleSourcesPerPass>(
        factors, sources, sourceCount, NibbleTablesOf,
        [&](const NibbleTables* tables, const void* const* passSources, std::size_t count) {
            AddPass<Vector, Ops>(tables, passSources, count, out, bytes);
        });
    const std::size_t block = 2 * sizeof(Vector);
    MultiplyAddRemainder(factors, sources, sourceCount, target, bytes - bytes % block, bytes);
}

} // namespace
} // namespace fendrel::galois::detail
