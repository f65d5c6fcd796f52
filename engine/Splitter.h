#pragma once

#include "Progress.h"

#include <cstdint>
#include <string>

namespace fendrel {

// What a split made.
struct SplitResult {
    std::int64_t pieces;           // pieces written
    std::int64_t bytes;            // bytes written into them
    std::int64_t oldPiecesRemoved; // pieces of an earlier, longer split under the same names
};

// Cuts the source (a file, or a disk) into pieces of pieceSize bytes in targetFolder, named
// by PieceFileName on nameTemplate; there are PieceCount of them, so the last may be empty.
// Pieces take the source's access bits. The bar moves to (bytes copied / size) x 100 after
// each piece, and to 100 for an empty source. The first piece stays locked until the set is
// whole, so that nobody joins or splits over a set in the making; pieces numbered past the
// last one, left by an earlier split, are removed at the end, so the set joins back to the
// source. Every failure is thrown as an Error whose text is the user's message: a piece size
// below 1, an unusable template, no target folder, more than kLastPieceNumber pieces, a
// source or piece that cannot be opened or created (a link, pipe or device among them), a
// short read or write, a source that holds more bytes than its size said. Pieces already
// written stay.
SplitResult SplitIntoPieces(const std::string& sourcePath, std::int32_t pieceSize, const std::string& nameTemplate,
                            const std::string& targetFolder, TProgressBar& progress);

// SplitIntoPieces, returning false ("no error") whenever it reaches its end.
bool SplitFile(const std::string& sourcePath, std::int32_t pieceSize, const std::string& nameTemplate,
               const std::string& targetFolder, TProgressBar& progress);

} // namespace fendrel
