/*
 * Finds the pieces of a set by listing the folder of one of them. NumberedEntriesOfSet takes the
 * names that add only digits to the shared prefix, and PiecesOfSet keeps those spelled as
 * PieceNumberOf accepts.
 */
#include "engine/PieceSet.h"

#include "engine/FileStream.h"
#include "engine/PieceNames.h"

#include <charconv>

namespace fendrel {

std::vector<NumberedEntry> NumberedEntriesOfSet(const std::string& piecePath) {
    const std::string folder = FolderOf(piecePath);
    // Everything up to and including the dot before the number.
    const std::string prefix = FileNameKey(ReplaceLastExtension(FileNameOf(piecePath), "."));
    std::vector<NumberedEntry> entries;
    for (const std::string& entry : FolderEntries(folder)) {
        const std::string key = FileNameKey(entry);
        // An entry equal to the prefix ends at the dot and has no number, hence `<=`.
        if (key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string digits = key.substr(prefix.size());
        std::uint64_t number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        // Leaves out "001.bak", and also digits too large for 64 bits.
        if (error == std::errc() && end == digits.data() + digits.size()) {
            entries.push_back({number, digits, folder + entry});
        }
    }
    return entries;
}

std::vector<NumberedPiece> PiecesOfSet(const std::string& piecePath) {
    std::vector<NumberedPiece> pieces;
    for (const NumberedEntry& entry : NumberedEntriesOfSet(piecePath)) {
        // PieceNumberOf expects the dot; "001" passes, "0001" and "000" do not.
        const auto number = PieceNumberOf("." + entry.digits);
        if (number) {
            pieces.push_back({*number, entry.path});
        }
    }
    return pieces;
}

} // namespace fendrel
