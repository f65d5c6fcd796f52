// Times par2cmdline-turbo's GF(2^16) kernels on the jobs galois-bench's MultiplyAddMatrix columns
// time: S sources of B bytes, in PAR2's order, into T targets, in GB of source data per second of
// this process's processor time (a source's bytes count once for each target). The sources are put
// into turbo's packed layout inside the timing, as galois-bench counts our layout's making, and are
// then called the way turbo's CPU controller calls its kernels: in groups of about 12, chunk by
// chunk, every target's multiply-add over a group. Measurement only: built against a turbo tree by
// bench/compare-kernels-with-turbo.sh, never by the project's build.
#include "gf16mul.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <vector>

extern "C" void gfmat_init();

namespace {

struct Job {
    unsigned sources;
    std::size_t bytes;
    unsigned targets;
};

class PackedJob {
public:
    PackedJob(Galois16Mul& field, const Job& job, std::mt19937& random)
        : field(field), job(job), info(field.info()), raw(job.sources * job.bytes) {
        for (auto& byte : raw) {
            byte = static_cast<char>(random());
        }
        // The controller's group: 12 inputs, rounded to the kernel's ideal multiple.
        group = 12 + info.idealInputMultiple / 2;
        group -= group % info.idealInputMultiple;
        group = std::max(group, info.idealInputMultiple);
        sliceBytes = field.alignToStride(job.bytes);
        const std::size_t alignedBytes = sliceBytes + info.stride;
        const std::size_t chunks = (alignedBytes + info.idealChunkSize - 1) / info.idealChunkSize;
        chunk = field.alignToStride((alignedBytes + chunks - 1) / chunks);
        rounds = (alignedBytes + chunk - 1) / chunk;
        paddedBytes = alignedBytes;
        groups = (job.sources + group - 1) / group;
        for (unsigned g = 0; g < groups; ++g) {
            packed.push_back(static_cast<char*>(std::aligned_alloc(info.alignment, Rounded(chunk * rounds * group))));
        }
        out = static_cast<char*>(std::aligned_alloc(info.alignment, Rounded(chunk * rounds * job.targets)));
        std::fill(out, out + chunk * rounds * job.targets, 0);
        coefficients.resize(group * job.targets);
        for (auto& coefficient : coefficients) {
            coefficient = static_cast<std::uint16_t>(random() | 1);
        }
        scratch = field.mutScratch_alloc();
    }
    ~PackedJob() {
        field.mutScratch_free(scratch);
        for (char* buffer : packed) {
            std::free(buffer);
        }
        std::free(out);
    }
    PackedJob(const PackedJob&) = delete;
    PackedJob& operator=(const PackedJob&) = delete;

    void Run() {
        for (unsigned g = 0; g < groups; ++g) {
            const unsigned inGroup = g + 1 < groups ? group : job.sources - g * group;
            for (unsigned i = 0; i < inGroup; ++i) {
                field.prepare_packed_cksum(packed[g], raw.data() + (g * group + i) * job.bytes, job.bytes, sliceBytes,
                                           group, i, chunk);
            }
            for (std::size_t round = 0; round < rounds; ++round) {
                const std::size_t length = std::min(paddedBytes - round * chunk, chunk);
                const char* source = packed[g] + round * chunk * group;
                for (unsigned t = 0; t < job.targets; ++t) {
                    char* target = out + t * length + round * job.targets * chunk;
                    const std::uint16_t* factors = coefficients.data() + t * group;
                    if (t + 1 < job.targets && round + 1 < rounds) {
                        field.mul_add_multi_packpf(group, inGroup, target, source, length, factors, scratch,
                                                   source + chunk * group, target + length);
                    } else {
                        field.mul_add_multi_packed(group, inGroup, target, source, length, factors, scratch);
                    }
                }
            }
        }
    }

    double BytesPerRun() const { return static_cast<double>(job.sources) * job.bytes * job.targets; }

private:
    static std::size_t Rounded(std::size_t bytes) { return (bytes + 4096) / 4096 * 4096; }

    Galois16Mul& field;
    Job job;
    const Galois16MethodInfo& info;
    std::vector<char> raw;
    unsigned group = 0, groups = 0;
    std::size_t sliceBytes = 0, paddedBytes = 0, chunk = 0, rounds = 0;
    std::vector<char*> packed;
    char* out = nullptr;
    std::vector<std::uint16_t> coefficients;
    void* scratch = nullptr;
};

double Rate(Galois16Mul& field, const Job& job, double seconds, std::mt19937& random) {
    PackedJob packed(field, job, random);
    packed.Run(); // warm the caches and the tables
    const std::clock_t start = std::clock();
    long runs = 0;
    double elapsed = 0;
    do {
        packed.Run();
        ++runs;
        elapsed = static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
    } while (elapsed < seconds);
    return packed.BytesPerRun() * runs / elapsed / 1e9;
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    gfmat_init();
    std::mt19937 random(18);
    const Job jobs[] = {{64, 64 << 10, 200}, {64, 64 << 10, 10}, {64, 4 << 10, 200}};
    std::printf("%-24s %17s %16s %16s\n", "turbo kernel", "Matrix 64x64K>200", "Matrix 64x64K>10", "Matrix 64x4K>200");
    for (Galois16Methods method : Galois16Mul::availableMethods(true)) {
        Galois16Mul field(method);
        if (!field.hasMultiMulAddPacked()) {
            continue;
        }
        std::printf("%-24s", Galois16Mul::methodToText(method));
        for (const Job& job : jobs) {
            std::printf(" %16.2f", Rate(field, job, seconds, random));
        }
        std::printf("\n");
    }
    return 0;
}
