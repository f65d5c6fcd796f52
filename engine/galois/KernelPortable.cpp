/*
 * Multiplies and adds GF(2^16) words in plain C++, one source at a time into the target. One path
 * builds two product tables per nonzero factor and then looks up each word's two bytes; the other
 * calls Multiply for each word from a given offset on. Both XOR into the target, so its earlier
 * contents count.
 */
#include "engine/galois/Galois16.h"
#include "engine/galois/Kernels.h"

#include <array>

namespace fendrel::galois::detail {
namespace {

// factor * word == low[word & 0xFF] ^ high[word >> 8], multiplication being linear over GF(2):
// two 256-entry tables (1 KiB) instead of a log and an exp lookup with a branch on zero per word.
struct ByteTables {
    std::array<std::uint16_t, 256> low;
    std::array<std::uint16_t, 256> high;

    // Fills by doubling: each bit copies the entries below it, XORed with that bit's product. At
    // bit 2, low[5] = low[1] ^ factor * 4, which is factor * 5.
    explicit ByteTables(std::uint16_t factor) {
        low[0] = high[0] = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            const std::uint16_t lowBit = Multiply(factor, static_cast<std::uint16_t>(1u << bit));
            const std::uint16_t highBit = Multiply(factor, static_cast<std::uint16_t>(1u << (bit + 8)));
            const unsigned first = 1u << bit;
            for (unsigned i = 0; i < first; ++i) {
                low[first + i] = low[i] ^ lowBit;
                high[first + i] = high[i] ^ highBit;
            }
        }
    }
};

// Bytes, not words, so that any alignment and any host byte order read PAR2's little-endian words.
void MultiplyAddWithTables(const ByteTables& tables, const unsigned char* source, unsigned char* target,
                           std::size_t bytes) {
    // `bytes` must be even, or the last source[i + 1] lies past the end.
    for (std::size_t i = 0; i < bytes; i += 2) {
        const std::uint16_t product = tables.low[source[i]] ^ tables.high[source[i + 1]];
        target[i] ^= static_cast<unsigned char>(product);
        target[i + 1] ^= static_cast<unsigned char>(product >> 8);
    }
}

} // namespace

void MultiplyAddManyPortable(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                             void* target, std::size_t bytes) {
    for (std::size_t i = 0; i < sourceCount; ++i) {
        // A zero factor adds nothing, so its tables, which take 16 Multiply calls, are not built.
        if (factors[i] != 0) {
            MultiplyAddWithTables(ByteTables(factors[i]), static_cast<const unsigned char*>(sources[i]),
                                  static_cast<unsigned char*>(target), bytes);
        }
    }
}

// `bytes` is the end, not a length: offset 64 with bytes 70 handles the words at 64, 66 and 68,
// and equal values do nothing.
void MultiplyAddRemainder(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                          void* target, std::size_t offset, std::size_t bytes) {
    auto* out = static_cast<unsigned char*>(target);
    for (std::size_t i = 0; i < sourceCount; ++i) {
        const auto* in = static_cast<const unsigned char*>(sources[i]);
        for (std::size_t at = offset; at < bytes; at += 2) {
            const std::uint16_t product =
                Multiply(factors[i], static_cast<std::uint16_t>(in[at] | in[at + 1] << 8));
            out[at] ^= static_cast<unsigned char>(product);
            out[at + 1] ^= static_cast<unsigned char>(product >> 8);
        }
    }
}

} // namespace fendrel::galois::detail
