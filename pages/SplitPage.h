#pragma once
// What the split page does with its input: Step 1's facts of the chosen file, the controls its
// steps unlock, and the reading of the fields when "Split >>>" is pressed. Paths are UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fendrel {
enum class OpenFailure;
} // namespace fendrel

namespace fendrel::pages {

// What Step 1 shows of the file chosen to split.
struct SourceFacts {
    std::string path;     // Edit1: the path as chosen
    std::string fileType; // Edit8: its last extension, dot included ("" when it has none)
    std::string fileName; // Edit9: its name without its folder
    std::string sizeText; // Edit12: its whole size in bytes, in decimal
};

// Step 1 on `path`: opens the file only to learn its size. Throws Error with the short reason
// of OpenFailureText, or the engine's "Cannot open file" text for a link, pipe or device.
SourceFacts ReadSource(const std::string& path);

// Step 1's short words for a file it cannot open: "File not found", "Invalid filename", "Too
// many open files", "File access denied", or "I/O error <systemError>" for any other failure.
std::string OpenFailureText(OpenFailure failure, int systemError);

// The enabled state of the split page's controls that its steps unlock; every other control of
// the page is always enabled (outside a job). Named after the controls.
struct SplitPageEnabled {
    bool GroupBox2 = false; // Step 2, and with it the name field and "<<Standard sizes >>"
    bool Label6 = false;    // "Choose size of part:"
    bool Edit2 = false;     // the piece size
    bool Label7 = false;    // "Bytes"
    bool Edit3 = true;      // Step 3's folder
    bool Button7 = true;    // Step 3's "..."
    bool SpinEdit1 = false; // the share of recovery data, usable while "Add recovery data" is checked
    bool operator==(const SplitPageEnabled&) const = default;
};

// Step 1 read a file: Step 2 is unlocked for the rest of the run.
void UnlockStepTwo(SplitPageEnabled& enabled);

// A click in the name field or on Step 2's frame: the size field.
void EnableSizeField(SplitPageEnabled& enabled);

// "<<Standard sizes >>": the size field, and Step 3's field and button.
void EnableForStandardSizes(SplitPageEnabled& enabled);

// "Add recovery data" (CheckBox1) checked or cleared: the share field follows it.
void CheckRecoveryData(SplitPageEnabled& enabled, bool checked);

// The share of recovery data (SpinEdit1), a whole percentage of the set: PAR2 recovery files
// of that size lie beside the pieces, and a join rebuilds damaged or lost pieces from them.
// The box is clear as the window opens; the field then shows the default.
inline constexpr int kRecoveryShareDefault = 10;
inline constexpr int kRecoveryShareLeast = 1;
inline constexpr int kRecoveryShareMost = 100;
inline constexpr std::string_view kRecoveryShareSuffix = " %";

// The share field's text for a percentage: "10 %".
std::string RecoveryShareText(int percent);

// The share offered once the file's size and the piece size are known: enough to rebuild any one
// piece, and at least kRecoveryShareDefault; that alone while either is unknown (below 1), or
// when recovery data cannot cover the set.
int DefaultRecoveryShare(std::int64_t size, std::int64_t pieceSize);

// How many pieces, any of them, `percent` of recovery data rebuilds; nothing when the sizes are
// unknown or recovery data cannot cover the set.
std::optional<std::int64_t> PiecesRecoverable(std::int64_t size, std::int64_t pieceSize, int percent);

// Beside the check box, in the pieces' terms: "rebuilds any 1 piece", "rebuilds any 3 pieces",
// "rebuilds no whole piece"; empty when nothing is known.
std::string RecoveryReachText(std::optional<std::int64_t> pieces);

// "Add recovery data" and its share field as "Split >>>" reads them.
struct RecoveryFields {
    bool checked = false;
    std::string share; // "10 %", "10%" or "10"
};

// The percentage of recovery data to ask the split for: 0 when the box is clear (the share is
// then not read). Throws Error naming the text when the share is no whole percentage from
// kRecoveryShareLeast to kRecoveryShareMost.
int ReadRecoveryShare(const RecoveryFields& fields);

// What is said when the share field is left holding `typed`, no share it can take: what it
// takes, and that it goes back to `kept`, the share it held before.
std::string RecoveryShareRefusal(const std::string& typed, int kept);

// The template that names the pieces (Edit7): the name, then the file type twice, so that the
// piece number takes the place of the second. Throws Error when the name cannot name files.
std::string PieceNameTemplate(std::string_view name, std::string_view fileType);

// The page's fields as "Split >>>" reads them.
struct SplitFields {
    std::string source;    // Edit1
    std::string name;      // Edit4
    std::string fileType;  // Edit8
    std::string pieceSize; // Edit2
    std::string folder;    // Edit3
};

// The size field asks for a count of equal pieces when it reads "=5" (blanks allowed before
// either part), in the notation of the piece count shown beside it.
inline constexpr char kCountMark = '=';

// The count of pieces the size field asks for, or nothing when it holds a size in bytes.
// Throws the conversion Error naming the whole text when "=" is followed by no whole number.
std::optional<std::int64_t> CountInSizeField(std::string_view text);

// The piece size the size field gives for a file of sourceSize bytes: the bytes typed (read by
// StrToInt64, its conversion Error), or for "=N" the size that cuts the file into N pieces
// (PieceSizeForCount, its Error when none does).
std::int64_t PieceSizeFromField(std::string_view text, std::int64_t sourceSize);

// What the split is asked to do.
struct SplitRequest {
    std::string sourcePath;
    std::int64_t pieceSize;
    std::string nameTemplate;
    std::string targetFolder;
};

// Reads the fields for "Split >>>": first the name (an Error naming it when no file can bear
// it), then the size text by PieceSizeFromField (a count reads the source's size first, with
// SizeOfFile's errors). Nothing else is checked here: the split itself says what is wrong with
// the source or the folder.
SplitRequest ReadSplitFields(const SplitFields& fields);

} // namespace fendrel::pages
