#include "engine/Splitter.h"

#include "engine/ChecksumFile.h"
#include "engine/Error.h"
#include "engine/FileStream.h"
#include "engine/Hashing.h"
#include "engine/PieceNames.h"
#include "engine/PieceSet.h"
#include "engine/ReportedCopy.h"
#include "engine/Sha256.h"
#include "engine/SplitState.h"
#include "engine/TargetRoom.h"
#include "engine/par2/FileHashers.h"
#include "engine/par2/GroupHashing.h"
#include "engine/par2/Layout.h"
#include "engine/par2/Md5.h"
#include "engine/par2/PassingFilesHasher.h"
#include "engine/par2/Recovery.h"
#include "engine/par2/SliceMath.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <set>
#include <thread>
#include <utility>

namespace fendrel {
namespace {

// Several threads keep a disk busy while one waits for its piece to be created, and share the
// system's copy into its cache between the cores. Measured for 1 GiB: on 2 cores two gave 0.17 s
// where one gave 0.26-0.31 s; on 15 cores, in 737 pieces, two gave 0.23 s, four 0.11 s, eight 0.07 s
// for the same processor time.
constexpr unsigned kMostCopyingThreads = 8;

// How long the bar may go unasked whether to cancel while a slow disk takes its time.
constexpr std::chrono::milliseconds kLongestWithoutAsking{100};

// The flight's buffers when the recovery slices are made as the bytes pass: the feed's thread and
// the field workers then share the cores with the hashing, so each buffer handed over wakes some of
// them, and a wake-up is dear. Measured on 1 GiB with 10 %, 1457664-byte pieces: 1 MiB took the
// context switches from 8.8 thousand (256 KiB) to 3.3 thousand. 2 MiB took them to 2 thousand, but
// writing 100 MiB pieces in runs of exactly 2 MiB cost the system 2.4-3 s instead of 0.4 (runs of
// 2 MiB less 4 KiB did not). Taken out of the recovery data's memory setting.
constexpr std::size_t kFedFlightBufferSize = 1 << 20;

// Divided first, then scaled, in extended precision, rounded half to even (12.5 gives 12).
int ProgressPercent(std::int64_t done, std::int64_t total) {
    if (total == 0) {
        return 100;
    }
    return static_cast<int>(std::nearbyintl(static_cast<long double>(done) / total * 100.0L));
}

void RequireValidPieceSize(std::int64_t pieceSize) {
    if (pieceSize < 1) {
        throw Error("A piece size of " + std::to_string(pieceSize) +
                    " bytes is not possible: a piece holds at least 1 byte");
    }
}

// An empty folder would put the pieces at the root of the file system.
void RequireTargetFolder(const std::string& targetFolder) {
    if (targetFolder.empty()) {
        throw Error("No folder was given for the pieces; choose the folder to put them in");
    }
}

void RequireJoinablePieceCount(std::int64_t pieceCount) {
    if (pieceCount > static_cast<std::int64_t>(kLastPieceNumber)) {
        throw Error("This piece size would cut the file into " + std::to_string(pieceCount) +
                    " pieces, more than the " + std::to_string(kLastPieceNumber) +
                    " a set can hold; choose a larger piece size");
    }
}

// A file still being written, or one that reports no size (/proc), has bytes the pieces lack.
void RequireWholeSourceCopied(const FileStream& source, const std::string& sourcePath, std::int64_t sourceSize) {
    if (source.HasBytesAt(sourceSize)) {
        throw PathError("The file ", sourcePath,
                        " holds more than the " + std::to_string(sourceSize) +
                            " bytes it had when the split began: it is still being written, or it is not a plain "
                            "file; the pieces do not hold all of it");
    }
}

// The entries named as pieces of the set. In a folder that may be written but not listed (a
// drop box), the old pieces after the new last one are found by name instead, up to a gap.
std::vector<NumberedPiece> OldPieces(const std::string& firstPiecePath, std::int64_t pieceCount) {
    try {
        return PiecesOfSet(firstPiecePath);
    } catch (const Error&) {
        std::vector<NumberedPiece> pieces;
        for (auto number = static_cast<std::uint32_t>(pieceCount + 1); number <= kLastPieceNumber; ++number) {
            std::string path = PieceFileName(firstPiecePath, number);
            if (!EntryAt(path)) {
                break;
            }
            pieces.push_back({number, std::move(path)});
        }
        return pieces;
    }
}

// Pieces numbered past the new last one, which the join would otherwise take for part of the set.
std::int64_t RemoveOldPiecesAfter(const std::string& firstPiecePath, std::int64_t pieceCount) {
    std::int64_t removed = 0;
    for (const NumberedPiece& piece : OldPieces(firstPiecePath, pieceCount)) {
        const auto entry = EntryAt(piece.path);
        if (piece.number <= pieceCount || !entry || entry->kind != FileKind::Regular) {
            continue;
        }
        if (!RemoveEntry(piece.path)) {
            throw PathError(
                "The piece ", piece.path,
                " is left from an earlier split and cannot be removed; remove it before joining this set");
        }
        ++removed;
    }
    return removed;
}

bool WantsRecovery(const SplitOptions& options) {
    return options.recoveryPercent > 0 || options.recoveryPieces > 0;
}

// The pieces that recovery data covers: all but an empty last one, which PAR2 tools would call damaged.
std::int64_t ProtectedPieces(std::int64_t sourceSize, std::int64_t pieceSize) {
    const std::int64_t pieces = PieceCount(sourceSize, pieceSize);
    return sourceSize % pieceSize == 0 ? pieces - 1 : pieces;
}

void RequireProtectablePieceCount(std::int64_t protectedPieces) {
    if (protectedPieces > fendrel::par2::kMostInputSlices) {
        throw Error("Recovery data cannot cover " + std::to_string(protectedPieces) +
                    " pieces: PAR2 protects at most " + std::to_string(fendrel::par2::kMostInputSlices) +
                    " files in one set; choose a larger piece size, or no recovery data");
    }
}

// A line of the checksum file per piece and for the whole, and room for its comment lines.
std::int64_t ChecksumFileBytes(const std::string& nameTemplate, std::int64_t pieceCount) {
    constexpr std::int64_t kDigestAndBlanks = 64 + 4;
    constexpr std::int64_t kCommentBytes = 4096;
    const auto nameBytes = static_cast<std::int64_t>(nameTemplate.size()) + 16;
    return (pieceCount + 1) * (kDigestAndBlanks + nameBytes) + kCommentBytes;
}

par2::CreateOptions RecoveryOptions(const SplitOptions& options) {
    par2::CreateOptions recovery;
    recovery.amount.percent = options.recoveryPercent;
    recovery.amount.wholeFiles = options.recoveryPieces;
    recovery.work.threads = options.recoveryThreads;
    return recovery;
}

// About what the PAR2 files take, laid out as they will be: each recovery slice in a packet of its
// own, and each file repeating the set's description (a packet per piece, a checksum per slice).
// The slices are those of the plan the recovery data is made to.
std::int64_t RecoveryFileBytes(std::int64_t sourceSize, std::int64_t pieceSize, const SplitOptions& options) {
    const std::int64_t protectedPieces = ProtectedPieces(sourceSize, pieceSize);
    if (!WantsRecovery(options) || protectedPieces == 0) {
        return 0;
    }
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(protectedPieces), pieceSize);
    sizes.back() = sourceSize - (protectedPieces - 1) * pieceSize;
    const par2::SetPlan plan = par2::PlanSet(sizes, RecoveryOptions(options));
    constexpr std::int64_t kPacketBytes = 128;  // a packet's header and fixed fields, and more
    constexpr std::int64_t kChecksumBytes = 20; // MD5 and CRC32 of a slice
    const std::int64_t description = protectedPieces * (2 * kPacketBytes) + plan.inputSlices * kChecksumBytes;
    const auto files =
        static_cast<std::int64_t>(std::bit_width(static_cast<std::uint64_t>(plan.recoverySlices))) + 1;
    return plan.recoverySlices * (plan.sliceSize + kPacketBytes) + files * description;
}

// The bytes of the set's own files (pieces, checksum file, recovery files) already in the folder:
// the split replaces them, so they count as free. In a folder that may be written but not listed
// (a drop box) no pieces are counted.
std::int64_t BytesOfOldSet(const std::string& targetFolder, const std::string& nameTemplate,
                           std::int64_t pieceCount, const std::vector<std::string>& oldRecoveryFiles) {
    std::int64_t bytes = 0;
    const auto add = [&bytes](const std::string& path) {
        if (const auto entry = EntryAt(path); entry && entry->kind == FileKind::Regular) {
            bytes += entry->size;
        }
    };
    add(JoinPath(targetFolder, ChecksumFilePath(nameTemplate)));
    for (const std::string& path : oldRecoveryFiles) {
        add(path);
    }
    try {
        for (const NumberedPiece& piece : PiecesOfSet(FirstPiecePath(targetFolder, nameTemplate))) {
            if (piece.number <= pieceCount) {
                add(piece.path);
            }
        }
    } catch (const Error&) {
        // Not listed: what is there cannot be counted, so none of it is.
    }
    return bytes;
}

// Refuses, before the old set is touched, a folder whose file system holds no file as large as a
// piece or whose free space cannot hold the set.
void RequireRoomForSet(const std::string& targetFolder, const std::string& nameTemplate, std::int64_t sourceSize,
                       std::int64_t pieceSize, const SplitOptions& options,
                       const std::vector<std::string>& oldRecoveryFiles) {
    const std::int64_t pieceCount = PieceCount(sourceSize, pieceSize);
    PlannedWrite planned;
    planned.largestFile = std::min(pieceSize, sourceSize);
    planned.bytes = sourceSize + (options.checksumFile ? ChecksumFileBytes(nameTemplate, pieceCount) : 0) +
                    RecoveryFileBytes(sourceSize, pieceSize, options);
    planned.bytesFreed = BytesOfOldSet(targetFolder, nameTemplate, pieceCount, oldRecoveryFiles);
    planned.what = WantsRecovery(options) ? "the pieces, their checksum file and recovery data"
                   : options.checksumFile ? "the pieces and their checksum file"
                                          : "the pieces";
    RequireRoomIn(targetFolder, planned);
}

// The first piece, held with no sharing from before anything changes to the end of the split,
// so that a second split or a join of the set fails on it at once. It is emptied only once the
// checksum file says that the set is unfinished: a split that cannot even start (no room for
// the checksum file's name, a folder or a link in its place) leaves the old set as it was.
FileStream StartSet(const std::string& firstPiecePath, const std::string& checksumPath, Permissions access) {
    if (const auto entry = EntryAt(firstPiecePath); entry && entry->kind != FileKind::Regular) {
        throw FileError("create", firstPiecePath, KindReason(entry->kind));
    }
    std::optional<FileStream> firstPiece = FileStream::HoldExisting(firstPiecePath);
    const bool isNew = !firstPiece;
    if (isNew) {
        firstPiece = FileStream::CreateNew(firstPiecePath, access, firstPiecePath);
        if (!firstPiece) {
            throw FileError("create", firstPiecePath, "Another program made it while the split began");
        }
    }
    try {
        MarkSetUnfinished(checksumPath, access);
    } catch (const Error&) {
        if (isNew) {
            firstPiece.reset(); // Windows removes no file that is open
            RemoveEntry(firstPiecePath);
        }
        throw;
    }
    firstPiece->Empty(access);
    return std::move(*firstPiece);
}

unsigned CopyingThreads(const SplitOptions& options, std::int64_t pieceCount) {
    const unsigned wanted = options.copyingThreads != 0
                                ? options.copyingThreads
                                : std::clamp(std::thread::hardware_concurrency(), 1u, kMostCopyingThreads);
    return static_cast<unsigned>(std::min<std::int64_t>(wanted, pieceCount));
}

// One split's fixed facts, as the copying threads need them.
struct SplitJob {
    const FileStream& source;
    FileStream& firstPiece; // made by the caller, who keeps it
    std::int64_t sourceSize;
    std::int64_t pieceSize;
    std::string nameTemplate;
    std::string targetFolder;

