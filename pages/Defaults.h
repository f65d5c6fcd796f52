#pragma once
// The values a page offers before the user types: every one stays editable, and none
// overwrites what the user typed. Paths are UTF-8.

#include <string>
#include <string_view>

namespace fendrel::pages {

struct SourceFacts;

// Whether a field may take a new default: it is empty, or still holds the default given
// before (`previousDefault`), so nothing in it is the user's own.
bool TakesDefault(std::string_view field, std::string_view previousDefault);

// Step 1's default for the pieces' name: the file's name without its type ("holiday" for
// holiday.avi), so that the pieces are holiday.avi.001 and not holiday.avi.avi.001.
std::string DefaultPieceName(const SourceFacts& source);

// A folder as the pages show it: without a closing separator, unless it is a root ("/", "C:\\").
std::string WithoutClosingSeparator(std::string folder);

// Step 3's default: the source's folder, without a closing separator unless it is a root;
// empty for a bare name.
std::string DefaultTargetFolder(const SourceFacts& source);

// The combine page's default output: the first piece's path without its piece number
// ("/media/holiday.avi" for "/media/holiday.avi.001"); empty when the path ends in no piece number.
std::string DefaultOutput(std::string_view firstPiecePath);

// The number of pieces a split would make, beside the size field: "= 37 pieces", "= 1 piece";
// for a count typed as "=5", the piece size it gives: "= 5 pieces of 201 bytes". Empty while
// there is no source, or the size texts are no usable numbers or count.
std::string PieceCountPreview(std::string_view sourcePath, std::string_view sizeText,
                              std::string_view pieceSizeText);

} // namespace fendrel::pages
