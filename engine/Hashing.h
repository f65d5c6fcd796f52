#pragma once

#include "engine/FileStream.h"
#include "engine/Progress.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace fendrel {

// A byte range to hash: of an open file that the caller keeps open, or of a file named by its
// path, which the hashing thread opens itself (never through a symbolic link).
struct HashedRange {
    const FileStream* file;
    std::string path;
    std::int64_t offset;
    std::int64_t count;
};

// How many bytes of a sequence of ranges are written and may be hashed: the hashing thread
// follows the writer, so that what is hashed is what was written, read back from the page cache.
class WrittenSoFar {
public:
    // The first `bytes` bytes of the ranges, taken in order, are written.
    void Advance(std::int64_t bytes);
    // Waits until `bytes` bytes are written; false when `stop` came first.
    bool WaitFor(std::int64_t bytes, std::stop_token stop) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable_any advanced_;
    std::int64_t bytes_ = 0;
};

// Hashes ranges in order with SHA-256 on a thread of its own, reading them from the page
// cache while the caller's copy runs: one digest for each range, or one over all of them.
// Given a WrittenSoFar, it reads no byte before the writer says it is written.
// Memory: a buffer of 256 KiB.
class HashingThread {
public:
    enum class Digests { EachRange, AllRanges };

    HashingThread(std::vector<HashedRange> ranges, Digests digests, const WrittenSoFar* written = nullptr);
    // Stops the thread at its next buffer and waits for it.
    ~HashingThread();
    HashingThread(const HashingThread&) = delete;
    HashingThread& operator=(const HashingThread&) = delete;

    // The digests made so far, from the one numbered `first` (0: all of them).
    std::vector<std::string> DigestsFrom(std::size_t first) const;

    // Waits for the end and gives every digest; throws the error that stopped the thread, and
    // Cancelled (after stopping it) when the bar asks to cancel meanwhile.
    std::vector<std::string> Wait(TProgressBar& progress);

private:
    void Run(std::stop_token stop);
    void HashRange(const HashedRange& range, std::int64_t start, class Sha256& digest, std::byte* buffer,
                   std::stop_token stop) const;

    std::vector<HashedRange> ranges_;
    Digests digestsWanted_;
    const WrittenSoFar* written_;
    mutable std::mutex mutex_;
    std::condition_variable ended_;
    bool over_ = false;
    std::vector<std::string> digests_;
    std::exception_ptr error_;
    std::jthread thread_;
};

} // namespace fendrel