    std::string PiecePath(std::int64_t number) const {
        return JoinPath(targetFolder, PieceFileName(nameTemplate, static_cast<std::uint32_t>(number)));
    }
    std::int64_t Start(std::int64_t number) const { return (number - 1) * pieceSize; }
    std::int64_t Bytes(std::int64_t number) const {
        return std::min<std::int64_t>(pieceSize, sourceSize - Start(number));
    }
};

// Copies piece `number` whole; false when it was abandoned half-way.
bool CopyPiece(const SplitJob& job, SplitState& state, std::int64_t number, CopyBuffer& buffer) {
    std::optional<FileStream> made;
    if (number != 1) {
        made.emplace(FileStream::Create(job.PiecePath(number), job.source.Access()));
        state.Created(number);
    }
    FileStream& piece = made ? *made : job.firstPiece;
    const std::int64_t start = job.Start(number);
    const std::int64_t bytes = job.Bytes(number);
    for (std::int64_t done = 0; done < bytes;) {
        if (state.IsAbandoned(number)) {
            return false;
        }
        const std::int64_t step = std::min(bytes - done, kBytesBetweenReports);
        job.source.CopyRangeTo(piece, start + done, step, buffer);
        done += step;
        state.Copied(step);
    }
    if (made) {
        made->Close();
    }
    return true;
}

void CopyPieces(const SplitJob& job, SplitState& state) {
    CopyBuffer buffer;
    for (std::int64_t number = state.Claim(); number != 0; number = state.Claim()) {
        try {
            if (CopyPiece(job, state, number, buffer)) {
                state.Finished(number);
            }
        } catch (...) {
            state.Failed(number, std::current_exception());
        }
    }
    state.ThreadEnded();
}

// Moves the bar, on the calling thread, as the copying threads finish pieces in number order.
// The bytes told are never past the end of the next piece in order, so that a bar drawn from
// them never runs ahead of the position that piece's end will give.
void ReportProgress(SplitState& state, TProgressBar& progress, const SplitJob& job, std::int64_t pieceCount) {
    std::int64_t bytesTold = 0;
    for (SplitState::News known; !known.over;) {
        if (progress.CancelRequested()) {
            throw Cancelled();
        }
        const SplitState::News news = state.WaitForNews(known, kLongestWithoutAsking);
        const std::int64_t next = news.piecesInOrder + 1;
        const std::int64_t bytes =
            next > pieceCount ? news.bytes : std::min(news.bytes, job.Start(next) + job.Bytes(next));
        if (bytes != bytesTold) {
            progress.BytesCopied(bytes, job.sourceSize);
            bytesTold = bytes;
        }
        for (std::int64_t number = known.piecesInOrder + 1; number <= news.piecesInOrder; ++number) {
            progress.SetPosition(ProgressPercent(job.Start(number) + job.Bytes(number), job.sourceSize));
        }
        known = news;
    }
}

// Copies every piece with a few threads; on failure, leaves what a one-thread split would leave.
// When the bar cancels, `created` gets the numbers of the pieces the threads made, for the caller
// to remove once nothing reads them any more (Windows removes no file that is open).
void CopyAllPieces(const SplitJob& job, std::int64_t pieceCount, unsigned threads, TProgressBar& progress,
                   std::vector<std::int64_t>& created) {
    SplitState state(pieceCount, threads);
    try {
        std::vector<std::jthread> copiers;
        for (unsigned thread = 0; thread < threads; ++thread) {
            copiers.emplace_back([&] { CopyPieces(job, state); });
        }
        try {
            ReportProgress(state, progress, job, pieceCount);
        } catch (...) {
            state.GiveUp();
            throw;
        }
    } catch (const Cancelled&) {
        created = state.Created();
        throw;
    }
    if (state.FailedPiece() != 0) {
        for (const std::int64_t number : state.CreatedAbove(state.FailedPiece())) {
            RemoveEntry(job.PiecePath(number));
        }
        std::rethrow_exception(state.Failure());
    }
}

// Copies every piece in order on the calling thread, each buffer read once: written as it is and
// hashed by the flight's readers, so that the checksum file lists what the pieces hold, even when
// the source was changed while it was read. `created` gets the number of each piece made; `written`
// is told each piece once it is whole and closed (the first stays open: the job's).
void CopyPiecesThroughFlight(const SplitJob& job, std::int64_t pieceCount, BytesInFlight& flight,
                             TProgressBar& progress, std::vector<std::int64_t>& created,
                             const std::function<void(std::int64_t number)>& written) {
    ReportedCopy copy(progress, job.sourceSize);
    for (std::int64_t number = 1; number <= pieceCount; ++number) {
        if (progress.CancelRequested()) {
            throw Cancelled();
        }
        std::optional<FileStream> made;
        if (number != 1) {
            made.emplace(FileStream::Create(job.PiecePath(number), job.source.Access()));
            created.push_back(number);
        }
        copy.CopyThrough(job.source, job.Start(number), job.Bytes(number), flight,
                         made ? &*made : &job.firstPiece);
        if (made) {
            made->Close();
        }
        written(number);
        progress.SetPosition(ProgressPercent(job.Start(number) + job.Bytes(number), job.sourceSize));
    }
}

std::vector<std::int64_t> PieceSizes(const SplitJob& job, std::int64_t pieceCount) {
    std::vector<std::int64_t> sizes;
    for (std::int64_t number = 1; number <= pieceCount; ++number) {
        sizes.push_back(job.Bytes(number));
    }
    return sizes;
}

// PAR2's checksums of the pieces the recovery data covers. Small pieces are made by a reader of the
// flight as their bytes pass, gathered for the MD5 lanes, so that the recovery data reads none of
// them back. Several large ones are read back instead, from the system's cache where they have just
// been written: each one's MD5 is one chain of dependent steps, slower than the copy it would hold
// up. With cores enough each is read back on a thread of its own as soon as it is written, while the
// copy goes on; else the recovery data reads them side by side once the copy is over, their MD5s in
// the lanes.
class RecoveryHashing {
public:
    RecoveryHashing(const std::vector<std::int64_t>& sizes, std::int64_t sliceSize, unsigned threads)
        : sizes_(sizes),
          hasher_(Files(sizes, sliceSize), [this](std::size_t file, par2::FileHasher::Checksums checksums) {
              checksums_.emplace(file, std::move(checksums));
          }) {
        if (!left_.empty() && threads >= kLeastThreadsToHashBehind) {
            behind_.emplace(sliceSize, std::max(2u, threads / 4));
        }
    }

