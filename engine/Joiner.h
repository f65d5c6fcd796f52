#pragma once

#include "Progress.h"

#include <string>

namespace fendrel {

// Creates outputPath and appends the first piece, then pieces 2, 3, ... named by
// PieceFileName on the path of the piece before, until a number has no file. The bar goes
// to 10, then 85 and 100 for each piece. Before the output is created it refuses, with an
// Error: a first piece numbered other than 1, a set with a gap before a later piece, and
// an output that is one of the pieces. File failures are thrown as Errors with the user's
// message; a partly written output stays. Returns false, "no error", whenever it reaches
// its end.
bool CombineFiles(const std::string& firstPiecePath, const std::string& outputPath, TProgressBar& progress);

} // namespace fendrel
