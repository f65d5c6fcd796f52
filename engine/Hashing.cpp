#include "engine/Hashing.h"

#include "engine/Error.h"
#include "engine/Sha256.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace fendrel {
namespace {

// How long a wait for the readers may go without asking the bar whether to cancel.
constexpr std::chrono::milliseconds kLongestWithoutAsking{100};

} // namespace

BytesInFlight::BytesInFlight(std::vector<Reader> readers)
    : readers_(std::move(readers)), memory_(std::make_unique_for_overwrite<std::byte[]>(kBuffers * kBufferSize)),
      bytes_(kBuffers), takenCount_(readers_.size()) {
    for (std::size_t reader = 0; reader < readers_.size(); ++reader) {
        threads_.emplace_back([this, reader] { Run(reader); });
    }
}

BytesInFlight::~BytesInFlight() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    passed_.notify_all();
    threads_.clear();
}

std::size_t BytesInFlight::SlowestReader() const {
    return readers_.empty() ? passedCount_ : *std::min_element(takenCount_.begin(), takenCount_.end());
}

void BytesInFlight::Run(std::size_t reader) {
    for (std::size_t next = 0;; ++next) {
        std::span<const std::byte> bytes;
        {
            std::unique_lock lock(mutex_);
            passed_.wait(lock, [&] { return stop_ || passedCount_ > next; });
            if (stop_) {
                return;
            }
            bytes = {memory_.get() + next % kBuffers * kBufferSize, bytes_[next % kBuffers]};
        }
        try {
            readers_[reader](bytes);
        } catch (...) {
            const std::lock_guard lock(mutex_);
            error_ = error_ ? error_ : std::current_exception();
            stop_ = true;
        }
        {
            const std::lock_guard lock(mutex_);
            takenCount_[reader] = next + 1;
        }
        taken_.notify_all();
    }
}

std::span<std::byte> BytesInFlight::NextBuffer() {
    std::unique_lock lock(mutex_);
    taken_.wait(lock, [&] { return stop_ || passedCount_ - SlowestReader() < kBuffers; });
    if (error_) {
        std::rethrow_exception(error_);
    }
    return {memory_.get() + passedCount_ % kBuffers * kBufferSize, kBufferSize};
}

void BytesInFlight::Pass(std::size_t bytes) {
    {
        const std::lock_guard lock(mutex_);
        bytes_[passedCount_ % kBuffers] = bytes;
        ++passedCount_;
    }
    passed_.notify_all();
}

void BytesInFlight::Wait(TProgressBar& progress) {
    // Asked at least once: a stop asked while the last buffers were hashed is obeyed however quick they were.
    for (bool over = false; !over;) {
        if (progress.CancelRequested()) {
            throw Cancelled();
        }
        std::unique_lock lock(mutex_);
        over =
            taken_.wait_for(lock, kLongestWithoutAsking, [&] { return stop_ || SlowestReader() == passedCount_; });
        if (error_) {
            std::rethrow_exception(error_);
        }
    }
}

struct SetHashing::State {
    std::vector<std::int64_t> rangeSizes;
    Whole whole;
    // The reader of the ranges: the one being hashed, and what is left of it.
    std::size_t range = 0;
    std::int64_t rangeLeft = 0;
    Sha256 rangeDigest;
    Sha256 wholeDigest;
    mutable std::mutex mutex;
    std::vector<std::string> rangeDigests;

    // Ends the ranges that are complete, empty ones among them.
    void EndFullRanges() {
        while (range < rangeSizes.size() && rangeLeft == 0) {
            std::string digest = std::exchange(rangeDigest, Sha256()).HexDigest();
            {
                const std::lock_guard lock(mutex);
                rangeDigests.push_back(std::move(digest));
            }
            if (++range < rangeSizes.size()) {
                rangeLeft = rangeSizes[range];
            }
        }
    }

    void HashRanges(std::span<const std::byte> bytes) {
        while (!bytes.empty() && range < rangeSizes.size()) {
            const auto step = static_cast<std::size_t>(std::min<std::int64_t>(rangeLeft, bytes.size()));
            rangeDigest.Update(bytes.data(), step);
            rangeLeft -= static_cast<std::int64_t>(step);
            bytes = bytes.subspan(step);
            EndFullRanges();
        }
    }
};

SetHashing::SetHashing(std::vector<std::int64_t> rangeSizes, Whole whole) : state_(std::make_unique<State>()) {
    state_->rangeSizes = std::move(rangeSizes);
    state_->whole = whole;
    state_->rangeLeft = state_->rangeSizes.empty() ? 0 : state_->rangeSizes.front();
    state_->EndFullRanges();
}

SetHashing::~SetHashing() = default;

std::vector<BytesInFlight::Reader> SetHashing::Readers() {
    State& state = *state_;
    std::vector<BytesInFlight::Reader> readers{
        [&state](std::span<const std::byte> bytes) { state.HashRanges(bytes); }};
    if (state.whole == Whole::Hashed) {
        readers.emplace_back(
            [&state](std::span<const std::byte> bytes) { state.wholeDigest.Update(bytes.data(), bytes.size()); });
    }
    return readers;
}

std::vector<std::string> SetHashing::RangeDigestsFrom(std::size_t first) const {
    const std::lock_guard lock(state_->mutex);
    const std::vector<std::string>& digests = state_->rangeDigests;
    return {digests.begin() + static_cast<std::ptrdiff_t>(std::min(first, digests.size())), digests.end()};
}

std::string SetHashing::WholeDigest() {
    return state_->wholeDigest.HexDigest();
}

} // namespace fendrel
