#pragma once

#include <cstddef>
#include <cstdint>

// What the dispatcher in Galois16.cpp knows of each kernel. Each SIMD kernel sits in a file of its
// own, compiled for its instructions under a `#pragma GCC target` that begins after the file's
// standard headers, so that the rest of the program, and the library code those headers hold, stays
// runnable on any x86-64 processor.
namespace fendrel::galois::detail {

using MultiplyAddManyFunction = void (*)(const std::uint16_t* factors, const void* const* sources,
                                         std::size_t sourceCount, void* target, std::size_t bytes);
using MultiplyAddMatrixFunction = void (*)(const std::uint16_t* factors, const void* const* sources,
                                           std::size_t sourceCount, void* const* targets, std::size_t targetCount,
                                           std::size_t bytes);

void MultiplyAddManyPortable(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                             void* target, std::size_t bytes);

// target ^= factor * source over `bytes` from `offset` on, a word at a time: the few words after a
// SIMD kernel's last whole block.
void MultiplyAddRemainder(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                          void* target, std::size_t offset, std::size_t bytes);

// For the byte-shuffle kernels: factor * (v << 4k) for every 4-bit v and k in 0..3, the low bytes
// of the products in bytes[k] and the high bytes in bytes[4 + k].
struct NibbleTables {
    unsigned char bytes[8][16];
};

// For the GF(2^8) affine kernel: multiplication by a factor as four 8x8 bit matrices in the
// instruction's layout (the row of result bit i in byte 7 - i), one per pair of input and result bytes.
struct AffineMatrices {
    std::uint64_t lowFromLow;
    std::uint64_t highFromHigh;
    std::uint64_t highFromLow;
    std::uint64_t lowFromHigh;
};

// The forms above of v << bp for each b-bit part p of a word and each value v, at [2^b * p + v],
// made on first use. Both forms are linear in the factor (the products of a + b are those of a plus
// those of b), so a factor's form is the XOR of the forms of its parts (FormOfParts in Vectors.h):
// a few loads and XORs, where making it from the field would cost some hundred cycles, as much as
// multiplying a few KiB. The tables take 4-bit parts (64 forms, 8 KiB); the matrices, a quarter of
// their size, take bytes: two loads a factor instead of four, from 512 forms in 16 KiB. A matrix
// kernel makes a form for each pair of source and target, which for 4 KiB slices was 7 % of its
// time with 4-bit parts.
template <class Form> inline constexpr unsigned partBits = 4;
template <> inline constexpr unsigned partBits<AffineMatrices> = 8;
const NibbleTables* NibbleTablesOfParts();
const AffineMatrices* AffineMatricesOfParts();

// Built for x86-64 only (engine/CMakeLists.txt), with GCC's target pragmas.
#ifdef FENDREL_GALOIS_X86
void MultiplyAddManySsse3(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                          void* target, std::size_t bytes);
void MultiplyAddManyAvx2(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                         void* target, std::size_t bytes);
void MultiplyAddManyAvx2Gfni(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                             void* target, std::size_t bytes);
void MultiplyAddManyAvx512Bw(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                             void* target, std::size_t bytes);
void MultiplyAddManyAvx512Gfni(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                               void* target, std::size_t bytes);
void MultiplyAddMatrixSsse3(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                            void* const* targets, std::size_t targetCount, std::size_t bytes);
void MultiplyAddMatrixAvx2(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                           void* const* targets, std::size_t targetCount, std::size_t bytes);
void MultiplyAddMatrixAvx512Bw(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                               void* const* targets, std::size_t targetCount, std::size_t bytes);
void MultiplyAddMatrixAvx2Gfni(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                               void* const* targets, std::size_t targetCount, std::size_t bytes);
void MultiplyAddMatrixAvx512Gfni(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                                 void* const* targets, std::size_t targetCount, std::size_t bytes);
#endif

} // namespace fendrel::galois::detail
