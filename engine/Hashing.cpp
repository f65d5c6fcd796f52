#include "engine/Hashing.h"

#include "engine/Error.h"
#include "engine/Sha256.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <utility>

namespace fendrel {
namespace {

// Large enough that SHA-256 runs at full speed, small enough that two hashing threads stay
// within the program's few MiB.
constexpr std::size_t kHashedAtOnce = 256 * 1024;

// How long a wait for the digests may go without asking the bar whether to cancel.
constexpr std::chrono::milliseconds kLongestWithoutAsking{100};

} // namespace

void WrittenSoFar::Advance(std::int64_t bytes) {
    {
        const std::lock_guard lock(mutex_);
        bytes_ = bytes;
    }
    advanced_.notify_all();
}

bool WrittenSoFar::WaitFor(std::int64_t bytes, std::stop_token stop) const {
    std::unique_lock lock(mutex_);
    return advanced_.wait(lock, stop, [&] { return bytes_ >= bytes; });
}

HashingThread::HashingThread(std::vector<HashedRange> ranges, Digests digests, const WrittenSoFar* written)
    : ranges_(std::move(ranges)), digestsWanted_(digests), written_(written),
      thread_([this](std::stop_token stop) { Run(stop); }) {}

HashingThread::~HashingThread() {
    thread_.request_stop();
}

// `start`: where the range begins among all the ranges' bytes, as WrittenSoFar counts them.
void HashingThread::HashRange(const HashedRange& range, std::int64_t start, Sha256& digest, std::byte* buffer,
                              std::stop_token stop) const {
    std::optional<FileStream> opened;
    for (std::int64_t done = 0; done < range.count && !stop.stop_requested();) {
        const auto wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(range.count - done, static_cast<std::int64_t>(kHashedAtOnce)));
        if (written_ && !written_->WaitFor(start + done + static_cast<std::int64_t>(wanted), stop)) {
            return;
        }
        if (range.file == nullptr && !opened) {
            opened.emplace(FileStream::OpenRead(range.path, FileStream::Accepts::RegularFilesNoLinks));
        }
        const FileStream& file = range.file ? *range.file : *opened;
        const std::size_t got = file.ReadAt(range.offset + done, buffer, wanted);
        if (got == 0) {
            return; // a file that shrank: its digest will not match
        }
        digest.Update(buffer, got);
        done += static_cast<std::int64_t>(got);
    }
}

void HashingThread::Run(std::stop_token stop) {
    try {
        const auto buffer = std::make_unique_for_overwrite<std::byte[]>(kHashedAtOnce);
        Sha256 digest;
        std::int64_t start = 0;
        for (const HashedRange& range : ranges_) {
            HashRange(range, start, digest, buffer.get(), stop);
            start += range.count;
            if (stop.stop_requested()) {
                break;
            }
            if (digestsWanted_ == Digests::EachRange) {
                const std::lock_guard lock(mutex_);
                digests_.push_back(std::exchange(digest, Sha256()).HexDigest());
            }
        }
        if (digestsWanted_ == Digests::AllRanges && !stop.stop_requested()) {
            const std::lock_guard lock(mutex_);
            digests_.push_back(digest.HexDigest());
        }
    } catch (...) {
        const std::lock_guard lock(mutex_);
        error_ = std::current_exception();
    }
    {
        const std::lock_guard lock(mutex_);
        over_ = true;
    }
    ended_.notify_all();
}

std::vector<std::string> HashingThread::DigestsFrom(std::size_t first) const {
    const std::lock_guard lock(mutex_);
    return {digests_.begin() + static_cast<std::ptrdiff_t>(std::min(first, digests_.size())), digests_.end()};
}

std::vector<std::string> HashingThread::Wait(TProgressBar& progress) {
    // Asked at least once: a stop asked while the last digests were made is obeyed however quick they were.
    for (bool over = false; !over;) {
        if (progress.CancelRequested()) {
            thread_.request_stop();
            throw Cancelled();
        }
        std::unique_lock lock(mutex_);
        over = ended_.wait_for(lock, kLongestWithoutAsking, [&] { return over_; });
    }
    thread_.join();
    if (error_) {
        std::rethrow_exception(error_);
    }
    return digests_;
}

} // namespace fendrel
