#pragma once
// What a file dropped on the main window does, page by page. Paths are UTF-8.

#include <optional>
#include <string>
#include <vector>

namespace fendrel::pages {

enum class Page { Welcome, Split, Combine };

struct DropAction {
    enum class Kind {
        Refuse,      // nothing changes; `text` says why
        SplitSource, // `path` as if chosen in the split page's Step 1 (the welcome page opens that page first)
        FirstPiece,  // `path` as if chosen in the combine page's Step 1 (likewise)
    };
    Kind kind;
    std::string path;
    std::string text;
};

// One file dropped on the split page is its source, on the combine page its first piece; on
// the welcome page a file whose name ends in a piece number (".001") opens the combine page,
// any other the split page. Several files, a folder, nothing usable (`paths` empty, or an
// empty path for an item that is no local file) or, on the combine page, a file whose name
// ends in no piece number are refused with a message.
DropAction ClassifyDrop(const std::vector<std::string>& paths, Page page);

// The files named on the command line at start-up (`fendrel holiday.avi.001`): none leaves the
// welcome page as it is (nothing); any are made absolute from the current folder and taken as a
// drop of them on the welcome page.
std::optional<DropAction> ClassifyNamedFiles(const std::vector<std::string>& paths);

} // namespace fendrel::pages
