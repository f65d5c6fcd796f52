#include "engine/ReplacingFile.h"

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

} // namespace

ReplacingFile::ReplacingFile(const std::string& path, Permissions permissions)
    : path_(path), replaced_(FileStream::HoldExisting(path)) {
    std::mt19937 generator(std::random_device{}());
    const std::string stem = FolderOf(path) + "." + ShortenedName(FileNameOf(path)) + std::string(kMarker);
    for (int attempt = 0; attempt < kAttempts && !stream_; ++attempt) {
        temporaryPath_ = stem + RandomLetters(generator);
        if (auto created = FileStream::CreateNew(temporaryPath_, permissions, path)) {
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
