#include "engine/PieceSet.h"

#include "engine/FileStream.h"
#include "engine/PieceNames.h"

namespace fendrel {

std::vector<NumberedPiece> PiecesOfSet(const std::string& piecePath) {
    const std::string folder = FolderOf(piecePath);
    const std::string firstName = PieceFileName(FileNameOf(piecePath), 1);
    // Everything up to and including the dot before the number.
    const std::string prefix = firstName.substr(0, firstName.size() - NumberText(1).size());
    std::vector<NumberedPiece> pieces;
    for (const std::string& entry : FolderEntries(folder)) {
        if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        if (const auto number = PieceNumberOf(std::string_view(entry).substr(prefix.size() - 1))) {
            pieces.push_back({*number, folder + entry});
        }
    }
    return pieces;
}

} // namespace fendrel
