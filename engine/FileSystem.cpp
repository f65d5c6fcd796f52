// The parts of the file layer that the standard library covers on every system.
#include "engine/FileStream.h"

#include <filesystem>

namespace fendrel {
namespace {

// The engine's paths are UTF-8 on every system; a path made from a plain string would take the
// system's code page on Windows.
std::filesystem::path FromUtf8(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string Utf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

} // namespace

// Gives bare entry names, in whatever order the system lists them. An empty folder string means
// the current one.
std::vector<std::string> FolderEntries(const std::string& folder) {
    const std::string shown = folder.empty() ? "." : folder;
    std::vector<std::string> names;
    std::error_code failed;
    // A failed open or step sets the error code instead of throwing, and the loop ends. The check
    // after it then throws, so a partly read folder is never returned as if it were complete.
    for (std::filesystem::directory_iterator entry(FromUtf8(shown), failed), end; !failed && entry != end;
         entry.increment(failed)) {
        names.push_back(Utf8(entry->path().filename()));
    }
    if (failed) {
        throw PathError("Cannot list the folder ", shown, ". " + failed.message(), failed);
    }
    return names;
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty()) {
        return path;
    }
    std::error_code ignored;
    // On failure this is an empty path, and the caller gets the path back unchanged. The
    // normalising works on the text alone: "a/../b" ends in "b" even where "a" is a link.
    const std::filesystem::path absolute = std::filesystem::absolute(FromUtf8(path), ignored);
    return absolute.empty() ? path : Utf8(absolute.lexically_normal());
}

std::string QuotedPath(const std::string& path) {
    std::string quoted(1, '"');
    quoted += AbsolutePath(path);
    quoted += '"';
    return quoted;
}

// A pipe or a device counts as existing too; a folder does not, nor does a path InfoAt has no
// facts for.
bool FileExists(const std::string& path) {
    const auto info = InfoAt(path);
    return info && info->kind != FileKind::Folder;
}

Error PathError(const std::string& before, const std::string& path, const std::string& after,
                std::error_code code) {
    return Error(before + QuotedPath(path) + after, AbsolutePath(path), code);
}

// Action "open", path "/data/a.bin" and reason "Is a directory" give: Cannot open file
// "/data/a.bin". Is a directory
Error FileError(const std::string& action, const std::string& path, const std::string& reason,
                std::error_code code) {
    return PathError("Cannot " + action + " file ", path, ". " + reason, code);
}

std::string KindReason(FileKind kind) {
    switch (kind) {
    case FileKind::Regular:
        return "Is a file";
    case FileKind::Folder:
        return "Is a directory";
    case FileKind::Link:
        return "Is a symbolic link";
    case FileKind::Pipe:
        return "Is a named pipe";
    case FileKind::Socket:
        return "Is a socket";
    case FileKind::Device:
    case FileKind::Disk:
        return "Is a device";
    case FileKind::Other:
        break;
    }
    return "Is not a regular file";
}

} // namespace fendrel
