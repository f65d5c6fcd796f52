#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace fendrel {

// A piece may be as large as any file: a DVD (4700372992 bytes) or a Blu-ray image in one piece.
inline constexpr std::int64_t kLargestPieceSize = std::numeric_limits<std::int64_t>::max();
// Piece numbers are signed 32-bit numbers wherever a set is made or joined.
inline constexpr std::uint32_t kLastPieceNumber = 2147483647;

// How one family of systems spells paths: the characters that end a folder name
// (and so stop the scan for an extension), and the one used to join folder and name.
struct PathSyntax {
    std::string_view folderDelimiters;
    char separator;
};

inline constexpr PathSyntax WindowsPaths{"\\:", '\\'};
inline constexpr PathSyntax PosixPaths{"/", '/'};
#ifdef _WIN32
inline constexpr PathSyntax NativePaths = WindowsPaths;
#else
inline constexpr PathSyntax NativePaths = PosixPaths;
#endif

// The piece number in decimal, zero-padded to at least three digits ("007", "1000").
std::string NumberText(std::uint32_t number);

// The piece number zero-padded to at least `digits` digits, as other tools number pieces:
// GNU split -d writes "00", "01", ...; others "0001".
std::string NumberText(std::uint32_t number, std::size_t digits);

// From the last dot to the end, dot included, unless a folder delimiter follows that dot;
// empty when the name has no extension. The one-argument forms use the platform's paths.
std::string LastExtension(std::string_view name);
std::string LastExtension(std::string_view name, const PathSyntax& syntax);

// The name without its last extension ("holiday" for "holiday.avi", "film.avi" for "film.avi.001"):
// the name a file bears without its type. A path keeps its folders.
std::string WithoutLastExtension(std::string_view name, const PathSyntax& syntax = NativePaths);

// The name without its last extension, followed by newExtension.
std::string ReplaceLastExtension(std::string_view name, std::string_view newExtension);
std::string ReplaceLastExtension(std::string_view name, std::string_view newExtension, const PathSyntax& syntax);

// The name of piece `number`: the last extension of `name` gives way to "." + NumberText(number).
std::string PieceFileName(std::string_view name, std::uint32_t number);
std::string PieceFileName(std::string_view name, std::uint32_t number, const PathSyntax& syntax);
// The same with numbers padded to at least `digits` digits.
std::string PieceFileName(std::string_view name, std::uint32_t number, std::size_t digits);

// How many pieces a file of sourceSize bytes gives in pieces of pieceSize (at least 1): one
// more than the whole pieces it holds, so an exact multiple ends with an empty piece.
std::int64_t PieceCount(std::int64_t sourceSize, std::int64_t pieceSize);

// The piece size that cuts a file of sourceSize bytes into exactly `count` pieces by the rule of
// PieceCount, the last smaller than the others. Any file of at least count x (count - 1) bytes
// can be; for a smaller one, or a count below 1, throws Error saying so.
std::int64_t PieceSizeForCount(std::int64_t sourceSize, std::int64_t count);

// Throws Error naming `name` when it cannot name files of their own in one folder: it is
// empty, "." or "..", or holds a folder delimiter ('/' counts everywhere).
void RequireUsablePieceName(std::string_view name);

// The name template of pieces called `name` cut from a file of type `fileType` (".avi"):
// name, then the type twice, so that the piece number takes the place of the second
// ("holiday" gives "holiday.avi.avi", pieces "holiday.avi.001", ...). Throws as
// RequireUsablePieceName does.
std::string NameTemplate(std::string_view name, std::string_view fileType);

// The piece number that `extension` spells exactly as PieceFileName writes it (".007" is 7);
// nothing for any other text (".7", ".0007", ".000", ".txt").
std::optional<std::uint32_t> PieceNumberOf(std::string_view extension);

// The number that `extension` spells exactly as NumberText(number, digits) writes it, 0 included.
std::optional<std::uint32_t> PieceNumberOf(std::string_view extension, std::size_t digits);

// How many digits at least the numbers of a set have, seen from one piece's extension: ".001",
// ".000" and ".1000" give 3 (this program's own sets), ".00" and ".07" 2 (GNU split -d), ".0001"
// 4, ".5" 1. Nothing for an extension that is no number.
std::optional<std::size_t> NumberingDigits(std::string_view extension);

// The part of a path after its last folder delimiter; the whole path when it has none.
std::string FileNameOf(std::string_view path, const PathSyntax& syntax = NativePaths);

// The part of a path up to and including its last folder delimiter; empty when it has none.
std::string FolderOf(std::string_view path, const PathSyntax& syntax = NativePaths);

// folder, the separator, then name; the separator goes in whatever the folder ends with.
std::string JoinPath(std::string_view folder, std::string_view name, const PathSyntax& syntax = NativePaths);

// The path of piece 1 of the set that a split of `nameTemplate` into `targetFolder` makes: the
// path a join starts from, and the one a set's checksum and recovery files are named after.
std::string FirstPiecePath(std::string_view targetFolder, std::string_view nameTemplate);

} // namespace fendrel
