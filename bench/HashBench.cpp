// Measures PAR2's one-pass file hasher (file MD5, slice MD5s and CRC-32 together), of one file and
// of as many files at once as fill the MD5 kernel's lanes, against the system's MD5 alone and zlib's
// CRC-32 alone, on bytes in memory: CPU time of this thread. The several files' rate counts each
// byte of file data once, although it feeds two MD5 lanes. FENDREL_MD5_KERNEL picks another kernel.
//   hash-bench [MIB] [SLICE_SIZE] [FILES]   (default 256 MiB, slices of 539844 bytes, as many files
//                                            as fill the lanes)
#include "engine/par2/Crc32.h"
#include "engine/par2/FileHasher.h"
#include "engine/par2/FileHashers.h"
#include "engine/par2/Md5.h"
#include "engine/par2/Md5Kernels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <span>
#include <string>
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
    using fendrel::par2::FileHashers;
    const std::size_t width = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : FileHashers::Width();
    std::printf("MD5 kernel %s, %zu files fill its lanes\n",
                fendrel::par2::Md5KernelName(fendrel::par2::CurrentMd5Kernel()), FileHashers::Width());
    // Each file a share of the bytes, read in lockstep as repair reads its pieces.
    const std::size_t fileSize = bytes.size() / width;
    Report(("several files: " + std::to_string(width) + " x equal runs of 256 KiB").c_str(), fileSize * width,
           [&] {
               FileHashers hashers(width, sliceSize);
               for (std::size_t done = 0; done < fileSize; done += kRun) {
                   std::vector<std::span<const std::byte>> runs;
                   for (std::size_t file = 0; file < width; ++file) {
                       runs.push_back({bytes.data() + file * fileSize + done, std::min(kRun, fileSize - done)});
                   }
                   hashers.Update(runs);
               }
               sink += hashers.Final()[0].whole[0];
           });
    // Small pieces gathered whole, as split and verify hash them: two slices each.
    constexpr std::size_t kPiece = 1457664;
    constexpr std::int64_t kPieceSlice = 728832;
    const std::size_t groups = bytes.size() / (kPiece * width);
    Report(("several files: " + std::to_string(width) + " x whole pieces of 1457664").c_str(),
           groups * width * kPiece, [&] {
               for (std::size_t group = 0; group < groups; ++group) {
                   FileHashers hashers(width, kPieceSlice);
                   std::vector<std::span<const std::byte>> runs;
                   for (std::size_t file = 0; file < width; ++file) {
                       runs.push_back({bytes.data() + (group * width + file) * kPiece, kPiece});
                   }
                   hashers.Update(runs);
                   sink += hashers.Final()[0].whole[0];
               }
           });
    Report("system MD5, one stream", bytes.size(),
           [&] { sink += fendrel::par2::Md5::Of(bytes.data(), bytes.size())[0]; });
    Report("CRC-32, folded", bytes.size(), [&] { sink += fendrel::par2::Crc32(bytes.data(), bytes.size()); });
    Report("CRC-32, zlib", bytes.size(),
           [&] { sink += fendrel::par2::Crc32Portable(bytes.data(), bytes.size()); });
    return sink == 0x12345678 ? 1 : 0;
}
