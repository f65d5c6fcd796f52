#include "engine/Joiner.h"

#include "engine/ChecksumFile.h"
#include "engine/Error.h"
#include "engine/Hashing.h"
#include "engine/PieceNames.h"
#include "engine/PieceSet.h"
#include "engine/ReplacingFile.h"
#include "engine/ReportedCopy.h"
#include "engine/TargetRoom.h"
#include "engine/par2/Recovery.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace fendrel {
namespace {

// The reason the system gives for a path that leads to no file.
std::string NoSuchFile() {
    return std::make_error_code(std::errc::no_such_file_or_directory).message();
}

// How the set's pieces are numbered, as its first piece shows: with at least `digits` digits,
// from `first` (0 for sets cut by `split -d`, when a piece 0 lies beside the first path).
struct Numbering {
    std::size_t digits;
    std::uint32_t first;
};

// This program's own numbering, which a first file without a number is followed by
// ("movie.avi", then "movie.002").
constexpr std::size_t kOwnDigits = 3;

// This program's numbers grow past 999 ("1000"); other tools' keep their width ("x.99" is the
// last of a two-digit set).
bool Writes(const Numbering& numbering, std::string_view digits) {
    return numbering.digits == kOwnDigits || digits.size() == numbering.digits;
}

Numbering NumberingOf(const std::string& firstPiecePath) {
    const std::size_t digits = NumberingDigits(LastExtension(firstPiecePath)).value_or(kOwnDigits);
    return {digits, FileExists(PieceFileName(firstPiecePath, 0, digits)) ? 0u : 1u};
}

bool IsNumbered(const std::string& piecePath, const Numbering& numbering) {
    return PieceNumberOf(LastExtension(piecePath), numbering.digits).has_value();
}

void RequireFirstPiece(const std::string& firstPiecePath, const Numbering& numbering) {
    if (FileNameKey(ChecksumFilePath(firstPiecePath)) == FileNameKey(firstPiecePath)) {
        throw Error(QuotedPath(firstPiecePath) +
                    " is the checksum file of its set, not a piece; choose the first piece, " +
                    QuotedPath(PieceFileName(firstPiecePath, 1)));
    }
    const auto number = PieceNumberOf(LastExtension(firstPiecePath), numbering.digits);
    if (number && *number != numbering.first) {
        throw Error(QuotedPath(firstPiecePath) + " is piece " + std::to_string(*number - numbering.first + 1) +
                    " of its set; choose the first piece, " +
                    QuotedPath(PieceFileName(firstPiecePath, numbering.first, numbering.digits)));
    }
}

struct Piece {
    std::string path;
    FileInfo info;
};

// The pieces the join visits, and the number and path where the chain stopped for want of a file.
struct PieceChain {
    std::vector<Piece> pieces;
    std::uint32_t stopNumber;
    std::string stopPath;
};

// Entries are looked at, not followed: a link among the pieces is refused later, not read.
PieceChain FollowChain(const std::string& firstPiecePath, const Numbering& numbering) {
    PieceChain chain{{}, numbering.first, firstPiecePath};
    for (auto entry = EntryAt(chain.stopPath);
         entry && entry->kind != FileKind::Folder && chain.stopNumber <= kLastPieceNumber &&
         Writes(numbering, NumberText(chain.stopNumber, numbering.digits));
         entry = EntryAt(chain.stopPath)) {
        chain.pieces.push_back({chain.stopPath, *entry});
        chain.stopPath = PieceFileName(chain.stopPath, ++chain.stopNumber, numbering.digits);
    }
    return chain;
}

// The numbered entries beside the set. A folder that cannot be listed (execute but no read
// permission) cannot show that no piece is missing before a later one: the join is refused.
std::vector<NumberedEntry> Neighbours(const PieceChain& chain) {
    try {
        return NumberedEntriesOfSet(chain.stopPath);
    } catch (const Error& error) {
        if (chain.pieces.empty()) {
            return {}; // opening the first piece will say what is wrong
        }
        throw Error(std::string(error.what()) +
                        ": whether a piece is missing before a later one cannot be checked; allow reading the "
                        "folder, or join as a user who may read it",
                    error.Path(), error.Reason());
    }
}

// Every file beside the set that is numbered like its pieces must be one of them: one numbered
// past the end means a piece is missing, one numbered otherwise ("x.01" beside "x.001") means a
// set the join cannot follow. Either way the join would give part of a set as the whole.
void RequireNoOtherNumberedFiles(const PieceChain& chain, const Numbering& numbering, bool firstIsNumbered) {
    const std::uint64_t numberedFrom = numbering.first + (firstIsNumbered ? 0 : 1);
    for (const NumberedEntry& entry : Neighbours(chain)) {
        const bool sameNumbering =
            entry.number <= kLastPieceNumber && Writes(numbering, entry.digits) &&
            entry.digits == NumberText(static_cast<std::uint32_t>(entry.number), numbering.digits);
        if (sameNumbering && entry.number >= numberedFrom && entry.number < chain.stopNumber) {
            continue;
        }
        if (const auto found = EntryAt(entry.path); !found || found->kind == FileKind::Folder) {
            continue;
        }
        if (sameNumbering && entry.number >= chain.stopNumber) {
            throw PathError("Piece ", chain.stopPath,
                            " is missing, but later pieces of the set exist; put it back before joining");
        }
        throw PathError("The file ", entry.path,
                        " is numbered like a piece of this set, but not as its pieces are; move it away or "
                        "rename it before joining");
    }
}

// A piece cut short or lengthened in transit, or one of another split under the same name,
// shows in its size: all but the last have the first's, and the last is no larger.
void RequireSetShape(const std::vector<Piece>& pieces) {
    const std::int64_t firstSize = pieces.front().info.size;
    for (std::size_t index = 1; index < pieces.size(); ++index) {
        const Piece& piece = pieces[index];
        const bool isLast = index + 1 == pieces.size();
        if (isLast && piece.info.size > firstSize) {
            throw PathError("Piece ", piece.path,
                            ", the last, holds " + std::to_string(piece.info.size) +
                                " bytes, more than the first piece's " + std::to_string(firstSize) +
                                ": it is damaged, or it comes from another split");
        }
        if (!isLast && piece.info.size != firstSize) {
            throw PathError("Piece ", piece.path,
                            " holds " + std::to_string(piece.info.size) + " bytes, but the first piece holds " +
                                std::to_string(firstSize) + ": it is damaged, or it comes from another split");
        }
    }
}

std::vector<Piece> PiecesToJoin(const std::string& firstPiecePath) {
    const Numbering numbering = NumberingOf(firstPiecePath);
    RequireFirstPiece(firstPiecePath, numbering);
    const PieceChain chain = FollowChain(firstPiecePath, numbering);
    if (chain.stopNumber <= kLastPieceNumber) {
        RequireNoOtherNumberedFiles(chain, numbering, IsNumbered(firstPiecePath, numbering));
    }
    if (chain.pieces.empty()) {
        // Opening says why there is nothing: no such file, a folder, no access.
        FileStream::OpenRead(firstPiecePath);
        throw FileError("open", firstPiecePath, NoSuchFile());
    }
    for (const Piece& piece : chain.pieces) {
        if (piece.info.kind != FileKind::Regular) {
            throw FileError("open", piece.path, KindReason(piece.info.kind));
        }
    }
    return chain.pieces;
}

void RequireOutsideSet(const FileIdentity& output, const std::string& outputName,
                       const std::vector<Piece>& pieces) {
    const bool isPiece = std::any_of(pieces.begin(), pieces.end(),
                                     [&](const Piece& piece) { return piece.info.identity == output; });
    if (isPiece) {
        throw Error("The output file " + outputName + " is one of the pieces to join; choose another name for it");
    }
}

// Only a regular file, or a new name, can be replaced by the joined file.
void RequireReplaceableOutput(const std::string& outputPath) {
    if (outputPath.empty()) {
        throw FileError("create", outputPath, NoSuchFile());
    }
    if (const auto entry = EntryAt(outputPath); entry && entry->kind != FileKind::Regular) {
        throw FileError("create", outputPath, KindReason(entry->kind));
    }
}

std::int64_t TotalSize(const std::vector<Piece>& pieces) {
    std::int64_t total = 0;
    for (const Piece& piece : pieces) {
        total += piece.info.size;
    }
    return total;
}

// A piece that changed between the look at the set and its copy would break the shape checked.
void RequireUnchangedSize(const FileStream& opened, const Piece& piece) {
    if (opened.Size() != piece.info.size) {
        throw PathError("Piece ", piece.path,
                        " changed during the join: it held " + std::to_string(piece.info.size) +
                            " bytes and now holds " + std::to_string(opened.Size()));
    }
}

// What the checksum file says of the pieces found, in their order, and of the whole.
struct ListedDigests {
    std::vector<std::string> pieces;
    std::string wholeName;
    std::string whole; // empty: not given
};

// How many pieces the checksum file lists, each counted once however often it is listed.
std::size_t DistinctNames(const SetChecksums& listed) {
    std::unordered_set<std::string> names;
    for (const std::string& name : listed.pieceNames) {
        names.insert(FileNameKey(name));
    }
    return names.size();
}

// Throws for a name the checksum file lists that is none of the pieces found: missing, or
// (when a file of that name is there) not reached by the set's numbering.
[[noreturn]] void RefuseListedName(const std::string& name, const std::string& folder,
                                   const std::string& checksumPath, std::size_t listedCount) {
    const std::string path = folder + name;
    // Only names of the set's own folder are looked for: "../x" or "/x" are not its pieces.
    const bool plainName = FileNameOf(name) == name && FileNameOf(name, PosixPaths) == name;
    if (plainName && !EntryAt(path)) {
        throw PathError("Piece ", path,
                        " is missing: " + QuotedPath(checksumPath) + " lists " + std::to_string(listedCount) +
                            " pieces");
    }
    throw PathError("The checksum file ", checksumPath,
                    " lists \"" + name +
                        "\", which is not one of the pieces of this set; it is not this set's "
                        "checksum file, or it is damaged");
}

void RequireListedSizes(const SetChecksums& listed, const std::string& checksumPath,
                        const std::vector<Piece>& pieces) {
    if (listed.pieceSize <= 0) {
        return;
    }
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        const std::int64_t expected =
            std::min(listed.pieceSize, listed.sourceSize - static_cast<std::int64_t>(index) * listed.pieceSize);
        if (pieces[index].info.size != expected) {
            throw PathError("Piece ", pieces[index].path,
                            " holds " + std::to_string(pieces[index].info.size) + " bytes where " +
                                QuotedPath(checksumPath) + " says it holds " + std::to_string(expected) +
                                ": it is damaged, or it comes from another split");
        }
    }
}

