/*
 * Keeps one mutex-guarded record that the copying threads update and the reporting thread waits
 * on. A copier repeats Claim, Copied and Finished or Failed, then calls ThreadEnded once. The
 * reporter hands its last News back to WaitForNews until it is over.
 */
#include "engine/SplitState.h"

namespace fendrel {

// running_ starts at the full count, so the reporter cannot see 0 before every thread has ended.
SplitState::SplitState(std::int64_t pieceCount, unsigned copyingThreads)
    : pieceCount_(pieceCount), running_(copyingThreads) {}

std::int64_t SplitState::Claim() {
    const std::lock_guard lock(mutex_);
    if (givenUp_ || failedPiece_ != 0 || nextPiece_ > pieceCount_) {
        return 0;
    }
    return nextPiece_++;
}

bool SplitState::IsAbandoned(std::int64_t number) const {
    const std::lock_guard lock(mutex_);
    return givenUp_ || (failedPiece_ != 0 && failedPiece_ < number);
}

void SplitState::Created(std::int64_t number) {
    const std::lock_guard lock(mutex_);
    created_.insert(number);
}

void SplitState::Copied(std::int64_t bytes) {
    {
        const std::lock_guard lock(mutex_);
        bytes_ += bytes;
    }
    changed_.notify_one();
}

void SplitState::Finished(std::int64_t number) {
    {
        const std::lock_guard lock(mutex_);
        finished_.insert(number);
        // Pieces may finish out of order: with 1 written and 3 waiting, finishing 2 moves
        // piecesInOrder_ to 3.
        while (finished_.erase(piecesInOrder_ + 1) == 1) {
            created_.erase(++piecesInOrder_);
        }
    }
    changed_.notify_one();
}

void SplitState::Failed(std::int64_t number, std::exception_ptr error) {
    const std::lock_guard lock(mutex_);
    // The lowest number wins: failures of 5, then 3, keep 3 and its error.
    if (failedPiece_ == 0 || number < failedPiece_) {
        failedPiece_ = number;
        failure_ = error;
    }
}

void SplitState::ThreadEnded() {
    {
        const std::lock_guard lock(mutex_);
        --running_;
    }
    changed_.notify_one();
}

SplitState::News SplitState::WaitForNews(const News& known, std::chrono::milliseconds atMost) {
    std::unique_lock lock(mutex_);
    // Comparing with known catches a change made before the wait began.
    changed_.wait_for(lock, atMost, [&] {
        return piecesInOrder_ != known.piecesInOrder || bytes_ != known.bytes || running_ == 0;
    });
    return {piecesInOrder_, bytes_, running_ == 0};
}

void SplitState::GiveUp() {
    const std::lock_guard lock(mutex_);
    givenUp_ = true;
}

std::vector<std::int64_t> SplitState::Created() const {
    // CreatedAbove locks mutex_ itself, and a std::mutex is not recursive, so it must not be held
    // here.
    std::vector<std::int64_t> numbers = CreatedAbove(1);
    // Pieces written in order are no longer kept in created_.
    for (std::int64_t number = 2; number <= piecesInOrder_; ++number) {
        numbers.push_back(number);
    }
    return numbers;
}

std::vector<std::int64_t> SplitState::CreatedAbove(std::int64_t number) const {
    const std::lock_guard lock(mutex_);
    return {created_.upper_bound(number), created_.end()};
}

} // namespace fendrel
