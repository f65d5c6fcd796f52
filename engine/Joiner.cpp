#include "Joiner.h"

#include "Error.h"
#include "PieceNames.h"
#include "PieceSet.h"
#include "ReplacingFile.h"
#include "ReportedCopy.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <vector>

namespace fendrel {
namespace {

std::string Quoted(const std::string& path) {
    std::string quoted(1, '"');
    quoted += AbsolutePath(path);
    quoted += '"';
    return quoted;
}

bool IsPresent(const std::string& path) {
    const auto info = InfoAt(path);
    return info && info->kind != FileKind::Folder;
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
    const std::uint32_t firstNumber = IsPresent(PieceFileName(firstPiecePath, 0)) ? 0 : 1;
    if (*number != firstNumber) {
        throw Error(Quoted(firstPiecePath) + " is piece " + std::to_string(*number - firstNumber + 1) +
                    " of its set; choose the first piece, " + Quoted(PieceFileName(firstPiecePath, firstNumber)));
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
        return piece.number > chain.stopNumber && piece.number <= kLastPieceNumber && IsPresent(piece.path);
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
            throw Error("Piece " + Quoted(piece.path) + ", the last, holds " + std::to_string(piece.info.size) +
                            " bytes, more than the first piece's " + std::to_string(firstSize) +
                            ": it is damaged, or it comes from another split",
                        AbsolutePath(piece.path));
        }
        if (!isLast && piece.info.size != firstSize) {
            throw Error("Piece " + Quoted(piece.path) + " holds " + std::to_string(piece.info.size) +
                            " bytes, but the first piece holds " + std::to_string(firstSize) +
                            ": it is damaged, or it comes from another split",
                        AbsolutePath(piece.path));
        }
    }
}

std::vector<Piece> PiecesToJoin(const std::string& firstPiecePath) {
    RequireFirstPiece(firstPiecePath);
    const PieceChain chain = FollowChain(firstPiecePath);
    if (chain.stopNumber <= kLastPieceNumber && LaterPieceExists(chain)) {
        throw Error("Piece " + Quoted(chain.stopPath) + " is missing, but later pieces of the set exist; " +
                        "put it back before joining",
                    AbsolutePath(chain.stopPath));
    }
    if (chain.pieces.empty()) {
        // Opening says why there is nothing: no such file, a folder, no access.
        FileStream::OpenRead(firstPiecePath);
        throw FileError("open", firstPiecePath,
                        std::make_error_code(std::errc::no_such_file_or_directory).message());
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
        throw FileError("create", outputPath,
                        std::make_error_code(std::errc::no_such_file_or_directory).message());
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
        throw Error("Piece " + Quoted(piece.path) + " changed during the join: it held " +
                        std::to_string(piece.info.size) + " bytes and now holds " + std::to_string(opened.Size()),
                    AbsolutePath(piece.path));
    }
}

std::int64_t CopyPieces(const std::vector<Piece>& pieces, FileStream& output, TProgressBar& progress) {
    progress.SetPosition(10);
    ReportedCopy copy(progress, TotalSize(pieces));
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        FileStream piece = FileStream::OpenRead(pieces[index].path);
        RequireUnchangedSize(piece, pieces[index]);
        if (index + 1 < pieces.size()) {
            ReadAheadSoon(pieces[index + 1].path);
        }
        progress.SetPosition(85);
        copy.Copy(piece, output, piece.Size());
        progress.SetPosition(100);
    }
    return TotalSize(pieces);
}

} // namespace

std::int64_t JoinPieces(const std::string& firstPiecePath, const std::string& outputPath, TProgressBar& progress) {
    const std::vector<Piece> pieces = PiecesToJoin(firstPiecePath);
    if (const auto output = InfoAt(outputPath)) {
        RequireOutsideSet(output->identity, Quoted(outputPath), pieces);
    }
    RequireReplaceableOutput(outputPath);
    ReplacingFile output(outputPath, pieces.front().info.permissions);
    const std::int64_t joined = CopyPieces(pieces, output.Stream(), progress);
    output.Commit();
    return joined;
}

std::int64_t JoinPiecesInto(const std::string& firstPiecePath, FileStream& output, TProgressBar& progress) {
    const std::vector<Piece> pieces = PiecesToJoin(firstPiecePath);
    RequireOutsideSet(output.Identity(), "(standard output)", pieces);
    return CopyPieces(pieces, output, progress);
}

bool CombineFiles(const std::string& firstPiecePath, const std::string& outputPath, TProgressBar& progress) {
    JoinPieces(firstPiecePath, outputPath, progress);
    return false;
}

} // namespace fendrel