// The set's checksum file, if there is one, after checking that the set is the one it lists:
// the same pieces, of the sizes the split gave them. Lines may come in any order, and twice.
std::optional<ListedDigests> ListedChecksums(const std::string& checksumPath, const std::vector<Piece>& pieces) {
    const auto listed =
        ReadChecksumFile(checksumPath, SetName(pieces.front().path), static_cast<std::int64_t>(pieces.size()));
    if (!listed) {
        return std::nullopt;
    }
    std::unordered_map<std::string, std::size_t> indexOf;
    indexOf.reserve(pieces.size());
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        indexOf.emplace(FileNameKey(FileNameOf(pieces[index].path)), index);
    }
    ListedDigests digests{std::vector<std::string>(pieces.size()), listed->wholeName, listed->wholeDigest};
    std::optional<std::string> unknown;
    for (std::size_t line = 0; line < listed->pieceNames.size(); ++line) {
        const std::string& name = listed->pieceNames[line];
        const auto found = indexOf.find(FileNameKey(name));
        if (found == indexOf.end()) {
            unknown = unknown.value_or(name);
            continue;
        }
        std::string& digest = digests.pieces[found->second];
        if (!digest.empty() && digest != listed->pieceDigests[line]) {
            throw PathError("The checksum file ", checksumPath,
                            " gives two checksums for \"" + name + "\"; the file is damaged");
        }
        digest = listed->pieceDigests[line];
    }
    if (unknown) {
        RefuseListedName(*unknown, FolderOf(pieces.front().path), checksumPath, DistinctNames(*listed));
    }
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        if (digests.pieces[index].empty()) {
            throw PathError("Piece ", pieces[index].path,
                            " is not one of the " + std::to_string(DistinctNames(*listed)) + " pieces that " +
                                QuotedPath(checksumPath) + " lists; it comes from another split");
        }
    }
    RequireListedSizes(*listed, checksumPath, pieces);
    return digests;
}

