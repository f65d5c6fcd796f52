#pragma once

#include "engine/Error.h"
#include "engine/FileStream.h"
#include "engine/LargeBuffer.h"
#include "engine/Progress.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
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

// Input slices taken at once by the arithmetic: enough that the outputs are read and written
// rarely, few enough that their part of a pass stays small.
inline constexpr std::size_t kSlicesPerBatch = 64;

// How the arithmetic fits the memory setting: `batch` input slices in each of the two source
// buffers, and the `part` of each slice one pass handles (the whole slice when it fits).
struct PassShape {
    std::size_t batch = 1;
    std::size_t part = 0;
};

// For `outputs` slice-sized outputs and up to `sources` input slices: whole slices in one pass with
// the largest batch (up to kSlicesPerBatch, and not too small) that lets them fit in `memoryLimit`
// bytes, since every further pass reads the inputs again; else the largest batch whose passes are
// not too small.
// Throws Error when not even one input slice a batch fits.
PassShape ShapePasses(std::int64_t sliceSize, std::size_t outputs, std::size_t sources, std::size_t memoryLimit);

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

// One step of the arithmetic: outputs[r] ^= sum over k of factors[r * sources.size() + k] *
// sources[k], over the first `bytes` bytes of each (a multiple of 4).
struct SumBatch {
    std::vector<const std::byte*> sources;
    std::vector<std::uint16_t> factors;
    std::vector<std::byte*> outputs;
    std::size_t bytes = 0;
};

// The arithmetic on threads that live as long as the job, while the caller reads the next batch of
// sources into the other of two buffers: the job takes the longer of reading and arithmetic, not
// their sum. Every worker checks between two parts of a batch whether the job is to stop; the
// caller hears of it at its next call, and the destructor stops and joins the workers.
class OverlappedSums {
public:
    // Two buffers of `sources` sources of `part` bytes each; `threads` workers. With `progress`,
    // its bar is told from the caller's thread while the caller waits, and its stop obeyed; without
    // it, only Abandon stops the work.
    OverlappedSums(std::size_t sources, std::size_t part, unsigned threads, WorkProgress* progress);
    ~OverlappedSums();
    OverlappedSums(const OverlappedSums&) = delete;
    OverlappedSums& operator=(const OverlappedSums&) = delete;

    // Where to read source k of the next batch: the buffer no batch in work uses.
    std::byte* Filling(std::size_t k) { return buffers_[filling_].data() + k * part_; }
    // Waits for the batch before (telling the bar), then hands `batch` to the workers and returns;
    // the other buffer is then the one to fill. Throws a worker's failure, or Cancelled.
    void Submit(SumBatch batch);
    // Waits until every batch handed over is added in; throws as Submit does.
    void Finish();
    // From any thread: the workers drop what they do, and Submit and Finish throw Cancelled.
    void Abandon();

private:
    void Work();
    void WaitForBatch(std::unique_lock<std::mutex>& lock);

    WorkProgress* progress_;
    std::size_t part_;
    LargeBuffer buffers_[2];
    int filling_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;  // for the workers: a batch, or the end
    std::condition_variable ended_; // for the caller: a batch done, or a failure
    SumBatch batch_;
    std::size_t chunkBytes_ = 0;
    std::size_t chunks_ = 0;
    std::size_t nextChunk_ = 0;
    std::size_t chunksLeft_ = 0;
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::vector<std::jthread> workers_; // last: they use the rest
};

} // namespace fendrel::par2
