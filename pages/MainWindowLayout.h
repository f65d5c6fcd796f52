#pragma once
// The main window's controls, one row each: the name the designer gave it, where it lies, what it
// is and says, its font, and what it is for. The Win32 window creates its controls from this
// table; a Qt test holds ui/Unit1.ui to it, so that a place, text or font changed on one side
// only fails. Read beside the code, the role column is the map from a designer name (`Edit1`)
// to what the control holds (the file to split).

#include "pages/Texts.h"

#include <array>
#include <cstddef>
#include <span>
#include <stdexcept>
#include <string_view>

namespace fendrel::pages {

enum class ControlKind {
    Panel,         // a plain area holding controls
    Picture,       // the banner picture
    LineBevel,     // a line drawn along the bottom edge of its place
    Label,         // text; sized to its text when its place gives no size
    Edit,          // one line the user types into
    ReadOnlyEdit,  // one line shown and selectable, not editable
    Memo,          // several wrapped lines, read-only
    Button,        // a push button
    DefaultButton, // the push button that Enter presses on its page
    CheckBox,
    SpinBox, // a whole number with arrows at its right edge, inside its place
    GroupBox,
    ProgressBar,
};

// A font: its face, its character height in pixels at 96 dots per inch, bold, italic.
struct FontLook {
    std::string_view face;
    int height;
    bool bold = false;
    bool italic = false;
    bool operator==(const FontLook&) const = default;
};

// The window's own font, which every control without a font of its own uses.
inline constexpr FontLook kWindowFont{"MS Sans Serif", 11};
inline constexpr FontLook kWindowFontBold{kWindowFont.face, kWindowFont.height, true};
inline constexpr FontLook kWindowFontBoldItalic{kWindowFont.face, kWindowFont.height, true, true};
// "Tahoma" always comes with the Central European character set.
constexpr FontLook Tahoma(int height, bool bold = false, bool italic = false) {
    return {"Tahoma", height, bold, italic};
}

// Left and top within the parent's client area, width and height, in pixels at 96 dots per inch.
struct Place {
    int left;
    int top;
    int width;
    int height;
    bool operator==(const Place&) const = default;
};

// How a control is as laid out, before any page shows it.
enum LaidOut : unsigned {
    Shown = 0,
    Hidden = 1,
    Disabled = 2, // in its own right; a control inside a disabled one is unusable too
};

struct LayoutRow {
    std::string_view name;
    std::string_view parent; // the control it lies in; empty: the window itself
    ControlKind kind;
    std::string_view text;
    Place place; // a label with no width and height sizes itself to its text
    FontLook font = kWindowFont;
    unsigned laidOut = Shown;
    Rgb colour = kBlackText; // of its text, where it carries a meaning
    std::string_view role;
};

inline constexpr auto kTahoma = Tahoma(11);
inline constexpr auto kTahomaBold = Tahoma(11, true);

// Every control of the main window, each after the control it lies in and in tab order: the
// banner, the split page, the welcome page, the combine page. The split page's tab order runs
// from the lower groups up; the welcome page's starts in its button bar.
//
// Departures from the designer's layout, each for a control added later or a look it needs:
// Step 3 is 68 high instead of 58 and holds the recovery data controls, whose share field is
// 24 high so that its arrows are usable targets; Progress starts at 288 instead of 280 and is
// 38 high instead of 46; the split page's progress bar has the page's Tahoma, as the bar shows
// its percentage.
// clang-format off
inline constexpr std::array kMainWindowLayout{
    // The banner, down the window's left edge.
    LayoutRow{"Panel2", "", ControlKind::Panel, "", {0, 0, 106, 378},
              kWindowFont, Shown, kBlackText, "the sky-blue banner"},
    LayoutRow{"Image1", "Panel2", ControlKind::Picture, "", {0, 0, 106, 91},
              kWindowFont, Shown, kBlackText, "the banner picture"},
    LayoutRow{"Bevel4", "Panel2", ControlKind::LineBevel, "", {-1, 87, 108, 7},
              kWindowFont, Shown, kBlackText, "the line under the picture"},
    LayoutRow{"Label3", "Panel2", ControlKind::Label, kProductAndVersion, {15, 210, 0, 0},
              Tahoma(12, true), Shown, kNavyText, "the product and its version"},
    LayoutRow{"Label8", "Panel2", ControlKind::Label, kMakerName, {14, 357, 0, 0},
              Tahoma(13, true), Shown, kBlackText, "the maker's name"},

    // The split page.
    LayoutRow{"Panel1", "", ControlKind::Panel, "", {106, 0, 453, 378},
              kWindowFont, Hidden, kBlackText, "the split page"},
    LayoutRow{"GroupBox3", "Panel1", ControlKind::GroupBox, kSplitStepThreeTitle, {3, 218, 437, 68},
              kWindowFont, Shown, kBlackText, "Step 3: where the pieces go"},
    LayoutRow{"Edit3", "GroupBox3", ControlKind::Edit, "", {7, 20, 388, 21},
              kWindowFont, Shown, kBlackText, "the folder that receives the pieces"},
    LayoutRow{"Button7", "GroupBox3", ControlKind::Button, kBrowseButton, {401, 19, 26, 25},
              kWindowFont, Shown, kBlackText, "opens the folder chooser"},
    LayoutRow{"CheckBox1", "GroupBox3", ControlKind::CheckBox, kRecoveryCaption, {8, 47, 113, 15},
              kTahoma, Shown, kBlackText, "whether recovery files are written beside the pieces"},
    LayoutRow{"SpinEdit1", "GroupBox3", ControlKind::SpinBox, "", {124, 42, 64, 24},
              kTahoma, Disabled, kBlackText, "the recovery data's share of the file, in percent"},
    LayoutRow{"RecoveryReach", "GroupBox3", ControlKind::Label, "", {194, 47, 200, 13},
              kTahoma, Shown, kBlackText, "how many lost pieces the recovery data rebuilds"},
    LayoutRow{"GroupBox2", "Panel1", ControlKind::GroupBox, kSplitStepTwoTitle, {3, 116, 437, 101},
              kWindowFont, Disabled, kBlackText, "Step 2: the pieces' name and size, locked until Step 1"},
    LayoutRow{"Label9", "GroupBox2", ControlKind::Label, kNameLabel, {8, 16, 0, 0},
              kTahoma, Shown, kBlackText, "names the name field"},
    LayoutRow{"Label6", "GroupBox2", ControlKind::Label, kChooseSizeLabel, {6, 57, 0, 0},
              kTahoma, Disabled, kBlackText, "names the size field"},
    LayoutRow{"Edit2", "GroupBox2", ControlKind::Edit, kSizeAsLaidOut, {7, 71, 122, 21},
              kWindowFont, Disabled, kBlackText, "the piece size in bytes"},
    LayoutRow{"Label7", "GroupBox2", ControlKind::Label, kBytesLabel, {135, 77, 0, 0},
              kWindowFont, Disabled, kBlackText, "the size field's unit"},
    LayoutRow{"GroupBox5", "GroupBox2", ControlKind::GroupBox, kSizeTitle, {197, 32, 229, 55},
              kTahoma, Shown, kBlackText, "frames the standard sizes button"},
    LayoutRow{"Button16", "GroupBox5", ControlKind::Button, kStandardSizesButton, {13, 14, 194, 33},
              kTahomaBold, Shown, kBlueText, "opens the standard sizes window"},
    LayoutRow{"Edit4", "GroupBox2", ControlKind::Edit, "", {6, 32, 180, 21},
              kTahoma, Shown, kBlackText, "the name the pieces bear"},
    LayoutRow{"PieceCount", "GroupBox2", ControlKind::Label, "", {200, 87, 226, 13},
              kTahoma, Shown, kBlackText, "how many pieces the size makes"},
    LayoutRow{"GroupBox1", "Panel1", ControlKind::GroupBox, kSplitStepOneTitle, {5, 1, 436, 113},
              kWindowFont, Shown, kBlackText, "Step 1: the file to split"},
    LayoutRow{"Label5", "GroupBox1", ControlKind::Label, kChooseFileToSplit, {8, 16, 0, 0},
              kTahoma, Shown, kBlackText, "names the source field"},
    LayoutRow{"Edit1", "GroupBox1", ControlKind::Edit, "", {9, 36, 387, 21},
              kWindowFont, Shown, kBlackText, "the file to split"},
    LayoutRow{"Button3", "GroupBox1", ControlKind::Button, kBrowseButton, {400, 33, 27, 25},
              kWindowFont, Shown, kBlackText, "chooses the file to split"},
    LayoutRow{"Label15", "GroupBox1", ControlKind::Label, kFileTypeLabel, {11, 65, 0, 0},
              kTahoma, Shown, kBlackText, "names the file type"},
    LayoutRow{"Edit8", "GroupBox1", ControlKind::ReadOnlyEdit, "", {10, 82, 62, 19},
              kTahoma, Shown, kBlueText, "the source's last extension"},
    LayoutRow{"Label17", "GroupBox1", ControlKind::Label, kFileNameLabel, {138, 65, 0, 0},
              kTahoma, Shown, kBlackText, "names the file name"},
    LayoutRow{"Edit9", "GroupBox1", ControlKind::ReadOnlyEdit, "", {189, 62, 208, 19},
              kTahoma, Shown, kBlueText, "the source's name without its folder"},
    LayoutRow{"Label19", "GroupBox1", ControlKind::Label, kFileSizeLabel, {105, 87, 0, 0},
              kTahoma, Shown, kBlackText, "names the file size"},
    LayoutRow{"Edit12", "GroupBox1", ControlKind::ReadOnlyEdit, "", {189, 86, 208, 18},
              kTahoma, Shown, kGreenText, "the source's size in bytes"},
    LayoutRow{"Edit7", "GroupBox1", ControlKind::Edit, "", {275, 105, 136, 21},
              kTahoma, Hidden, kBlackText, "the piece name template, never shown"},
    LayoutRow{"GroupBox4", "Panel1", ControlKind::GroupBox, kProgressTitle, {3, 288, 438, 38},
              kWindowFont, Shown, kBlackText, "frames the split's progress"},
    LayoutRow{"ProgressBar1", "GroupBox4", ControlKind::ProgressBar, "", {9, 17, 411, 17},
              kTahoma, Shown, kBlackText, "the split's progress"},
    LayoutRow{"Bevel3", "Panel1", ControlKind::LineBevel, "", {1, 329, 451, 6},
              kWindowFont, Shown, kBlackText, "the line above the button bar"},
    LayoutRow{"Button15", "Panel1", ControlKind::Button, kTemplateButton, {310, -15, 75, 25},
              kTahoma, Hidden, kBlackText, "builds the piece name template, clicked only from code"},
    LayoutRow{"Panel8", "Panel1", ControlKind::Panel, "", {1, 333, 451, 44},
              kWindowFont, Shown, kBlackText, "the split page's button bar"},
    LayoutRow{"Button24", "Panel8", ControlKind::Button, kAboutButton, {8, 9, 65, 25},
              kTahoma, Shown, kBlackText, "shows the About box"},
    LayoutRow{"Button8", "Panel8", ControlKind::Button, kSplitBackButton, {202, 10, 75, 25},
              kTahoma, Shown, kBlackText, "back to the welcome page"},
    LayoutRow{"Button1", "Panel8", ControlKind::DefaultButton, kSplitButton, {282, 10, 75, 25},
              kTahomaBold, Shown, kBlackText, "runs the split"},
    LayoutRow{"Button2", "Panel8", ControlKind::Button, kResetCaption, {362, 10, 75, 25},
              kTahoma, Shown, kBlackText, "empties the fields; stops a running split"},

    // The welcome page.
    LayoutRow{"Panel3", "", ControlKind::Panel, "", {106, 0, 455, 380},
              kWindowFont, Shown, kBlackText, "the welcome page"},
    LayoutRow{"Label1", "Panel3", ControlKind::Label, kWelcomeTo, {60, 21, 0, 0},
              Tahoma(21, true), Shown, kBlackText, "the greeting"},
    LayoutRow{"Label13", "Panel3", ControlKind::Label, kMakerName, {62, 49, 0, 0},
              Tahoma(21, true), Shown, kBlackText, "the maker's name"},
    LayoutRow{"Label2", "Panel3", ControlKind::Label, kProductName, {194, 46, 0, 0},
              Tahoma(24, true), Shown, kBlackText, "the product's name"},
    LayoutRow{"Label14", "Panel3", ControlKind::Label, kVersionLine, {66, 75, 0, 0},
              Tahoma(16, true), Shown, kBlackText, "the version"},
    LayoutRow{"Label12", "Panel3", ControlKind::Label, kToBegin, {12, 311, 0, 0},
              Tahoma(12), Shown, kBlackText, "points to the buttons"},
    LayoutRow{"Bevel1", "Panel3", ControlKind::LineBevel, "", {1, 327, 453, 9},
              kWindowFont, Shown, kBlackText, "the line above the button bar"},
    LayoutRow{"Panel4", "Panel3", ControlKind::Panel, "", {1, 337, 454, 43},
              kWindowFont, Shown, kBlackText, "the welcome page's button bar"},
    LayoutRow{"Button6", "Panel4", ControlKind::Button, kExitButton, {346, 9, 96, 25},
              kTahoma, Shown, kBlackText, "ends the program"},
    LayoutRow{"Button5", "Panel4", ControlKind::DefaultButton, kCombineFileButton, {237, 9, 104, 25},
              kTahomaBold, Shown, kBlackText, "opens the combine page"},
    LayoutRow{"Button4", "Panel4", ControlKind::DefaultButton, kSplitFileButton, {135, 9, 97, 25},
              kTahomaBold, Shown, kBlackText, "opens the split page"},
    LayoutRow{"Button14", "Panel4", ControlKind::Button, kAboutButton, {8, 9, 65, 25},
              kTahoma, Shown, kBlackText, "shows the About box"},
    LayoutRow{"Memo1", "Panel3", ControlKind::Memo, kWelcomeText, {19, 107, 416, 169},
              Tahoma(13), Shown, kBlackText, "says what the program does"},

    // The combine page.
    LayoutRow{"Panel5", "", ControlKind::Panel, "", {106, 0, 453, 378},
              kWindowFont, Hidden, kBlackText, "the combine page"},
    LayoutRow{"GroupBox7", "Panel5", ControlKind::GroupBox, kCombineStepOneTitle, {5, 6, 442, 100},
              kWindowFont, Shown, kBlackText, "Step 1: the first piece"},
    LayoutRow{"Label10", "GroupBox7", ControlKind::Label, kChooseFirstPiece, {6, 17, 0, 0},
              kWindowFont, Shown, kBlackText, "names the first piece's field"},
    LayoutRow{"Edit5", "GroupBox7", ControlKind::Edit, "", {6, 40, 400, 21},
              kWindowFont, Shown, kBlackText, "the first piece of the set"},
    LayoutRow{"Button9", "GroupBox7", ControlKind::Button, kBrowseButton, {409, 38, 23, 25},
              kWindowFont, Shown, kBlackText, "chooses the first piece"},
    LayoutRow{"Label18", "GroupBox7", ControlKind::Label, kFileTypeLabel, {14, 67, 0, 0},
              kWindowFont, Shown, kBlackText, "names the file type"},
    LayoutRow{"Edit10", "GroupBox7", ControlKind::ReadOnlyEdit, "", {63, 65, 43, 20},
              kWindowFont, Shown, kBlueText, "the joined file's type"},
    LayoutRow{"Label16", "GroupBox7", ControlKind::Label, kFileNameLabel, {150, 68, 0, 0},
              kWindowFont, Shown, kBlackText, "names the file name"},
    LayoutRow{"Edit11", "GroupBox7", ControlKind::ReadOnlyEdit, "", {201, 67, 205, 19},
              kWindowFont, Shown, kBlueText, "the joined file's name"},
    LayoutRow{"GroupBox8", "Panel5", ControlKind::GroupBox, kCombineStepTwoTitle, {4, 114, 442, 94},
              kWindowFont, Shown, kBlackText, "Step 2: the joined file"},
    LayoutRow{"Label11", "GroupBox8", ControlKind::Label, kChooseOutput, {9, 17, 0, 0},
              kWindowFont, Shown, kBlackText, "names the output field"},
    LayoutRow{"Edit6", "GroupBox8", ControlKind::Edit, "", {7, 41, 353, 21},
              kWindowFont, Shown, kBlackText, "the file the pieces are joined into"},
    LayoutRow{"Button10", "GroupBox8", ControlKind::Button, kBrowseButton, {366, 38, 25, 25},
              kWindowFont, Shown, kBlackText, "chooses the joined file"},
    LayoutRow{"GroupBox9", "Panel5", ControlKind::GroupBox, kProgressTitle, {2, 217, 442, 103},
              kWindowFont, Shown, kBlackText, "frames the join's progress and status"},
    LayoutRow{"ProgressBar2", "GroupBox9", ControlKind::ProgressBar, "", {9, 28, 418, 17},
              kWindowFont, Shown, kBlackText, "the join's progress"},
    LayoutRow{"Label21", "GroupBox9", ControlKind::Label, kStatusLabel, {11, 51, 0, 0},
              kWindowFont, Shown, kBlackText, "names the status"},
    LayoutRow{"Label22", "GroupBox9", ControlKind::Label, kStatusAsLaidOut.text, {10, 66, 0, 0},
              kWindowFontBold, Shown, kStatusAsLaidOut.colour, "the status: awaiting input, or ready"},
    LayoutRow{"Label20", "GroupBox9", ControlKind::Label, kPleaseWait, {179, 57, 0, 0},
              kWindowFontBoldItalic, Hidden, kBlackText, "shown while a join runs"},
    LayoutRow{"Bevel2", "Panel5", ControlKind::LineBevel, "", {1, 327, 453, 9},
              kWindowFont, Shown, kBlackText, "the line above the button bar"},
    LayoutRow{"Panel6", "Panel5", ControlKind::Panel, "", {0, 336, 454, 43},
              kWindowFont, Shown, kBlackText, "the combine page's button bar"},
    LayoutRow{"Button19", "Panel6", ControlKind::Button, kAboutButton, {8, 9, 65, 25},
              kWindowFont, Shown, kBlackText, "shows the About box"},
    LayoutRow{"Button11", "Panel6", ControlKind::Button, kCombineBackButton, {191, 8, 75, 25},
              kWindowFont, Shown, kBlackText, "back to the welcome page"},
    LayoutRow{"Button12", "Panel6", ControlKind::DefaultButton, kCombineButton, {273, 8, 87, 25},
              kWindowFontBold, Shown, kBlackText, "runs the join"},
    LayoutRow{"Button13", "Panel6", ControlKind::Button, kResetCaption, {366, 8, 74, 25},
              kWindowFont, Shown, kBlackText, "empties the fields; stops a running join"},
};
// clang-format on

// The row of the control named `name`; a name the table lacks stops the build where the answer
// is wanted at compile time, and throws std::out_of_range otherwise.
constexpr std::size_t MainWindowRow(std::string_view name) {
    for (std::size_t row = 0; row < kMainWindowLayout.size(); ++row) {
        if (kMainWindowLayout[row].name == name) {
            return row;
        }
    }
    throw std::out_of_range("no control of the main window is named so");
}

// Where a control is drawn: its place, but for a line bevel the two pixels along its place's
// bottom edge, where the line runs.
constexpr Place DrawnPlace(const LayoutRow& row) {
    constexpr int kLineThickness = 2;
    if (row.kind == ControlKind::LineBevel) {
        return {row.place.left, row.place.top + row.place.height - kLineThickness, row.place.width,
                kLineThickness};
    }
    return row.place;
}

} // namespace fendrel::pages
