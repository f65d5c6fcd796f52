/*
 * Splits a stream of bytes into files by their known sizes and reports each hashed file's
 * checksums through a callback. Update drives it: Begin decides how the current file is handled,
 * Take feeds it bytes, and End closes it and moves on. A file either streams through its own
 * hasher, is copied into a shared buffer until its group is complete, or is merely counted past.
 */
#include "engine/par2/PassingFilesHasher.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace fendrel::par2 {

PassingFilesHasher::PassingFilesHasher(std::vector<File> files, Done done, std::size_t groupSize)
    : files_(std::move(files)), done_(std::move(done)), groupSize_(groupSize) {}

bool PassingFilesHasher::Gatherable(const File& file) {
    // Tests that a slice size is present, not its value: a slice size of 0 still counts as hashed.
    return file.sliceSize && file.size <= kGatheredMost;
}

bool PassingFilesHasher::JoinsGroup(std::size_t file, std::size_t groupStart) const {
    return file - groupStart < groupSize_ && Gatherable(files_[file]) &&
           files_[file].sliceSize == files_[groupStart].sliceSize;
}

// The group that starts at the current file: the files after it that may join it. A file alone
// streams, as gathering it would gain nothing.
void PassingFilesHasher::PlanGroup() {
    std::size_t end = current_;
    while (end < files_.size() && JoinsGroup(end, current_)) {
        ++end;
    }
    // Returning here leaves groupEnd_ at or below current_, so InGroup() stays false and Begin
    // makes a streaming hasher.
    if (end - current_ < 2) {
        return;
    }
    groupStart_ = current_;
    groupEnd_ = end;
    if (gathered_.empty()) {
        gathered_ = LargeBuffer(static_cast<std::size_t>(MostGathered()));
    }
    gatheredBytes_ = 0;
}

void PassingFilesHasher::Begin() {
    const File& file = files_[current_];
    left_ = file.size;
    begun_ = true;
    if (current_ >= groupEnd_) {
        PlanGroup();
    }
    if (!InGroup() && file.sliceSize) {
        streamed_.emplace(*file.sliceSize);
    }
}

void PassingFilesHasher::Take(std::span<const std::byte> bytes) {
    if (streamed_) {
        streamed_->Update(bytes);
    } else if (InGroup()) {
        std::memcpy(gathered_.data() + gatheredBytes_, bytes.data(), bytes.size());
        gatheredBytes_ += bytes.size();
    }
    left_ -= static_cast<std::int64_t>(bytes.size());
}

void PassingFilesHasher::End() {
    begun_ = false;
    if (streamed_) {
        done_(current_, streamed_->Final());
        streamed_.reset();
    }
    // Worked out before current_ moves on, since InGroup() would be false for the group's last
    // file afterwards.
    const bool groupWhole = InGroup() && current_ + 1 == groupEnd_;
    ++current_;
    if (groupWhole) {
        HashGroup();
    }
}

void PassingFilesHasher::HashGroup() {
    std::vector<std::span<const std::byte>> runs;
    std::size_t offset = 0;
    for (std::size_t file = groupStart_; file < groupEnd_; ++file) {
        const auto size = static_cast<std::size_t>(files_[file].size);
        runs.emplace_back(gathered_.data() + offset, size);
        offset += size;
    }
    FileHashers hashers(runs.size(), *files_[groupStart_].sliceSize);
    hashers.Update(runs);
    std::vector<FileHasher::Checksums> checksums = hashers.Final();
    for (std::size_t index = 0; index < checksums.size(); ++index) {
        done_(groupStart_ + index, std::move(checksums[index]));
    }
    if (std::none_of(files_.begin() + static_cast<std::ptrdiff_t>(groupEnd_), files_.end(), Gatherable)) {
        gathered_ = LargeBuffer(); // the last group: its memory goes back for what comes after
    }
}

std::int64_t PassingFilesHasher::MostGathered() const {
    std::int64_t largest = 0;
    for (const File& file : files_) {
        if (Gatherable(file)) {
            largest = std::max(largest, file.size);
        }
    }
    // No group can outgrow this: with a largest gatherable file of 1 MiB and groups of 8, it gives
    // 8 MiB.
    return groupSize_ > 1 ? largest * static_cast<std::int64_t>(groupSize_) : 0;
}

void PassingFilesHasher::Update(std::span<const std::byte> bytes) {
    while (current_ < files_.size()) {
        if (!begun_) {
            Begin();
        }
        // With 10 bytes left and 25 given, the file takes 10 and the next one starts on the other
        // 15. An empty file takes none and ends at once.
        const auto step = static_cast<std::size_t>(std::min<std::int64_t>(left_, bytes.size()));
        Take(bytes.first(step));
        bytes = bytes.subspan(step);
        if (left_ > 0) {
            return;
        }
        End();
    }
}

} // namespace fendrel::par2