// The digests of the pieces, and of the whole when asked, made on threads of their own of the
// bytes as they pass through the join's buffers, held against the checksum file: what the join
// writes is what was checked. Every piece found is listed, so the pieces' digests alone prove the
// joined bytes; the whole's line, where the file gives one, adds a check of the checksum file
// itself, for a verify.
class ChecksumCheck {
public:
    ChecksumCheck(std::string checksumPath, ListedDigests listed, const std::vector<Piece>& pieces,
                  SetHashing::Whole whole)
        : checksumPath_(std::move(checksumPath)), listed_(std::move(listed)), pieces_(pieces),
          hashing_(Sizes(pieces), listed_.whole.empty() ? SetHashing::Whole::NotHashed : whole),
          flight_(hashing_.Readers()) {}

    BytesInFlight& Flight() { return flight_; }

    // Throws naming the first damaged piece among those hashed since the last call.
    void RequireNoDamageSoFar() {
        const std::vector<std::string> digests = hashing_.RangeDigestsFrom(checked_);
        RequireMatching(digests, checked_);
        checked_ += digests.size();
    }

    // Waits for the digests; throws naming the first damaged piece, or the whole when it differs,
    // and Cancelled when the bar asks for it meanwhile.
    void RequireAllMatching(TProgressBar& progress) {
        flight_.Wait(progress);
        RequireNoDamageSoFar();
        if (const auto whole = hashing_.WholeDigest(); whole && *whole != listed_.whole) {
            throw PathError("The joined bytes do not match the checksum of \"" + listed_.wholeName + "\" in ",
                            checksumPath_, "; the checksum file is damaged");
        }
    }

private:
    static std::vector<std::int64_t> Sizes(const std::vector<Piece>& pieces) {
        std::vector<std::int64_t> sizes;
        for (const Piece& piece : pieces) {
            sizes.push_back(piece.info.size);
        }
        return sizes;
    }

