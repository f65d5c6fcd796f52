#pragma once

#include "engine/FileStream.h"
#include "engine/Progress.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fendrel {

struct SplitOptions {
    // Write the set's checksum file (ChecksumFile.h) beside the pieces.
    bool checksumFile = true;
    // Threads that copy pieces at once in the kernel without a checksum file; 0: one per core, at
    // most eight. With one, the calling thread reads each byte once and writes it as it is, while
    // two threads hash it.
    unsigned copyingThreads = 0;
    // PAR2 recovery files (par2/Recovery.h) beside the pieces, made after them: this share of the
    // set in percent, or, when recoveryPieces > 0, enough that any that many whole pieces can be
    // rebuilt. Both 0: none. Either way the recovery files of the set split before under these
    // names go: those its checksum file lists, or that describe exactly its pieces; never another's.
    double recoveryPercent = 0;
    std::int32_t recoveryPieces = 0;
    // The threads the recovery data's work may take; 0: one per core.
    unsigned recoveryThreads = 0;
};

// What a split made.
struct SplitResult {
    std::int64_t pieces;                    // pieces written
    std::int64_t bytes;                     // bytes written into them
    std::int64_t oldPiecesRemoved;          // pieces of an earlier, longer split under the same names
    std::vector<std::string> recoveryFiles; // names of the PAR2 files written, if any
    std::int64_t recoverySlices = 0;        // and the recovery slices they hold
};

// Cuts the source (a file, or a disk) into pieces of pieceSize bytes in targetFolder, named by
// PieceFileName on nameTemplate; there are PieceCount of them, so the last may be empty.
// Pieces take the source's access bits. The bar moves to (bytes copied / size) x 100 once
// pieces 1 to k are all written, for each k, and to 100 for an empty source; all calls to the
// bar come from the calling thread, though several threads copy.
// The first piece is held from the start until the set is whole, so that nobody joins or
// splits over a set in the making, and emptied only once the set's checksum file says that it
// is unfinished: a split that fails before that (the checksum file's name too long, a folder
// or a link in its place) leaves the old set as it was. At the end the checksum file lists the
// SHA-256 of every piece and of the whole, made of the bytes as they were written (without it, the
// checksum file is removed). Pieces numbered past the last one, left by an earlier split,
// are removed at the end, so the set joins back to the source.
// Every failure is thrown as an Error whose text is the user's message: a piece size below
// 1, an unusable template, no target folder, more than kLastPieceNumber pieces, a source or
// piece that cannot be opened or created (a link, pipe or device among them), a short read or
// write, a source that holds more bytes than its size said, recovery data asked for a set of more
// than 32768 non-empty pieces or more recovery slices than PAR2 allows, or a folder, link or
// special file at a recovery file's name, a target folder whose file system holds no file as
// large as a piece or whose free space cannot hold the set with its checksum and recovery files
// (TargetRoom.h) (all refused before anything is written). Pieces before the failing one
// stay, complete, and the failing one holds what was written; later ones are removed; the checksum file still says
// the set is unfinished, so no join takes it for whole. When the bar asks to cancel, up to the moment the checksum
// file is written, the pieces and the checksum file of this run, and its recovery files, are removed and Cancelled
// is thrown. With recovery data, the bar counts bytes: those copied, then the recovery data's arithmetic and
// hashing; PAR2's checksums of the pieces are made as their bytes pass, so that no piece is read back for them.
SplitResult SplitIntoPieces(const std::string& sourcePath, std::int64_t pieceSize, const std::string& nameTemplate,
                            const std::string& targetFolder, TProgressBar& progress,
                            const SplitOptions& options = {});

// SplitIntoPieces on a stream of unknown length (a pipe, standard input), read to its end: the
// pieces are written one after another as the bytes arrive, and hashed on the way for the
// checksum file; recovery data is made once the last piece is written. Before anything is
// written, a folder whose file system holds no file of pieceSize bytes is refused. The bar is told
// the bytes so far with a total of kUnknownTotal, and asked to cancel while the stream is quiet
// too. Errors as SplitIntoPieces, and more than kLastPieceNumber pieces is found on the way; but
// a stream cannot be read again, so on any failure or a cancel every file of this run is removed
// before the error or Cancelled is thrown.
SplitResult SplitStreamIntoPieces(FileStream& input, std::int64_t pieceSize, const std::string& nameTemplate,
                                  const std::string& targetFolder, TProgressBar& progress,
                                  const SplitOptions& options = {});

// SplitIntoPieces with its checksum file, returning false ("no error") whenever it reaches its end.
bool SplitFile(const std::string& sourcePath, std::int64_t pieceSize, const std::string& nameTemplate,
               const std::string& targetFolder, TProgressBar& progress);

} // namespace fendrel
