#pragma once

// What the SIMD kernels share, whatever their instructions. Included only by the kernel files after
// their `#pragma GCC target`, so that each compiles it for its own instruction set; the unnamed
// namespace keeps those compilations apart.

#include "engine/galois/Kernels.h"

#include <cstddef>
#include <cstdint>

namespace fendrel::galois::detail {
namespace {

// Sources that go through a block together, their sums kept in registers: few enough that each
// source is read as one stream the processor's prefetcher follows, and that sources a power of two
// apart do not all fall into the same few sets of the L1 cache; enough that loading and storing the
// target weighs little beside them.
constexpr std::size_t sourcesPerGroup = 8;

// Unaligned: PAR2's buffers may start anywhere.
template <class Vector> [[gnu::always_inline]] inline Vector Load(const unsigned char* at) {
    Vector value;
    __builtin_memcpy(&value, at, sizeof value);
    return value;
}

template <class Vector> [[gnu::always_inline]] inline void Store(unsigned char* at, Vector value) {
    __builtin_memcpy(at, &value, sizeof value);
}

// The frame of every SIMD kernel's MultiplyAddMany. Kernel gives the Form a factor takes (tables or
// matrices) and its maker FormOf, how many factors a pass makes at once (perPass: on the stack,
// in the L1 cache), the bytes of a step (stepBytes) and of the steps in a block (blockSteps), and
// AddBlock<steps>(forms, sources, count, target, at), which adds the products of a group's sources
// to `steps` steps of the target from `at` on. Each group of a pass goes over the whole target. The
// words after the last whole step are done one at a time.
template <class Kernel>
[[gnu::always_inline]] inline void MultiplyAddManyWith(const std::uint16_t* factors, const void* const* sources,
                                                       std::size_t sourceCount, void* target, std::size_t bytes) {
    constexpr std::size_t perPass = Kernel::perPass, step = Kernel::stepBytes, block = Kernel::blockSteps * step;
    auto* out = static_cast<unsigned char*>(target);
    typename Kernel::Form forms[perPass];
    for (std::size_t first = 0; first < sourceCount; first += perPass) {
        const std::size_t count = sourceCount - first < perPass ? sourceCount - first : perPass;
        for (std::size_t i = 0; i < count; ++i) {
            forms[i] = Kernel::FormOf(factors[first + i]);
        }
        for (std::size_t group = 0; group < count; group += sourcesPerGroup) {
            const typename Kernel::Form* groupForms = forms + group;
            const void* const* groupSources = sources + first + group;
            const std::size_t inGroup = count - group < sourcesPerGroup ? count - group : sourcesPerGroup;
            std::size_t at = 0;
            for (; at + block <= bytes; at += block) {
                Kernel::template AddBlock<Kernel::blockSteps>(groupForms, groupSources, inGroup, out, at);
            }
            for (; at + step <= bytes; at += step) {
                Kernel::template AddBlock<1>(groupForms, groupSources, inGroup, out, at);
            }
        }
    }
    MultiplyAddRemainder(factors, sources, sourceCount, target, bytes - bytes % step, bytes);
}

} // namespace
} // namespace fendrel::galois::detail
