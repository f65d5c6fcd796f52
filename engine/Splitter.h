#pragma once

#include "Progress.h"

#include <cstdint>
#include <string>

namespace fendrel {

// Cuts the source into pieces of pieceSize bytes in targetFolder, named by PieceFileName
// on nameTemplate; there are size / pieceSize + 1 of them, so the last may be empty. The bar
// moves to (bytes copied / size) x 100 after each piece, and to 100 for an empty source.
// Every failure is thrown as an Error whose text is the user's message (a piece size below
// 1, more than 2147483647 pieces, a source or piece that cannot be opened or created, a
// short read or write); pieces already written stay. Returns false, "no error", whenever
// it reaches its end.
bool SplitFile(const std::string& sourcePath, std::int32_t pieceSize, const std::string& nameTemplate,
               const std::string& targetFolder, TProgressBar& progress);

} // namespace fendrel