    void RequireMatching(const std::vector<std::string>& digests, std::size_t first) const {
        for (std::size_t index = 0; index < digests.size(); ++index) {
            if (digests[index] != listed_.pieces[first + index]) {
                throw PathError("Piece ", pieces_[first + index].path,
                                " is damaged: its SHA-256 checksum is not the one in " +
                                    QuotedPath(checksumPath_));
            }
        }
    }

    std::string checksumPath_;
    ListedDigests listed_;
    const std::vector<Piece>& pieces_;
    std::size_t checked_ = 0;
    SetHashing hashing_;
    BytesInFlight flight_; // after hashing_, whose state its readers use
};

// A piece opened ahead of its turn, so that the system reads it while the one before is copied;
// a failure to open it is told only when its turn comes.
struct OpenedPiece {
    std::optional<FileStream> stream;
    std::exception_ptr failure;
};

OpenedPiece OpenAhead(const Piece& piece) {
    try {
        FileStream stream =
            FileStream::OpenRead(piece.path, FileStream::Accepts::RegularFilesNoLinks, &piece.info);
        RequireUnchangedSize(stream, piece);
        stream.ReadAhead();
        return {std::move(stream), nullptr};
    } catch (...) {
        return {std::nullopt, std::current_exception()};
    }
}

// Copies the pieces into the output (none: a verify, which only reads them): in the kernel, or,
// with a check, through the check's buffers, so that each byte is read once, hashed and written.
std::int64_t CopyPieces(const std::vector<Piece>& pieces, FileStream* output, TProgressBar& progress,
                        ChecksumCheck* check) {
    progress.SetPosition(kJoinOutputOpen);
    ReportedCopy copy(progress, TotalSize(pieces));
    OpenedPiece current = OpenAhead(pieces.front());
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        if (progress.CancelRequested()) {
            throw Cancelled();
        }
        if (current.failure) {
            std::rethrow_exception(current.failure);
        }
        OpenedPiece next = index + 1 < pieces.size() ? OpenAhead(pieces[index + 1]) : OpenedPiece{};
        progress.SetPosition(kJoinPieceStarting);
        if (check) {
            copy.CopyThrough(*current.stream, 0, current.stream->Size(), check->Flight(), output);
        } else {
            copy.Copy(*current.stream, *output, current.stream->Size());
        }
        progress.SetPosition(kJoinPieceJoined);
        if (check) {
            check->RequireNoDamageSoFar();
        }
        current = std::move(next);
    }
    return TotalSize(pieces);
}

