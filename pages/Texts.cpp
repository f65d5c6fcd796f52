#include "pages/Texts.h"

namespace fendrel::pages {
namespace {

constexpr std::array<ControlTip, 15> kMainWindowTips{{
    {"Edit1", "The file to cut into pieces: type its path, choose it with \"...\", or drop it on this page"},
    {"Button3", "Choose the file to split"},
    {"Edit4", "The name the pieces bear: name.type.001, name.type.002, ..."},
    {"Edit2", "The size of each piece in bytes (hexadecimal after $ or 0x); the last piece holds what is left"},
    {"Button16", "Take a size from a list of common disks"},
    {"Edit3", "The folder that receives the pieces and their checksum file"},
    {"Button7", "Choose the folder for the pieces"},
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

} // namespace

std::span<const ControlTip> MainWindowTips() {
    return kMainWindowTips;
}

std::span<const ControlTip> SizesWindowTips() {
    return kSizesWindowTips;
}

std::string CannotOpenFolderText(std::string_view folder) {
    return "The folder \"" + std::string(folder) + "\" could not be shown: no file manager answered.";
}

std::string ErrorBoxText(std::string_view text) {
    std::string shown(text);
    // Bytes of UTF-8 past ASCII are all above '.', as the characters they spell are.
    if (!shown.empty() && static_cast<unsigned char>(shown.back()) > '.') {
        shown += '.';
    }
    return shown;
}

} // namespace fendrel::pages
