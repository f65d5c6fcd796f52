#include "engine/par2/Md5Kernels.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

namespace fendrel::par2 {
namespace {

// A compression function and what one block of it costs, in the time the portable kernel takes for
// one block of one computation (bench/hash-bench on AMD Zen 4), so that CompressRuns can weigh a
// wide kernel's lanes against the time they take.
struct Shape {
    std::size_t lanes;
    detail::Md5CompressFunction compress;
    double cost;
};

struct KernelEntry {
    Md5Kernel kernel;
    const char* name;
    bool (*supported)();
    Shape shape;
};

bool Always() {
    return true;
}

#ifdef FENDREL_MD5_X86
// See Galois16.cpp: the explicit start makes GCC's tests right before the program's constructors.
bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
bool HasAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
}
#endif

// One computation alone: for a single run, the interleaved kernel would do twice the work.
constexpr Shape kSingle{1, detail::Md5CompressPortable1, 1.0};

// Narrowest first.
constexpr KernelEntry kKernelEntries[] = {
    {Md5Kernel::Portable, "portable", Always, {2, detail::Md5CompressPortable2, 1.1}},
#ifdef FENDREL_MD5_X86
    {Md5Kernel::Avx2, "avx2", HasAvx2, {8, detail::Md5CompressAvx2, 2.5}},
    {Md5Kernel::Avx512, "avx512", HasAvx512, {16, detail::Md5CompressAvx512, 3.0}},
#endif
};

constexpr std::size_t kMostLanes = 16;

const KernelEntry& EntryOf(Md5Kernel kernel) {
    for (const KernelEntry& entry : kKernelEntries) {
        if (entry.kernel == kernel) {
            return entry;
        }
    }
    throw std::invalid_argument("no such MD5 kernel in this build");
}

const KernelEntry* StartingKernel() {
    const char* wanted = std::getenv("FENDREL_MD5_KERNEL");
    const KernelEntry* chosen = &kKernelEntries[0];
    for (const KernelEntry& entry : kKernelEntries) {
        if (!entry.supported()) {
            continue;
        }
        if (wanted != nullptr && std::strcmp(wanted, entry.name) == 0) {
            return &entry;
        }
        chosen = &entry;
    }
    return chosen;
}

std::atomic<const KernelEntry*>& InUse() {
    static std::atomic<const KernelEntry*> inUse{StartingKernel()};
    return inUse;
}

// The shape that compresses `active` runs soonest, counting the passes a narrow one needs; no wider
// than the kernel in use.
const Shape& Cheapest(std::size_t active) {
    const KernelEntry* widest = InUse().load(std::memory_order_relaxed);
    const Shape* best = &kSingle;
    double bestCost = static_cast<double>(active) * kSingle.cost;
    for (const KernelEntry* entry = kKernelEntries; entry <= widest; ++entry) {
        const double cost =
            static_cast<double>((active + entry->shape.lanes - 1) / entry->shape.lanes) * entry->shape.cost;
        if (entry->supported() && cost < bestCost) {
            best = &entry->shape;
            bestCost = cost;
        }
    }
    return *best;
}

struct Lane {
    Md5State* state;
    const unsigned char* next;
    std::size_t left;
};

} // namespace

void CompressRuns(std::span<const Md5Run> runs) {
    const std::size_t widest = InUse().load(std::memory_order_relaxed)->shape.lanes;
    Lane lanes[kMostLanes];
    std::size_t active = 0;
    auto run = runs.begin();
    for (;;) {
        for (; active < widest && run != runs.end(); ++run) {
            if (run->count > 0) {
                lanes[active++] = {run->state, run->blocks, run->count};
            }
        }
        if (active == 0) {
            return;
        }
        // The first lanes as far as the shortest of them goes; lanes the shape has beyond them
        // compress a copy of the first into a state thrown away.
        const Shape& shape = Cheapest(active);
        const std::size_t used = std::min(active, shape.lanes);
        const std::size_t count =
            std::min_element(lanes, lanes + used, [](const Lane& x, const Lane& y) { return x.left < y.left; })->left;
        Md5State spare[kMostLanes];
        Md5State* states[kMostLanes];
        const unsigned char* blocks[kMostLanes];
        for (std::size_t lane = 0; lane < shape.lanes; ++lane) {
            states[lane] = lane < used ? lanes[lane].state : &spare[lane];
            blocks[lane] = lanes[lane < used ? lane : 0].next;
        }
        shape.compress(states, blocks, count);
        for (std::size_t lane = 0; lane < used; ++lane) {
            lanes[lane].next += count * kMd5Block;
            lanes[lane].left -= count;
        }
        active = static_cast<std::size_t>(
            std::remove_if(lanes, lanes + active, [](const Lane& lane) { return lane.left == 0; }) - lanes);
    }
}

std::vector<Md5Kernel> AvailableMd5Kernels() {
    std::vector<Md5Kernel> kernels;
    for (const KernelEntry& entry : kKernelEntries) {
        if (entry.supported()) {
            kernels.push_back(entry.kernel);
        }
    }
    return kernels;
}

Md5Kernel CurrentMd5Kernel() {
    return InUse().load()->kernel;
}

void UseMd5Kernel(Md5Kernel kernel) {
    const KernelEntry& entry = EntryOf(kernel);
    if (!entry.supported()) {
        throw std::invalid_argument(std::string("this processor cannot run the MD5 kernel ") + entry.name);
    }
    InUse().store(&entry);
}

const char* Md5KernelName(Md5Kernel kernel) {
    return EntryOf(kernel).name;
}

std::size_t Md5Lanes() {
    return InUse().load(std::memory_order_relaxed)->shape.lanes;
}

} // namespace fendrel::par2
