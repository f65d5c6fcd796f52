/*
 * Runs slice work on worker threads within a memory limit, while the thread that waits for them
 * reports progress and notices a stop. ShapePasses decides how many sources form a batch and how
 * much of each slice one pass covers, and ReadSliceRange fills the buffers through FileCache.
 * OverlappedSums computes one batch while its caller fills the other buffer. Submit waits for the
 * batch before, so Finish must follow the last one before the outputs are read. What a worker
 * throws is kept and rethrown on the waiting thread.
 */
#include "engine/par2/Work.h"

#include "engine/Error.h"
#include "engine/par2/SliceMath.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace fendrel::par2 {
namespace {

// Below this many sources a batch, each output is read and written so often for so little arithmetic
// that passes over parts of the slices cost less.
constexpr std::size_t kFewestSlicesForWholePasses = 16;
// Below this a pass does more bookkeeping than arithmetic.
constexpr std::size_t kSmallestPass = 4096;
// How long the bar may go unasked whether to stop.
constexpr std::chrono::milliseconds kReportEvery{100};

// A worker's share of a batch at a time: small enough that a stop is heard within milliseconds and
// that two workers end a batch together, large enough for the kernels' long runs.
constexpr std::size_t kChunkBytes = 64 * 1024;
// A chunk's bytes are a multiple of this, as the kernels' vectors like them.
constexpr std::size_t kChunkAlignment = 64;

std::size_t DividedRoundingUp(std::size_t value, std::size_t divisor) {
    return (value + divisor - 1) / divisor;
}

// The multiple need not be a power of two, as Submit passes the number of workers: 16 rounded to 6
// gives 18.
std::size_t RoundUp(std::size_t value, std::size_t multiple) {
    return DividedRoundingUp(value, multiple) * multiple;
}

// Well below the usual limit of 1024 open files a process has.
constexpr std::size_t kMostOpenFiles = 128;

} // namespace

std::size_t FileCache::Add(std::string path) {
    paths_.push_back(std::move(path));
    held_.push_back(nullptr);
    return paths_.size() - 1;
}

// The empty path keeps both lists in step, so one index serves either kind. The stream is not
// owned and must outlive its use here.
std::size_t FileCache::Add(const FileStream& held) {
    paths_.emplace_back();
    held_.push_back(&held);
    return paths_.size() - 1;
}

// A stream opened here is good only until a later Get, which may close it to make room; held
// streams stay with their owner.
const FileStream& FileCache::Get(std::size_t file) {
    if (held_[file]) {
        return *held_[file];
    }
    for (const auto& [number, stream] : open_) {
        if (number == file) {
            return stream;
        }
    }
    if (open_.size() == kMostOpenFiles) {
        open_.clear();
    }
    open_.emplace_back(file, FileStream::OpenRead(paths_[file], FileStream::Accepts::RegularFilesNoLinks));
    return open_.back().second;
}

void ReadSliceRange(FileCache& files, const SliceLocation& slice, std::int64_t from, std::byte* into,
                    std::size_t bytes) {
    std::size_t filled = 0;
    if (from < slice.length) {
        const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(bytes, slice.length - from));
        filled = files.Get(slice.file).ReadAt(slice.offset + from, into, wanted);
    }
    // Whatever was not read becomes zeros, so a short last slice counts as padded: with length
    // 1000, 1024 bytes from 512 are 488 read and 536 zeros.
    std::memset(into + filled, 0, bytes - filled);
}

namespace {

// The part of a slice a pass handles when `slices` slice-sized buffers must fit in `memoryLimit`;
// nothing when not even a small part fits.
std::optional<std::size_t> PassBytes(std::int64_t sliceSize, std::size_t slices, std::size_t memoryLimit) {
    // Rounded down to a multiple of 64, so that parts start aligned. A slice that fits whole is
    // taken at its own size, even below kSmallestPass.
    const std::size_t fits = memoryLimit / std::max<std::size_t>(slices, 1) / 64 * 64;
    if (static_cast<std::int64_t>(fits) >= sliceSize) {
        return static_cast<std::size_t>(sliceSize);
    }
    if (fits < kSmallestPass) {
        return std::nullopt;
    }
    return fits;
}

} // namespace

// Each source counts twice because OverlappedSums holds two buffers of a batch. With 10 outputs
// and 16 sources, 42 buffers must fit: slices of 1 MiB under a limit of 32 MiB do not go whole,
// and a pass takes 798912 bytes of each.
PassShape ShapePasses(std::int64_t sliceSize, std::size_t outputs, std::size_t sources, std::size_t memoryLimit) {
    const std::size_t largest = std::clamp<std::size_t>(sources, 1, kSlicesPerBatch);
    for (std::size_t batch = largest; batch >= std::min(largest, kFewestSlicesForWholePasses); --batch) {
        if (PassBytes(sliceSize, outputs + 2 * batch, memoryLimit) == static_cast<std::size_t>(sliceSize)) {
            return {batch, static_cast<std::size_t>(sliceSize)};
        }
    }
    // Whole slices did not fit, so the batch halves only until a part of at least kSmallestPass
    // does.
    for (std::size_t batch = largest; batch >= 1; batch /= 2) {
        if (const auto part = PassBytes(sliceSize, outputs + 2 * batch, memoryLimit)) {
            return {batch, *part};
        }
    }
    throw Error("The recovery data needs more memory than the " + std::to_string(memoryLimit >> 20) +
                " MiB allowed: " + std::to_string(outputs + 2) + " slices at a time; allow more memory");
}

