// What the SIMD kernels make of a factor before they use it. Both forms are linear in the factor
// (the products of a + b are those of a plus those of b), so the form of any factor is the XOR of
// the forms of its four 4-bit parts, taken from 64 forms made once: a few loads and XORs a factor,
// where making it from the field would cost some hundred cycles, as much as multiplying a few KiB.
#include "engine/galois/Galois16.h"
#include "engine/galois/Kernels.h"

#include <array>
#include <bit>
#include <cstring>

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

// The forms of v << 4p for each 4-bit part p of a word and each value v.
template <class Form, Form (*fromField)(std::uint16_t)> struct FormsOfParts {
    static_assert(sizeof(Form) % sizeof(std::uint64_t) == 0);
    static constexpr std::size_t words = sizeof(Form) / sizeof(std::uint64_t);
    std::uint64_t forms[4][16][words];

    FormsOfParts() {
        for (unsigned part = 0; part < 4; ++part) {
            for (unsigned value = 0; value < 16; ++value) {
                const Form form = fromField(static_cast<std::uint16_t>(value << (4 * part)));
                std::memcpy(forms[part][value], &form, sizeof form);
            }
        }
    }

    Form Of(std::uint16_t factor) const {
        std::uint64_t sum[words] = {};
        for (unsigned part = 0; part < 4; ++part) {
            const std::uint64_t* form = forms[part][(factor >> (4 * part)) & 15];
            for (std::size_t word = 0; word < words; ++word) {
                sum[word] ^= form[word];
            }
        }
        Form result;
        std::memcpy(&result, sum, sizeof result);
        return result;
    }
};

} // namespace

NibbleTables NibbleTablesOf(std::uint16_t factor) {
    static const FormsOfParts<NibbleTables, NibbleTablesFromField> parts;
    return parts.Of(factor);
}

AffineMatrices AffineMatricesOf(std::uint16_t factor) {
    static const FormsOfParts<AffineMatrices, AffineMatricesFromField> parts;
    return parts.Of(factor);
}

} // namespace fendrel::galois::detail
