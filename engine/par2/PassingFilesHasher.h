#pragma once

#include "engine/LargeBuffer.h"
#include "engine/par2/FileHasher.h"
#include "engine/par2/FileHashers.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace fendrel::par2 {

// The PAR2 checksums of a run of files whose bytes pass in order, one file after the other (the
// pieces of a set as a split writes them or a verify reads them), each as FileHasher makes them.
// One file's MD5 is one chain of dependent steps; the vector lanes of FileHashers hash several
// files at once only when their bytes are at hand together, so consecutive small files of one slice
// size are gathered until a group of them is whole, then hashed at once. Larger files stream
// through, gathered nowhere.
// Memory: at most group size x kGatheredMost bytes (FileHashers::Width() x 2 MiB) till the last
// group is hashed, and nothing when the group size is 1.
class PassingFilesHasher {
public:
    // The largest file gathered: pieces of every floppy size are; larger ones (a 100 MB one) stream,
    // so that the groups stay small beside the recovery data's memory setting.
    static constexpr std::int64_t kGatheredMost = 2 << 20;

    struct File {
        std::int64_t size = 0;
        // FileHasher's slice size (0: only the file's MD5s); none: the file passes unhashed.
        std::optional<std::int64_t> sliceSize;
    };
    // Called with a hashed file's number in the run and its checksums, in the files' order.
    using Done = std::function<void(std::size_t file, FileHasher::Checksums checksums)>;

    // `groupSize`: how many small files are hashed at once; the lanes' width but for tests.
    PassingFilesHasher(std::vector<File> files, Done done, std::size_t groupSize = FileHashers::Width());

    // The next bytes of the run, in runs of any length; the run's bytes are not kept past the call.
    // A file is done as soon as its last byte has passed and, when gathered, its group is whole; a
    // group is hashed as soon as no file of the run can join it, so nothing waits after the last byte.
    // Files with no bytes are done when a call reaches them (an empty call reaches those at the start).
    void Update(std::span<const std::byte> bytes);

    // The most bytes the run's groups hold at once (0 when nothing is gathered), for callers whose
    // memory setting must make room for them. Released once the last group is hashed.
    std::int64_t MostGathered() const;

private:
    static bool Gatherable(const File& file); // small enough and hashed
    bool JoinsGroup(std::size_t file, std::size_t groupStart) const;
    void PlanGroup();
    bool InGroup() const { return current_ < groupEnd_; }
    void Begin();
    void Take(std::span<const std::byte> bytes);
    void End();
    void HashGroup();

    std::vector<File> files_;
    Done done_;
    std::size_t groupSize_;
    std::size_t current_ = 0;            // the file whose bytes come next
    std::int64_t left_ = 0;              // of its bytes
    bool begun_ = false;                 // whether it has been begun
    std::optional<FileHasher> streamed_; // its hasher, when it streams
    // The group being gathered: its first file, the one after its last, and its bytes file after file.
    std::size_t groupStart_ = 0;
    std::size_t groupEnd_ = 0;
    LargeBuffer gathered_; // MostGathered() bytes, in large pages: filled once a group, it costs few faults
    std::size_t gatheredBytes_ = 0;
};

} // namespace fendrel::par2
