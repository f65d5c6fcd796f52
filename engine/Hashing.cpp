/*
 * Passes one stream of buffers to several readers at once, each of which sees the buffers in
 * order. A filler calls NextBuffer, fills the span and hands it over with Pass, over and over,
 * then calls Wait for the readers to catch up. The buffers form a ring, and a slot is reused only
 * once the slowest reader is past it. Computing readers share a pool of threads, which the filler
 * joins when it would otherwise wait; each waiting reader has its own thread. One mutex guards the
 * counts, but the readers run outside it. SetHashing supplies readers that digest consecutive
 * ranges and, on request, the whole stream.
 */
#include "engine/Hashing.h"

#include "engine/Error.h"
#include "engine/Sha256.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <utility>

namespace fendrel {
namespace {

// How long a wait for the readers may go without asking the bar whether to cancel.
constexpr std::chrono::milliseconds kLongestWithoutAsking{100};

} // namespace

BytesInFlight::BytesInFlight(std::vector<Reader> readers, std::vector<Reader> waitingReaders,
                             std::size_t bufferSize)
    : readers_(std::move(readers)), computing_(readers_.size()), bufferSize_(bufferSize),
      memory_(std::make_unique_for_overwrite<std::byte[]>(kBuffers * bufferSize)), bytes_(kBuffers) {
    // Computing readers keep the indices below computing_, and the waiting ones follow. The counts
    // must have their full size before the first thread starts, for the threads use them at once.
    std::move(waitingReaders.begin(), waitingReaders.end(), std::back_inserter(readers_));
    takenCount_.assign(readers_.size(), 0);
    busy_.assign(readers_.size(), false);
    // One core is left to the filler. An unknown core count is reported as 0 and taken as 2, which
    // gives one thread; 3 computing readers on 8 cores get 3.
    const unsigned cores = std::max(std::thread::hardware_concurrency(), 2u);
    for (std::size_t thread = 0; thread < std::min<std::size_t>(computing_, cores - 1); ++thread) {
        threads_.emplace_back([this] { RunTurns(); });
    }
    for (std::size_t reader = computing_; reader < readers_.size(); ++reader) {
        threads_.emplace_back([this, reader] { RunOwn(reader); });
    }
}

// Buffers not yet taken are dropped, so Wait must come first if they matter. The flag is set under
// the lock so that no thread misses it between its test and its sleep.
BytesInFlight::~BytesInFlight() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    turnReady_.notify_all();
    ownReady_.notify_all();
    threads_.clear();
}

std::size_t BytesInFlight::SlowestReader() const {
    // With no readers, every passed buffer counts as taken, so the filler never waits.
    return readers_.empty() ? passedCount_ : *std::min_element(takenCount_.begin(), takenCount_.end());
}

// Picks the idle computing reader furthest behind. With 5 buffers passed and 3, 2 and 5 taken, it
// is reader 1. Skipping busy readers keeps each one on a single thread at a time, and so its
// buffers in order.
std::size_t BytesInFlight::NextTurn() const {
    std::size_t next = kNoTurn;
    for (std::size_t reader = 0; reader < computing_; ++reader) {
        if (!busy_[reader] && takenCount_[reader] < passedCount_ &&
            (next == kNoTurn || takenCount_[reader] < takenCount_[next])) {
            next = reader;
        }
    }
    return next;
}

std::size_t BytesInFlight::FreeTurns() const {
    std::size_t free = 0;
    for (std::size_t reader = 0; reader < computing_; ++reader) {
        free += !busy_[reader] && takenCount_[reader] < passedCount_ ? 1 : 0;
    }
    return free;
}

// Called with the lock held. A caller about to take a turn itself passes 1: of 3 free turns 2 are
// left and all sleepers are woken, of 2 one is left and one sleeper is woken, of 1 none.
void BytesInFlight::WakeTurnTakers(std::size_t keptForSelf) {
    if (turnTakersAsleep_ == 0) {
        return;
    }
    if (const std::size_t free = FreeTurns(); free > keptForSelf + 1) {
        turnReady_.notify_all();
    } else if (free == keptForSelf + 1) {
        turnReady_.notify_one();
    }
}

// The lock is held on entry and on return, but not while the reader runs. The slot cannot be
// refilled meanwhile, because the reader's count goes up only afterwards.
void BytesInFlight::TakeTurn(std::size_t reader, std::unique_lock<std::mutex>& lock) {
    const std::size_t buffer = takenCount_[reader];
    busy_[reader] = true;
    const std::span<const std::byte> bytes{memory_.get() + buffer % kBuffers * bufferSize_,
                                           bytes_[buffer % kBuffers]};
    lock.unlock();
    std::exception_ptr error;
    try {
        readers_[reader](bytes);
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    takenCount_[reader] = buffer + 1;
    busy_[reader] = false;
    if (error) {
        // The first error is kept for NextBuffer or Wait to rethrow on the filler's thread; let
        // out of a pool thread, it would end the program.
        error_ = error_ ? error_ : error;
        stop_ = true;
        turnReady_.notify_all();
        ownReady_.notify_all();
    }
    // Only the reader that was alone furthest behind makes room (or ends the flight) for the filler.
    if (fillerAsleep_ && (SlowestReader() == buffer + 1 || error)) {
        roomMade_.notify_one();
    }
}

void BytesInFlight::RunTurns() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!stop_ && NextTurn() == kNoTurn) {
            ++turnTakersAsleep_;
            turnReady_.wait(lock, [&] { return stop_ || NextTurn() != kNoTurn; });
            --turnTakersAsleep_;
        }
        if (stop_) {
            return;
        }
        // The lock has been held since the wait ended, so there is a turn to find. Others are
        // woken before this one is marked busy, hence the 1.
        const std::size_t reader = NextTurn();
        WakeTurnTakers(1);
        TakeTurn(reader, lock);
    }
}

