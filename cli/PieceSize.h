#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace fendrel::cli {

// Reads a piece size as the command line takes it: whole bytes ("1457664"); a whole number
// with K, M, G, T (powers of 1024), KB, MB, GB, TB (powers of 1000) or KiB ... TiB, as GNU split
// reads them; or the name of a standard size ("1.44 MB", "64 KB"), and "1.44MB" or "1.2MB",
// which have no other meaning, "DVD" or "BD DL". Nothing when the text is none of these, is 0,
// or passes the largest file size (kLargestPieceSize).
std::optional<std::int64_t> ParsePieceSize(std::string_view text);

} // namespace fendrel::cli
