#pragma once

// What the SIMD kernels share, whatever their instructions. Included only by the kernel files after
// their `#pragma GCC target`, so that each compiles it for its own instruction set; the unnamed
// namespace keeps those compilations apart.

#include "engine/galois/Kernels.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fendrel::galois::detail {
namespace {

// Sources that go through a block together, their sums kept in registers: few enough that each
// source is read as one stream the processor's prefetcher follows, and that sources a power of two
// apart do not all fall into the same few sets of the L1 cache; enough that loading and storing the
// target weighs little beside them.
constexpr std::size_t sourcesPerGroup = 8;

// MultiplyAddMatrix lays out this many sources at once into a buffer of this many bytes (for the
// affine kernel, a run of 512 bytes of each of 64), small enough to stay in a 48 KiB L1 data cache
// while every target reads it, beside the target's block and the factors' forms. Measured on a
// 15-core AMD EPYC (48 KiB L1): 185-195 GB/s for 64 sources of 64 KiB into 200 targets with
// AVX-512 GFNI, against 169-172 from 128 KiB read from the L2 cache.
constexpr std::size_t preparedSourcesPerGroup = 64;
constexpr std::size_t preparedBytes = 32 * 1024;
// The buffer starts on a cache line, so that no vector read from it straddles two.
constexpr std::size_t preparedAlignment = 64;
// The forms of the factors made at once, for as many targets as fit here: a bound on a thread's
// memory whatever the number of targets (the sources are laid out again for each such share).
constexpr std::size_t formBytes = 512 * 1024;

// Unaligned: PAR2's buffers may start anywhere.
template <class Vector> [[gnu::always_inline]] inline Vector Load(const unsigned char* at) {
    Vector value;
    __builtin_memcpy(&value, at, sizeof value);
    return value;
}

template <class Vector> [[gnu::always_inline]] inline void Store(unsigned char* at, Vector value) {
    __builtin_memcpy(at, &value, sizeof value);
}

// The form of `factor`: the XOR of its parts' forms, 16 bytes at a time.
template <class Form> [[gnu::always_inline]] inline Form FormOfParts(const Form* parts, std::uint16_t factor) {
    typedef std::uint64_t Chunk __attribute__((vector_size(16)));
    static_assert(sizeof(Form) % sizeof(Chunk) == 0);
    constexpr unsigned bits = partBits<Form>, values = 1u << bits;
    unsigned char sum[sizeof(Form)];
    for (std::size_t at = 0; at < sizeof(Form); at += sizeof(Chunk)) {
        Chunk chunk{};
        for (unsigned part = 0; part < 16 / bits; ++part) {
            const auto* form = reinterpret_cast<const unsigned char*>(
                &parts[values * part + ((factor >> (bits * part)) & (values - 1))]);
            chunk ^= Load<Chunk>(form + at);
        }
        Store(sum + at, chunk);
    }
    return __builtin_bit_cast(Form, sum);
}

// The frame of every SIMD kernel's MultiplyAddMany. Kernel gives the Form a factor takes (tables or
// matrices) and the forms of the parts that FormOfParts sums (PartForms), how many factors a
// pass makes at once (perPass: on the stack, in the L1 cache), the bytes of a step (stepBytes) and
// of the steps in a block (blockSteps), and AddBlock<steps>(forms, sources, count, target, at),
// which adds the products of a group's sources to `steps` steps of the target from `at` on. Each
// group of a pass goes over the whole target. The words after the last whole step are done one at
// a time.
template <class Kernel>
[[gnu::always_inline]] inline void MultiplyAddManyWith(const std::uint16_t* factors, const void* const* sources,
                                                       std::size_t sourceCount, void* target, std::size_t bytes) {
    constexpr std::size_t perPass = Kernel::perPass, step = Kernel::stepBytes, block = Kernel::blockSteps * step;
    auto* out = static_cast<unsigned char*>(target);
    typename Kernel::Form forms[perPass];
    for (std::size_t first = 0; first < sourceCount; first += perPass) {
        const std::size_t count = sourceCount - first < perPass ? sourceCount - first : perPass;
        for (std::size_t i = 0; i < count; ++i) {
            forms[i] = FormOfParts(Kernel::PartForms(), factors[first + i]);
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

// The frame of a SIMD kernel's MultiplyAddMatrix. Each run of a group of sources is put into the
// kernel's layout once (preparedStepBytes a step), into a buffer that stays in the L1 cache, and
// then serves every target (Kernel::AddWords, reading it through Kernel::Prepared). The first
// target reads the sources themselves and lays them out as it goes (Kernel::LayingOut), so that
// waiting for them, often from the L3 cache, overlaps with its work instead of adding to it. The
// forms of the group's factors are made once for every target, or once for each share of the
// targets whose forms fit formBytes. Only the few words past the last whole block go through
// MultiplyAddMany, a target at a time.
template <class Kernel>
[[gnu::always_inline]] inline void MultiplyAddMatrixWith(const std::uint16_t* factors, const void* const* sources,
                                                         std::size_t sourceCount, void* const* targets,
                                                         std::size_t targetCount, std::size_t bytes) {
    constexpr std::size_t steps = Kernel::matrixBlockSteps, block = steps * Kernel::stepBytes;
    constexpr std::size_t preparedBlock = steps * Kernel::preparedStepBytes;
    static_assert(preparedBytes >= preparedSourcesPerGroup * preparedBlock, "a block of each source must fit");
    const std::size_t blocked = bytes - bytes % block;
    // Kept by each thread from call to call: fresh ones would cost their pages' first touch each time.
    thread_local std::vector<typename Kernel::Form> forms;
    thread_local std::vector<unsigned char> storage(preparedBytes + preparedAlignment);
    unsigned char* const prepared =
        storage.data() +
        (preparedAlignment - reinterpret_cast<std::uintptr_t>(storage.data()) % preparedAlignment);
    for (std::size_t first = 0; first < sourceCount; first += preparedSourcesPerGroup) {
        const std::size_t count = std::min(preparedSourcesPerGroup, sourceCount - first);
        const std::size_t run = preparedBytes / count / preparedBlock * block;
        const std::size_t targetsAtOnce =
            std::max<std::size_t>(1, formBytes / (count * sizeof(typename Kernel::Form)));
        for (std::size_t firstTarget = 0; firstTarget < targetCount; firstTarget += targetsAtOnce) {
            const std::size_t chosen = std::min(targetsAtOnce, targetCount - firstTarget);
            forms.resize(chosen * count);
            // Out of the thread's vector and the parts' guard once, not for each factor.
            const typename Kernel::Form* const parts = Kernel::PartForms();
            typename Kernel::Form* form = forms.data();
            for (std::size_t t = 0; t < chosen; ++t) {
                const std::uint16_t* row = factors + (firstTarget + t) * sourceCount + first;
                for (std::size_t i = 0; i < count; ++i) {
                    form[i] = FormOfParts(parts, row[i]);
                }
                form += count;
            }
            for (std::size_t at = 0; at < blocked; at += run) {
                const std::size_t blocks = std::min(run, blocked - at) / block;
                for (std::size_t t = 0; t < chosen; ++t) {
                    unsigned char* out = static_cast<unsigned char*>(targets[firstTarget + t]) + at;
                    for (std::size_t b = 0; b < blocks; ++b) {
                        unsigned char* layout = prepared + b * count * preparedBlock;
                        if (t == 0) {
                            Kernel::template AddWords<steps>(
                                forms.data(), count,
                                Kernel::template LayingOut<steps>(sources + first, at + b * block, layout),
                                out + b * block);
                        } else {
                            Kernel::template AddWords<steps>(forms.data() + t * count, count,
                                                             typename Kernel::template Prepared<steps>{layout},
                                                             out + b * block);
                        }
                    }
                }
            }
        }
    }
    if (blocked < bytes) {
        std::vector<const void*> rest(sourceCount);
        for (std::size_t i = 0; i < sourceCount; ++i) {
            rest[i] = static_cast<const unsigned char*>(sources[i]) + blocked;
        }
        for (std::size_t t = 0; t < targetCount; ++t) {
            MultiplyAddManyWith<Kernel>(factors + t * sourceCount, rest.data(), sourceCount,
                                        static_cast<unsigned char*>(targets[t]) + blocked, bytes - blocked);
        }
    }
}

} // namespace
} // namespace fendrel::galois::detail
