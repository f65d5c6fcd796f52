#include "engine/par2/Md5Kernels.h"

#include "engine/KernelChoice.h"

#include <algorithm>

namespace fendrel::par2 {
namespace {

struct KernelEntry {
    Md5Kernel kernel;
    const char* name;
    bool (*supported)();
};

#ifdef FENDREL_MD5_X86
// Started explicitly, as ProcessorHasAvx2 explains.
bool HasAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f");
}
#endif

// Narrowest first.
constexpr KernelEntry kKernelEntries[] = {
    {Md5Kernel::Portable, "portable", AnyProcessor},
#ifdef FENDREL_MD5_X86
    {Md5Kernel::Avx2, "avx2", ProcessorHasAvx2},
    {Md5Kernel::Avx512, "avx512", HasAvx512},
#endif
};

// A compression function of a kernel and what one block of it costs, in the time the portable
// kernel takes for one block of one computation, so that CompressRuns can weigh a wide function's
// lanes against its time. Measured on AMD Zen 4, each function alone over 8 MiB: 93, 100, 290, 215
// and 300 ns a block. The vector functions wait on each step's result, so that twice the lanes cost
// little more than the lanes once.
struct Shape {
    Md5Kernel kernel;
    std::size_t lanes;
    detail::Md5CompressFunction compress;
    double cost;
};

constexpr Shape kShapes[] = {
    {Md5Kernel::Portable, 1, detail::Md5CompressPortable1, 1.0},
    {Md5Kernel::Portable, 2, detail::Md5CompressPortable2, 1.1},
#ifdef FENDREL_MD5_X86
    {Md5Kernel::Avx2, 8, detail::Md5CompressAvx2, 3.2},
    {Md5Kernel::Avx512, 16, detail::Md5CompressAvx512, 2.3},
    {Md5Kernel::Avx512, 32, detail::Md5CompressAvx512Twice, 3.3},
#endif
};

constexpr std::size_t kMostLanes = 32;

KernelChoice<KernelEntry>& Choice() {
    static KernelChoice<KernelEntry> choice(kKernelEntries, "MD5", "FENDREL_MD5_KERNEL");
    return choice;
}

// The functions of the kernel in use and of the narrower ones: all run on this processor.
std::span<const Shape> ShapesInUse() {
    const Md5Kernel widest = Choice().InUse().kernel;
    const auto end = std::find_if(std::begin(kShapes), std::end(kShapes),
                                  [widest](const Shape& shape) { return shape.kernel > widest; });
    return {std::begin(kShapes), end};
}

// The function that compresses `active` runs soonest, counting the passes a narrow one needs.
const Shape& Cheapest(std::span<const Shape> shapes, std::size_t active) {
    const Shape* best = nullptr;
    double bestCost = 0;
    for (const Shape& shape : shapes) {
        const double cost = static_cast<double>((active + shape.lanes - 1) / shape.lanes) * shape.cost;
        if (best == nullptr || cost < bestCost) {
            best = &shape;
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
    const std::span<const Shape> shapes = ShapesInUse();
    const std::size_t widest = shapes.back().lanes;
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
        const Shape& shape = Cheapest(shapes, active);
        const std::size_t used = std::min(active, shape.lanes);
        const std::size_t count = std::min_element(lanes, lanes + used, [](const Lane& x, const Lane& y) {
                                      return x.left < y.left;
                                  })->left;
        Md5State spare[kMostLanes]{};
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
    return Choice().Available();
}

Md5Kernel CurrentMd5Kernel() {
    return Choice().InUse().kernel;
}

void UseMd5Kernel(Md5Kernel kernel) {
    Choice().Use(kernel);
}

const char* Md5KernelName(Md5Kernel kernel) {
    return Choice().EntryOf(kernel).name;
}

std::size_t Md5Lanes() {
    return ShapesInUse().back().lanes;
}

} // namespace fendrel::par2
