#pragma once

// What the SIMD kernels share, whatever their instructions. Included only by the kernel files after
// their `#pragma GCC target`, so that each compiles it for its own instruction set; the unnamed
// namespace keeps those compilations apart.

#include "engine/galois/Kernels.h"

#include <cstddef>
#include <cstdint>

namespace fendrel::galois::detail {
namespace {

// Unaligned: PAR2's buffers may start anywhere.
template <class Vector> [[gnu::always_inline]] inline Vector Load(const unsigned char* at) {
    Vector value;
    __builtin_memcpy(&value, at, sizeof value);
    return value;
}

template <class Vector> [[gnu::always_inline]] inline void Store(unsigned char* at, Vector value) {
    __builtin_memcpy(at, &value, sizeof value);
}

// Makes the factors' Forms (tables or matrices) `perPass` at a time, on the stack where they stay
// in the L1 cache, and gives each pass to addPass(forms, sources, count).
template <class Form, std::size_t perPass, class AddPass>
[[gnu::always_inline]] inline void InPasses(const std::uint16_t* factors, const void* const* sources,
                                            std::size_t sourceCount, Form (*formOf)(std::uint16_t),
                                            AddPass addPass) {
    Form forms[perPass];
    for (std::size_t first = 0; first < sourceCount; first += perPass) {
        const std::size_t count = sourceCount - first < perPass ? sourceCount - first : perPass;
        for (std::size_t i = 0; i < count; ++i) {
            forms[i] = formOf(factors[first + i]);
        }
        addPass(forms, sources + first, count);
    }
}

} // namespace
} // namespace fendrel::galois::detail