    void Hash(std::span<const std::byte> bytes) { hasher_.Update(bytes); }

    // Piece `index` of the set is written: read back now, if it is one to read back as the copy goes on.
    void Written(std::size_t index, const FileStream* held, std::string path) {
        if (behind_ && left_.contains(index)) {
            behind_->Hash(index, held, std::move(path), sizes_[index]);
        }
    }

    // The memory the pieces gathered for the MD5 lanes take at most while the bytes pass.
    std::int64_t MostGathered() const { return hasher_.MostGathered(); }

    // The bytes of the pieces left for the recovery data to read back once the copy is over.
    std::int64_t LeftToHash() const {
        if (behind_) {
            return 0;
        }
        std::int64_t bytes = 0;
        for (const std::size_t index : left_) {
            bytes += sizes_[index];
        }
        return bytes;
    }

    // The memory the pieces read back take for their buffers.
    std::size_t ReadBackMemory() const {
        return behind_ ? behind_->Memory() : left_.empty() ? 0 : par2::kGroupHashingMemory;
    }

    // Once the flight has ended: the checksums of the pieces hashed, under their names.
    // Waits for those read back as the copy went on, asking `progress`.
    std::map<std::string, par2::FileHasher::Checksums> ByName(const std::vector<std::string>& names,
                                                              TProgressBar& progress) {
        if (behind_) {
            checksums_.merge(behind_->Take(progress));
        }
        std::map<std::string, par2::FileHasher::Checksums> byName;
        for (auto& [file, checksums] : checksums_) {
            byName.emplace(names[file], std::move(checksums));
        }
        return byName;
    }

private:
    // Pieces read back behind the copy need a thread for every two or three a core's copy passes
    // (a piece's MD5 takes 0.11 s a 100 MiB, its copy 0.06 s): worth it only where cores are many,
    // else the lanes cost less.
    static constexpr unsigned kLeastThreadsToHashBehind = 8;

