#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fendrel {

struct NumberedPiece {
    std::uint32_t number;
    std::string path;
};

// The entries in the folder of piecePath named as pieces of the same set: the same name
// before a piece number that PieceFileName would write. In no particular order.
// Throws Error when the folder cannot be listed.
std::vector<NumberedPiece> PiecesOfSet(const std::string& piecePath);

// An entry in the folder of a piece named as a piece of its set by any numbering: the same
// name, a dot, then digits only.
struct NumberedEntry {
    std::uint64_t number;
    std::string digits; // as written: "01", "0001", "1000"
    std::string path;
};

// Every such entry beside piecePath, names compared as the file system compares them. In no
// particular order. Throws Error when the folder cannot be listed.
std::vector<NumberedEntry> NumberedEntriesOfSet(const std::string& piecePath);

} // namespace fendrel
