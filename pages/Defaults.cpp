/*
 * Derives default names and folders by cutting paths, and the piece count preview from the texts
 * of the size fields. No state is kept here: TakesDefault is handed the previous default by its
 * caller.
 */
#include "pages/Defaults.h"

#include "engine/Error.h"
#include "engine/PieceNames.h"
#include "pages/SplitPage.h"

#include <charconv>

namespace fendrel::pages {

bool TakesDefault(std::string_view field, std::string_view previousDefault) {
    return field.empty() || field == previousDefault;
}

std::string DefaultPieceName(const SourceFacts& source) {
    return WithoutLastExtension(source.fileName);
}

std::string DefaultTargetFolder(const SourceFacts& source) {
    return WithoutClosingSeparator(FolderOf(source.path));
}

std::string WithoutClosingSeparator(std::string folder) {
    // "/media/" reads "/media"; "/" and "C:\" stay whole.
    const bool endsInSeparator = !folder.empty() && folder.back() == NativePaths.separator;
    // A one-character name such as "x" passes this test too, without effect, since only a folder
    // ending in a separator is shortened.
    const bool isRoot = folder.size() == 1 || (folder.size() >= 2 && folder[folder.size() - 2] == ':');
    if (endsInSeparator && !isRoot) {
        folder.pop_back();
    }
    return folder;
}

std::string DefaultOutput(std::string_view firstPiecePath) {
    // Without this test "holiday.avi" would lose its type and propose "holiday".
    if (!PieceNumberOf(LastExtension(firstPiecePath))) {
        return {};
    }
    return WithoutLastExtension(firstPiecePath);
}

std::string PieceCountPreview(std::string_view sourcePath, std::string_view sizeText,
                              std::string_view pieceSizeText) {
    std::int64_t size = 0;
    const auto [end, error] = std::from_chars(sizeText.data(), sizeText.data() + sizeText.size(), size);
    // from_chars stops at the first character that is no digit without reporting an error, so
    // "12x" is caught only by comparing `end`; an empty text does set `error`.
    if (sourcePath.empty() || error != std::errc() || end != sizeText.data() + sizeText.size() || size < 0) {
        return {};
    }
    std::int64_t pieceSize = 0;
    try {
        pieceSize = PieceSizeFromField(pieceSizeText, size);
    } catch (const Error&) {
        return {};
    }
    // PieceCount is reached only with a piece size of at least one byte.
    if (pieceSize < 1) {
        return {};
    }
    const std::int64_t pieces = PieceCount(size, pieceSize);
    std::string preview = "= " + std::to_string(pieces) + (pieces == 1 ? " piece" : " pieces");
    if (CountInSizeField(pieceSizeText)) {
        preview += " of " + std::to_string(pieceSize) + " bytes";
    }
    return preview;
}

} // namespace fendrel::pages
