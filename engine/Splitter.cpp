#include "Splitter.h"

#include "Error.h"
#include "FileStream.h"
#include "PieceNames.h"
#include "ReportedCopy.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace fendrel {
namespace {

// The joiner counts pieces in a signed 32-bit number; a larger set could not be joined.
constexpr std::int64_t kMaxPieceCount = std::numeric_limits<std::int32_t>::max();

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
                    " bytes is not possible: a piece holds from 1 to 2147483647 bytes");
    }
}

void RequireJoinablePieceCount(std::int64_t pieceCount) {
    if (pieceCount > kMaxPieceCount) {
        throw Error("This piece size would cut the file into " + std::to_string(pieceCount) +
                    " pieces, more than the 2147483647 a set can hold; choose a larger piece size");
    }
}

} // namespace

bool SplitFile(const std::string& sourcePath, std::int32_t pieceSize, const std::string& nameTemplate,
               const std::string& targetFolder, TProgressBar& progress) {
    progress.SetPosition(0);
    RequireValidPieceSize(pieceSize);
    FileStream source = FileStream::OpenRead(sourcePath);
    const std::int64_t sourceSize = source.Size();
    const std::int64_t pieceCount = sourceSize / pieceSize + 1;
    RequireJoinablePieceCount(pieceCount);

    ReportedCopy copy(progress, sourceSize);
    std::int64_t copied = 0;
    for (std::int64_t number = 1; number <= pieceCount; ++number) {
        const std::string pieceName = PieceFileName(nameTemplate, static_cast<std::uint32_t>(number));
        FileStream piece = FileStream::Create(JoinPath(targetFolder, pieceName));
        const std::int64_t pieceBytes = std::min<std::int64_t>(pieceSize, sourceSize - copied);
        copy.Copy(source, piece, pieceBytes);
        copied += pieceBytes;
        progress.SetPosition(ProgressPercent(copied, sourceSize));
        piece.Close();
    }
    return false;
}

} // namespace fendrel
