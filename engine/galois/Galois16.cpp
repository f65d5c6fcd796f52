#include "engine/galois/Galois16.h"

#include "engine/KernelChoice.h"
#include "engine/galois/Kernels.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>

namespace fendrel::galois {
namespace {

// 2^n for n in [0, 2 * 65535), so that Exp[Log[a] + Log[b]] needs no reduction, and the n of each
// nonzero element. Built once, on first use: 384 KiB.
struct LogTables {
    std::array<std::uint16_t, 2 * GroupOrder> exp;
    std::array<std::uint16_t, GroupOrder + 1> log;

    LogTables() {
        std::uint32_t value = 1;
        for (std::uint32_t n = 0; n < GroupOrder; ++n) {
            exp[n] = exp[n + GroupOrder] = static_cast<std::uint16_t>(value);
            log[value] = static_cast<std::uint16_t>(n);
            value <<= 1;
            if (value & 0x10000) {
                value ^= FieldPolynomial;
            }
        }
        log[0] = 0; // never read: the callers treat 0 apart
    }
};

const LogTables& Tables() {
    static const LogTables tables;
    return tables;
}

void RequireNonzero(std::uint16_t a, const char* undefined) {
    if (a == 0) {
        throw std::invalid_argument(std::string(undefined) + " in GF(2^16)");
    }
}

void RequireEven(std::size_t bytes) {
    if (bytes % 2 != 0) {
        throw std::invalid_argument("GF(2^16) data of an odd number of bytes: " + std::to_string(bytes));
    }
}

// The sources' bytes that a run of MultiplyAddMatrixByTargets takes: they stay in the L2 cache while
// every target takes them in. Runs no shorter than the last, where the kernels do well.
constexpr std::size_t cachedSourceBytes = 1024 * 1024;
constexpr std::size_t shortestRun = 1024;
// A kernel's own layout of the sources, made once for all the targets, repays its making from this
// many targets on. Measured with 64 sources of 64 KiB and of 4 KiB (AVX-512 GFNI, 15-core AMD EPYC):
// 118 and 123 GB/s into 3 targets with the layout, 95 a target at a time; into 2, no clear winner.
constexpr std::size_t fewestTargetsForLayout = 3;

// MultiplyAddMatrix a target at a time, for the kernels with no layout of their own and for few
// targets, which would not repay the making of one.
void MultiplyAddMatrixByTargets(detail::MultiplyAddManyFunction multiplyAddMany, const std::uint16_t* factors,
                                const void* const* sources, std::size_t sourceCount, void* const* targets,
                                std::size_t targetCount, std::size_t bytes) {
    const std::size_t run =
        std::max(shortestRun, cachedSourceBytes / std::max<std::size_t>(sourceCount, 1) / 64 * 64);
    std::vector<const void*> shifted(sourceCount);
    for (std::size_t start = 0; start < bytes; start += run) {
        const std::size_t length = std::min(run, bytes - start);
        for (std::size_t i = 0; i < sourceCount; ++i) {
            shifted[i] = static_cast<const unsigned char*>(sources[i]) + start;
        }
        for (std::size_t t = 0; t < targetCount; ++t) {
            multiplyAddMany(factors + t * sourceCount, shifted.data(), sourceCount,
                            static_cast<unsigned char*>(targets[t]) + start, length);
        }
    }
}

struct KernelEntry {
    Kernel kernel;
    const char* name;
    bool (*supported)();
    detail::MultiplyAddManyFunction multiplyAddMany;
    detail::MultiplyAddMatrixFunction multiplyAddMatrix;
};

#ifdef FENDREL_GALOIS_X86
// GCC's tests also ask the system whether it saves the wider registers. The explicit start of its
// detection makes them right even in code that runs before the program's constructors.
bool HasSsse3() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}
bool HasAvx2Gfni() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("gfni");
}
bool HasAvx512Bw() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
}
bool HasAvx512Gfni() {
    return HasAvx512Bw() && __builtin_cpu_supports("gfni");
}
#endif

