#include "engine/ReplacingFile.h"

#include "engine/Error.h"
#include "engine/PieceNames.h"

#include <random>

namespace fendrel {
namespace {

// Enough of the file's name to recognise it, short enough that the temporary name stays
// within the 255 bytes a file name may have even for the longest names.
constexpr std::size_t kNameBytesKept = 100;
constexpr std::string_view kMarker = ".fendrel-";
constexpr int kRandomLetters = 6;
// Names are random; finding this many taken in a row means something else is wrong.
constexpr int kAttempts = 100;

std::string ShortenedName(std::string name) {
    if (name.size() > kNameBytesKept) {
        std::size_t cut = kNameBytesKept;
        // Never in the middle of a UTF-8 character.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        name.resize(cut);
    }
    return name;
}

std::string RandomLetters(std::mt19937& generator) {
    constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
    std::string letters;
    for (int count = 0; count < kRandomLetters; ++count) {
        letters += kLetters[pick(generator)];
    }
    return letters;
}

// The file about to be replaced, held against other writers. One that may not be written (a
// read-only file) is replaced like any other, since only the folder's access counts for that:
// it is left unheld, as nobody but its owner could write it anyway.
std::optional<FileStream> HoldReplaced(const std::string& path) {
    try {
        return FileStream::HoldExisting(path);
    } catch (const Error& error) {
        if (error.Reason() != std::errc::permission_denied) {
            throw;
        }
        return std::nullopt;
    }
}

bool IsRefusedByFolder(std::error_code reason) {
    return reason == std::errc::permission_denied || reason == std::errc::operation_not_permitted ||
           reason == std::errc::read_only_file_system;
}

// A temporary file that cannot be made is the folder's doing, which the user must be told of:
// the file they named may well be writable itself.
Error TemporaryFileError(const std::string& path, const Error& error) {
    return FileError("create", path,
                     error.Reason().message() +
                         ": the file is written beside it first, and no new file can be made "
                         "in the folder " +
                         QuotedPath(FolderOf(AbsolutePath(path))),
                     error.Reason());
}

} // namespace

ReplacingFile::ReplacingFile(const std::string& path, Permissions permissions)
    : path_(path), replaced_(HoldReplaced(path)) {
    std::mt19937 generator(std::random_device{}());
    const std::string stem = FolderOf(path) + "." + ShortenedName(FileNameOf(path)) + std::string(kMarker);
    for (int attempt = 0; attempt < kAttempts && !stream_; ++attempt) {
        temporaryPath_ = stem + RandomLetters(generator);
        std::optional<FileStream> created;
        try {
            created = FileStream::CreateNew(temporaryPath_, permissions, path);
        } catch (const Error& error) {
            temporaryPath_.clear();
            if (IsRefusedByFolder(error.Reason())) {
                throw TemporaryFileError(path, error);
            }
            throw;
        }
        if (created) {
            stream_.emplace(std::move(*created));
        }
    }
    if (!stream_) {
        temporaryPath_.clear();
        throw FileError("create", path, "No free temporary name beside it");
    }
}

ReplacingFile::~ReplacingFile() {
    if (!committed_ && !temporaryPath_.empty()) {
        stream_.reset();
        RemoveEntry(temporaryPath_);
    }
}

void ReplacingFile::Commit() {
    stream_->Close();
    // Let go of the old file first: Windows moves nothing over a file that is open.
    replaced_.reset();
    MoveIntoPlace(temporaryPath_, path_);
    committed_ = true;
}

} // namespace fendrel
