#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <set>
#include <vector>

namespace fendrel {

// What the threads that copy pieces share with the thread that reports their progress. Pieces
// are handed out in number order; once one fails, none above it is started, and those below it
// run to their end, so that the pieces left are those a one-thread split would leave.
class SplitState {
public:
    SplitState(std::int64_t pieceCount, unsigned copyingThreads);

    // For the copying threads. Claim gives the next piece to copy, or 0 when there is none left
    // to start.
    std::int64_t Claim();
    bool IsAbandoned(std::int64_t number) const; // a piece below it failed, or the caller gave up
    void Created(std::int64_t number);
    void Copied(std::int64_t bytes); // more bytes written
    void Finished(std::int64_t number);
    void Failed(std::int64_t number, std::exception_ptr error);
    void ThreadEnded();

    // For the reporting thread: waits until there is something new in `known`, every copying
    // thread has ended (`over`), or `atMost` has passed.
    struct News {
        std::int64_t piecesInOrder = 0; // pieces 1 to this one are written
        std::int64_t bytes = 0;
        bool over = false;
    };
    News WaitForNews(const News& known, std::chrono::milliseconds atMost);
    // Stops handing out pieces and asks the running copies to stop.
    void GiveUp();

    // Once every copying thread has ended: the lowest piece that failed (0: none), its error,
    // and the pieces made by this split numbered above it.
    std::int64_t FailedPiece() const { return failedPiece_; }
    std::exception_ptr Failure() const { return failure_; }
    std::vector<std::int64_t> CreatedAbove(std::int64_t number) const;
    // Every piece the copying threads made (piece 1 is the caller's), for a split given up.
    std::vector<std::int64_t> Created() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t pieceCount_;
    std::int64_t nextPiece_ = 1;
    // Only pieces above piecesInOrder_ are kept: a few, however many pieces there are.
    std::set<std::int64_t> created_;
    std::set<std::int64_t> finished_;
    std::int64_t piecesInOrder_ = 0;
    std::int64_t bytes_ = 0;
    unsigned running_;
    bool givenUp_ = false;
    std::int64_t failedPiece_ = 0;
    std::exception_ptr failure_;
};

} // namespace fendrel
