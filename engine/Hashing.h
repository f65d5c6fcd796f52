#pragma once

#include "engine/Progress.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace fendrel {

// Bytes that pass once through a few buffers: the caller fills one, hands it over, and writes it
// as it is, while every reader (a function, a hash) takes the buffers in order; a buffer is filled
// again once every reader is done with it. What the readers see is what the caller wrote, with no
// read-back. Memory: kBuffers x the buffer size.
// Readers that only compute take turns on a few threads, one fewer than the cores, and the caller
// runs them too rather than wait for room: more threads than cores would leave a core idle each time
// the system paused one of them for longer than the few buffers of slack take. A reader that may
// wait on other work has a thread of its own.
class BytesInFlight {
public:
    // Large enough for full-speed hashing and few system calls, small enough that the whole
    // flight stays within a few MiB.
    static constexpr std::size_t kBufferSize = 256 * 1024;
    // Two ahead of each reader, so that a reader never waits for the filler.
    static constexpr std::size_t kBuffers = 4;

    using Reader = std::function<void(std::span<const std::byte>)>;

    // `readers` only compute; each of `waitingReaders` may wait on work of other threads (a batch of
    // arithmetic), which must not hold up the caller. Buffers of `bufferSize` bytes.
    explicit BytesInFlight(std::vector<Reader> readers, std::vector<Reader> waitingReaders = {},
                           std::size_t bufferSize = kBufferSize);
    // Stops the readers at their next buffer and waits for them.
    ~BytesInFlight();
    BytesInFlight(const BytesInFlight&) = delete;
    BytesInFlight& operator=(const BytesInFlight&) = delete;

    // The next buffer to fill, once every reader is done with it; it stays the caller's to
    // write until the next call. Throws the error that stopped a reader.
    std::span<std::byte> NextBuffer();
    // Hands the first `bytes` bytes of the buffer NextBuffer gave to the readers.
    void Pass(std::size_t bytes);

    // Waits until every reader has taken every buffer passed; throws the error that stopped a
    // reader, and Cancelled (after stopping them) when the bar asks to cancel meanwhile.
    void Wait(TProgressBar& progress);

private:
    static constexpr std::size_t kNoTurn = static_cast<std::size_t>(-1);

    void RunTurns();                 // a thread that takes turns at the computing readers
    void RunOwn(std::size_t reader); // the thread of a waiting reader
    std::size_t NextTurn() const;    // the computing reader furthest behind that is free, or kNoTurn
    void TakeTurn(std::size_t reader, std::unique_lock<std::mutex>& lock); // its next buffer
    std::size_t SlowestReader() const; // buffers taken by the reader furthest behind
    bool AllTaken() const { return SlowestReader() == passedCount_; }

    std::size_t FreeTurns() const;                // computing readers with a buffer to take and no thread at it
    void WakeTurnTakers(std::size_t keptForSelf); // for the free turns beyond those the caller takes
    // Sleeps until the filler may have room, or until `until`.
    void WaitForRoom(std::unique_lock<std::mutex>& lock,
                     std::optional<std::chrono::steady_clock::time_point> until);

    std::vector<Reader> readers_; // the computing ones first
    std::size_t computing_;
    std::size_t bufferSize_;
    std::unique_ptr<std::byte[]> memory_;
    mutable std::mutex mutex_;
    // Each kind of thread sleeps on its own condition and is woken only for what it waits for: a
    // wake-up is dear (a system call and a switch), and one that finds nothing to do costs two.
    std::condition_variable turnReady_; // for the turn-taking threads: a computing reader's buffer
    std::condition_variable ownReady_;  // for the waiting readers' threads: a buffer passed
    std::condition_variable roomMade_;  // for the filler: the reader furthest behind moved on
    std::size_t turnTakersAsleep_ = 0;
    std::size_t ownReadersAsleep_ = 0;
    bool fillerAsleep_ = false;
    std::size_t passedCount_ = 0;
    std::vector<std::size_t> bytes_;      // of each buffer passed, by its place in the ring
    std::vector<std::size_t> takenCount_; // by each reader
    std::vector<bool> busy_;              // by each reader: a thread is at it
    bool stop_ = false;
    std::exception_ptr error_;
    std::vector<std::jthread> threads_;
};

// The SHA-256 of each of a run of byte ranges (the pieces of a set) and, when asked for, of all of
// them, made on readers of a BytesInFlight as the bytes pass, a SHA-256 stream each.
class SetHashing {
public:
    enum class Whole { Hashed, NotHashed };

    SetHashing(std::vector<std::int64_t> rangeSizes, Whole whole);
    ~SetHashing();

    // The readers, one a stream, for a BytesInFlight that this object outlives.
    std::vector<BytesInFlight::Reader> Readers();

    // The digests of the ranges made so far, from the one numbered `first` (0: all of them).
    std::vector<std::string> RangeDigestsFrom(std::size_t first) const;
    // Once the flight has ended (BytesInFlight::Wait): the digest over all the bytes, when the
    // whole is hashed.
    std::optional<std::string> WholeDigest();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace fendrel
