#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Arithmetic in GF(2^16) as PAR2 2.0 defines it: polynomials over GF(2) modulo
// x^16 + x^12 + x^3 + x + 1 (0x1100B), whose element 2 generates the multiplicative group.
// Addition is XOR. Data words are little-endian 16-bit values, as PAR2 stores them.
namespace fendrel::galois {

// The field's generator polynomial, with its x^16 term.
inline constexpr std::uint32_t FieldPolynomial = 0x1100B;
// The order of the multiplicative group: 2^n repeats with this period.
inline constexpr std::uint32_t GroupOrder = 65535;
// How many input-slice constants PAR2 has: the n below 65535 prime to 3, 5, 17 and 257.
inline constexpr std::size_t MaxInputSliceConstants = 32768;

std::uint16_t Multiply(std::uint16_t a, std::uint16_t b);
// a / b; throws std::invalid_argument when b is 0.
std::uint16_t Divide(std::uint16_t a, std::uint16_t b);
// The a with a * Inverse(a) == 1; throws std::invalid_argument when a is 0.
std::uint16_t Inverse(std::uint16_t a);
// base^exponent, with 0^0 == 1.
std::uint16_t Power(std::uint16_t base, std::uint32_t exponent);
// 2^n.
std::uint16_t Exp(std::uint32_t n);
// The n in [0, 65534] with 2^n == a; throws std::invalid_argument when a is 0.
std::uint32_t Log(std::uint16_t a);

// PAR2's constants of the first `count` input slices, in slice order: 2^n for the n, ascending, that
// are divisible by none of 3, 5, 17 and 257. Throws std::invalid_argument above 32768.
std::vector<std::uint16_t> InputSliceConstants(std::size_t count);

// target ^= factor * source, word by word. `bytes` must be even (std::invalid_argument otherwise);
// the buffers may have any alignment and must not overlap.
void MultiplyAdd(std::uint16_t factor, const void* source, void* target, std::size_t bytes);

// target ^= factors[0] * sources[0] ^ ... ^ factors[sourceCount - 1] * sources[sourceCount - 1],
// each source `bytes` long (even; any alignment). The SIMD kernels keep a block of the target in
// registers while several sources pass, so one call does much less memory traffic than sourceCount
// calls of MultiplyAdd. Fastest when the sources' ranges together stay in the L2 cache (say 256
// KiB of them); ranges of 1 KiB keep about 80 % of that speed, a factor costing only a few loads.
void MultiplyAddMany(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                     void* target, std::size_t bytes);

// For each t below targetCount: targets[t] ^= the sum over i below sourceCount of
// factors[t * sourceCount + i] * sources[i], every buffer `bytes` long (even; any alignment; the
// targets apart from the sources and from each other). What recovery data is made of: the GFNI
// kernels put each source into their layout once for all the targets; the others take the targets
// one at a time, over runs of the sources short enough to stay in the L2 cache meanwhile.
void MultiplyAddMatrix(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                       void* const* targets, std::size_t targetCount, std::size_t bytes);

// The implementations of MultiplyAdd, MultiplyAddMany and MultiplyAddMatrix; all give the same results.
enum class Kernel {
    Portable,   // plain C++ with tables; runs anywhere
    Ssse3,      // 128-bit byte shuffles over 4-bit tables
    Avx2,       // 256-bit byte shuffles over 4-bit tables
    Avx2Gfni,   // 256-bit GF(2^8) affine transforms (GFNI with AVX2)
    Avx512Bw,   // 512-bit byte shuffles over 4-bit tables (AVX-512BW)
    Avx512Gfni, // 512-bit GF(2^8) affine transforms (GFNI with AVX-512BW)
};

// The kernels this processor and system can run, the portable one first and the fastest last.
std::vector<Kernel> AvailableKernels();
// The kernel in use: at first the fastest available, unless the environment variable
// FENDREL_GALOIS_KERNEL names another available one ("portable", "ssse3", "avx2", "avx2-gfni",
// "avx512bw", "avx512-gfni").
Kernel CurrentKernel();
// Makes `kernel` the one in use, for every thread (tests and benchmarks compare them this way);
// throws std::invalid_argument if this processor cannot run it.
void UseKernel(Kernel kernel);
const char* KernelName(Kernel kernel);
// The name of the kernel in use.
const char* KernelName();

} // namespace fendrel::galois