    std::vector<par2::PassingFilesHasher::File> Files(const std::vector<std::int64_t>& sizes,
                                                      std::int64_t sliceSize) {
        const auto large = [](std::int64_t size) { return size > par2::PassingFilesHasher::kGatheredMost; };
        // Read back in order, from a system that cannot say what its cache holds, they would cost
        // more than they save.
        const bool largeLeft = FileStream::CacheIsVisible() && std::ranges::count_if(sizes, large) > 1;
        std::vector<par2::PassingFilesHasher::File> files;
        for (std::size_t index = 0; index < sizes.size(); ++index) {
            const bool left = largeLeft && large(sizes[index]);
            files.push_back({sizes[index], left ? std::nullopt : std::optional(sliceSize)});
            if (left) {
                left_.insert(index);
            }
        }
        return files;
    }

    std::vector<std::int64_t> sizes_;
    std::set<std::size_t> left_;                                   // the pieces the flight does not hash
    std::map<std::size_t, par2::FileHasher::Checksums> checksums_; // by the piece's place in the set
    par2::PassingFilesHasher hasher_;
    std::optional<par2::FilesHashedBehind> behind_; // last: its threads go first
};

// The pieces the recovery data covers, as PAR2 names them and plans the set.
struct RecoveryPlan {
    std::vector<std::string> names;
    std::vector<std::int64_t> sizes;
    par2::CreateOptions options;
    par2::SetPlan set;
};

// Nothing when there is no recovery data to make (none asked, or every piece empty). Throws for
// a set PAR2 cannot hold, before anything is written.
std::optional<RecoveryPlan> PlanRecovery(std::int64_t sourceSize, std::int64_t pieceSize,
                                         const std::string& nameTemplate, const SplitOptions& options) {
    if (!WantsRecovery(options) || ProtectedPieces(sourceSize, pieceSize) == 0) {
        return std::nullopt;
    }
    RecoveryPlan plan;
    for (std::int64_t number = 1; number <= ProtectedPieces(sourceSize, pieceSize); ++number) {
        plan.names.push_back(PieceFileName(nameTemplate, static_cast<std::uint32_t>(number)));
        plan.sizes.push_back(std::min<std::int64_t>(pieceSize, sourceSize - (number - 1) * pieceSize));
    }
    plan.options = RecoveryOptions(options);
    plan.set = par2::PlanSet(plan.sizes, plan.options);
    return plan;
}

// The MD5 of the first 16 KiB of each of the first `pieces` pieces, read from the source before the
// copy begins, so hashed side by side in the MD5 lanes: nothing else runs meanwhile. Nothing when
// the source is shorter than it was. Asks the bar between groups of pieces: for 32768 pieces it
// reads 512 MiB.
std::optional<std::vector<par2::Md5Digest>> FirstBytesMd5s(const SplitJob& job, std::size_t pieces,
                                                           TProgressBar& progress) {
    std::vector<par2::ByteRange> firstBytes;
    for (std::size_t index = 0; index < pieces; ++index) {
        const auto number = static_cast<std::int64_t>(index + 1);
        firstBytes.push_back(
            {job.Start(number), std::min(job.Bytes(number), static_cast<std::int64_t>(par2::kFirstBytesHashed))});
    }
    std::vector<par2::Md5Digest> md5s;
    const std::size_t width = par2::FileHashers::Width();
    for (std::size_t first = 0; first < firstBytes.size(); first += width) {
        if (progress.CancelRequested()) {
            throw Cancelled();
        }
        const auto group = std::span(firstBytes).subspan(first, std::min(width, firstBytes.size() - first));
        for (const std::optional<par2::Md5Digest>& md5 : par2::Md5sOfRanges(job.source, group)) {
            if (!md5) {
                return std::nullopt;
            }
            md5s.push_back(*md5);
        }
    }
    return md5s;
}

// The recovery slices made of the pieces' bytes as they pass, when they fit the memory setting
// beside the `gathered` bytes the PAR2 checksums hold meanwhile, the flight's larger buffers and
// the `readBack` bytes of the buffers that read large pieces back.
// The set's order needs each piece's first 16 KiB before the first byte passes: they are read from
// the source first. Should the source change before they are copied, the recovery data sees other
// file IDs in the pieces written and reads the pieces back instead.
std::unique_ptr<par2::RecoveryFeed> FeedFor(const SplitJob& job, const RecoveryPlan& plan, std::int64_t gathered,
                                            std::size_t readBack, TProgressBar& progress) {
    par2::CreateOptions options = plan.options;
    const std::size_t besides =
        static_cast<std::size_t>(gathered) + BytesInFlight::kBuffers * kFedFlightBufferSize + readBack;
    options.work.memoryLimit -= std::min(options.work.memoryLimit, besides);
    if (!par2::RecoveryFeed::Fits(plan.set, options)) {
        return nullptr;
    }
    const std::optional<std::vector<par2::Md5Digest>> firstBytes =
        FirstBytesMd5s(job, plan.names.size(), progress);
    if (!firstBytes) {
        return nullptr; // the copy says what is wrong with the source
    }
    return std::make_unique<par2::RecoveryFeed>(plan.names, plan.sizes, *firstBytes, plan.set, options);
}

// What is made of the bytes as they pass: the checksum file's digests of the pieces and of the
// whole, PAR2's checksums of the pieces and the recovery slices, each on its own thread.
struct PieceHashing {
    std::optional<SetHashing> digests;
    std::optional<RecoveryHashing> recovery;
    std::unique_ptr<par2::RecoveryFeed> feed;
    std::optional<BytesInFlight> flight; // made last: its readers use the others