// A set checked as far as it can be before anything is written.
struct CheckedSet {
    std::vector<Piece> pieces;
    std::string checksumPath;
    std::optional<ListedDigests> listed;
};

// The checksum file is read before the pieces' sizes are compared: a set whose split did not
// finish is told as such, not as pieces of odd sizes.
CheckedSet CheckSet(const std::string& firstPiecePath) {
    CheckedSet set{PiecesToJoin(firstPiecePath), ChecksumFilePath(firstPiecePath), std::nullopt};
    set.listed = ListedChecksums(set.checksumPath, set.pieces);
    RequireSetShape(set.pieces);
    return set;
}

// CheckSet, for a set that must have a checksum file.
CheckedSet CheckListedSet(const std::string& firstPiecePath) {
    CheckedSet set = CheckSet(firstPiecePath);
    if (!set.listed) {
        throw PathError("There is no checksum file ", set.checksumPath, " to check the pieces against");
    }
    return set;
}

// Takes the pieces `matching` out of the set to check; the whole cannot be checked without them.
void LeaveOut(CheckedSet& set, const std::set<std::string>& matching) {
    std::vector<Piece> pieces;
    std::vector<std::string> digests;
    for (std::size_t index = 0; index < set.pieces.size(); ++index) {
        if (!matching.contains(set.pieces[index].path)) {
            pieces.push_back(std::move(set.pieces[index]));
            digests.push_back(std::move(set.listed->pieces[index]));
        }
    }
    if (pieces.size() != set.pieces.size()) {
        set.listed->whole.clear();
    }
    set.pieces = std::move(pieces);
    set.listed->pieces = std::move(digests);
}

// Copies the set into the output, checked against its checksum file if it has one. Cancelled, at
// the latest, once the checks are over.
std::int64_t CopyCheckedSet(CheckedSet& set, FileStream& output, TProgressBar& progress) {
    std::optional<ChecksumCheck> check;
    if (set.listed) {
        // One SHA-256 stream instead of two: the join's bytes are the pieces' bytes.
        check.emplace(set.checksumPath, std::move(*set.listed), set.pieces, SetHashing::Whole::NotHashed);
    }
    const std::int64_t joined = CopyPieces(set.pieces, &output, progress, check ? &*check : nullptr);
    if (check) {
        check->RequireAllMatching(progress);
    }
    if (progress.CancelRequested()) {
        throw Cancelled();
    }
    return joined;
}

// The folder that holds a file, as a user names it: "." for a bare name, no closing separator
// unless it is a root ("/", "C:\\").
std::string FolderNamed(const std::string& path) {
    std::string folder = FolderOf(path);
    const bool isRoot = folder.size() == 1 || (folder.size() >= 2 && folder[folder.size() - 2] == ':');
    if (!folder.empty() && !isRoot) {
        folder.pop_back();
    }
    return folder.empty() ? "." : folder;
}

