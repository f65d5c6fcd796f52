/*
 * Turns the split page's field texts into numbers and a split request, and works out what share of
 * recovery data suits them. Size texts pass through CountInSizeField, which tells a count such as
 * "=5" from a size in bytes; a count needs the source's size before it becomes a piece size. The
 * recovery estimates rest on SlicesOfSet, which lays the pieces out without touching the disk. The
 * functions keep no state between calls: the enabled flags belong to the caller, and input that
 * cannot be used comes back as an Error or as an empty optional.
 */
#include "pages/SplitPage.h"

#include "engine/Error.h"
#include "engine/FileStream.h"
#include "engine/PieceNames.h"
#include "engine/par2/Layout.h"
#include "pages/IntegerText.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace fendrel::pages {
namespace {

// How PAR2 would lay out the pieces of a split: its input slices, and the slices of one whole piece.
struct SetSlices {
    std::int64_t input;
    std::int64_t perPiece;
    // Counts a shorter last piece too: 10 bytes in pieces of 4 make 3.
    std::int64_t pieces;
};

// As the splitter protects them: every piece that holds bytes, laid out as the recovery files are.
std::optional<SetSlices> SlicesOfSet(std::int64_t size, std::int64_t pieceSize) {
    if (size < 1 || pieceSize < 1) {
        return std::nullopt;
    }
    const std::int64_t wholePieces = size / pieceSize;
    const std::int64_t rest = size % pieceSize;
    // Tested before the vector is built: a 3 GiB file in pieces of 1 byte would otherwise ask for
    // over three billion entries.
    if (wholePieces + (rest > 0 ? 1 : 0) > par2::kMostInputSlices) {
        return std::nullopt;
    }
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(wholePieces), pieceSize);
    if (rest > 0) {
        sizes.push_back(rest);
    }
    try {
        const std::int64_t sliceSize = par2::ChooseSliceSize(sizes, par2::kDefaultSliceCount);
        std::int64_t input = 0;
        for (const std::int64_t pieceBytes : sizes) {
            input += par2::SlicesOf(pieceBytes, sliceSize);
        }
        // The front entry is the largest piece: whole pieces come first, and when the piece size
        // exceeds the file, the rest is the only entry. A size of at least 1 ensures there is one.
        return SetSlices{input, par2::SlicesOf(sizes.front(), sliceSize), static_cast<std::int64_t>(sizes.size())};
    } catch (const Error&) {
        return std::nullopt;
    }
}

// The source's size, or an Error in Step 1's short words when it cannot be opened.
std::int64_t SourceSize(const std::string& path) {
    // Only a failure to open is reworded; any other error from SizeOfFile passes through with its
    // own text.
    try {
        return SizeOfFile(path);
    } catch (const OpenFailed& failure) {
        throw Error(OpenFailureText(failure.Failure(), failure.Reason().value()), failure.Path(),
                    failure.Reason());
    }
}

} // namespace

std::string OpenFailureText(OpenFailure failure, int systemError) {
    switch (failure) {
    case OpenFailure::FileNotFound:
        return "File not found";
    case OpenFailure::InvalidFilename:
        return "Invalid filename";
    case OpenFailure::TooManyOpenFiles:
        return "Too many open files";
    case OpenFailure::AccessDenied:
        return "File access denied";
    case OpenFailure::Other:
        break;
    }
    // Reached for Other, and for any value the switch does not list.
    return "I/O error " + std::to_string(systemError);
}

SourceFacts ReadSource(const std::string& path) {
    // An empty field names no file; each system would word its refusal differently.
    if (path.empty()) {
        throw Error(OpenFailureText(OpenFailure::FileNotFound, 0));
    }
    // The whole 64-bit size: a 32-bit reading would show a 3 GiB file as negative.
    const std::int64_t size = SourceSize(path);
    return {path, LastExtension(path), FileNameOf(path), std::to_string(size)};
}

void UnlockStepTwo(SplitPageEnabled& enabled) {
    enabled.GroupBox2 = true;
    enabled.Label6 = true;
    enabled.Edit2 = true;
    enabled.Label7 = true;
}

void EnableSizeField(SplitPageEnabled& enabled) {
    enabled.Edit2 = true;
}

void EnableForStandardSizes(SplitPageEnabled& enabled) {
    enabled.Edit2 = true;
    enabled.Edit3 = true;
    enabled.Button7 = true;
}

std::string PieceNameTemplate(std::string_view name, std::string_view fileType) {
    return NameTemplate(name, fileType);
}

void CheckRecoveryData(SplitPageEnabled& enabled, bool checked) {
    enabled.SpinEdit1 = checked;
}

// The suffix starts with a blank, which ReadRecoveryShare trims again, so this text reads back as
// the same percentage.
std::string RecoveryShareText(int percent) {
    return std::to_string(percent) + std::string(kRecoveryShareSuffix);
}

