#pragma once
// What the combine page does with its input: the facts it shows of the first piece and what the
// save dialog proposes. Paths are UTF-8.

#include "pages/Texts.h"

#include <string>
#include <string_view>

namespace fendrel::pages {

// What Step 1 shows of the first piece's path.
struct FirstPieceFacts {
    std::string fileType; // Edit10: the last four characters of the file name, or all of it
    std::string fileName; // Edit11: the name without its folder and without its last extension
};

// Takes the path apart; it is not opened, and any text is accepted
// ("D:\Media\movie.avi.001" gives ".avi" and "movie.avi"; "clip.mpeg.001" gives "mpeg" and "clip.mpeg").
FirstPieceFacts ReadFirstPiece(std::string_view path);

// What the save dialog of Step 2 proposes.
struct OutputProposal {
    std::string fileName;   // the file name field's text
    std::string defaultExt; // added to a name typed without an extension: the file type's last three characters
};

// The output already in its field (`output`, Edit6), or else the first piece's file name
// (`fileName`, Edit11); the extension from the file type (Edit10).
OutputProposal ProposeOutput(std::string_view fileName, std::string_view fileType, std::string_view output = {});

// The last `count` characters of UTF-8 text, or all of it when it has fewer; a character is a
// code point, never part of one.
std::string LastCharacters(std::string_view text, std::size_t count);

} // namespace fendrel::pages
