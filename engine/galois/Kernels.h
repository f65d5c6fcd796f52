#pragma once

#include <cstddef>
#include <cstdint>

// What the dispatcher in Galois16.cpp knows of each kernel. Each SIMD kernel sits in a file of its
// own whose functions carry GCC target attributes, so that the rest of the program, and the
// library code those files include, stays runnable on any x86-64 processor.
namespace fendrel::galois::detail {

using MultiplyAddManyFunction = void (*)(const std::uint16_t* factors, const void* const* sources,
                                         std::size_t sourceCount, void* target, std::size_t bytes);

void MultiplyAddManyPortable(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                             void* target, std::size_t bytes);

// target ^= factor * source over `bytes` from `offset` on, a word at a time: the few words after a
// SIMD kernel's last whole block.
void MultiplyAddRemainder(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                          void* target, std::size_t offset, std::size_t bytes);

#if defined(__x86_64__) && defined(__GNUC__)
#define FENDREL_GALOIS_X86 1
bool Ssse3Supported();
void MultiplyAddManySsse3(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                          void* target, std::size_t bytes);
bool Avx2Supported();
void MultiplyAddManyAvx2(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                         void* target, std::size_t bytes);
bool Avx512GfniSupported();
void MultiplyAddManyAvx512Gfni(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                               void* target, std::size_t bytes);
#endif

} // namespace fendrel::galois::detail
