#include "engine/Splitter.h"

#include "engine/ChecksumFile.h"
#include "engine/Error.h"
#include "engine/FileStream.h"
#include "engine/Hashing.h"
#include "engine/PieceNames.h"
#include "engine/PieceSet.h"
#include "engine/ReportedCopy.h"
#include "engine/SplitState.h"
#include "engine/par2/Layout.h"
#include "engine/par2/Recovery.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>
#include <thread>
#include <utility>

namespace fendrel {
namespace {

// Two threads keep a disk busy while one waits for the other's piece to be created; more only
// take turns at the same disk (measured: two gave 0.17 s for 1 GiB where one gave 0.26-0.31 s).
constexpr unsigned kMostCopyingThreads = 2;

// How long the bar may go unasked whether to cancel while a slow disk takes its time.
constexpr std::chrono::milliseconds kLongestWithoutAsking{100};

// Divided first, then scaled, in extended precision, rounded half to even (12.5 gives 12).
int ProgressPercent(std::int64_t done, std::int64_t total) {
    if (total == 0) {
        return 100;
    }
    return static_cast<int>(std::nearbyintl(static_cast<long double>(done) / total * 100.0L));
}

void RequireValidPieceSize(std::int32_t pieceSize) {
    if (pieceSize < 1) {
        throw Error("A piece size of " + std::to_string(pieceSize) +
                    " bytes is not possible: a piece holds from 1 to " + std::to_string(kLargestPieceSize) +
                    " bytes");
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
std::int64_t ProtectedPieces(std::int64_t sourceSize, std::int32_t pieceSize) {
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
    std::int32_t pieceSize;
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
// the source was changed while it was read. `created` gets the number of each piece made.
void CopyPiecesThroughFlight(const SplitJob& job, std::int64_t pieceCount, BytesInFlight& flight,
                             TProgressBar& progress, std::vector<std::int64_t>& created) {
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

// PAR2's checksums of each piece the recovery data covers, made by a reader of the flight as the
// piece's bytes pass, so that the recovery data reads no piece back for them.
class RecoveryHashing {
public:
    RecoveryHashing(std::vector<std::int64_t> sizes, std::int64_t sliceSize)
        : sizes_(std::move(sizes)), sliceSize_(sliceSize), hasher_(sliceSize),
          left_(sizes_.empty() ? 0 : sizes_.front()) {}

    void Hash(std::span<const std::byte> bytes) {
        while (!bytes.empty() && checksums_.size() < sizes_.size()) {
            const auto step = static_cast<std::size_t>(std::min<std::int64_t>(left_, bytes.size()));
            hasher_.Update(bytes.first(step));
            left_ -= static_cast<std::int64_t>(step);
            bytes = bytes.subspan(step);
            if (left_ == 0) {
                checksums_.push_back(std::exchange(hasher_, par2::FileHasher(sliceSize_)).Final());
                left_ = checksums_.size() < sizes_.size() ? sizes_[checksums_.size()] : 0;
            }
        }
    }

    // Once the flight has ended: the checksums of the pieces hashed, under their names.
    std::map<std::string, par2::FileHasher::Checksums> ByName(const std::vector<std::string>& names) {
        std::map<std::string, par2::FileHasher::Checksums> byName;
        for (std::size_t index = 0; index < checksums_.size(); ++index) {
            byName.emplace(names[index], std::move(checksums_[index]));
        }
        return byName;
    }

private:
    std::vector<std::int64_t> sizes_;
    std::int64_t sliceSize_;
    par2::FileHasher hasher_;
    std::int64_t left_;
    std::vector<par2::FileHasher::Checksums> checksums_;
};

par2::CreateOptions RecoveryOptions(const SplitOptions& options) {
    par2::CreateOptions recovery;
    recovery.amount.percent = options.recoveryPercent;
    recovery.amount.wholeFiles = options.recoveryPieces;
    return recovery;
}

// The pieces the recovery data covers, as PAR2 names them and plans the set.
struct RecoveryPlan {
    std::vector<std::string> names;
    std::vector<std::int64_t> sizes;
    par2::CreateOptions options;
    par2::SetPlan set;
};

// Nothing when there is no recovery data to make (none asked, or every piece empty). Throws for
// a set PAR2 cannot hold, before anything is written.
std::optional<RecoveryPlan> PlanRecovery(std::int64_t sourceSize, std::int32_t pieceSize,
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

// What is made of the bytes as they pass: the checksum file's digests of the pieces and of the
// whole, and PAR2's checksums of the pieces, each on its own thread.
struct PieceHashing {
    std::optional<SetHashing> digests;
    std::optional<RecoveryHashing> recovery;
    std::optional<BytesInFlight> flight; // made last: its readers use the others

    PieceHashing(const SplitJob& job, std::int64_t pieceCount, bool checksums, const RecoveryPlan* plan) {
        std::vector<BytesInFlight::Reader> readers;
        if (checksums) {
            digests.emplace(PieceSizes(job, pieceCount));
            readers = digests->Readers();
        }
        if (plan) {
            recovery.emplace(PieceSizes(job, static_cast<std::int64_t>(plan->names.size())), plan->set.sliceSize);
            readers.push_back([this](std::span<const std::byte> bytes) { recovery->Hash(bytes); });
        }
        flight.emplace(std::move(readers));
    }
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
    checksums.wholeDigest = hashing.digests->WholeDigest();
    return checksums;
}

// The PAR2 files of the set, over every piece but an empty last one, of the checksums made as the
// pieces were written.
void AddRecoveryFiles(const SplitJob& job, RecoveryPlan& plan, PieceHashing& hashing, TProgressBar& progress,
                      SplitResult& result) {
    hashing.flight->Wait(progress);
    plan.options.hashedInputs = hashing.recovery->ByName(plan.names);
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

} // namespace

SplitResult SplitIntoPieces(const std::string& sourcePath, std::int32_t pieceSize, const std::string& nameTemplate,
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

    const std::string firstPiecePath = JoinPath(targetFolder, PieceFileName(nameTemplate, 1));
    const std::string checksumPath = JoinPath(targetFolder, ChecksumFilePath(nameTemplate));
    const std::vector<std::string> oldRecoveryFiles = OldRecoveryFiles(firstPiecePath, checksumPath, nameTemplate);
    FileStream firstPiece = StartSet(firstPiecePath, checksumPath, source.Access());
    const SplitJob job{source, firstPiece, sourceSize, pieceSize, nameTemplate, targetFolder};
    std::optional<PieceHashing> hashing;
    if (options.checksumFile || recovery) {
        hashing.emplace(job, pieceCount, options.checksumFile, recovery ? &*recovery : nullptr);
    }
    // Recovery files of an earlier split of the set describe pieces that are going.
    for (const std::string& path : oldRecoveryFiles) {
        RemoveEntry(path);
    }
    SplitResult result{pieceCount, sourceSize, 0, {}, 0};
    // By bytes: those copied, then the recovery data's arithmetic and hashing.
    const std::int64_t recoveryWork = recovery ? par2::WorkAfterHashing(recovery->set) : 0;
    PartOfBar piecesPart(progress, 0, sourceSize, sourceSize + recoveryWork);
    PartOfBar recoveryPart(progress, sourceSize, recoveryWork, sourceSize + recoveryWork);
    std::vector<std::int64_t> created;
    std::int64_t removed = 0;
    try {
        TProgressBar& piecesBar = recovery ? piecesPart : progress;
        if (hashing) {
            CopyPiecesThroughFlight(job, pieceCount, *hashing->flight, piecesBar, created);
        } else {
            CopyAllPieces(job, pieceCount, CopyingThreads(options, pieceCount), piecesBar, created);
        }
        created.resize(static_cast<std::size_t>(pieceCount));
        std::iota(created.begin(), created.end(), std::int64_t{1});
        RequireWholeSourceCopied(source, sourcePath, sourceSize);
        if (recovery) {
            AddRecoveryFiles(job, *recovery, *hashing, recoveryPart, result);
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
        {
            // Closed before it goes, its bytes unwanted: Windows removes no file that is open.
            const FileStream unwanted(std::move(firstPiece));
        }
        RemoveEntry(firstPiecePath);
        RemoveEntry(checksumPath);
        for (const std::string& name : result.recoveryFiles) {
            RemoveEntry(JoinPath(targetFolder, name));
        }
        throw;
    }
    firstPiece.Close();
    result.oldPiecesRemoved = removed;
    return result;
}

bool SplitFile(const std::string& sourcePath, std::int32_t pieceSize, const std::string& nameTemplate,
               const std::string& targetFolder, TProgressBar& progress) {
    SplitIntoPieces(sourcePath, pieceSize, nameTemplate, targetFolder, progress);
    return false;
}

} // namespace fendrel
