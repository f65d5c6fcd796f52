#pragma once

#include "engine/FileStream.h"
#include "engine/Hashing.h"
#include "engine/par2/FileHasher.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace fendrel::par2 {

class WorkProgress;

// What a group read side by side puts in each buffer: a run of each file. Reads few enough for
// their system calls to cost little, a group's buffers within a few MiB.
inline constexpr std::size_t kGroupBuffer = 1 << 20;
// The memory HashGroup's buffers take.
inline constexpr std::size_t kGroupHashingMemory = BytesInFlight::kBuffers * kGroupBuffer;

// A file hashed in a group with others: open, and of `length` bytes when it was looked at.
struct GroupMember {
    const FileStream* stream = nullptr;
    std::int64_t length = 0;
    bool sha256 = false; // its SHA-256 is wanted too
};

// What a member's bytes gave. No checksums when it was not of its length any more (it changed
// since it was looked at), as hashed it would be of no use.
struct GroupChecksums {
    std::optional<FileHasher::Checksums> par2;
    std::string sha256; // when it was wanted
};

// The PAR2 checksums at `sliceSize` of each member, and its SHA-256 where wanted. Side by side, a
// run of each in every buffer, when the system's cache holds them all: in parts read at once, each
// a file when there are `threads` enough for each, else as many files as fill the vector lanes,
// whose MD5s then share them; the SHA-256s are made on other threads. Else one after another, as a
// disk or a disc would seek from file to file for every run, when in order it gives its bytes
// fastest. Counts the bytes read in `progress`, reports from the calling thread and throws
// Cancelled once it was asked to stop.
std::vector<GroupChecksums> HashGroup(std::span<const GroupMember> members, std::int64_t sliceSize,
                                      unsigned threads, WorkProgress& progress);

// How many files a group for HashGroup holds: as many as fill the vector lanes, and at least one a
// thread. Callers open a group's files at a time, so that a set of many pieces keeps few open.
std::size_t FilesAtOnce(unsigned threads);

// Files hashed for PAR2 one at a time as they are handed over, each read back whole on one of a few
// threads of its own while the caller goes on (a split writing its next piece meanwhile), so that
// once the caller is done only the last file is left to hash. Memory: kBehindBuffer a thread.
class FilesHashedBehind {
public:
    static constexpr std::size_t kBehindBuffer = 1 << 20;

    FilesHashedBehind(std::int64_t sliceSize, unsigned threads);
    // Stops the threads at their next read and waits for them.
    ~FilesHashedBehind();
    FilesHashedBehind(const FilesHashedBehind&) = delete;
    FilesHashedBehind& operator=(const FilesHashedBehind&) = delete;

    // Hashes file `index`: `length` bytes of `held` (the caller's, open till Take), or else of the file
    // at `path`, opened refusing a link.
    void Hash(std::size_t index, const FileStream* held, std::string path, std::int64_t length);

    // The memory its threads' buffers take.
    std::size_t Memory() const { return threads_.size() * kBehindBuffer; }

    // Waits for every file handed over: the checksums of each read whole at its length, by index.
    // A file that could not be read, or was not of its length, is left out, for the caller to hash
    // another way and say what is wrong. Asks `progress` while it waits, and throws Cancelled once
    // it was asked to stop. Ends the threads.
    std::map<std::size_t, FileHasher::Checksums> Take(TProgressBar& progress);

private:
    struct File {
        std::size_t index;
        const FileStream* held;
        std::string path;
        std::int64_t length;
    };
    void Run();
    void Stop(); // the threads stopped at their next read and waited for
    std::optional<FileHasher::Checksums> HashOne(const File& file, std::vector<std::byte>& buffer) const;

    std::int64_t sliceSize_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<File> waiting_;
    std::size_t busy_ = 0;
    std::atomic<bool> stopping_{false}; // read by the threads between reads
    std::map<std::size_t, FileHasher::Checksums> hashed_;
    std::vector<std::thread> threads_; // last: they use the rest
};

} // namespace fendrel::par2