void WorkProgress::Report() {
    // The request is remembered, so later calls throw without asking the bar again.
    if (stopped_ || bar_.CancelRequested()) {
        stopped_ = true;
        throw Cancelled();
    }
    const std::int64_t total = total_;
    // The bytes done may pass the total; capping them keeps the position at 100 or less.
    const std::int64_t done = std::min<std::int64_t>(done_, total);
    bar_.BytesCopied(done, total);
    const int position = total == 0 ? 100 : static_cast<int>(done * 100 / total);
    if (position > position_) {
        bar_.SetPosition(position);
        position_ = position;
    }
}

// Indexes are handed out in order, one at a time. After the first failure no more are given, tasks
// under way run to their end, and that failure is rethrown. A count of 0 starts no thread.
void ForEachOnThreads(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& task,
                      WorkProgress& progress) {
    std::mutex mutex;
    std::condition_variable ended;
    std::size_t next = 0;
    unsigned running = 0;
    bool stop = false;
    std::exception_ptr failure;
    const auto work = [&] {
        for (;;) {
            std::size_t index = 0;
            {
                const std::lock_guard lock(mutex);
                if (stop || next == count) {
                    break;
                }
                index = next++;
            }
            try {
                task(index);
            } catch (...) {
                const std::lock_guard lock(mutex);
                failure = failure ? failure : std::current_exception();
                stop = true;
            }
        }
        const std::lock_guard lock(mutex);
        --running;
        ended.notify_all();
    };
    const unsigned helpers = static_cast<unsigned>(std::min<std::size_t>(std::max(threads, 1u), count));
    std::vector<std::jthread> workers;
    // Set before any thread starts, since each takes itself off at its end.
    running = helpers;
    for (unsigned thread = 0; thread < helpers; ++thread) {
        workers.emplace_back(work);
    }
    std::unique_lock lock(mutex);
    while (running > 0) {
        ended.wait_for(lock, kReportEvery);
        lock.unlock();
        try {
            progress.Report();
        } catch (...) {
            lock.lock();
            failure = failure ? failure : std::current_exception();
            // The loop goes on until the workers have ended, because they use this function's
            // locals.
            stop = true;
            continue;
        }
        lock.lock();
    }
    lock.unlock();
    workers.clear();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

OverlappedSums::OverlappedSums(std::size_t sources, std::size_t part, unsigned threads, WorkProgress* progress)
    : progress_(progress), part_(part), buffers_{LargeBuffer(sources * part), LargeBuffer(sources * part)} {
    for (unsigned thread = 0; thread < std::max(threads, 1u); ++thread) {
        workers_.emplace_back([this] { Work(); });
    }
}

OverlappedSums::~OverlappedSums() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    workers_.clear();
}

// Chunks already taken still run, so the batch's memory must stay valid until the workers are
// joined. The failure is what ends a wait, as the chunks dropped here never count down.
void OverlappedSums::Abandon() {
    {
        const std::lock_guard lock(mutex_);
        failure_ = failure_ ? failure_ : std::make_exception_ptr(Cancelled());
        nextChunk_ = chunks_;
    }
    ended_.notify_all();
}

void OverlappedSums::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || nextChunk_ < chunks_; });
        if (stopping_) {
            return;
        }
        // Claimed under the lock, so no two workers write the same bytes of an output.
        const std::size_t from = nextChunk_++ * chunkBytes_;
        const std::size_t to = std::min(batch_.bytes, from + chunkBytes_);
        lock.unlock();
        std::exception_ptr failure;
        try {
            if (progress_) {
                progress_->ThrowIfStopped();
            }
            AddProductsInRange(batch_.sources, batch_.factors, batch_.outputs, from, to);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        if (failure) {
            failure_ = failure_ ? failure_ : failure;
            nextChunk_ = chunks_; // the rest of the batch is of no use
        }
        if (--chunksLeft_ == 0 || failure) {
            ended_.notify_all();
        }
    }
}

void OverlappedSums::WaitForBatch(std::unique_lock<std::mutex>& lock) {
    while (chunksLeft_ > 0 && !failure_) {
        ended_.wait_for(lock, kReportEvery);
        if (progress_) {
            // Workers need the lock to claim and finish chunks, so it is not held while the bar is
            // called.
            lock.unlock();
            progress_->Report();
            lock.lock();
        }
    }
    // The failure is never cleared: later calls to Submit or Finish throw it again.
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

void OverlappedSums::Submit(SumBatch batch) {
    std::unique_lock lock(mutex_);
    WaitForBatch(lock);
    batch_ = std::move(batch);
    // About kChunkBytes each, as many as a multiple of the workers, so that they end the batch together.
    const std::size_t chunks =
        RoundUp(std::max<std::size_t>(DividedRoundingUp(batch_.bytes, kChunkBytes), 1), workers_.size());
    // For 1000000 bytes and 6 workers, 16 chunks become 18, and 55556 bytes each become 55616.
    chunkBytes_ = RoundUp(std::max<std::size_t>(DividedRoundingUp(batch_.bytes, chunks), 1), kChunkAlignment);
    // Counted anew, as aligning may leave fewer: 100 bytes for 4 workers make 2 chunks of up to
    // 64. An empty batch has none and is finished at once.
    chunks_ = DividedRoundingUp(batch_.bytes, chunkBytes_);
    nextChunk_ = 0;
    chunksLeft_ = chunks_;
    // The batch before has ended, so its buffer is free for the caller to fill.
    filling_ ^= 1;
    lock.unlock();
    wake_.notify_all();
}

void OverlappedSums::Finish() {
    std::unique_lock lock(mutex_);
    WaitForBatch(lock);
}

} // namespace fendrel::par2
