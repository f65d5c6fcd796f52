#include "Joiner.h"

#include "Error.h"
#include "FileStream.h"
#include "PieceNames.h"
#include "ReportedCopy.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace fendrel {
namespace {

// Piece numbers are counted in a signed 32-bit number.
constexpr std::uint32_t kLastPieceNumber = std::numeric_limits<std::int32_t>::max();

std::string Quoted(const std::string& path) {
    return "\"" + AbsolutePath(path) + "\"";
}

void RequireFirstPiece(const std::string& firstPiecePath) {
    const auto number = PieceNumberOf(LastExtension(firstPiecePath));
    if (number && *number != 1) {
        throw Error(Quoted(firstPiecePath) + " is piece " + std::to_string(*number) +
                    " of its set; choose the first piece, " + Quoted(PieceFileName(firstPiecePath, 1)));
    }
}

struct Piece {
    std::string path;
    FileInfo info;
};

// The pieces the join visits: the first path, then each next number while its file exists.
std::vector<Piece> PieceChain(const std::string& firstPiecePath, std::uint32_t& missingNumber) {
    std::vector<Piece> chain;
    std::string path = firstPiecePath;
    std::uint32_t number = 1;
    for (auto info = InfoAt(path); info && !info->isFolder; info = InfoAt(path)) {
        chain.push_back({path, *info});
        if (number == kLastPieceNumber) {
            break;
        }
        path = PieceFileName(path, ++number);
    }
    missingNumber = number;
    return chain;
}

// True when the folder of `piecePath` holds a piece of the same set numbered above `number`.
bool LaterPieceExists(const std::string& piecePath, std::uint32_t number) {
    const std::string folder = FolderOf(piecePath);
    const std::string stem = PieceFileName(FileNameOf(piecePath), 1);
    const std::string prefix = stem.substr(0, stem.size() - NumberText(1).size());
    for (const std::string& entry : FolderEntries(folder)) {
        if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const auto entryNumber = PieceNumberOf(entry.substr(prefix.size() - 1));
        if (entryNumber && *entryNumber > number && *entryNumber <= kLastPieceNumber &&
            FileExists(folder + entry)) {
            return true;
        }
    }
    return false;
}

std::vector<Piece> PiecesToJoin(const std::string& firstPiecePath) {
    RequireFirstPiece(firstPiecePath);
    std::uint32_t missingNumber = 0;
    std::vector<Piece> chain = PieceChain(firstPiecePath, missingNumber);
    const std::string lastVisited = chain.empty() ? firstPiecePath : chain.back().path;
    if (missingNumber < kLastPieceNumber && LaterPieceExists(lastVisited, missingNumber)) {
        const std::string missing = chain.empty() ? firstPiecePath : PieceFileName(lastVisited, missingNumber);
        throw Error("Piece " + Quoted(missing) + " is missing, but later pieces of the set exist; " +
                    "put it back before joining");
    }
    return chain;
}

void RequireOutputOutsideSet(const std::string& outputPath, const std::vector<Piece>& pieces) {
    const auto output = InfoAt(outputPath);
    const bool isPiece = output && std::any_of(pieces.begin(), pieces.end(), [&](const Piece& piece) {
                             return piece.info.identity == output->identity;
                         });
    if (isPiece) {
        throw Error("The output file " + Quoted(outputPath) +
                    " is one of the pieces to join; choose another name for it");
    }
}

std::int64_t TotalSize(const std::vector<Piece>& pieces) {
    std::int64_t total = 0;
    for (const Piece& piece : pieces) {
        total += piece.info.size;
    }
    return total;
}

} // namespace

bool CombineFiles(const std::string& firstPiecePath, const std::string& outputPath, TProgressBar& progress) {
    const std::vector<Piece> pieces = PiecesToJoin(firstPiecePath);
    RequireOutputOutsideSet(outputPath, pieces);
    FileStream output = FileStream::Create(outputPath);
    progress.SetPosition(10);
    ReportedCopy copy(progress, TotalSize(pieces));
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        FileStream piece = FileStream::OpenRead(pieces[index].path);
        if (index + 1 < pieces.size()) {
            ReadAheadSoon(pieces[index + 1].path);
        }
        progress.SetPosition(85);
        copy.Copy(piece, output, piece.Size());
        progress.SetPosition(100);
    }
    output.Close();
    return false;
}

} // namespace fendrel
