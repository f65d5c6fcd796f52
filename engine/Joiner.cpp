#include "engine/Joiner.h"

#include "engine/ChecksumFile.h"
#include "engine/Error.h"
#include "engine/Hashing.h"
#include "engine/PieceNames.h"
#include "engine/PieceSet.h"
#include "engine/ReplacingFile.h"
#include "engine/ReportedCopy.h"
#include "engine/par2/Recovery.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <optional>
#include <system_error>
#include <vector>

namespace fendrel {
namespace {

// The reason the system gives for a path that leads to no file.
std::string NoSuchFile() {
    return std::make_error_code(std::errc::no_such_file_or_directory).message();
}

// Sets cut by `split -d` count from 000; the program's own sets from 001.
bool IsPieceZero(const std::string& piecePath) {
    const std::string extension = LastExtension(piecePath);
    return !extension.empty() && extension.substr(1) == NumberText(0);
}

void RequireFirstPiece(const std::string& firstPiecePath) {
    const auto number = PieceNumberOf(LastExtension(firstPiecePath));
    if (!number) {
        return;
    }
    const std::uint32_t firstNumber = FileExists(PieceFileName(firstPiecePath, 0)) ? 0 : 1;
    if (*number != firstNumber) {
        throw Error(QuotedPath(firstPiecePath) + " is piece " + std::to_string(*number - firstNumber + 1) +
                    " of its set; choose the first piece, " +
                    QuotedPath(PieceFileName(firstPiecePath, firstNumber)));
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

PieceChain FollowChain(const std::string& firstPiecePath) {
    PieceChain chain{{}, IsPieceZero(firstPiecePath) ? 0u : 1u, firstPiecePath};
    for (auto info = InfoAt(chain.stopPath);
         info && info->kind != FileKind::Folder && chain.stopNumber <= kLastPieceNumber;
         info = InfoAt(chain.stopPath)) {
        chain.pieces.push_back({chain.stopPath, *info});
        chain.stopPath = PieceFileName(chain.stopPath, ++chain.stopNumber);
    }
    return chain;
}

bool LaterPieceExists(const PieceChain& chain) {
    const auto pieces = PiecesOfSet(chain.stopPath);
    return std::any_of(pieces.begin(), pieces.end(), [&](const NumberedPiece& piece) {
        return piece.number > chain.stopNumber && piece.number <= kLastPieceNumber && FileExists(piece.path);
    });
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
    RequireFirstPiece(firstPiecePath);
    const PieceChain chain = FollowChain(firstPiecePath);
    if (chain.stopNumber <= kLastPieceNumber && LaterPieceExists(chain)) {
        throw PathError("Piece ", chain.stopPath,
                        " is missing, but later pieces of the set exist; put it back before joining");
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
    RequireSetShape(chain.pieces);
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

// The set's checksum file, if there is one, after checking that the set is the one it lists:
// the same pieces, of the sizes the split gave them.
std::optional<SetChecksums> ListedChecksums(const std::string& checksumPath, const std::vector<Piece>& pieces) {
    auto listed = ReadChecksumFile(checksumPath, SetName(pieces.front().path));
    if (!listed) {
        return listed;
    }
    const std::string folder = FolderOf(pieces.front().path);
    const std::size_t count = listed->pieceNames.size();
    for (std::size_t index = 0; index < std::max(pieces.size(), count); ++index) {
        if (index >= count) {
            throw PathError("Piece ", pieces[index].path,
                            " is not one of the " + std::to_string(count) + " pieces that " +
                                QuotedPath(checksumPath) + " lists; it comes from another split");
        }
        const std::string listedPath = folder + listed->pieceNames[index];
        if (index >= pieces.size() || FileNameOf(pieces[index].path) != listed->pieceNames[index]) {
            throw PathError("Piece ", listedPath,
                            " is missing: " + QuotedPath(checksumPath) + " lists " + std::to_string(count) +
                                " pieces");
        }
        const std::int64_t expected =
            std::min(listed->pieceSize, listed->sourceSize - static_cast<std::int64_t>(index) * listed->pieceSize);
        if (listed->pieceSize > 0 && pieces[index].info.size != expected) {
            throw PathError("Piece ", listedPath,
                            " holds " + std::to_string(pieces[index].info.size) + " bytes where " +
                                QuotedPath(checksumPath) + " says it holds " + std::to_string(expected) +
                                ": it is damaged, or it comes from another split");
        }
    }
    return listed;
}

// The digests of the pieces and of the whole, made on threads of their own while the bytes are
// copied, held against the checksum file.
class ChecksumCheck {
public:
    ChecksumCheck(std::string checksumPath, SetChecksums listed, const std::vector<Piece>& pieces)
        : checksumPath_(std::move(checksumPath)), listed_(std::move(listed)), pieces_(pieces),
          pieceHashing_(Ranges(pieces), HashingThread::Digests::EachRange),
          wholeHashing_(Ranges(pieces), HashingThread::Digests::AllRanges) {}

    // Throws naming the first damaged piece among those hashed so far.
    void RequireNoDamageSoFar() const { RequireMatching(pieceHashing_.DigestsSoFar()); }

    // Waits for the digests; throws naming the first damaged piece, or the whole when it differs.
    void RequireAllMatching() {
        RequireMatching(pieceHashing_.Wait());
        const std::string whole = wholeHashing_.Wait().front();
        if (!listed_.wholeDigest.empty() && whole != listed_.wholeDigest) {
            throw PathError("The joined bytes do not match the checksum of \"" + listed_.wholeName + "\" in ",
                            checksumPath_, "; the checksum file is damaged");
        }
    }

private:
    static std::vector<HashedRange> Ranges(const std::vector<Piece>& pieces) {
        std::vector<HashedRange> ranges;
        for (const Piece& piece : pieces) {
            ranges.push_back({nullptr, piece.path, 0, piece.info.size});
        }
        return ranges;
    }

    void RequireMatching(const std::vector<std::string>& digests) const {
        for (std::size_t index = 0; index < digests.size(); ++index) {
            if (digests[index] != listed_.pieceDigests[index]) {
                throw PathError("Piece ", pieces_[index].path,
                                " is damaged: its SHA-256 checksum is not the one in " +
                                    QuotedPath(checksumPath_));
            }
        }
    }

    std::string checksumPath_;
    SetChecksums listed_;
    const std::vector<Piece>& pieces_;
    HashingThread pieceHashing_;
    HashingThread wholeHashing_;
};

// A piece opened ahead of its turn, so that the system reads it while the one before is copied;
// a failure to open it is told only when its turn comes.
struct OpenedPiece {
    std::optional<FileStream> stream;
    std::exception_ptr failure;
};

OpenedPiece OpenAhead(const Piece& piece) {
    try {
        FileStream stream = FileStream::OpenRead(piece.path, FileStream::Accepts::RegularFiles, &piece.info);
        RequireUnchangedSize(stream, piece);
        stream.ReadAhead();
        return {std::move(stream), nullptr};
    } catch (...) {
        return {std::nullopt, std::current_exception()};
    }
}

std::int64_t CopyPieces(const std::vector<Piece>& pieces, FileStream& output, TProgressBar& progress,
                        const ChecksumCheck* check) {
    progress.SetPosition(10);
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
        progress.SetPosition(85);
        copy.Copy(*current.stream, output, current.stream->Size());
        progress.SetPosition(100);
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
    std::optional<SetChecksums> listed;
};

CheckedSet CheckSet(const std::string& firstPiecePath) {
    CheckedSet set{PiecesToJoin(firstPiecePath), ChecksumFilePath(firstPiecePath), std::nullopt};
    set.listed = ListedChecksums(set.checksumPath, set.pieces);
    return set;
}

std::int64_t CopyCheckedSet(CheckedSet& set, FileStream& output, TProgressBar& progress) {
    std::optional<ChecksumCheck> check;
    if (set.listed) {
        check.emplace(set.checksumPath, std::move(*set.listed), set.pieces);
    }
    const std::int64_t joined = CopyPieces(set.pieces, output, progress, check ? &*check : nullptr);
    if (check) {
        check->RequireAllMatching();
    }
    return joined;
}

std::int64_t JoinSet(const std::string& firstPiecePath, const std::string& outputPath, TProgressBar& progress) {
    CheckedSet set = CheckSet(firstPiecePath);
    if (const auto output = InfoAt(outputPath)) {
        RequireOutsideSet(output->identity, QuotedPath(outputPath), set.pieces);
    }
    RequireReplaceableOutput(outputPath);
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
    if (par2::RecoveryFilesOf(folder, setName).empty()) {
        return false;
    }
    const par2::SetCheck before = par2::RepairRecoverySet(folder, setName, {}, progress);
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
        if (!ReadChecksumFile(ChecksumFilePath(firstPiecePath), SetName(firstPiecePath))) {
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

std::int64_t VerifyPieces(const std::string& firstPiecePath) {
    CheckedSet set = CheckSet(firstPiecePath);
    if (!set.listed) {
        throw PathError("There is no checksum file ", set.checksumPath, " to check the pieces against");
    }
    ChecksumCheck(set.checksumPath, std::move(*set.listed), set.pieces).RequireAllMatching();
    return static_cast<std::int64_t>(set.pieces.size());
}

bool CombineFiles(const std::string& firstPiecePath, const std::string& outputPath, TProgressBar& progress) {
    JoinPieces(firstPiecePath, outputPath, progress);
    return false;
}

} // namespace fendrel
