#include "engine/par2/FileHashers.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace fendrel::par2 {

FileHashers::FileHashers(std::size_t files, std::int64_t sliceSize) : hashers_(files, FileHasher(sliceSize)) {}

void FileHashers::Update(std::span<const std::span<const std::byte>> runs) {
    if (runs.size() > hashers_.size()) {
        throw std::invalid_argument("runs for " + std::to_string(runs.size()) + " files given to hashers of " +
                                    std::to_string(hashers_.size()));
    }
    FileHasher::UpdateTogether(std::span(hashers_).first(runs.size()), runs);
}

std::vector<FileHasher::Checksums> FileHashers::Final() {
    FileHasher::EndLastSlices(hashers_);
    std::vector<FileHasher::Checksums> checksums;
    for (FileHasher& hasher : hashers_) {
        checksums.push_back(hasher.Final());
    }
    return checksums;
}

std::size_t FileHashers::Width() {
    // Each file takes two lanes: its whole and its current slice.
    return std::max<std::size_t>(1, Md5Lanes() / 2);
}

} // namespace fendrel::par2
