/*
 * Turns names into piece names and back by text alone, touching no file. One scan finds the last
 * extension; the functions that read, drop or replace an extension rest on it, and PieceFileName
 * puts a dot and the digits of NumberText in its place. PieceNumberOf reads a number back by
 * spelling it again with NumberText, so writing and reading agree on the padding. The piece
 * arithmetic is tied together likewise: PieceSizeForCount tests its answer with PieceCount.
 */
#include "engine/PieceNames.h"

#include "engine/Error.h"

#include <charconv>

namespace fendrel {
namespace {

// Fewer digits than this are padded with zeros, so that pieces 001 to 999 sort by name.
constexpr std::size_t kMinimumDigits = 3;

// Where the last extension starts, or npos when the name has none. In UTF-8 no byte of a
// multi-byte character equals an ASCII delimiter, so a plain byte scan is safe.
std::size_t LastExtensionStart(std::string_view name, const PathSyntax& syntax) {
    // Looking for delimiters and the dot in one scan keeps a dot in a folder name from counting:
    // "a.b/c" stops at the '/' and has no extension. A name such as ".profile" is all extension,
    // starting at 0.
    const std::size_t stop = name.find_last_of(std::string(syntax.folderDelimiters) + '.');
    if (stop == std::string_view::npos || name[stop] != '.') {
        return std::string_view::npos;
    }
    return stop;
}

std::size_t LastFolderDelimiter(std::string_view path, const PathSyntax& syntax) {
    return path.find_last_of(syntax.folderDelimiters);
}

} // namespace

std::string NumberText(std::uint32_t number) {
    return NumberText(number, kMinimumDigits);
}

std::string NumberText(std::uint32_t number, std::size_t digits) {
    std::string text = std::to_string(number);
    if (text.size() < digits) {
        // Only shorter numbers are padded, none is cut: with 3 digits, 7 becomes "007" and 1000
        // stays "1000".
        text.insert(0, digits - text.size(), '0');
    }
    return text;
}

std::string LastExtension(std::string_view name) {
    return LastExtension(name, NativePaths);
}

std::string LastExtension(std::string_view name, const PathSyntax& syntax) {
    const std::size_t start = LastExtensionStart(name, syntax);
    return start == std::string_view::npos ? std::string() : std::string(name.substr(start));
}

std::string ReplaceLastExtension(std::string_view name, std::string_view newExtension) {
    return ReplaceLastExtension(name, newExtension, NativePaths);
}

std::string WithoutLastExtension(std::string_view name, const PathSyntax& syntax) {
    // Without an extension the length is npos, for which substr takes the whole name.
    return std::string(name.substr(0, LastExtensionStart(name, syntax)));
}

std::string ReplaceLastExtension(std::string_view name, std::string_view newExtension, const PathSyntax& syntax) {
    std::string result = WithoutLastExtension(name, syntax);
    result += newExtension;
    return result;
}

std::string PieceFileName(std::string_view name, std::uint32_t number) {
    return PieceFileName(name, number, NativePaths);
}

std::string PieceFileName(std::string_view name, std::uint32_t number, const PathSyntax& syntax) {
    std::string pieceExtension(1, '.');
    pieceExtension += NumberText(number);
    return ReplaceLastExtension(name, pieceExtension, syntax);
}

std::string PieceFileName(std::string_view name, std::uint32_t number, std::size_t digits) {
    std::string pieceExtension(1, '.');
    pieceExtension += NumberText(number, digits);
    return ReplaceLastExtension(name, pieceExtension);
}

std::int64_t PieceCount(std::int64_t sourceSize, std::int64_t pieceSize) {
    // The division drops the remainder, and the 1 stands for the last piece: 10 bytes in pieces of
    // 4 give 2 + 1 = 3, and 8 bytes also give 3, the last one empty. A pieceSize of 0 must not get
    // here.
    return sourceSize / pieceSize + 1;
}

// Every size from ⌊S ÷ count⌋ + 1 up leaves ⌊S ÷ size⌋ below count; the least of them spreads the
// bytes most evenly.
std::int64_t PieceSizeForCount(std::int64_t sourceSize, std::int64_t count) {
    if (count < 1) {
        throw Error("A file cannot be cut into " + std::to_string(count) + " pieces: give 1 or more");
    }
    // For 10 bytes and a count of 3 this is 10 / 3 + 1 = 4, giving pieces of 4, 4 and 2 bytes.
    const std::int64_t pieceSize = sourceSize / count + 1;
    // Small files can miss the count: 5 bytes in 4 pieces give a size of 2, but that makes only 5
    // / 2 + 1 = 3 pieces, so the request is refused.
    if (const std::int64_t pieces = PieceCount(sourceSize, pieceSize); pieces != count) {
        throw Error("A file of " + std::to_string(sourceSize) + " bytes cannot be cut into " +
                    std::to_string(count) + " equal pieces (pieces of " + std::to_string(pieceSize) +
                    " bytes make " + std::to_string(pieces) + "); choose another count or a piece size");
    }
    return pieceSize;
}

void RequireUsablePieceName(std::string_view name) {
    // '/' is added to the native delimiters because WindowsPaths does not list it.
    const bool holdsDelimiter =
        name.find_first_of(std::string(NativePaths.folderDelimiters) + '/') != std::string_view::npos;
    if (name.empty() || name == "." || name == ".." || holdsDelimiter) {
        throw Error("The name \"" + std::string(name) +
                    "\" cannot be given to pieces: a name must not be empty, " + "\".\" or \"..\", nor hold \"" +
                    std::string(NativePaths.folderDelimiters) + (NativePaths.separator == '/' ? "" : "/") +
                    "\"; choose another name");
    }
}

std::string NameTemplate(std::string_view name, std::string_view fileType) {
    RequireUsablePieceName(name);
    std::string nameTemplate(name);
    nameTemplate += fileType;
    nameTemplate += fileType;
    return nameTemplate;
}

std::optional<std::uint32_t> PieceNumberOf(std::string_view extension) {
    const auto number = PieceNumberOf(extension, kMinimumDigits);
    // An empty optional does not equal 0, so a failed parse passes through as nothing; only a
    // parsed 0 is turned away here, since these sets count from 1.
    return number == 0u ? std::nullopt : number;
}

std::optional<std::uint32_t> PieceNumberOf(std::string_view extension, std::size_t digits) {
    if (extension.size() < 2 || extension[0] != '.') {
        return std::nullopt;
    }
    const std::string_view text = extension.substr(1);
    std::uint32_t number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // Three tests in turn: the digits must fit 32 bits, nothing may follow them, and the number
    // must be spelled as NumberText would. With 3 digits, ".0007" parses as 7 but is refused,
    // because 7 is written "007".
    if (error != std::errc() || end != text.data() + text.size() || NumberText(number, digits) != text) {
        return std::nullopt;
    }
    return number;
}

std::optional<std::size_t> NumberingDigits(std::string_view extension) {
    // The min keeps substr within range for an empty extension, which would otherwise throw before
    // the test below turns it away.
    const std::string_view text = extension.substr(std::min<std::size_t>(1, extension.size()));
    if (extension.size() < 2 || extension[0] != '.' || text.find_first_not_of("0123456789") != text.npos) {
        return std::nullopt;
    }
    // Only padding shows the width: "1000" is this program's piece 1000, "0001" a four-digit set's piece 1.
    return text.size() < kMinimumDigits || text[0] == '0' ? text.size() : kMinimumDigits;
}

std::string FileNameOf(std::string_view path, const PathSyntax& syntax) {
    const std::size_t delimiter = LastFolderDelimiter(path, syntax);
    return std::string(delimiter == std::string_view::npos ? path : path.substr(delimiter + 1));
}

std::string FolderOf(std::string_view path, const PathSyntax& syntax) {
    const std::size_t delimiter = LastFolderDelimiter(path, syntax);
    // The delimiter is kept, so an entry's name can be appended directly: "/a/b.001" gives "/a/".
    return std::string(delimiter == std::string_view::npos ? std::string_view() : path.substr(0, delimiter + 1));
}

std::string JoinPath(std::string_view folder, std::string_view name, const PathSyntax& syntax) {
    std::string path(folder);
    path += syntax.separator;
    path += name;
    return path;
}

std::string FirstPiecePath(std::string_view targetFolder, std::string_view nameTemplate) {
    return JoinPath(targetFolder, PieceFileName(nameTemplate, 1));
}

} // namespace fendrel
