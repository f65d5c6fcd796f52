/*
 * Holds the fixed wording of the windows as tables that pair a control's name with its text or
 * tip, and builds two messages around text given at run time. The accessors hand out views of
 * constant arrays with static storage, so nothing is copied and a view stays valid for the whole
 * run. Control names repeat between windows, Button1 for one, so a table makes sense only for its
 * own window.
 */
#include "pages/Texts.h"

namespace fendrel::pages {
namespace {

// The length is written out by hand: an entry beyond it does not compile, but a length larger than
// the list leaves empty entries at the end, so change both together.
constexpr std::array<ControlTip, 17> kMainWindowTips{{
    {"Edit1", "The file to cut into pieces: type its path, choose it with \"...\", or drop it on this page"},
    {"Button3", "Choose the file to split"},
    {"Edit4", "The name the pieces bear: name.type.001, name.type.002, ..."},
    {"Edit2", "The size of each piece in bytes (hexadecimal after $ or 0x); the last piece holds what is left"},
    {"Button16", "Take a size from a list of common disks"},
    {"Edit3", "The folder that receives the pieces and their checksum file"},
    {"Button7", "Choose the folder for the pieces"},
    {"CheckBox1", "Write PAR2 recovery files beside the pieces, so that a join can rebuild damaged or lost "
                  "pieces; other PAR2 tools read them too"},
    {"SpinEdit1", "The size of the recovery data, as a share of the file: 10 % rebuilds about a tenth of it"},
    {"Button1", "Cut the file into pieces, with a checksum file beside them"},
    {"Button2", "Empty the fields; while a split runs, stop it (Esc)"},
    {"Edit5", "The first piece of the set (name.001): type its path, choose it with \"...\", or drop it on "
              "this page"},
    {"Button9", "Choose the first piece of the set"},
    {"Edit6", "The file the pieces are joined into"},
    {"Button10", "Choose where to save the joined file"},
    {"Button12", "Join the pieces, each checked against the set's checksum file when it has one"},
    {"Button13", "Empty the fields; while a join runs, stop it (Esc)"},
}};

constexpr std::array<ControlTip, 1> kSizesWindowTips{{
    {"ListView1", "Click a size and press OK, or double-click it"},
}};

constexpr std::array<ControlText, 1> kFolderChooserTexts{{
    {"Button1", "OK"},
}};

// Entries are found by control name, not by number order: Label9 stands before Label7 here.
constexpr std::array<ControlText, 11> kAboutBoxTexts{{
    {"Label1", "About Fendrel 1.0"},
    {"Label2", "Fendrel: cut files into pieces, join them back."},
    {"Label3", "Copyright (C) Quillmoor."},
    {"Label4", "All rights reserved."},
    {"Memo1", "Fendrel is free to use and to give away, unchanged. It is provided as it is, without warranty of "
              "any kind: Quillmoor is not liable for any loss of data or other damage that comes from its use. "
              "Keep a copy of a file until its pieces have been joined and checked."},
    {"Label5", "Contact:"},
    {"Label6", "the Fendrel project page"},
    {"Label9", "Thank you!"},
    {"Label7", "Version:"},
    {"Label8", "1.0.0.0"},
    {"Button1", "OK"},
}};

constexpr std::array<ControlText, 4> kSizesWindowTexts{{
    {"Label2", "Select the sizes below:"},
    {"Label1", "Default Sizes:"},
    {"Button1", "OK"},
    {"Button2", kCancelCaption},
}};

} // namespace

std::span<const ControlText> FolderChooserTexts() {
    return kFolderChooserTexts;
}

std::span<const ControlText> AboutBoxTexts() {
    return kAboutBoxTexts;
}

std::span<const ControlText> SizesWindowTexts() {
    return kSizesWindowTexts;
}

std::span<const ControlTip> MainWindowTips() {
    return kMainWindowTips;
}

std::span<const ControlTip> SizesWindowTips() {
    return kSizesWindowTips;
}

std::string CannotOpenFolderText(std::string_view folder) {
    // The view is copied into a string first because a literal and a string_view cannot be joined
    // with +.
    return "The folder \"" + std::string(folder) + "\" could not be shown: no file manager answered.";
}

// Ends a message with a full stop unless its last character already closes it. "File not found"
// ends in a letter and gains one, as does "I/O error 5", since digits also lie above '.' in ASCII.
// A text ending in '.', '!', ')' or a quotation mark is left alone, because those lie at or below
// it. An empty text stays empty.
std::string ErrorBoxText(std::string_view text) {
    std::string shown(text);
    // Bytes of UTF-8 past ASCII are all above '.', as the characters they spell are.
    if (!shown.empty() && static_cast<unsigned char>(shown.back()) > '.') {
        shown += '.';
    }
    return shown;
}

} // namespace fendrel::pages
