#pragma once

// The byte-shuffle kernel, written once for any vector width. Included only by KernelSsse3.cpp,
// KernelAvx2.cpp and KernelAvx512Bw.cpp after their `#pragma GCC target`, so that each compiles it
// for its own instruction set; the unnamed namespace keeps those compilations apart.
//
// A word's product is the XOR of the products of its four 4-bit parts, each looked up in a
// 16-entry table with a byte shuffle: one table for the low bytes of the products, one for the high.
// The shuffle wants a vector of low bytes and one of high bytes, so each pair of vectors read is
// first split that way (the target once per block, each source as it comes) and the target put back
// in PAR2's order at the end of its block.

#include "engine/galois/Vectors.h"

#include <cstddef>
#include <cstdint>

namespace fendrel::galois::detail {
namespace {

// Factors whose tables are made at once: 32 * 128 bytes on the stack.
constexpr std::size_t shuffleSourcesPerPass = 32;
// Pairs of vectors of the target in registers at once: each factor's tables, loaded once a block,
// serve them all.
constexpr std::size_t shufflePairsPerBlock = 2;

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

// Ops holds a Vector type and the instructions of its width: Broadcast (16 bytes to every 128-bit
// lane), Shuffle (bytes of a 16-byte table picked by the low 4 bits of each index, within each
// 128-bit lane), Pack (the low bytes of the 16-bit words of two vectors, lane by lane) and
// UnpackLow/UnpackHigh (the bytes of two vectors' lane halves interleaved), which undo Pack.
template <class Vector, class Ops>
[[gnu::always_inline]] inline void Split(Vector front, Vector back, Vector& low, Vector& high) {
    low = Ops::Pack(LowBytesOfWords(front), LowBytesOfWords(back));
    high = Ops::Pack(ShiftWordsRight(front, 8), ShiftWordsRight(back, 8));
}

template <class Ops> struct ShuffleKernel {
    using Vector = typename Ops::Vector;
    using Form = NibbleTables;
    static constexpr std::size_t perPass = shuffleSourcesPerPass;
    // A step is a pair of vectors: one of low bytes and one of high bytes once split.
    static constexpr std::size_t stepBytes = 2 * sizeof(Vector);
    static constexpr std::size_t blockSteps = shufflePairsPerBlock;
    static constexpr std::size_t matrixBlockSteps = shufflePairsPerBlock;
    // A step in the layout MultiplyAddMatrix makes: its four parts.
    static constexpr std::size_t preparedStepBytes = 4 * sizeof(Vector);

    // The forms of the factors' parts, which FormOfParts sums into a factor's.
    static const Form* PartForms() {
        static const NibbleTables* const parts = NibbleTablesOfParts();
        return parts;
    }

    // The four 4-bit parts of a step's words, each in the low 4 bits of its byte: the low bytes'
    // low and high parts, then the high bytes'. What the table shuffles take.
    struct Parts {
        Vector parts[4];
    };

    [[gnu::always_inline]] static Parts PartsOf(const unsigned char* in) {
        Vector low, high;
        Split<Vector, Ops>(Load<Vector>(in), Load<Vector>(in + sizeof(Vector)), low, high);
        const Vector nibbleMask = Nibbles<Vector>();
        return {{low & nibbleMask, ShiftWordsRight(low, 4) & nibbleMask, high & nibbleMask,
                 ShiftWordsRight(high, 4) & nibbleMask}};
    }

    // The parts of pair `pair` of a block of source i, split as they are read...
    struct SplitAsRead {
        const void* const* sources;
        std::size_t at;
        [[gnu::always_inline]] Parts operator()(std::size_t i, std::size_t pair) const {
            return PartsOf(static_cast<const unsigned char*>(sources[i]) + at + pair * stepBytes);
        }
    };
    // ...and also kept, in a block laid out source after source, for the targets that follow...
    template <std::size_t pairs> struct SplitAndKept {
        SplitAsRead read;
        unsigned char* block;
        [[gnu::always_inline]] Parts operator()(std::size_t i, std::size_t pair) const {
            const Parts parts = read(i, pair);
            unsigned char* at = block + (i * pairs + pair) * preparedStepBytes;
            for (int part = 0; part < 4; ++part) {
                Store(at + part * sizeof(Vector), parts.parts[part]);
            }
            return parts;
        }
    };
    template <std::size_t pairs>
    [[gnu::always_inline]] static SplitAndKept<pairs> LayingOut(const void* const* sources, std::size_t at,
                                                                unsigned char* block) {
        return {{sources, at}, block};
    }
    // ...which read it from there.
    template <std::size_t pairs> struct Prepared {
        const unsigned char* block;
        [[gnu::always_inline]] Parts operator()(std::size_t i, std::size_t pair) const {
            const unsigned char* at = block + (i * pairs + pair) * preparedStepBytes;
            return {{Load<Vector>(at), Load<Vector>(at + sizeof(Vector)), Load<Vector>(at + 2 * sizeof(Vector)),
                     Load<Vector>(at + 3 * sizeof(Vector))}};
        }
    };

    // Adds the products of `sourceCount` sources, whose parts `words` gives, to `pairs` pairs of
    // vectors of the target at `out`, their sums kept in registers while the sources pass.
    template <std::size_t pairs, class Words>
    [[gnu::always_inline]] static void AddWords(const NibbleTables* tables, std::size_t sourceCount,
                                                const Words& words, unsigned char* out) {
        Vector low[pairs], high[pairs];
        for (std::size_t pair = 0; pair < pairs; ++pair) {
            low[pair] = Vector{};
            high[pair] = Vector{};
        }
        for (std::size_t i = 0; i < sourceCount; ++i) {
            Vector lowTables[4], highTables[4];
            for (int part = 0; part < 4; ++part) {
                lowTables[part] = Ops::Broadcast(tables[i].bytes[part]);
                highTables[part] = Ops::Broadcast(tables[i].bytes[4 + part]);
            }
            for (std::size_t pair = 0; pair < pairs; ++pair) {
                const Parts parts = words(i, pair);
                for (int part = 0; part < 4; ++part) {
                    low[pair] ^= Ops::Shuffle(lowTables[part], parts.parts[part]);
                    high[pair] ^= Ops::Shuffle(highTables[part], parts.parts[part]);
                }
            }
        }
        for (std::size_t pair = 0; pair < pairs; ++pair) {
            unsigned char* at = out + pair * stepBytes;
            Store(at, Load<Vector>(at) ^ Ops::UnpackLow(low[pair], high[pair]));
            Store(at + sizeof(Vector), Load<Vector>(at + sizeof(Vector)) ^ Ops::UnpackHigh(low[pair], high[pair]));
        }
    }

    template <std::size_t pairs>
    [[gnu::always_inline]] static void AddBlock(const NibbleTables* tables, const void* const* sources,
                                                std::size_t sourceCount, unsigned char* target, std::size_t at) {
        AddWords<pairs>(tables, sourceCount, SplitAsRead{sources, at}, target + at);
    }
};

} // namespace
} // namespace fendrel::galois::detail
