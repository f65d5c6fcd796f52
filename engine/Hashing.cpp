#include "engine/Hashing.h"

#include "engine/Sha256.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace fendrel {
namespace {

// Large enough that SHA-256 runs at full speed, small enough that two hashing threads stay
// within the program's few MiB.
constexpr std::size_t kHashedAtOnce = 256 * 1024;

} // namespace

HashingThread::HashingThread(std::vector<HashedRange> ranges, Digests digests)
    : ranges_(std::move(ranges)), digestsWanted_(digests), thread_([this](std::stop_token stop) { Run(stop); }) {}

HashingThread::~HashingThread() {
    thread_.request_stop();
}

void HashingThread::Run(std::stop_token stop) {
    try {
        const auto buffer = std::make_unique_for_overwrite<std::byte[]>(kHashedAtOnce);
        Sha256 digest;
        for (const HashedRange& range : ranges_) {
            std::optional<FileStream> opened;
            if (range.file == nullptr) {
                opened.emplace(FileStream::OpenRead(range.path));
            }
            const FileStream& file = range.file ? *range.file : *opened;
            for (std::int64_t done = 0; done < range.count && !stop.stop_requested();) {
                const auto wanted = static_cast<std::size_t>(
                    std::min<std::int64_t>(range.count - done, static_cast<std::int64_t>(kHashedAtOnce)));
                const std::size_t got = file.ReadAt(range.offset + done, buffer.get(), wanted);
                if (got == 0) {
                    break; // a file that shrank: its digest will not match
                }
                digest.Update(buffer.get(), got);
                done += static_cast<std::int64_t>(got);
            }
            if (stop.stop_requested()) {
                return;
            }
            if (digestsWanted_ == Digests::EachRange) {
                const std::lock_guard lock(mutex_);
                digests_.push_back(std::exchange(digest, Sha256()).HexDigest());
            }
        }
        if (digestsWanted_ == Digests::AllRanges) {
            const std::lock_guard lock(mutex_);
            digests_.push_back(digest.HexDigest());
        }
    } catch (...) {
        const std::lock_guard lock(mutex_);
        error_ = std::current_exception();
    }
}

std::vector<std::string> HashingThread::DigestsSoFar() const {
    const std::lock_guard lock(mutex_);
    return digests_;
}

std::vector<std::string> HashingThread::Wait() {
    if (thread_.joinable()) {
        thread_.join();
    }
    if (error_) {
        std::rethrow_exception(error_);
    }
    return digests_;
}

} // namespace fendrel
