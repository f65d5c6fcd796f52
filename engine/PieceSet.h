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
std::vector<NumberedPiece> PiecesOfSet(const std::string& piecePath);

} // namespace fendrel
