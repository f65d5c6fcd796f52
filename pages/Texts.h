#pragma once
// Every text the windows show of their own, their colours, and the error box's full-stop rule:
// one home for both windows, which only move these into their controls. Texts are UTF-8.

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace fendrel::pages {

// The caption of every box, and the name the taskbar shows.
inline constexpr std::string_view kApplicationTitle = "Quillmoor Fendrel";

// The main window's caption on each page.
inline constexpr std::string_view kWelcomeCaption = "Welcome";
inline constexpr std::string_view kSplitCaption = "Action:Split file";
inline constexpr std::string_view kCombineCaption = "Action:Combine files";

// The outcome of a split or a join that returned.
inline constexpr std::string_view kSucceeded = "All operations were succesfull!";
inline constexpr std::string_view kFailed = "There was a error! Please try again!";

// Asked when the main window is closed during a job.
inline constexpr std::string_view kStopAndQuit = "A split or join is still running. Stop it and quit?";

// The reset buttons' caption while a job runs (they stop it), and the standard sizes window's
// button that hides it.
inline constexpr std::string_view kCancelCaption = "Cancel";

// The captions of the three secondary windows.
inline constexpr std::string_view kFolderChooserCaption = "Select directory";
inline constexpr std::string_view kAboutCaption = "About...";
inline constexpr std::string_view kSizesCaption = "Standard Sizes";

// The standard sizes window's column titles, left to right.
inline constexpr std::array<std::string_view, 3> kSizeColumnTitles{"Name", "Description", "Value(in bytes)"};

// The split page's check box for PAR2 recovery files beside the pieces.
inline constexpr std::string_view kRecoveryCaption = "Add recovery data";

// The main window's captions, as the layout table (pages/MainWindowLayout) places them.
// The banner and the welcome page.
inline constexpr std::string_view kProductAndVersion = "Fendrel 1.0";
inline constexpr std::string_view kMakerName = "Quillmoor";
inline constexpr std::string_view kWelcomeTo = "Welcome to ";
inline constexpr std::string_view kProductName = "Fendrel";
inline constexpr std::string_view kVersionLine = "Version 1.0";
inline constexpr std::string_view kToBegin = "To begin,choose your actions below.";
inline constexpr std::string_view kAboutButton = "About";
inline constexpr std::string_view kSplitFileButton = "Split file...";
inline constexpr std::string_view kCombineFileButton = "Combine file....";
inline constexpr std::string_view kExitButton = "Exit";
// The welcome text, eight lines, each with its own leading and trailing blanks.
inline constexpr std::string_view kWelcomeText =
    "Welcome to Fenrel!\n"
    " This application is an original files splitter \n"
    "that lets you split your large files (like Self-Extracting, Zip \n"
    "archives, multimedia, song, music, picture, document files...) \n"
    "into a set of smaller files called pieces and later comine them into \n"
    "the original files. These pieces are easier \n"
    "to copy to floppies, distribute over the Internet or through E-mail, \n"
    "share with friends or colleagues, archive to Zip disks or CD's.";
// Both pages.
inline constexpr std::string_view kBrowseButton = "...";
inline constexpr std::string_view kFileTypeLabel = "File type:";
inline constexpr std::string_view kFileNameLabel = "File name:";
inline constexpr std::string_view kProgressTitle = "Progress";
inline constexpr std::string_view kResetCaption = "Reset";
// The split page.
inline constexpr std::string_view kSplitStepOneTitle = "Step 1 :  Location";
inline constexpr std::string_view kChooseFileToSplit = "Choose location of file you want to split:";
inline constexpr std::string_view kFileSizeLabel = "File size in bytes:";
inline constexpr std::string_view kSplitStepTwoTitle = "Step 2 : Size and name of part :";
inline constexpr std::string_view kNameLabel = "Name:";
inline constexpr std::string_view kChooseSizeLabel = "Choose size of part:";
inline constexpr std::string_view kSizeAsLaidOut = "0";
inline constexpr std::string_view kBytesLabel = "Bytes";
inline constexpr std::string_view kSizeTitle = "Size : ";
inline constexpr std::string_view kStandardSizesButton = "<<Standard sizes >>";
inline constexpr std::string_view kSplitStepThreeTitle = "Step 3 :Location of split files:";
inline constexpr std::string_view kTemplateButton = "Button15";
inline constexpr std::string_view kSplitBackButton = "<< Back";
inline constexpr std::string_view kSplitButton = "Split >>>";
// The combine page.
inline constexpr std::string_view kCombineStepOneTitle = "Step 1: Choose location :";
inline constexpr std::string_view kChooseFirstPiece = "Choose location of first piece(.001) :";
inline constexpr std::string_view kCombineStepTwoTitle = "Step 2: Final Step:  ";
inline constexpr std::string_view kChooseOutput = "Choose location and name of extracted file:";
inline constexpr std::string_view kStatusLabel = "Status:";
inline constexpr std::string_view kCombineBackButton = "<<< Back";
inline constexpr std::string_view kCombineButton = "Combine >>>";
// Shown (Label20) while a join runs.
inline constexpr std::string_view kPleaseWait = "Please wait....";

// The standard sizes window's answer to OK with no row selected.
inline constexpr std::string_view kMustSelect = "You must select anything!!!";

// A colour the program sets, as red, green and blue from 0 to 255.
struct Rgb {
    int red;
    int green;
    int blue;
    bool operator==(const Rgb&) const = default;
};

inline constexpr Rgb kBlueText{0, 0, 255};  // the file type and file name fields
inline constexpr Rgb kGreenText{0, 128, 0}; // the file size field; the combine page's "ready"
inline constexpr Rgb kRedText{255, 0, 0};   // the combine page's "awaiting input"
inline constexpr Rgb kNavyText{0, 0, 128};  // the banner's product name
inline constexpr Rgb kBlackText{0, 0, 0};   // every other text

// The combine page's status line (Label22): its text and colour.
struct Status {
    std::string_view text;
    Rgb colour;
    bool operator==(const Status&) const = default;
};

inline constexpr Status kStatusAsLaidOut{"Insert information !!!", kRedText};
inline constexpr Status kStatusAwaitingInput{"Insert Information !!!", kRedText};
inline constexpr Status kStatusReady{"Ready to begin !!!", kGreenText};

// One entry of a file dialog's filter: what the user reads, and the Windows pattern ("*.*" is
// every file, with or without a dot).
struct FilterEntry {
    std::string_view name;
    std::string_view pattern;
};

// What a file dialog of the pages shows: its title and filter entries (none: no filter).
struct FileDialogText {
    std::string_view title;
    std::span<const FilterEntry> filter;
};

inline constexpr std::array<FilterEntry, 1> kAnyFileFilter{{{"All Files", "*.*"}}};
inline constexpr std::array<FilterEntry, 2> kFirstPieceFilter{{{"First piece", "*.001"}, {"All Files", "*.*"}}};

inline constexpr FileDialogText kOpenDialog1{"Choose your File:", kAnyFileFilter};
inline constexpr FileDialogText kOpenDialog2{"Choose location of first piece of file:", kFirstPieceFilter};
inline constexpr FileDialogText kSaveDialog1{"Save this combined file as:", {}};

// A tool tip for a control whose use its own text does not make plain, by the control's name.
struct ControlTip {
    std::string_view control;
    std::string_view tip;
};

// A control's own text (a label's, a button's, a memo's), by the control's name.
struct ControlText {
    std::string_view control;
    std::string_view text;
};

// The texts of the secondary windows' controls: the folder chooser's, the About box's and the
// standard sizes window's.
std::span<const ControlText> FolderChooserTexts();
std::span<const ControlText> AboutBoxTexts();
std::span<const ControlText> SizesWindowTexts();

// The main window's tool tips (all three pages), and the standard sizes window's.
std::span<const ControlTip> MainWindowTips();
std::span<const ControlTip> SizesWindowTips();

// Said when "Open folder" of a result box finds no way to show the folder.
std::string CannotOpenFolderText(std::string_view folder);

// The error box's text: `text` with a full stop added, unless it is empty or ends in a
// character no greater than '.' ("!", ")", a quote, a full stop).
std::string ErrorBoxText(std::string_view text);

} // namespace fendrel::pages