    PieceHashing(const SplitJob& job, std::int64_t pieceCount, bool checksums, const RecoveryPlan* plan,
                 TProgressBar& progress) {
        std::vector<BytesInFlight::Reader> readers;
        if (checksums) {
            digests.emplace(PieceSizes(job, pieceCount), SetHashing::Whole::Hashed);
            readers = digests->Readers();
        }
        if (plan) {
            recovery.emplace(PieceSizes(job, static_cast<std::int64_t>(plan->names.size())), plan->set.sliceSize,
                             par2::ThreadsFor(plan->options.work.threads));
            readers.push_back([this](std::span<const std::byte> bytes) { recovery->Hash(bytes); });
            feed = FeedFor(job, *plan, recovery->MostGathered(), recovery->ReadBackMemory(), progress);
        }
        std::vector<BytesInFlight::Reader> waitingReaders;
        if (feed) {
            // It waits for the arithmetic of the batch before whenever it hands on a batch.
            waitingReaders.push_back([this](std::span<const std::byte> bytes) { feed->Take(bytes); });
        }
        flight.emplace(std::move(readers), std::move(waitingReaders),
                       feed ? kFedFlightBufferSize : BytesInFlight::kBufferSize);
    }
    // A reader waiting for the arithmetic is let go at once, so that the flight ends promptly.
    ~PieceHashing() {
        if (feed) {
            feed->Abandon();
        }
    }
    PieceHashing(const PieceHashing&) = delete;
    PieceHashing& operator=(const PieceHashing&) = delete;
};

SetChecksums ChecksumsOf(const SplitJob& job, std::int64_t pieceCount, PieceHashing& hashing,
                         TProgressBar& progress) {
    SetChecksums checksums;
    checksums.sourceSize = job.sourceSize;
    checksums.pieceSize = job.pieceSize;
    for (std::int64_t number = 1; number <= pieceCount; ++number) {
        checksums.pieceNames.push_back(PieceFileName(job.nameTemplate, static_cast<std::uint32_t>(number)));
    }
    hashing.flight->Wait(progress);
    checksums.pieceDigests = hashing.digests->RangeDigestsFrom(0);
    checksums.wholeName = SetName(job.nameTemplate);
    checksums.wholeDigest = hashing.digests->WholeDigest().value();
    return checksums;
}

// The PAR2 files of the set, over every piece but an empty last one: of the checksums made as the
// pieces were written, when the plan holds them, else of the pieces read back.
void AddRecoveryFiles(const SplitJob& job, RecoveryPlan& plan, TProgressBar& progress, SplitResult& result) {
    // Read through the split's own hold on it, which keeps everybody else away.
    plan.options.heldFiles.push_back({plan.names.front(), &job.firstPiece});
    const par2::CreateResult made =
        par2::CreateRecoveryFiles(job.targetFolder, SetName(job.nameTemplate), plan.names, plan.options, progress);
    for (const std::string& path : made.files) {
        result.recoveryFiles.push_back(FileNameOf(path));
    }
    result.recoverySlices = made.recoverySlices;
}

// What can be known before the old set is touched: the recovery data PAR2 can hold, and room for
// each of its files (a folder, a link or a device at a name is refused).
void RequireRecoveryFilesPossible(const RecoveryPlan& plan, const std::string& nameTemplate,
                                  const std::string& targetFolder) {
    for (const std::string& name : par2::PlanRecoveryFiles(SetName(nameTemplate), plan.sizes, plan.options)) {
        const std::string path = JoinPath(targetFolder, name);
        if (const auto entry = EntryAt(path); entry && entry->kind != FileKind::Regular) {
            throw FileError("create", path, KindReason(entry->kind));
        }
    }
}

// The recovery files of the set now under these names, which a split may remove: those its
// checksum file lists, or that describe exactly its pieces; never another set's.
std::vector<std::string> OldRecoveryFiles(const std::string& firstPiecePath, const std::string& checksumPath,
                                          const std::string& nameTemplate) {
    std::vector<std::string> listed;
    try {
        if (const auto old = ReadChecksumFile(checksumPath, SetName(nameTemplate), par2::kMostInputSlices + 1)) {
            listed = old->recoveryFiles;
        }
    } catch (const Error&) {
        // An unfinished or damaged checksum file lists nothing to go by.
    }
    return par2::RecoveryFilesOfOldSet(firstPiecePath, listed);
}

// Makes the set whole once its pieces are copied: old pieces after the last removed, the
// checksum file written (or the unfinished one removed). Returns the old pieces removed.
std::int64_t FinishSet(const SplitJob& job, std::int64_t pieceCount, const std::string& checksumPath,
                       PieceHashing* hashing, const std::vector<std::string>& recoveryFiles,
                       TProgressBar& progress) {
    std::optional<SetChecksums> checksums;
    if (hashing && hashing->digests) {
        checksums = ChecksumsOf(job, pieceCount, *hashing, progress);
        checksums->recoveryFiles = recoveryFiles;
    }
    if (progress.CancelRequested()) {
        throw Cancelled();
    }
    const std::int64_t removed = RemoveOldPiecesAfter(job.PiecePath(1), pieceCount);
    if (checksums) {
        WriteChecksumFile(checksumPath, *checksums, job.source.Access());
    } else {
        RemoveEntry(checksumPath);
    }
    return removed;
}

// Pieces cut from a stream take no source's access bits: read and write for their owner, read
// for others, as a new file gets under the usual umask.
constexpr Permissions kStreamPiecePermissions = 0644;

// What a split that did not finish leaves of its set besides later pieces: the first piece, closed
// before it goes (Windows removes no file that is open), the checksum file and the recovery files
// this run wrote.
void RemoveStartedSet(FileStream&& firstPiece, const std::string& firstPiecePath, const std::string& checksumPath,
                      const std::string& targetFolder, const std::vector<std::string>& recoveryFiles) {
    {
        const FileStream unwanted(std::move(firstPiece)); // its destructor closes without throwing
    }
    RemoveEntry(firstPiecePath);
    RemoveEntry(checksumPath);
    for (const std::string& name : recoveryFiles) {
        RemoveEntry(JoinPath(targetFolder, name));
    }
}

// What the stream gives next, up to `count` bytes; 0 at its end. A quiet pipe is waited on a
// little at a time, so that a stop is obeyed while nothing arrives.
std::size_t ReadFromStream(FileStream& input, std::byte* into, std::size_t count, TProgressBar& progress) {
    for (;;) {
        if (progress.CancelRequested()) {
            throw Cancelled();
        }
        if (const auto got = input.ReadArriving(into, count, kLongestWithoutAsking)) {
            return *got;
        }
    }
}

// The pieces a stream split has made so far, each listed before its first byte is written.
struct StreamSet {
    std::vector<std::string> pieceNames;
    std::vector<std::string> pieceDigests;
    std::int64_t bytes = 0;
};

// Fills one piece with up to `pieceSize` bytes of the stream, hashing them on the way; true
// when the stream ended in it.
bool FillPieceFromStream(FileStream& input, FileStream& piece, std::int64_t pieceSize, CopyBuffer& buffer,
                         Sha256& whole, StreamSet& made, TProgressBar& progress) {
    Sha256 digest;
    for (std::int64_t inPiece = 0; inPiece < pieceSize;) {
        const auto wanted =
            static_cast<std::size_t>(std::min<std::int64_t>(pieceSize - inPiece, CopyBuffer::kSize));
        const std::size_t got = ReadFromStream(input, buffer.data(), wanted, progress);
        if (got == 0) {
            made.pieceDigests.push_back(digest.HexDigest());
            return true;
        }
        piece.Write({reinterpret_cast<const char*>(buffer.data()), got});
        digest.Update(buffer.data(), got);
        whole.Update(buffer.data(), got);
        inPiece += static_cast<std::int64_t>(got);
        made.bytes += static_cast<std::int64_t>(got);
        progress.BytesCopied(made.bytes, kUnknownTotal);
    }
    made.pieceDigests.push_back(digest.HexDigest());
    return false;
}

// Cuts the stream into pieces until it ends: a piece that is filled is followed by another, so
// that a stream ending on a piece's end gives an empty last piece, as a file of that size does.
void CopyStream(FileStream& input, FileStream& firstPiece, const std::string& nameTemplate,
                const std::string& targetFolder, std::int64_t pieceSize, StreamSet& made, Sha256& whole,
                TProgressBar& progress) {
    CopyBuffer buffer;
    for (std::int64_t number = 1;; ++number) {
        RequireJoinablePieceCount(number);
        made.pieceNames.push_back(PieceFileName(nameTemplate, static_cast<std::uint32_t>(number)));
        std::optional<FileStream> created;
        if (number != 1) {
            created.emplace(
                FileStream::Create(JoinPath(targetFolder, made.pieceNames.back()), kStreamPiecePermissions));
        }
        const bool ended =
            FillPieceFromStream(input, created ? *created : firstPiece, pieceSize, buffer, whole, made, progress);
        if (created) {
            created->Close();
        }
        if (ended) {
            return;
        }
    }
}

} // namespace

