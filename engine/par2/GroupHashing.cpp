#include "engine/par2/GroupHashing.h"

#include "engine/Error.h"
#include "engine/Sha256.h"
#include "engine/par2/FileHashers.h"
#include "engine/par2/Work.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace fendrel::par2 {
namespace {

// A file's run in a buffer is at least this long.
constexpr std::size_t kLeastRun = 4096;

// Where each part of a group begins, then the end: a part is read and hashed on threads of its own.
// A vector step costs the same however few of its lanes are filled, so parts of a few files each
// would only cost more: the files go side by side in the lanes, a part for each lanes' width, unless
// there are threads enough for each file to have its own. Its two MD5 chains interleaved then hash
// it three times as fast as the lanes do each of theirs, for about twice the processor time: on 15
// cores, 11 pieces of 100 MiB and their SHA-256s took 0.16 s so, against 0.30 s in the lanes.
std::vector<std::size_t> PartStarts(std::span<const GroupMember> members, unsigned threads) {
    const std::size_t width = FileHashers::Width();
    const std::size_t files = members.size();
    const std::size_t parts = threads >= files ? files : (files + width - 1) / width;
    std::vector<std::size_t> starts;
    for (std::size_t part = 0; part <= parts; ++part) {
        starts.push_back(part * files / parts);
    }
    return starts;
}

// Files read side by side, a run of each in every buffer of a flight, their MD5s in the lanes of
// one reader and each SHA-256 wanted in a reader of its own.
class SideBySide {
public:
    // Its buffers of about `bufferBytes` each.
    SideBySide(std::span<const GroupMember> members, std::int64_t sliceSize, std::size_t bufferBytes)
        : members_(members), sliceSize_(sliceSize),
          run_(std::max(kLeastRun, bufferBytes / members.size() / kLeastRun * kLeastRun)),
          cutShort_(members.size(), false) {
        for (std::size_t index = 0; index < members.size(); ++index) {
            cutShort_[index] = members[index].stream->SizeNow() != members[index].length;
            if (members[index].sha256) {
                sha256_.emplace_back(index, Sha256());
            }
        }
    }

    // Tells `progress` between reads when `reports` (on the thread that owns it), else only asks
    // whether to stop.
    std::vector<GroupChecksums> Read(WorkProgress& progress, bool reports) {
        FileHashers md5s(members_.size(), sliceSize_);
        std::vector<BytesInFlight::Reader> readers;
        readers.push_back([this, &md5s, round = std::int64_t{0}](std::span<const std::byte> bytes) mutable {
            md5s.Update(Runs(round++, bytes));
        });
        for (auto& [index, sha256] : sha256_) {
            readers.push_back(
                [this, index, &sha256, round = std::int64_t{0}](std::span<const std::byte> bytes) mutable {
                    const std::span<const std::byte> run = Runs(round++, bytes)[index];
                    sha256.Update(run.data(), run.size());
                });
        }
        Fill(readers, progress, reports);
        std::vector<GroupChecksums> made(members_.size());
        std::vector<FileHasher::Checksums> checksums = md5s.Final();
        for (std::size_t index = 0; index < members_.size(); ++index) {
            made[index].par2 = std::move(checksums[index]);
        }
        for (auto& [index, sha256] : sha256_) {
            made[index].sha256 = sha256.HexDigest();
        }
        for (std::size_t index = 0; index < members_.size(); ++index) {
            if (cutShort_[index]) {
                made[index] = {};
            }
        }
        return made;
    }

private:
    // The run of each file in the buffer of round `round`: run_ bytes of each until it ends.
    std::vector<std::span<const std::byte>> Runs(std::int64_t round, std::span<const std::byte> buffer) const {
        std::vector<std::span<const std::byte>> runs;
        std::size_t at = 0;
        for (const GroupMember& member : members_) {
            const auto count = static_cast<std::size_t>(std::clamp<std::int64_t>(
                member.length - round * static_cast<std::int64_t>(run_), 0, static_cast<std::int64_t>(run_)));
            runs.push_back(buffer.subspan(at, count));
            at += count;
        }
        return runs;
    }

    void Fill(std::vector<BytesInFlight::Reader>& readers, WorkProgress& progress, bool reports) {
        BytesInFlight flight(std::move(readers), {}, run_ * members_.size());
        const std::int64_t longest = std::ranges::max_element(members_, {}, &GroupMember::length)->length;
        for (std::int64_t from = 0; from < longest; from += static_cast<std::int64_t>(run_)) {
            if (reports) {
                progress.Report();
            } else {
                progress.ThrowIfStopped();
            }
            const std::span<std::byte> buffer = flight.NextBuffer();
            std::size_t at = 0;
            for (std::size_t index = 0; index < members_.size(); ++index) {
                const auto count = static_cast<std::size_t>(
                    std::clamp<std::int64_t>(members_[index].length - from, 0, static_cast<std::int64_t>(run_)));
                if (count > 0 && !cutShort_[index] &&
                    members_[index].stream->ReadAt(from, buffer.data() + at, count) != count) {
                    cutShort_[index] = true;
                }
                at += count;
            }
            flight.Pass(at);
            progress.Add(static_cast<std::int64_t>(at));
        }
        NoProgress unseen; // the last few buffers: nothing left to tell
        flight.Wait(unseen);
    }

