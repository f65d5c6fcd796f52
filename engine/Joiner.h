#pragma once

#include "engine/FileStream.h"
#include "engine/Hashing.h"
#include "engine/Progress.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace fendrel {

// Where a join sets its bar: once the output is open, and before and after each piece. A bar that
// shows the bytes (TProgressBar::BytesCopied) takes only the first, and the last once all is joined.
inline constexpr int kJoinOutputOpen = 10;
inline constexpr int kJoinPieceStarting = 85;
inline constexpr int kJoinPieceJoined = 100;

// Joins the first piece and pieces 2, 3, ... named by PieceFileName on the path of the piece
// before, until a number has no file, into outputPath; a first piece numbered 000 is followed
// by 001, 002, ... The bar goes to kJoinOutputOpen, then kJoinPieceStarting and kJoinPieceJoined for
// each piece. Before anything is
// created it refuses, with an Error: a first piece that is missing, a folder, or numbered
// other than the first of its set; a set with a gap before a later piece; a set whose pieces
// do not have the first piece's size (the last may be smaller); a piece or an output that
// is a link, pipe or device; an output that is one of the pieces; a set that is not the one
// its checksum file (ChecksumFile.h) lists, or whose split did not finish; an output folder
// whose file system or free space cannot hold the joined file (TargetRoom.h). The bytes go to a
// temporary file beside the output that takes its place only when the join is whole, with
// the first piece's access bits, and only when every piece matches its checksum, if the set
// has a checksum file: on any failure the output is as it was. File failures are
// thrown as Errors with the user's message, a cancel asked by the bar as Cancelled. Returns
// the number of bytes joined.
std::int64_t JoinPieces(const std::string& firstPiecePath, const std::string& outputPath, TProgressBar& progress);

// JoinPieces, writing into an open stream (standard output) instead of a file of its own.
std::int64_t JoinPiecesInto(const std::string& firstPiecePath, FileStream& output, TProgressBar& progress);

// Checks the set that starts at firstPiecePath against its checksum file and writes nothing.
// Returns the number of pieces checked; throws an Error naming the first damaged or missing
// piece, or saying that there is no checksum file, and Cancelled when the bar asks for it.
std::int64_t VerifyPieces(const std::string& firstPiecePath, TProgressBar& progress);

// VerifyPieces for callers that show no progress and never cancel.
std::int64_t VerifyPieces(const std::string& firstPiecePath);

// VerifyPieces for a set of which this run found the pieces `matching` (paths, as PieceFileName gives
// them) to match the checksum file already: those are not read again. The checksum of the whole is
// then checked only when every piece is read.
std::int64_t VerifyPiecesBesides(const std::string& firstPiecePath, const std::set<std::string>& matching,
                                 TProgressBar& progress);

// JoinPieces, returning false ("no error") whenever it reaches its end.
bool CombineFiles(const std::string& firstPiecePath, const std::string& outputPath, TProgressBar& progress);

} // namespace fendrel