SplitResult SplitIntoPieces(const std::string& sourcePath, std::int64_t pieceSize, const std::string& nameTemplate,
                            const std::string& targetFolder, TProgressBar& progress, const SplitOptions& options) {
    progress.SetPosition(0);
    RequireValidPieceSize(pieceSize);
    RequireUsablePieceName(nameTemplate);
    RequireTargetFolder(targetFolder);
    const FileStream source = FileStream::OpenRead(sourcePath, FileStream::Accepts::RegularFilesAndDisks);
    const std::int64_t sourceSize = source.Size();
    const std::int64_t pieceCount = PieceCount(sourceSize, pieceSize);
    RequireJoinablePieceCount(pieceCount);
    if (WantsRecovery(options)) {
        RequireProtectablePieceCount(ProtectedPieces(sourceSize, pieceSize));
    }
    std::optional<RecoveryPlan> recovery = PlanRecovery(sourceSize, pieceSize, nameTemplate, options);
    if (recovery) {
        RequireRecoveryFilesPossible(*recovery, nameTemplate, targetFolder);
    }
    const std::string firstPiecePath = FirstPiecePath(targetFolder, nameTemplate);
    const std::string checksumPath = JoinPath(targetFolder, ChecksumFilePath(nameTemplate));
    const std::vector<std::string> oldRecoveryFiles = OldRecoveryFiles(firstPiecePath, checksumPath, nameTemplate);
    RequireRoomForSet(targetFolder, nameTemplate, sourceSize, pieceSize, options, oldRecoveryFiles);
    FileStream firstPiece = StartSet(firstPiecePath, checksumPath, source.Access());
    const SplitJob job{source, firstPiece, sourceSize, pieceSize, nameTemplate, targetFolder};
    // Recovery files of an earlier split of the set describe pieces that are going.
    for (const std::string& path : oldRecoveryFiles) {
        RemoveEntry(path);
    }
    SplitResult result{pieceCount, sourceSize, 0, {}, 0};
    std::optional<PieceHashing> hashing;
    std::vector<std::int64_t> created;
    std::int64_t removed = 0;
    try {
        if (options.checksumFile || recovery) {
            hashing.emplace(job, pieceCount, options.checksumFile, recovery ? &*recovery : nullptr, progress);
        }
        // By bytes: those copied (with the arithmetic, when fed as they pass), then what the recovery
        // data has left.
        const std::int64_t recoveryWork =
            recovery ? hashing->recovery->LeftToHash() + par2::WorkAfterHashing(recovery->set, hashing->feed.get())
                     : 0;
        PartOfBar piecesPart(progress, 0, sourceSize, sourceSize + recoveryWork);
        PartOfBar recoveryPart(progress, sourceSize, recoveryWork, sourceSize + recoveryWork);
        TProgressBar& piecesBar = recovery ? piecesPart : progress;
        if (hashing) {
            CopyPiecesThroughFlight(
                job, pieceCount, *hashing->flight, piecesBar, created, [&](std::int64_t number) {
                    if (hashing->recovery) {
                        hashing->recovery->Written(static_cast<std::size_t>(number - 1),
                                                   number == 1 ? &job.firstPiece : nullptr, job.PiecePath(number));
                    }
                });
        } else {
            CopyAllPieces(job, pieceCount, CopyingThreads(options, pieceCount), piecesBar, created);
        }
        created.resize(static_cast<std::size_t>(pieceCount));
        std::iota(created.begin(), created.end(), std::int64_t{1});
        RequireWholeSourceCopied(source, sourcePath, sourceSize);
        if (recovery) {
            hashing->flight->Wait(recoveryPart);
            recovery->options.hashedInputs = hashing->recovery->ByName(recovery->names, recoveryPart);
            recovery->options.fed = hashing->feed.get();
            AddRecoveryFiles(job, *recovery, recoveryPart, result);
        }
        removed = FinishSet(job, pieceCount, checksumPath, hashing ? &*hashing : nullptr, result.recoveryFiles,
                            recovery ? recoveryPart : progress);
    } catch (const Cancelled&) {
        hashing.reset();
        // Before the copy ended, the pieces its threads made; after it, all are this run's.
        for (const std::int64_t number : created) {
            if (number != 1) {
                RemoveEntry(job.PiecePath(number));
            }
        }
        RemoveStartedSet(std::move(firstPiece), firstPiecePath, checksumPath, targetFolder, result.recoveryFiles);
        throw;
    }
    firstPiece.Close();
    result.oldPiecesRemoved = removed;
    return result;
}

