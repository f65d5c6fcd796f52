#pragma once

#include "engine/FileStream.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fendrel {

// What the checksum file of a set says: the SHA-256 of each piece in order, of the whole file,
// and the sizes the split used. It is written in sha256sum's own format, so that
// `sha256sum -c --ignore-missing` checks the pieces and the joined file where they lie.
struct SetChecksums {
    std::int64_t sourceSize = -1; // -1: not given (a file made by hand)
    std::int64_t pieceSize = -1;
    std::vector<std::string> pieceNames; // as listed, in order
    std::vector<std::string> pieceDigests;
    std::string wholeName;
    std::string wholeDigest; // empty: not given
    // The set's PAR2 recovery files, named in comment lines so that a join knows to look for them.
    std::vector<std::string> recoveryFiles;
};

// The checksum file of the set that a piece path or a name template belongs to:
// "holiday.avi.sha256" for "holiday.avi.001" and for "holiday.avi.avi".
std::string ChecksumFilePath(std::string_view pieceOrTemplatePath);

// The name of the whole file in the checksum file: "holiday.avi" for "holiday.avi.001".
std::string SetName(std::string_view pieceOrTemplatePath);

// Replaces the checksum file with one that says the set is not finished, so that a split that
// dies half-way leaves a set no join takes for whole.
void MarkSetUnfinished(const std::string& checksumPath, Permissions permissions);

// Writes the checksum file in one step (a temporary file moved into place).
void WriteChecksumFile(const std::string& checksumPath, const SetChecksums& checksums, Permissions permissions);

// Reads the checksum file, if there is one, as `sha256sum -c` reads it (CRLF line ends and
// "<digest> *<name>" lines included); `setName` picks out the whole file's line. The file is
// read a block at a time, and refused at once when it is larger than a set of `pieceCount`
// pieces could need, so memory stays small whatever it holds. Throws Error when it is a link
// or no file, is that large, says the split of the set did not finish, or holds a line that
// is no checksum.
std::optional<SetChecksums> ReadChecksumFile(const std::string& checksumPath, const std::string& setName,
                                             std::int64_t pieceCount);

} // namespace fendrel