    std::span<const GroupMember> members_;
    std::int64_t sliceSize_;
    std::size_t run_;
    std::vector<std::pair<std::size_t, Sha256>> sha256_; // of the members that want it
    std::vector<bool> cutShort_;
};

// The parts of a group read and hashed at once, each on a thread of its own that reads it: one
// thread copying every file from the system's cache would hold up the hashing (a core copies about
// 4 GB/s; 11 files of 100 MiB, hashed a thread each, went at 7 GB/s). The parts share
// kGroupHashingMemory.
std::vector<GroupChecksums> HashPartsAtOnce(std::span<const GroupMember> members, std::int64_t sliceSize,
                                            unsigned threads, WorkProgress& progress) {
    const std::vector<std::size_t> starts = PartStarts(members, threads);
    const std::size_t parts = starts.size() - 1;
    if (parts == 1) {
        return SideBySide(members, sliceSize, kGroupBuffer).Read(progress, true);
    }
    std::vector<GroupChecksums> made(members.size());
    ForEachOnThreads(
        parts, static_cast<unsigned>(parts),
        [&](std::size_t part) {
            const std::span<const GroupMember> share = members.subspan(starts[part], starts[part + 1] - starts[part]);
            std::ranges::move(SideBySide(share, sliceSize, kGroupBuffer / parts).Read(progress, false),
                              made.begin() + starts[part]);
        },
        progress);
    return made;
}

} // namespace

std::vector<GroupChecksums> HashGroup(std::span<const GroupMember> members, std::int64_t sliceSize,
                                      unsigned threads, WorkProgress& progress) {
    if (members.empty()) {
        return {};
    }
    if (std::ranges::all_of(members, [](const GroupMember& member) { return member.stream->InMemory(); })) {
        return HashPartsAtOnce(members, sliceSize, threads, progress);
    }
    std::vector<GroupChecksums> made;
    for (const GroupMember& member : members) {
        made.push_back(SideBySide(std::span(&member, 1), sliceSize, kGroupBuffer).Read(progress, true).front());
    }
    return made;
}

std::size_t FilesAtOnce(unsigned threads) {
    return std::max<std::size_t>(FileHashers::Width(), threads);
}

FilesHashedBehind::FilesHashedBehind(std::int64_t sliceSize, unsigned threads) : sliceSize_(sliceSize) {
    for (unsigned thread = 0; thread < threads; ++thread) {
        threads_.emplace_back([this] { Run(); });
    }
}

FilesHashedBehind::~FilesHashedBehind() {
    Stop();
}

void FilesHashedBehind::Stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    threads_.clear();
}

void FilesHashedBehind::Hash(std::size_t index, const FileStream* held, std::string path, std::int64_t length) {
    {
        const std::lock_guard lock(mutex_);
        waiting_.push_back({index, held, std::move(path), length});
    }
    changed_.notify_all();
}

std::map<std::size_t, FileHasher::Checksums> FilesHashedBehind::Take(TProgressBar& progress) {
    // As often as a copy asks, so that a stop is obeyed while many pieces are still to hash.
    constexpr std::chrono::milliseconds kLongestWithoutAsking{100};
    {
        std::unique_lock lock(mutex_);
        while (
            !changed_.wait_for(lock, kLongestWithoutAsking, [this] { return waiting_.empty() && busy_ == 0; })) {
            if (progress.CancelRequested()) {
                throw Cancelled();
            }
        }
    }
    Stop(); // their buffers go back for the work that follows
    return std::move(hashed_);
}

void FilesHashedBehind::Run() {
    std::vector<std::byte> buffer(kBehindBuffer);
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (stopping_) {
            return;
        }
        const File file = std::move(waiting_.front());
        waiting_.pop_front();
        ++busy_;
        lock.unlock();
        std::optional<FileHasher::Checksums> checksums = HashOne(file, buffer);
        lock.lock();
        --busy_;
        if (checksums) {
            hashed_.emplace(file.index, std::move(*checksums));
        }
        changed_.notify_all();
    }
}

std::optional<FileHasher::Checksums> FilesHashedBehind::HashOne(const File& file,
                                                                std::vector<std::byte>& buffer) const {
    try {
        std::optional<FileStream> opened;
        if (!file.held) {
            opened.emplace(FileStream::OpenRead(file.path, FileStream::Accepts::RegularFilesNoLinks));
        }
        const FileStream& stream = file.held ? *file.held : *opened;
        if (stream.SizeNow() != file.length) {
            return std::nullopt;
        }
        FileHasher hasher(sliceSize_);
        for (std::int64_t done = 0; done < file.length;) {
            if (stopping_) {
                return std::nullopt;
            }
            const auto wanted =
                static_cast<std::size_t>(std::min<std::int64_t>(file.length - done, buffer.size()));
            if (stream.ReadAt(done, buffer.data(), wanted) != wanted) {
                return std::nullopt;
            }
            hasher.Update({buffer.data(), wanted});
            done += static_cast<std::int64_t>(wanted);
        }
        return hasher.Final();
    } catch (const Error&) {
        return std::nullopt; // the caller hashes it again and says what is wrong
    }
}

} // namespace fendrel::par2
