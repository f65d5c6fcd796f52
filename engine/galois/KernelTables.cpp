// What the SIMD kernels make of a factor before they use it: the forms of the factors v << bp, from
// which a kernel sums the form of any factor (FormOfParts in Vectors.h).
#include "engine/galois/Galois16.h"
#include "engine/galois/Kernels.h"

#include <array>
#include <bit>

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

NibbleTables NibbleTablesFromField(std::uint16_t factor) {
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

AffineMatrices AffineMatricesFromField(std::uint16_t factor) {
    const std::array<std::uint16_t, 16> products = ProductsOfBits(factor);
    return {AffineMatrix(products, 0, 0), AffineMatrix(products, 8, 8), AffineMatrix(products, 0, 8),
            AffineMatrix(products, 8, 0)};
}

// The forms of v << bp for each b-bit part p of a word and each value v, at [2^b * p + v].
template <class Form, Form (*fromField)(std::uint16_t)> struct FormsOfParts {
    static constexpr unsigned bits = partBits<Form>, values = 1u << bits;
    Form forms[16 / bits * values];

    FormsOfParts() {
        for (unsigned part = 0; part < 16 / bits; ++part) {
            for (unsigned value = 0; value < values; ++value) {
                forms[values * part + value] = fromField(static_cast<std::uint16_t>(value << (bits * part)));
            }
        }
    }
};

} // namespace

const NibbleTables* NibbleTablesOfParts() {
    static const FormsOfParts<NibbleTables, NibbleTablesFromField> parts;
    return parts.forms;
}

const AffineMatrices* AffineMatricesOfParts() {
    static const FormsOfParts<AffineMatrices, AffineMatricesFromField> parts;
    return parts.forms;
}

} // namespace fendrel::galois::detail