std::int64_t JoinSet(const std::string& firstPiecePath, const std::string& outputPath, TProgressBar& progress) {
    CheckedSet set = CheckSet(firstPiecePath);
    if (const auto output = InfoAt(outputPath)) {
        RequireOutsideSet(output->identity, QuotedPath(outputPath), set.pieces);
    }
    RequireReplaceableOutput(outputPath);
    // The old output stays until the new one is whole: no room comes free before then.
    const std::int64_t total = TotalSize(set.pieces);
    RequireRoomIn(FolderNamed(outputPath), {total, total, 0, "the joined file"});
    ReplacingFile output(outputPath, set.pieces.front().info.permissions);
    const std::int64_t joined = CopyCheckedSet(set, output.Stream(), progress);
    output.Commit();
    return joined;
}

// Rebuilds the set's damaged and missing pieces from its PAR2 files, if it has any; true when
// some were rebuilt. Throws the repair's Error when the recovery data does not suffice.
bool RebuildFromRecoveryData(const std::string& firstPiecePath, TProgressBar& progress) {
    const std::string folder = FolderOf(firstPiecePath);
    const std::string setName = SetName(firstPiecePath);
    try {
        if (par2::RecoveryFilesOf(folder, setName).empty()) {
            return false;
        }
    } catch (const Error&) {
        return false; // a folder that cannot be listed shows no recovery data; the join says why it failed
    }
    const par2::SetCheck before = par2::RepairRecoverySet(firstPiecePath, {}, progress);
    if (before.Whole()) {
        return false;
    }
    progress.PiecesRebuilt(before.NamesNotIntact());
    return true;
}

// Runs `job` over the set; when it fails and recovery data can rebuild what it found wrong, runs
// it once more on the rebuilt set. A set without a checksum file is checked against its recovery
// data first, as nothing else would find a lost last piece or a flipped byte.
template <class Job> auto WithRecoveryData(const std::string& firstPiecePath, TProgressBar& progress, Job job) {
    try {
        if (!EntryAt(ChecksumFilePath(firstPiecePath))) {
            RebuildFromRecoveryData(firstPiecePath, progress);
        }
        return job();
    } catch (const Error&) {
        if (!RebuildFromRecoveryData(firstPiecePath, progress)) {
            throw;
        }
    }
    return job();
}

} // namespace

std::int64_t JoinPieces(const std::string& firstPiecePath, const std::string& outputPath, TProgressBar& progress) {
    return WithRecoveryData(firstPiecePath, progress,
                            [&] { return JoinSet(firstPiecePath, outputPath, progress); });
}

std::int64_t JoinPiecesInto(const std::string& firstPiecePath, FileStream& output, TProgressBar& progress) {
    // Bytes that have left cannot be called back: only what is found before any leaves is rebuilt.
    CheckedSet set = WithRecoveryData(firstPiecePath, progress, [&] { return CheckSet(firstPiecePath); });
    RequireOutsideSet(output.Identity(), "(standard output)", set.pieces);
    return CopyCheckedSet(set, output, progress);
}

std::int64_t VerifyPieces(const std::string& firstPiecePath, TProgressBar& progress) {
    return VerifyPiecesBesides(firstPiecePath, {}, progress);
}

std::int64_t VerifyPiecesBesides(const std::string& firstPiecePath, const std::set<std::string>& matching,
                                 TProgressBar& progress) {
    CheckedSet set = CheckListedSet(firstPiecePath);
    const auto count = static_cast<std::int64_t>(set.pieces.size());
    LeaveOut(set, matching);
    if (!set.pieces.empty()) {
        ChecksumCheck check(set.checksumPath, std::move(*set.listed), set.pieces, SetHashing::Whole::Hashed);
        CopyPieces(set.pieces, nullptr, progress, &check);
        check.RequireAllMatching(progress);
    }
    return count;
}

std::int64_t VerifyPieces(const std::string& firstPiecePath) {
    NoProgress progress;
    return VerifyPieces(firstPiecePath, progress);
}

bool CombineFiles(const std::string& firstPiecePath, const std::string& outputPath, TProgressBar& progress) {
    JoinPieces(firstPiecePath, outputPath, progress);
    return false;
}

} // namespace fendrel
