// Speed of each GF(2^16) multiply-and-add kernel this processor runs, in GB of source data per
// second of this process's processor time (one thread: GB/s of one core, even on a busy machine;
// on Windows std::clock counts wall time instead): MultiplyAdd over one large buffer;
// MultiplyAddMany, many input slices' ranges into one recovery slice's range, the ranges sized to
// stay in cache; and MultiplyAddMatrix as recovery data is made and repairs are computed, one
// worker's share of a batch of input slices into every recovery slice (a source's bytes count once
// for each target they are added to).
//   build/bench/galois-bench [SECONDS_PER_ROW]      (default 1)
#include "engine/galois/Galois16.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

namespace {

std::vector<unsigned char> RandomBytes(std::size_t count, std::mt19937& random) {
    std::vector<unsigned char> bytes(count);
    for (unsigned char& byte : bytes) {
        byte = static_cast<unsigned char>(random());
    }
    return bytes;
}

// Runs `pass` (which reads `bytesPerPass` source bytes) until it has used `seconds` of processor time; gives GB/s.
template <class Pass> double SourceRate(double seconds, double bytesPerPass, Pass pass) {
    pass(); // warm the caches and the tables
    const std::clock_t start = std::clock();
    long passes = 0;
    double elapsed = 0;
    do {
        pass();
        ++passes;
        elapsed = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    } while (elapsed < seconds);
    return bytesPerPass * passes / elapsed / 1e9;
}

// MultiplyAddMany of `count` input slices' ranges of `bytes` each into one recovery slice's range.
class ManySources {
public:
    ManySources(std::size_t count, std::size_t bytes, std::mt19937& random)
        : inputs(RandomBytes(count * bytes, random)), factors(fendrel::galois::InputSliceConstants(count)),
          target(RandomBytes(bytes, random)) {
        for (std::size_t i = 0; i < count; ++i) {
            ranges.push_back(inputs.data() + i * bytes);
        }
    }
    double Rate(double seconds) {
        return SourceRate(seconds, static_cast<double>(inputs.size()), [this] {
            fendrel::galois::MultiplyAddMany(factors.data(), ranges.data(), ranges.size(), target.data(),
                                             target.size());
        });
    }

private:
    std::vector<unsigned char> inputs;
    std::vector<std::uint16_t> factors;
    std::vector<const void*> ranges;
    std::vector<unsigned char> target;
};

// MultiplyAddMatrix of `count` input slices' ranges of `bytes` each into `targets` recovery slices'
// ranges, the targets apart as whole slices of an odd size are.
class MatrixOfSources {
public:
    MatrixOfSources(std::size_t count, std::size_t bytes, std::size_t targets, std::mt19937& random)
        : inputs(RandomBytes(count * bytes, random)), outputs(RandomBytes(targets * (bytes + sliceSkew), random)),
          bytes(bytes) {
        for (std::size_t i = 0; i < count; ++i) {
            ranges.push_back(inputs.data() + i * bytes);
        }
        for (std::size_t t = 0; t < targets; ++t) {
            targetRanges.push_back(outputs.data() + t * (bytes + sliceSkew));
        }
        for (std::size_t i = 0; i < count * targets; ++i) {
            factors.push_back(static_cast<std::uint16_t>(random() | 1));
        }
    }
    double Rate(double seconds) {
        return SourceRate(seconds, static_cast<double>(inputs.size() * targetRanges.size()), [this] {
            fendrel::galois::MultiplyAddMatrix(factors.data(), ranges.data(), ranges.size(), targetRanges.data(),
                                               targetRanges.size(), bytes);
        });
    }

private:
    // Recovery slices lie a slice apart, and slice sizes are multiples of 4, not of a vector.
    static constexpr std::size_t sliceSkew = 4;
    std::vector<unsigned char> inputs;
    std::vector<unsigned char> outputs;
    std::size_t bytes;
    std::vector<std::uint16_t> factors;
    std::vector<const void*> ranges;
    std::vector<void*> targetRanges;
};

} // namespace

int main(int argc, char** argv) {
    using namespace fendrel::galois;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    std::mt19937 random(18);

    // MultiplyAdd: one slice of 1 MiB into another (in L2 or L3), the factor changing each time.
    constexpr std::size_t sliceBytes = 1 << 20;
    const std::vector<unsigned char> slice = RandomBytes(sliceBytes, random);
    std::vector<unsigned char> recovery = RandomBytes(sliceBytes, random);
    // MultiplyAddMany: sources that fit the L2 cache; many sources of short ranges, where making
    // each factor's tables weighs most; and sources in the L3 cache.
    ManySources inCache(64, 16 << 10, random), shortRanges(2048, 1 << 10, random),
        beyondCache(256, 16 << 10, random);
    // MultiplyAddMatrix as a worker sees it (a batch of 64 input slices, 64 KiB of each at a time):
    // into 10 % recovery of a 2000-slice set (200), into a few slices (a small share or a repair),
    // and with input slices of 4 KiB (small files).
    MatrixOfSources tenPercent(64, 64 << 10, 200, random), fewTargets(64, 64 << 10, 10, random),
        smallSlices(64, 4 << 10, 200, random);

    std::printf("GB of source data per second of processor time; AxB>C: A sources of B bytes into C targets\n");
    std::printf("%-12s %10s %12s %12s %12s %17s %16s %16s\n", "kernel", "Add 1MiB", "Many 64x16K", "Many 2048x1K",
                "Many 256x16K", "Matrix 64x64K>200", "Matrix 64x64K>10", "Matrix 64x4K>200");
    for (Kernel kernel : AvailableKernels()) {
        UseKernel(kernel);
        std::uint16_t factor = 2;
        const double single = SourceRate(seconds, sliceBytes, [&] {
            MultiplyAdd(factor, slice.data(), recovery.data(), sliceBytes);
            factor = Multiply(factor, 3);
        });
        std::printf("%-12s %10.2f %12.2f %12.2f %12.2f %17.2f %16.2f %16.2f\n", KernelName(), single,
                    inCache.Rate(seconds), shortRanges.Rate(seconds), beyondCache.Rate(seconds),
                    tenPercent.Rate(seconds), fewTargets.Rate(seconds), smallSlices.Rate(seconds));
    }
    return 0;
}