// Slowest first.
constexpr KernelEntry kernelEntries[] = {
    {Kernel::Portable, "portable", AnyProcessor, detail::MultiplyAddManyPortable, nullptr},
#ifdef FENDREL_GALOIS_X86
    {Kernel::Ssse3, "ssse3", HasSsse3, detail::MultiplyAddManySsse3, detail::MultiplyAddMatrixSsse3},
    {Kernel::Avx2, "avx2", ProcessorHasAvx2, detail::MultiplyAddManyAvx2, detail::MultiplyAddMatrixAvx2},
    {Kernel::Avx2Gfni, "avx2-gfni", HasAvx2Gfni, detail::MultiplyAddManyAvx2Gfni,
     detail::MultiplyAddMatrixAvx2Gfni},
    {Kernel::Avx512Bw, "avx512bw", HasAvx512Bw, detail::MultiplyAddManyAvx512Bw,
     detail::MultiplyAddMatrixAvx512Bw},
    {Kernel::Avx512Gfni, "avx512-gfni", HasAvx512Gfni, detail::MultiplyAddManyAvx512Gfni,
     detail::MultiplyAddMatrixAvx512Gfni},
#endif
};

KernelChoice<KernelEntry>& Choice() {
    static KernelChoice<KernelEntry> choice(kernelEntries, "GF(2^16)", "FENDREL_GALOIS_KERNEL");
    return choice;
}

} // namespace

std::uint16_t Multiply(std::uint16_t a, std::uint16_t b) {
    if (a == 0 || b == 0) {
        return 0;
    }
    const LogTables& tables = Tables();
    return tables.exp[tables.log[a] + tables.log[b]];
}

std::uint16_t Divide(std::uint16_t a, std::uint16_t b) {
    RequireNonzero(b, "Division by 0");
    if (a == 0) {
        return 0;
    }
    const LogTables& tables = Tables();
    return tables.exp[tables.log[a] + GroupOrder - tables.log[b]];
}

std::uint16_t Inverse(std::uint16_t a) {
    RequireNonzero(a, "Inverse of 0");
    return Divide(1, a);
}

std::uint16_t Power(std::uint16_t base, std::uint32_t exponent) {
    if (base == 0) {
        return exponent == 0 ? 1 : 0;
    }
    const std::uint64_t n = std::uint64_t{Log(base)} * exponent % GroupOrder;
    return Tables().exp[n];
}

std::uint16_t Exp(std::uint32_t n) {
    return Tables().exp[n % GroupOrder];
}

std::uint32_t Log(std::uint16_t a) {
    RequireNonzero(a, "Logarithm of 0");
    return Tables().log[a];
}

std::vector<std::uint16_t> InputSliceConstants(std::size_t count) {
    if (count > MaxInputSliceConstants) {
        throw std::invalid_argument("PAR2 has no more than 32768 input slices in a set, not " +
                                    std::to_string(count));
    }
    std::vector<std::uint16_t> constants;
    constants.reserve(count);
    for (std::uint32_t n = 0; constants.size() < count; ++n) {
        if (n % 3 != 0 && n % 5 != 0 && n % 17 != 0 && n % 257 != 0) {
            constants.push_back(Exp(n));
        }
    }
    return constants;
}

void MultiplyAdd(std::uint16_t factor, const void* source, void* target, std::size_t bytes) {
    MultiplyAddMany(&factor, &source, 1, target, bytes);
}

void MultiplyAddMany(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                     void* target, std::size_t bytes) {
    RequireEven(bytes);
    Choice().InUse().multiplyAddMany(factors, sources, sourceCount, target, bytes);
}

void MultiplyAddMatrix(const std::uint16_t* factors, const void* const* sources, std::size_t sourceCount,
                       void* const* targets, std::size_t targetCount, std::size_t bytes) {
    RequireEven(bytes);
    const KernelEntry& entry = Choice().InUse();
    if (entry.multiplyAddMatrix != nullptr && targetCount >= fewestTargetsForLayout) {
        entry.multiplyAddMatrix(factors, sources, sourceCount, targets, targetCount, bytes);
    } else {
        MultiplyAddMatrixByTargets(entry.multiplyAddMany, factors, sources, sourceCount, targets, targetCount,
                                   bytes);
    }
}

std::vector<Kernel> AvailableKernels() {
    return Choice().Available();
}

Kernel CurrentKernel() {
    return Choice().InUse().kernel;
}

void UseKernel(Kernel kernel) {
    Choice().Use(kernel);
}

const char* KernelName(Kernel kernel) {
    return Choice().EntryOf(kernel).name;
}

const char* KernelName() {
    return Choice().InUse().name;
}

} // namespace fendrel::galois
