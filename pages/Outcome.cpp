/*
 * Puts into words what a split or join is about to replace and what it has done. The two question
 * functions look at the disk first and return nothing when there is nothing to ask. The two
 * success texts are assembled from the outcome handed in, with sizes, name lists and the recovery
 * sentence coming from the helpers at the top.
 */
#include "pages/Outcome.h"

#include "engine/ChecksumFile.h"
#include "engine/FileStream.h"
#include "engine/PieceNames.h"
#include "pages/Defaults.h"
#include "pages/JobProgress.h"
#include "pages/Texts.h"

#include <algorithm>

namespace fendrel::pages {
namespace {

bool IsRegularFile(const std::string& path) {
    const auto entry = EntryAt(path);
    return entry && entry->kind == FileKind::Regular;
}

std::string Quoted(const std::string& text) {
    return '"' + text + '"';
}

// "1000 bytes", or "2.7 GiB (2899102924 bytes)" when the count alone is hard to read.
std::string SizeText(std::int64_t bytes) {
    const std::string exact = std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    // 1 gives "1 byte" and 1023 gives "1023 bytes"; from 1024 on the rounded size leads and the
    // exact count follows in brackets.
    return bytes < 1024 ? exact : ByteCountText(bytes) + " (" + exact + ")";
}

// "a", "a and b", "a, b and c"; past four names, the first three "and 5 more".
std::string NameList(const std::vector<std::string>& names) {
    constexpr std::size_t kMostListed = 4;
    // Five names list three "and 2 more", so the remainder is at least 2 and "1 more" is never
    // said.
    const std::size_t listed = names.size() > kMostListed ? kMostListed - 1 : names.size();
    std::string list;
    for (std::size_t index = 0; index < listed; ++index) {
        // Measured against all names, not the listed ones: a shortened list keeps its commas, as
        // its "and" comes with the remainder below.
        const bool last = index + 1 == names.size();
        list += (index == 0 ? "" : last ? " and " : ", ") + names[index];
    }
    if (listed < names.size()) {
        list += " and " + std::to_string(names.size() - listed) + " more";
    }
    return list;
}

// Pieces in the order of their numbers, whatever order they were found in: a longer number is
// a larger one, as piece numbers have no leading zeros beyond their three digits.
std::vector<std::string> InPieceOrder(std::vector<std::string> names) {
    // Length is compared before text, so a name ending in 999 sorts ahead of one ending in 1000,
    // which plain text order would reverse. This relies on the names differing only in their
    // number.
    std::sort(names.begin(), names.end(), [](const std::string& left, const std::string& right) {
        return std::pair(left.size(), std::string_view(left)) < std::pair(right.size(), std::string_view(right));
    });
    return names;
}

// In name order: the index file (NAME.par2) first, then the volumes by their first slice.
std::string RecoveryFilesText(std::vector<std::string> files) {
    // An empty string lets SplitSucceededText append the result unconditionally.
    if (files.empty()) {
        return {};
    }
    std::sort(files.begin(), files.end());
    const bool one = files.size() == 1;
    return std::string(one ? "\nThe recovery file " : "\nThe recovery files ") + NameList(files) +
           (one ? " lies" : " lie") + " beside them too: a join rebuilds damaged or lost pieces from " +
           (one ? "it." : "them.");
}

} // namespace

std::optional<std::string> SplitReplaceQuestion(const std::string& nameTemplate, const std::string& targetFolder) {
    if (targetFolder.empty()) {
        return std::nullopt;
    }
    const std::string firstPiece = FirstPiecePath(targetFolder, nameTemplate);
    // Either file is enough to ask: a checksum file left without its first piece still raises the
    // question.
    if (!IsRegularFile(firstPiece) && !IsRegularFile(ChecksumFilePath(firstPiece))) {
        return std::nullopt;
    }
    return "Pieces of " + Quoted(SetName(nameTemplate)) + " already exist in " + QuotedPath(targetFolder) + " (" +
           FileNameOf(firstPiece) + " and on). Replace them?";
}

// Asks only about a regular file; an empty path or a folder of that name gives no question.
std::optional<std::string> JoinReplaceQuestion(const std::string& outputPath) {
    if (outputPath.empty() || !IsRegularFile(outputPath)) {
        return std::nullopt;
    }
    return "The file " + QuotedPath(outputPath) + " already exists. Replace it?";
}

std::string SplitSucceededText(const SplitOutcome& outcome) {
    const std::string first = PieceFileName(outcome.nameTemplate, 1);
    std::string text = std::string(kSucceeded) + "\n\n" + Quoted(SetName(outcome.nameTemplate)) + ", " +
                       SizeText(outcome.bytes) + ", was cut into ";
    // A single piece is as large as the file, whose size the text has already given, so only its
    // name is added.
    if (outcome.pieces == 1) {
        text += "1 piece, " + first;
    } else {
        const std::string last = PieceFileName(outcome.nameTemplate, static_cast<std::uint32_t>(outcome.pieces));
        // What the full pieces before it leave over: 2500 bytes in 3 pieces of 1000 leave 2500 - 2
        // * 1000 = 500. With 2000 bytes in 3 pieces the last is empty, and with 2000 in 2 it is
        // full, so nothing is added.
        const std::int64_t lastSize = outcome.bytes - (outcome.pieces - 1) * outcome.pieceSize;
        text += std::to_string(outcome.pieces) + " pieces of " + SizeText(outcome.pieceSize) + ", " + first +
                " to " + last;
        if (lastSize == 0) {
            text += " (the last one empty)";
        } else if (lastSize != outcome.pieceSize) {
            text += " (the last one " + SizeText(lastSize) + ")";
        }
    }
    return text + ", in the folder " + QuotedPath(outcome.targetFolder) + ".\nThe checksum file " +
           FileNameOf(ChecksumFilePath(outcome.nameTemplate)) + " lies beside them." +
           RecoveryFilesText(outcome.recoveryFiles);
}

// Returns the bare file name, without its folder, the form in which JoinSucceededText can set it
// into its sentence.
std::optional<std::string> ChecksumFileToCheck(const std::string& firstPiecePath) {
    const std::string checksumPath = ChecksumFilePath(firstPiecePath);
    if (!IsRegularFile(checksumPath)) {
        return std::nullopt;
    }
    return FileNameOf(checksumPath);
}

// Builds three parts: the joined file and its size, whether it was checked, and the rebuilt
// pieces. The last part is left out when `rebuilt` is empty; otherwise its names are put in piece
// order first, so that a shortened list shows the lowest numbers.
std::string JoinSucceededText(const std::string& outputPath, std::int64_t bytes,
                              const std::optional<std::string>& checkedAgainst,
                              const std::vector<std::string>& rebuilt) {
    const std::string joined =
        std::string(kSucceeded) + "\n\n" + QuotedPath(outputPath) + ", " + SizeText(bytes) + ", was joined ";
    const std::string check = checkedAgainst ? "and checked against " + *checkedAgainst + "."
                                             : "without a check: there was no checksum file to check it against.";
    const std::string repair = rebuilt.empty() ? std::string()
                                               : "\nFirst rebuilt from the recovery data, damaged or missing: " +
                                                     NameList(InPieceOrder(rebuilt)) + ".";
    return joined + check + repair;
}

std::string FolderToOpen(const std::string& path) {
    // Made absolute before the folder is taken, so that a bare file name also yields one. Should
    // the folder still come out empty, "." stands for the current directory.
    const std::string folder = WithoutClosingSeparator(FolderOf(AbsolutePath(path)));
    return folder.empty() ? "." : folder;
}

} // namespace fendrel::pages
