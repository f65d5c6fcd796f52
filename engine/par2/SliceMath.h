#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

// The arithmetic a recovery set needs above the GF(2^16) kernels: sums of slices times factors on
// several threads, and the matrix that turns recovery slices back into lost input slices.
namespace fendrel::par2 {

// outputs[r] ^= sum over k of factors[r * sources.size() + k] * sources[k] over bytes [from, to) of
// each run (both multiples of 4), on the calling thread.
void AddProductsInRange(const std::vector<const std::byte*>& sources, const std::vector<std::uint16_t>& factors,
                        const std::vector<std::byte*>& outputs, std::size_t from, std::size_t to);

// The threads to use: `wanted`, or one per core when 0.
unsigned ThreadsFor(unsigned wanted);

// For lost input slices with constants `lostConstants`, picks recovery exponents from `available`
// (in order, skipping any whose row depends on those picked: some exponent sets give a singular
// matrix) and returns them with the inverse of their matrix, row-major: lost slice j is the sum
// over i of inverse[j * n + i] * (recovery slice i with the known slices' part taken away).
// Nothing when the available rows do not reach one per lost slice.
struct Decoding {
    std::vector<std::uint32_t> exponents;
    std::vector<std::uint16_t> inverse;
};
std::optional<Decoding> ChooseDecoding(const std::vector<std::uint16_t>& lostConstants,
                                       const std::vector<std::uint32_t>& available);

// c^e for a slice constant c.
std::uint16_t Factor(std::uint16_t constant, std::uint32_t exponent);

} // namespace fendrel::par2
