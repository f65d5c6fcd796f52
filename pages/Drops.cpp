/*
 * Sorts dropped or named files into a split source, a first piece or a refusal with its message.
 * The number of paths is tested first, then an empty path, then a folder, and only then the page
 * and the name's ending; files from the command line take the same route as the welcome page.
 */
#include "pages/Drops.h"

#include "engine/FileStream.h"
#include "engine/PieceNames.h"

namespace fendrel::pages {
namespace {

std::string NotAPieceText(const std::string& path) {
    return QuotedPath(path) + " is not a piece: a piece's name ends in its number (.001, .002, ...). Drop the "
                              "first piece of a set to join it.";
}

} // namespace

DropAction ClassifyDrop(const std::vector<std::string>& paths, Page page) {
    using Kind = DropAction::Kind;
    // Tested before emptiness, so two items get this message even if one of them has an empty
    // path.
    if (paths.size() > 1) {
        return {Kind::Refuse,
                {},
                std::to_string(paths.size()) + " files were dropped; drop one file at a time, to split it or "
                                               "to join the set it begins."};
    }
    if (paths.empty() || paths.front().empty()) {
        return {Kind::Refuse, {}, "Only a file on this computer can be dropped here."};
    }
    const std::string& path = paths.front();
    // A path where no entry is found is not refused here; it goes on to be judged by its name.
    if (const auto entry = EntryAt(path); entry && entry->kind == FileKind::Folder) {
        return {Kind::Refuse, {}, QuotedPath(path) + " is a folder; drop one file of it instead."};
    }
    const bool isPiece = PieceNumberOf(LastExtension(path)).has_value();
    switch (page) {
    case Page::Split:
        // The ending is ignored here, so "a.avi.001" can itself be split.
        return {Kind::SplitSource, path, {}};
    case Page::Combine:
        if (!isPiece) {
            return {Kind::Refuse, {}, NotAPieceText(path)};
        }
        return {Kind::FirstPiece, path, {}};
    case Page::Welcome:
        break;
    }
    return {isPiece ? Kind::FirstPiece : Kind::SplitSource, path, {}};
}

std::optional<DropAction> ClassifyNamedFiles(const std::vector<std::string>& paths) {
    // ClassifyDrop would answer an empty list with a refusal, so a start without files returns
    // before it.
    if (paths.empty()) {
        return std::nullopt;
    }
    std::vector<std::string> absolute;
    for (const std::string& path : paths) {
        absolute.push_back(AbsolutePath(path));
    }
    return ClassifyDrop(absolute, Page::Welcome);
}

} // namespace fendrel::pages
