#pragma once

#include "engine/Error.h"
#include "engine/FileStream.h"
#include "engine/Progress.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// What creating and repairing share: reading slices, sizing passes to the memory setting, and
// telling the bar how far the work is, from the calling thread only.
namespace fendrel::par2 {

// The folder of a path with none ("a.bin.001") is the current one.
inline std::string FolderOrHere(const std::string& folder) {
    return folder.empty() ? "." : folder;
}

// The files slices are read from, opened when first read and closed a batch at a time, so that a
// set of thousands of files stays within the system's limit on open files.
class FileCache {
public:
    // Adds a file to read by path, or one the caller holds open; returns its number.
    std::size_t Add(std::string path);
    std::size_t Add(const FileStream& held);
    const FileStream& Get(std::size_t file);

private:
    std::vector<std::string> paths_;
    std::vector<const FileStream*> held_;
    std::vector<std::pair<std::size_t, FileStream>> open_;
};

// Where a slice's bytes are: `length` bytes of a file from `offset`; the rest of the slice is
// zeros (the last slice of a file, or a slice lost off the end of a file cut short).
struct SliceLocation {
    std::size_t file = 0; // in a FileCache
    std::int64_t offset = 0;
    std::int64_t length = 0;
};

// Reads `bytes` bytes of the slice from `from` on into `into`, zeros past its length.
void ReadSliceRange(FileCache& files, const SliceLocation& slice, std::int64_t from, std::byte* into,
                    std::size_t bytes);

// The part of a slice one pass handles when `slices` slice-sized buffers must fit in `memoryLimit`
// bytes: the whole slice when they fit. Throws Error when not even a small part fits.
std::size_t PassBytes(std::int64_t sliceSize, std::size_t slices, std::size_t memoryLimit);

// Input slices taken at once by the arithmetic: enough that the outputs are read and written
// rarely, few enough that their part of a pass stays small.
inline constexpr std::size_t kSlicesPerBatch = 64;

// The bar for a job of `total` units: positions and counts, and the question whether to stop.
class WorkProgress {
public:
    WorkProgress(TProgressBar& bar, std::int64_t total) : bar_(bar), total_(total) {}
    // Counts `units` more done (from any thread); tells the bar only from Report.
    void Add(std::int64_t units) { done_ += units; }
    // Counts `units` more to do, once they are known; the position never moves back.
    void AddToTotal(std::int64_t units) { total_ += units; }
    // Tells the bar, from the calling thread; throws Cancelled when it asks to stop.
    void Report();
    // For work on other threads, between two reads: throws Cancelled once the bar has asked to stop.
    void ThrowIfStopped() const {
        if (stopped_) {
            throw Cancelled();
        }
    }

private:
    TProgressBar& bar_;
    std::atomic<std::int64_t> total_;
    std::atomic<std::int64_t> done_{0};
    std::atomic<bool> stopped_{false};
    int position_ = -1;
};

// Runs task(index) for every index below `count` on `threads` threads, the calling thread telling
// the bar meanwhile. The first failure (or a cancel) stops the others at their next index, and is
// thrown once they have ended.
void ForEachOnThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task,
                      WorkProgress& progress);

} // namespace fendrel::par2
