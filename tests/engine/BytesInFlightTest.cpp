// The buffers a split or join hashes as it writes them: every reader takes every buffer, in order,
// however the threads that run them take turns, and a reader's error or a stop ends the flight.
#include "engine/Error.h"
#include "engine/Hashing.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace fendrel {
namespace {

class StopAskingBar : public TProgressBar {
public:
    void SetPosition(int) override {}
    bool CancelRequested() override { return stop; }
    std::atomic<bool> stop = false;
};

class QuietBar : public TProgressBar {
public:
    void SetPosition(int) override {}
};

// A reader that keeps what it is given, pausing now and then so that the turns are taken in
// ever other orders.
struct KeepingReader {
    std::string kept;
    std::mt19937 random;

    BytesInFlight::Reader Reader() {
        return [this](std::span<const std::byte> bytes) {
            kept.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            if (random() % 4 == 0) {
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
            }
        };
    }
};

// Passes `count` buffers of varied lengths (empty ones among them); returns all the bytes passed.
std::string PassBuffers(BytesInFlight& flight, int count, std::mt19937& random) {
    std::string passed;
    for (int index = 0; index < count; ++index) {
        const std::span<std::byte> buffer = flight.NextBuffer();
        const std::size_t bytes = index % 7 == 3 ? 0 : random() % buffer.size() + 1;
        for (std::size_t at = 0; at < bytes; ++at) {
            buffer[at] = static_cast<std::byte>(random());
        }
        flight.Pass(bytes);
        passed.append(reinterpret_cast<const char*>(buffer.data()), bytes);
    }
    return passed;
}

TEST(BytesInFlight, EveryReaderTakesEveryBufferInOrderWhateverTheThreadsTurns) {
    for (const std::size_t computing : {1u, 2u, 3u, 5u}) {
        for (const std::size_t waiting : {0u, 1u, 2u}) {
            SCOPED_TRACE(std::to_string(computing) + " computing, " + std::to_string(waiting) + " waiting");
            std::vector<KeepingReader> keepers(computing + waiting);
            std::vector<BytesInFlight::Reader> readers;
            std::vector<BytesInFlight::Reader> waitingReaders;
            for (std::size_t index = 0; index < keepers.size(); ++index) {
                keepers[index].random.seed(static_cast<unsigned>(index));
                (index < computing ? readers : waitingReaders).push_back(keepers[index].Reader());
            }
            std::mt19937 random(7);
            std::string passed;
            {
                BytesInFlight flight(std::move(readers), std::move(waitingReaders));
                passed = PassBuffers(flight, 60, random);
                QuietBar bar;
                flight.Wait(bar);
            }
            for (const KeepingReader& keeper : keepers) {
                EXPECT_TRUE(keeper.kept == passed) << keeper.kept.size() << " bytes kept of " << passed.size();
            }
        }
    }
}

TEST(BytesInFlight, AReadersErrorEndsTheFlightAndReachesTheFiller) {
    for (const bool waiting : {false, true}) {
        SCOPED_TRACE(waiting ? "a waiting reader" : "a computing reader");
        int taken = 0;
        const BytesInFlight::Reader failing = [&](std::span<const std::byte>) {
            if (++taken == 5) {
                throw Error("Piece \"x.005\" cannot be read");
            }
        };
        KeepingReader other;
        BytesInFlight flight(waiting ? std::vector{other.Reader()} : std::vector{other.Reader(), failing},
                             waiting ? std::vector{failing} : std::vector<BytesInFlight::Reader>{});
        std::mt19937 random(3);
        QuietBar bar;
        EXPECT_EQ(test::ThrownMessage([&] {
                      PassBuffers(flight, 40, random);
                      flight.Wait(bar);
                  }),
                  "Piece \"x.005\" cannot be read");
        EXPECT_EQ(taken, 5);
    }
}

// A reader that waits on other work may be held up for long; the stop is obeyed meanwhile.
TEST(BytesInFlight, AStopAskedWhileAWaitingReaderIsHeldUpIsObeyed) {
    std::atomic<bool> release = false;
    const BytesInFlight::Reader heldUp = [&](std::span<const std::byte>) {
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    StopAskingBar bar;
    BytesInFlight flight({}, {heldUp});
    flight.NextBuffer();
    flight.Pass(10);
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        bar.stop = true;
    });
    EXPECT_THROW(flight.Wait(bar), Cancelled);
    release = true;
}

} // namespace
} // namespace fendrel
