#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// MD5's compression of many independent computations side by side, in the processor's vector
// lanes: one MD5 is a chain of dependent steps that leaves most of a core idle. The kernels are
// chosen at run time by the processor's features, as the GF(2^16) ones are.
namespace fendrel::par2 {

// One MD5 computation's words between blocks.
using Md5State = std::array<std::uint32_t, 4>;
inline constexpr Md5State kMd5Start{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
inline constexpr std::size_t kMd5Block = 64;

// `count` whole blocks, one after another from `blocks`, for the computation in `state`.
struct Md5Run {
    Md5State* state;
    const unsigned char* blocks;
    std::size_t count;
};

// Compresses each run into its state, as many side by side as the kernel in use has lanes, and the
// few a wide kernel would waste its lanes on by a narrower one. No two runs may share a state.
void CompressRuns(std::span<const Md5Run> runs);

// The kernels; all give the same states.
enum class Md5Kernel {
    Portable, // plain C++, two computations' steps interleaved; runs anywhere
    Avx2,     // 8 lanes of 256-bit vectors
    Avx512,   // 16 lanes of 512-bit vectors (AVX-512F: three-input logic and rotations), or twice 16
};

// The kernels this processor and system can run, the portable one first and the widest last.
std::vector<Md5Kernel> AvailableMd5Kernels();
// The widest kernel CompressRuns may use: at first the widest available, unless the environment
// variable FENDREL_MD5_KERNEL names another available one ("portable", "avx2", "avx512").
Md5Kernel CurrentMd5Kernel();
// Makes `kernel` the widest in use, for every thread (tests and benchmarks compare them this way);
// throws std::invalid_argument if this processor cannot run it.
void UseMd5Kernel(Md5Kernel kernel);
const char* Md5KernelName(Md5Kernel kernel);
// How many computations the kernel in use compresses at once, at most.
std::size_t Md5Lanes();

namespace detail {

// Compresses `count` blocks from each lane's pointer on into that lane's state; as many lanes as the
// kernel has.
using Md5CompressFunction = void (*)(Md5State* const* states, const unsigned char* const* blocks,
                                     std::size_t count);

void Md5CompressPortable1(Md5State* const* states, const unsigned char* const* blocks, std::size_t count);
void Md5CompressPortable2(Md5State* const* states, const unsigned char* const* blocks, std::size_t count);
// Built for x86-64 only (engine/CMakeLists.txt), each in a file of its own under GCC's target pragma.
// The "Twice" kernel interleaves the steps of two vectors of lanes; on AVX2's sixteen registers
// two would not fit.
#ifdef FENDREL_MD5_X86
void Md5CompressAvx2(Md5State* const* states, const unsigned char* const* blocks, std::size_t count);
void Md5CompressAvx512(Md5State* const* states, const unsigned char* const* blocks, std::size_t count);
void Md5CompressAvx512Twice(Md5State* const* states, const unsigned char* const* blocks, std::size_t count);
#endif

} // namespace detail
} // namespace fendrel::par2
