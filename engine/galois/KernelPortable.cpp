#include "engine/galois/Galois16.h"
#include "engine/galois/Kernels.h"

#include <array>
#include <bit>

namespace fendrel::galois::detail {
namespace {

// factor * word == low[word & 0xFF] ^ high[word >> 8], multiplication being linear over GF(2):
// two 256-entry tables (1 KiB) instead of a log and an exp lookup with a branch on zero per word.
struct ByteTables {
    std::array<std::uint16_t, 256> low;
    std::array<std::uint16_t, 256> high;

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
        if (factors[i] != 0) {
            MultiplyAddWithTables(ByteTables(factors[i]), static_cast<const unsigned char*>(sources[i]),
                                  static_cast<unsigned char*>(target), bytes);
        }
    }
}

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

namespace fendrel::galois::detail {
namespace {

// factor * 2^bit for each of a word's 16 bits: the columns of multiplication by `factor`.
std::array<std::uint16_t, 16> ProductsOfBits(std::uint16_t factor) {
    std::array<std::uint16_t, 16> products;
    for (unsigned bit = 0; bit < 16; ++bit) {
        products[bit] = Multiply(factor, static_cast<std::uint16_t>(1u << bit));
    }
    return products;
}

// The 8x8 matrix that maps bits firstIn.. of a word to bits firstOut.. of its product.
std::uint64_t AffineMatrix(const std::array<std::uint16_t, 16>& products, unsigned firstIn, unsigned firstOut) {
    std::uint64_t matrix = 0;
    for (unsigned out = 0; out < 8; ++out) {
        std::uint64_t row = 0;
        for (unsigned in = 0; in < 8; ++in) {
            row |= std::uint64_t{(products[firstIn + in] >> (firstOut + out)) & 1u} << in;
        }
        matrix |= row << (8 * (7 - out));
    }
    return matrix;
}

} // namespace

NibbleTables NibbleTablesOf(std::uint16_t factor) {
    const std::array<std::uint16_t, 16> products = ProductsOfBits(factor);
    NibbleTables tables;
    for (unsigned nibble = 0; nibble < 4; ++nibble) {
        std::array<std::uint16_t, 16> table;
        table[0] = 0;
        for (unsigned value = 1; value < 16; ++value) {
            const unsigned lowestBit = static_cast<unsigned>(std::countr_zero(value));
            table[value] = table[value & (value - 1)] ^ products[4 * nibble + lowestBit];
        }
        for (unsigned value = 0; value < 16; ++value) {
            tables.bytes[nibble][value] = static_cast<unsigned char>(table[value]);
            tables.bytes[4 + nibble][value] = static_cast<unsigned char>(table[value] >> 8);
        }
    }
    return tables;
}

AffineMatrices AffineMatricesOf(std::uint16_t factor) {
    const std::array<std::uint16_t, 16> products = ProductsOfBits(factor);
    return {AffineMatrix(products, 0, 0), AffineMatrix(products, 8, 8), AffineMatrix(products, 0, 8),
            AffineMatrix(products, 8, 0)};
}

} // namespace fendrel::galois::detail
