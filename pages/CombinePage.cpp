/*
 * Cuts a first piece's path into the texts shown for it and builds the save dialog's proposal from
 * them, counting characters from the end.
 */
#include "pages/CombinePage.h"

#include "engine/PieceNames.h"

namespace fendrel::pages {
namespace {

constexpr std::size_t kFileTypeCharacters = 4;
constexpr std::size_t kDefaultExtCharacters = 3;

bool ContinuesCharacter(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

std::string LastCharacters(std::string_view text, std::size_t count) {
    std::size_t start = text.size();
    for (std::size_t taken = 0; taken < count && start > 0; ++taken) {
        // Steps back over continuation bytes to the lead byte, so "é", two bytes long, costs one
        // count.
        do {
            --start;
        } while (start > 0 && ContinuesCharacter(text[start]));
    }
    return std::string(text.substr(start));
}

FirstPieceFacts ReadFirstPiece(std::string_view path) {
    std::string fileName = WithoutLastExtension(FileNameOf(path));
    // Braces evaluate left to right, so the type is cut before the name is moved away.
    return {LastCharacters(fileName, kFileTypeCharacters), std::move(fileName)};
}

OutputProposal ProposeOutput(std::string_view fileName, std::string_view fileType, std::string_view output) {
    return {std::string(output.empty() ? fileName : output), LastCharacters(fileType, kDefaultExtCharacters)};
}

} // namespace fendrel::pages
