// Speed of each GF(2^16) multiply-and-add kernel this processor runs, in GB of source data per
// second of this process's processor time (one thread: GB/s of one core, even on a busy machine;
// on Windows std::clock counts wall time instead): MultiplyAdd over one large buffer, and
// MultiplyAddMany as recovery data is made, many input slices' ranges into one recovery slice's
// range, the ranges sized to stay in cache.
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

} // namespace

int main(int argc, char** argv) {
    using namespace fendrel::galois;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    std::mt19937 random(18);

    // MultiplyAdd: one slice of 1 MiB into another (in L2 or L3), the factor changing each time.
    constexpr std::size_t sliceBytes = 1 << 20;
    const std::vector<unsigned char> slice = RandomBytes(sliceBytes, random);
    std::vector<unsigned char> recovery = RandomBytes(sliceBytes, random);

    // MultiplyAddMany: 256 input slices' ranges of 16 KiB (4 MiB in all) into one range.
    constexpr std::size_t sources = 256;
    constexpr std::size_t rangeBytes = 16 << 10;
    const std::vector<unsigned char> inputs = RandomBytes(sources * rangeBytes, random);
    std::vector<const void*> ranges;
    std::vector<std::uint16_t> factors = InputSliceConstants(sources);
    for (std::size_t i = 0; i < sources; ++i) {
        ranges.push_back(inputs.data() + i * rangeBytes);
    }
    std::vector<unsigned char> target = RandomBytes(rangeBytes, random);

    std::printf("%-12s %20s %32s\n", "kernel", "MultiplyAdd 1 MiB", "MultiplyAddMany 256 x 16 KiB");
    for (Kernel kernel : AvailableKernels()) {
        UseKernel(kernel);
        std::uint16_t factor = 2;
        const double single = SourceRate(seconds, sliceBytes, [&] {
            MultiplyAdd(factor, slice.data(), recovery.data(), sliceBytes);
            factor = Multiply(factor, 3);
        });
        const double many = SourceRate(seconds, sources * rangeBytes, [&] {
            MultiplyAddMany(factors.data(), ranges.data(), sources, target.data(), rangeBytes);
        });
        std::printf("%-12s %15.2f GB/s %27.2f GB/s\n", KernelName(), single, many);
    }
    return 0;
}
