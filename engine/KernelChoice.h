#pragma once

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace fendrel {

// What the portable kernels ask of the processor: nothing.
inline bool AnyProcessor() {
    return true;
}

#if defined(__x86_64__)
// GCC's tests also ask the system whether it saves the wider registers. The explicit start of its
// detection makes them right even in code that runs before the program's constructors.
inline bool ProcessorHasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
#endif

// Which of a unit's SIMD kernels runs (GF(2^16), MD5). Each entry of the table, listed slowest
// first, has its `kernel`, its `name` and `supported()`, whether this processor and system run it.
// At first the fastest supported runs, unless the environment variable `variable` names another
// supported one; tests and benchmarks switch between them, for every thread.
template <class Entry> class KernelChoice {
public:
    using Kernel = decltype(Entry::kernel);

    // `unit` names the kernels in errors ("GF(2^16)").
    template <std::size_t Count>
    KernelChoice(const Entry (&entries)[Count], const char* unit, const char* variable)
        : begin_(entries), end_(entries + Count), unit_(unit), inUse_(Starting(variable)) {}

    const Entry& InUse() const { return *inUse_.load(std::memory_order_relaxed); }

    // Throws std::invalid_argument if this build has no such kernel.
    const Entry& EntryOf(Kernel kernel) const {
        for (const Entry* entry = begin_; entry != end_; ++entry) {
            if (entry->kernel == kernel) {
                return *entry;
            }
        }
        throw std::invalid_argument(std::string("no such ") + unit_ + " kernel in this build");
    }

    // The kernels this processor and system run, slowest first.
    std::vector<Kernel> Available() const {
        std::vector<Kernel> kernels;
        for (const Entry* entry = begin_; entry != end_; ++entry) {
            if (entry->supported()) {
                kernels.push_back(entry->kernel);
            }
        }
        return kernels;
    }

    // Throws std::invalid_argument if this processor cannot run `kernel`.
    void Use(Kernel kernel) {
        const Entry& entry = EntryOf(kernel);
        if (!entry.supported()) {
            throw std::invalid_argument(std::string("this processor cannot run the ") + unit_ + " kernel " +
                                        entry.name);
        }
        inUse_.store(&entry);
    }

private:
    const Entry* Starting(const char* variable) const {
        const char* wanted = std::getenv(variable);
        const Entry* chosen = begin_;
        for (const Entry* entry = begin_; entry != end_; ++entry) {
            if (!entry->supported()) {
                continue;
            }
            if (wanted != nullptr && std::strcmp(wanted, entry->name) == 0) {
                return entry;
            }
            chosen = entry;
        }
        return chosen;
    }

    const Entry* begin_;
    const Entry* end_;
    const char* unit_;
    std::atomic<const Entry*> inUse_;
};

} // namespace fendrel
