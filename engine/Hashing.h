#pragma once

#include "engine/FileStream.h"

#include <cstdint>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fendrel {

// A byte range to hash: of an open file that the caller keeps open, or of a file named by its
// path, which the hashing thread opens itself.
struct HashedRange {
    const FileStream* file;
    std::string path;
    std::int64_t offset;
    std::int64_t count;
};

// Hashes ranges in order with SHA-256 on a thread of its own, reading them from the page
// cache while the caller's copy runs: one digest for each range, or one over all of them.
// Memory: a buffer of 256 KiB.
class HashingThread {
public:
    enum class Digests { EachRange, AllRanges };

    HashingThread(std::vector<HashedRange> ranges, Digests digests);
    // Stops the thread at its next buffer and waits for it.
    ~HashingThread();
    HashingThread(const HashingThread&) = delete;
    HashingThread& operator=(const HashingThread&) = delete;

    // The digests made so far.
    std::vector<std::string> DigestsSoFar() const;

    // Waits for the end and gives every digest; throws the error that stopped the thread.
    std::vector<std::string> Wait();

private:
    void Run(std::stop_token stop);

    std::vector<HashedRange> ranges_;
    Digests digestsWanted_;
    mutable std::mutex mutex_;
    std::vector<std::string> digests_;
    std::exception_ptr error_;
    std::jthread thread_;
};

} // namespace fendrel