int DefaultRecoveryShare(std::int64_t size, std::int64_t pieceSize) {
    const std::optional<SetSlices> slices = SlicesOfSet(size, pieceSize);
    if (!slices) {
        return kRecoveryShareDefault;
    }
    // Climbs one percent at a time until the recovery slices match those of one whole piece, since
    // a lost piece needs as many recovery slices as it had itself. The fewer the pieces, the
    // higher this ends. The upper bound stops the loop even if no share is enough.
    int percent = kRecoveryShareDefault;
    while (percent < kRecoveryShareMost &&
           par2::RecoverySlicesForShare(slices->input, percent) < slices->perPiece) {
        ++percent;
    }
    return percent;
}

std::optional<std::int64_t> PiecesRecoverable(std::int64_t size, std::int64_t pieceSize, int percent) {
    const std::optional<SetSlices> slices = SlicesOfSet(size, pieceSize);
    if (!slices) {
        return std::nullopt;
    }
    const std::int64_t recovery = par2::RecoverySlicesForShare(slices->input, percent);
    // Each lost piece is counted at the size of a whole one, so the answer holds whichever pieces
    // are lost. Division rounds down: 25 recovery slices at 10 per piece rebuild 2. The result
    // never exceeds the pieces there are.
    return std::min(recovery / slices->perPiece, slices->pieces);
}

std::string RecoveryReachText(std::optional<std::int64_t> pieces) {
    if (!pieces) {
        return {};
    }
    // Zero is an answer, a share too small for one piece, and so differs from the empty text for
    // unknown sizes.
    if (*pieces == 0) {
        return "rebuilds no whole piece";
    }
    return "rebuilds any " + std::to_string(*pieces) + (*pieces == 1 ? " piece" : " pieces");
}

namespace {

std::string NoShareText(const std::string& typed) {
    return "'" + typed + "' is not a share of recovery data: give a whole percentage from " +
           std::to_string(kRecoveryShareLeast) + " to " + std::to_string(kRecoveryShareMost);
}

} // namespace

std::string RecoveryShareRefusal(const std::string& typed, int kept) {
    return NoShareText(typed) + ". The share stays " + RecoveryShareText(kept) + ".";
}

int ReadRecoveryShare(const RecoveryFields& fields) {
    if (!fields.checked) {
        return 0;
    }
    std::string_view digits = fields.share;
    const auto trim = [&digits] {
        while (!digits.empty() && digits.front() == ' ') {
            digits.remove_prefix(1);
        }
        while (!digits.empty() && digits.back() == ' ') {
            digits.remove_suffix(1);
        }
    };
    trim();
    // One percent sign is taken off, then the blanks before it: "10 %" becomes "10 " and then
    // "10". A second sign stays and fails the parse below.
    if (digits.ends_with('%')) {
        digits.remove_suffix(1);
        trim();
    }
    int percent = 0;
    const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), percent);
    // The end must be reached, or "10.5" would pass as 10. A minus sign parses, so "-5" is turned
    // away by the range instead.
    if (digits.empty() || failure != std::errc() || end != digits.data() + digits.size() ||
        percent < kRecoveryShareLeast || percent > kRecoveryShareMost) {
        throw Error(NoShareText(fields.share));
    }
    return percent;
}

std::optional<std::int64_t> CountInSizeField(std::string_view text) {
    const std::size_t mark = text.find_first_not_of(' ');
    // The npos test must come first: for an empty or blank text there is no character to look at.
    if (mark == std::string_view::npos || text[mark] != kCountMark) {
        return std::nullopt;
    }
    try {
        return StrToInt64(text.substr(mark + 1));
    } catch (const Error&) {
        // Thrown anew because StrToInt64 saw only the part after the mark, while the user should
        // read the text as typed.
        throw Error("'" + std::string(text) + "' is not a valid integer value");
    }
}

std::int64_t PieceSizeFromField(std::string_view text, std::int64_t sourceSize) {
    if (const auto count = CountInSizeField(text)) {
        return PieceSizeForCount(sourceSize, *count);
    }
    return StrToInt64(text);
}

SplitRequest ReadSplitFields(const SplitFields& fields) {
    std::string nameTemplate = PieceNameTemplate(fields.name, fields.fileType);
    // The source is opened only for a count: "=5" needs its size, "1000" does not. The name is
    // checked before either, so a bad name is reported first.
    const std::int64_t pieceSize = CountInSizeField(fields.pieceSize)
                                       ? PieceSizeFromField(fields.pieceSize, SourceSize(fields.source))
                                       : StrToInt64(fields.pieceSize);
    return {fields.source, pieceSize, std::move(nameTemplate), fields.folder};
}

} // namespace fendrel::pages
