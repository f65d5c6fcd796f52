// Measures PAR2's one-pass file hasher (file MD5, slice MD5s and CRC-32 together) against the
// system's MD5 alone and zlib's CRC-32 alone, on bytes in memory: CPU time of this thread.
//   hash-bench [MIB] [SLICE_SIZE]     (default 256 MiB, slices of 539844 bytes)
#include "engine/par2/Crc32.h"
#include "engine/par2/FileHasher.h"
#include "engine/par2/Md5.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

namespace {

double ThreadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

template <class Work> void Report(const char* label, std::size_t bytes, Work work) {
    const double start = ThreadSeconds();
    work();
    const double seconds = ThreadSeconds() - start;
    std::printf("%-44s %6.3f CPU-s  %6.2f GB/s a core\n", label, seconds,
                static_cast<double>(bytes) / seconds / 1e9);
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
    const std::int64_t sliceSize = argc > 2 ? std::strtoll(argv[2], nullptr, 10) : 539844;
    std::vector<std::byte> bytes(mib << 20);
    std::mt19937_64 random(1);
    for (std::size_t index = 0; index + 8 <= bytes.size(); index += 8) {
        const std::uint64_t word = random();
        std::memcpy(bytes.data() + index, &word, 8);
    }
    constexpr std::size_t kRun = 256 * 1024; // as the split's buffers give them
    std::uint32_t sink = 0;
    Report("stitched: file MD5 + slice MD5s + CRC-32", bytes.size(), [&] {
        fendrel::par2::FileHasher hasher(sliceSize);
        for (std::size_t done = 0; done < bytes.size(); done += kRun) {
            hasher.Update({bytes.data() + done, std::min(kRun, bytes.size() - done)});
        }
        sink += hasher.Final().whole[0];
    });
    Report("system MD5, one stream", bytes.size(),
           [&] { sink += fendrel::par2::Md5::Of(bytes.data(), bytes.size())[0]; });
    Report("CRC-32, folded", bytes.size(), [&] { sink += fendrel::par2::Crc32(bytes.data(), bytes.size()); });
    Report("CRC-32, zlib", bytes.size(),
           [&] { sink += fendrel::par2::Crc32Portable(bytes.data(), bytes.size()); });
    return sink == 0x12345678 ? 1 : 0;
}
