#include "Splitter.h"

#include "Error.h"
#include "FileStream.h"
#include "PieceNames.h"
#include "PieceSet.h"
#include "ReportedCopy.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace fendrel {
namespace {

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
void RequireWholeSourceCopied(FileStream& source, const std::string& sourcePath, std::int64_t sourceSize) {
    if (source.HasMoreBytes()) {
        const std::string shown = AbsolutePath(sourcePath);
        throw Error("The file \"" + shown + "\" holds more than the " + std::to_string(sourceSize) +
                        " bytes it had when the split began: it is still being written, or it is not a plain " +
                        "file; the pieces do not hold all of it",
                    shown);
    }
}

// Pieces numbered past the new last one, which the join would otherwise take for part of the set.
std::int64_t RemoveOldPiecesAfter(const std::string& firstPiecePath, std::int64_t pieceCount) {
    std::int64_t removed = 0;
    for (const NumberedPiece& piece : PiecesOfSet(firstPiecePath)) {
        const auto entry = EntryAt(piece.path);
        if (piece.number <= pieceCount || !entry || entry->kind != FileKind::Regular) {
            continue;
        }
        if (!RemoveEntry(piece.path)) {
            throw Error("The piece \"" + AbsolutePath(piece.path) +
                            "\" is left from an earlier split and cannot be removed; remove it before joining "
                            "this set",
                        AbsolutePath(piece.path));
        }
        ++removed;
    }
    return removed;
}

} // namespace

SplitResult SplitIntoPieces(const std::string& sourcePath, std::int32_t pieceSize, const std::string& nameTemplate,
                            const std::string& targetFolder, TProgressBar& progress) {
    progress.SetPosition(0);
    RequireValidPieceSize(pieceSize);
    RequireUsablePieceName(nameTemplate);
    RequireTargetFolder(targetFolder);
    FileStream source = FileStream::OpenRead(sourcePath, FileStream::Accepts::RegularFilesAndDisks);
    const std::int64_t sourceSize = source.Size();
    const std::int64_t pieceCount = PieceCount(sourceSize, pieceSize);
    RequireJoinablePieceCount(pieceCount);

    ReportedCopy copy(progress, sourceSize);
    const std::string firstPiecePath = JoinPath(targetFolder, PieceFileName(nameTemplate, 1));
    std::optional<FileStream> firstPiece;
    std::int64_t copied = 0;
    for (std::int64_t number = 1; number <= pieceCount; ++number) {
        const std::string pieceName = PieceFileName(nameTemplate, static_cast<std::uint32_t>(number));
        FileStream piece = FileStream::Create(JoinPath(targetFolder, pieceName), source.Access());
        const std::int64_t pieceBytes = std::min<std::int64_t>(pieceSize, sourceSize - copied);
        copy.Copy(source, piece, pieceBytes);
        copied += pieceBytes;
        progress.SetPosition(ProgressPercent(copied, sourceSize));
        if (number == 1) {
            firstPiece.emplace(std::move(piece));
        } else {
            piece.Close();
        }
    }
    RequireWholeSourceCopied(source, sourcePath, sourceSize);
    const std::int64_t removed = RemoveOldPiecesAfter(firstPiecePath, pieceCount);
    firstPiece->Close();
    return {pieceCount, sourceSize, removed};
}

bool SplitFile(const std::string& sourcePath, std::int32_t pieceSize, const std::string& nameTemplate,
               const std::string& targetFolder, TProgressBar& progress) {
    SplitIntoPieces(sourcePath, pieceSize, nameTemplate, targetFolder, progress);
    return false;
}

} // namespace fendrel