// NextTurn looks only at computing readers, so no other thread takes this reader's turns.
void BytesInFlight::RunOwn(std::size_t reader) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!stop_ && takenCount_[reader] == passedCount_) {
            ++ownReadersAsleep_;
            ownReady_.wait(lock, [&] { return stop_ || takenCount_[reader] < passedCount_; });
            --ownReadersAsleep_;
        }
        if (stop_) {
            return;
        }
        TakeTurn(reader, lock);
    }
}

// May return with no room made, after a timeout or a spurious wake, so callers test again in a
// loop. The flag changes only under the lock, which is how TakeTurn knows whether to notify.
void BytesInFlight::WaitForRoom(std::unique_lock<std::mutex>& lock,
                                std::optional<std::chrono::steady_clock::time_point> until) {
    fillerAsleep_ = true;
    if (until) {
        roomMade_.wait_until(lock, *until);
    } else {
        roomMade_.wait(lock);
    }
    fillerAsleep_ = false;
}

std::span<std::byte> BytesInFlight::NextBuffer() {
    std::unique_lock lock(mutex_);
    // The ring is full when the slowest reader is kBuffers behind. Were kBuffers 4, with 10 passed
    // and 6 taken, slot 2 would still hold buffer 6, which is unread.
    while (!stop_ && passedCount_ - SlowestReader() >= kBuffers) {
        if (const std::size_t reader = NextTurn(); reader != kNoTurn) {
            TakeTurn(reader, lock);
        } else {
            WaitForRoom(lock, std::nullopt);
        }
    }
    if (error_) {
        std::rethrow_exception(error_);
    }
    // The filler goes back to its reading: the turns it leaves are for the threads.
    WakeTurnTakers(0);
    return {memory_.get() + passedCount_ % kBuffers * bufferSize_, bufferSize_};
}

// Follows NextBuffer, once for each buffer filled. The size is stored before the count goes up,
// and readers are given just that many bytes of the slot.
void BytesInFlight::Pass(std::size_t bytes) {
    std::unique_lock lock(mutex_);
    bytes_[passedCount_ % kBuffers] = bytes;
    ++passedCount_;
    const bool wakeOwn = ownReadersAsleep_ > 0;
    // Woken after the lock is let go, so that they do not wake only to wait for it.
    const std::size_t freeTurns = turnTakersAsleep_ > 0 ? FreeTurns() : 0;
    lock.unlock();
    if (freeTurns > 1) {
        turnReady_.notify_all();
    } else if (freeTurns == 1) {
        turnReady_.notify_one();
    }
    if (wakeOwn) {
        ownReady_.notify_all();
    }
}

// Returns once every reader has taken every passed buffer, or throws on a cancel or a reader's
// error. After a cancel the threads run on until the destructor stops them.
void BytesInFlight::Wait(TProgressBar& progress) {
    // Asked at least once: a stop asked while the last buffers were hashed is obeyed however quick
    // they were. A turn taken here is one buffer of computing, so the bar is asked often enough.
    for (bool over = false; !over;) {
        if (progress.CancelRequested()) {
            throw Cancelled();
        }
        std::unique_lock lock(mutex_);
        const auto askAgain = std::chrono::steady_clock::now() + kLongestWithoutAsking;
        while (!stop_ && !AllTaken() && std::chrono::steady_clock::now() < askAgain) {
            if (const std::size_t reader = NextTurn(); reader != kNoTurn) {
                TakeTurn(reader, lock);
            } else {
                WaitForRoom(lock, askAgain);
            }
        }
        over = stop_ || AllTaken();
        if (error_) {
            std::rethrow_exception(error_);
        }
    }
}

// The range position and both digests belong to the readers and have no lock. Only the finished
// range digests are shared while hashing runs, under the mutex.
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
        // With sizes 5, 0, 3, the fifth byte ends range 0, then range 1 at once with the digest of
        // no bytes, and stops at range 2 with 3 left.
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

    // Splits a buffer at the range ends: with sizes 5, 0, 3, a buffer of 6 bytes gives 5 to range
    // 0 and 1 to range 2. Bytes past the last range are ignored.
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
    // Ends empty ranges at the front, which would otherwise get no digest if no bytes ever came.
    state_->EndFullRanges();
}

SetHashing::~SetHashing() = default;

// The readers refer to this object's state, so it must outlive the flight that runs them.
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

// Can be called while hashing runs, to collect what is new: with 5 digests done, 3 gives the last
// two, and 5 or more gives none.
std::vector<std::string> SetHashing::RangeDigestsFrom(std::size_t first) const {
    const std::lock_guard lock(state_->mutex);
    const std::vector<std::string>& digests = state_->rangeDigests;
    return {digests.begin() + static_cast<std::ptrdiff_t>(std::min(first, digests.size())), digests.end()};
}

std::optional<std::string> SetHashing::WholeDigest() {
    if (state_->whole == Whole::NotHashed) {
        return std::nullopt;
    }
    // Read without a lock, so the reader of the whole must have finished, as it has once Wait
    // returns normally.
    return state_->wholeDigest.HexDigest();
}

} // namespace fendrel