SplitResult SplitStreamIntoPieces(FileStream& input, std::int64_t pieceSize, const std::string& nameTemplate,
                                  const std::string& targetFolder, TProgressBar& progress,
                                  const SplitOptions& options) {
    RequireValidPieceSize(pieceSize);
    RequireUsablePieceName(nameTemplate);
    RequireTargetFolder(targetFolder);
    // How much will come is not known: only whether the file system holds pieces that large.
    RequireRoomIn(targetFolder, {pieceSize, 0, 0, "the pieces"});
    const std::string firstPiecePath = FirstPiecePath(targetFolder, nameTemplate);
    const std::string checksumPath = JoinPath(targetFolder, ChecksumFilePath(nameTemplate));
    const std::vector<std::string> oldRecoveryFiles = OldRecoveryFiles(firstPiecePath, checksumPath, nameTemplate);
    FileStream firstPiece = StartSet(firstPiecePath, checksumPath, kStreamPiecePermissions);
    // Recovery files of an earlier split of the set describe pieces that are going.
    for (const std::string& path : oldRecoveryFiles) {
        RemoveEntry(path);
    }
    StreamSet made;
    Sha256 whole;
    SplitResult result{};
    try {
        CopyStream(input, firstPiece, nameTemplate, targetFolder, pieceSize, made, whole, progress);
        const auto pieceCount = static_cast<std::int64_t>(made.pieceNames.size());
        const SplitJob job{input, firstPiece, made.bytes, pieceSize, nameTemplate, targetFolder};
        if (WantsRecovery(options)) {
            RequireProtectablePieceCount(ProtectedPieces(made.bytes, pieceSize));
            // The size, and so the slices, are known only now: the pieces are read back for the hashes.
            if (std::optional<RecoveryPlan> plan = PlanRecovery(made.bytes, pieceSize, nameTemplate, options)) {
                AddRecoveryFiles(job, *plan, progress, result);
            }
        }
        if (progress.CancelRequested()) {
            throw Cancelled();
        }
        result.oldPiecesRemoved = RemoveOldPiecesAfter(firstPiecePath, pieceCount);
        if (options.checksumFile) {
            const SetChecksums checksums{
                made.bytes,        pieceSize,           made.pieceNames, made.pieceDigests, SetName(nameTemplate),
                whole.HexDigest(), result.recoveryFiles};
            WriteChecksumFile(checksumPath, checksums, kStreamPiecePermissions);
        } else {
            RemoveEntry(checksumPath);
        }
    } catch (...) {
        // A stream cannot be read again: whatever stopped the split, pieces of part of it are no use.
        for (std::size_t index = 1; index < made.pieceNames.size(); ++index) {
            RemoveEntry(JoinPath(targetFolder, made.pieceNames[index]));
        }
        RemoveStartedSet(std::move(firstPiece), firstPiecePath, checksumPath, targetFolder, result.recoveryFiles);
        throw;
    }
    firstPiece.Close();
    result.pieces = static_cast<std::int64_t>(made.pieceNames.size());
    result.bytes = made.bytes;
    return result;
}

bool SplitFile(const std::string& sourcePath, std::int64_t pieceSize, const std::string& nameTemplate,
               const std::string& targetFolder, TProgressBar& progress) {
    SplitIntoPieces(sourcePath, pieceSize, nameTemplate, targetFolder, progress);
    return false;
}

} // namespace fendrel
