#include "engine/par2/FileHashers.h"

namespace fendrel::par2 {

FileHashers::FileHashers(std::size_t files, std::int64_t sliceSize) : hashers_(files, FileHasher(sliceSize)) {}

void FileHashers::Update(std::span<const std::span<const std::byte>> runs) {
    for (std::size_t file = 0; file < runs.size(); ++file) {
        hashers_[file].Update(runs[file]);
    }
}

std::vector<FileHasher::Checksums> FileHashers::Final() {
    std::vector<FileHasher::Checksums> checksums;
    for (FileHasher& hasher : hashers_) {
        checksums.push_back(hasher.Final());
    }
    return checksums;
}

std::size_t FileHashers::Width() {
    return 1;
}

} // namespace fendrel::par2
