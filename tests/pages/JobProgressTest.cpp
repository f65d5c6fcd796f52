// The bar and the line of a running job.
#include "pages/JobProgress.h"

#include "engine/Joiner.h"

#include <gtest/gtest.h>

#include <vector>

namespace fendrel::pages {
namespace {

// Feeds the bar of a running job with the calls an engine would make and collects the positions it
// moves to, then checks the line of text beside it. JobBar keeps state between calls, so the order
// of a series matters; the text functions depend on their arguments alone.
constexpr std::int64_t kMiB = 1 << 20;

// The positions a bar shows for a series of engine calls: a position (SetPosition) or bytes.
struct Call {
    int position; // -1: a BytesCopied call instead
    std::int64_t done;
    std::int64_t total;
};

std::vector<int> Shown(JobKind kind, const std::vector<Call>& calls) {
    JobBar bar(kind);
    std::vector<int> shown;
    for (const Call& call : calls) {
        // A negative position marks a bytes call, so one list can mix both kinds in the order the
        // engine makes them.
        const std::optional<int> moved =
            call.position >= 0 ? bar.OnSetPosition(call.position) : bar.OnBytesCopied(call.done, call.total);
        // No value means that the bar stays where it is, so the result lists movements and can be
        // shorter than the calls.
        if (moved) {
            shown.push_back(*moved);
        }
    }
    return shown;
}

TEST(JobBar, AJoinShowsTheShareOfBytesJoinedFromTenAndNeverMovesBack) {
    // Two pieces of 64 MiB as the joiner reports them.
    const std::vector<int> shown = Shown(JobKind::Join, {{kJoinOutputOpen, 0, 0},
                                                         {kJoinPieceStarting, 0, 0},
                                                         {-1, 32 * kMiB, 128 * kMiB},
                                                         {-1, 64 * kMiB, 128 * kMiB},
                                                         {kJoinPieceJoined, 0, 0},
                                                         {kJoinPieceStarting, 0, 0},
                                                         {-1, 96 * kMiB, 128 * kMiB},
                                                         {-1, 128 * kMiB, 128 * kMiB},
                                                         {kJoinPieceJoined, 0, 0}});
    // The bar stands at 10 plus 90 % of the share, cut to a whole number: 32 of 128 MiB is 25 %,
    // so 32.5 shows as 32. All bytes copied shows 99; 100 waits until the last piece is reported
    // joined. The first piece's end moves nothing.
    EXPECT_EQ(shown, (std::vector<int>{10, 32, 55, 77, 99, 100}));
}

TEST(JobBar, AJoinOfEmptyPiecesEndsFull) {
    // No bytes are ever reported here, so the end of the piece alone has to fill the bar.
    EXPECT_EQ(
        Shown(JobKind::Join, {{kJoinOutputOpen, 0, 0}, {kJoinPieceStarting, 0, 0}, {kJoinPieceJoined, 0, 0}}),
        (std::vector<int>{10, 100}));
}

TEST(JobBar, ASplitShowsTheShareOfTheSourceCopied) {
    const std::vector<int> shown = Shown(JobKind::Split, {{0, 0, 0},
                                                          {-1, 10 * kMiB, 100 * kMiB},
                                                          {40, 0, 0},
                                                          {-1, 30 * kMiB, 100 * kMiB},
                                                          {-1, 50 * kMiB, 100 * kMiB},
                                                          {100, 0, 0}});
    // The 30 % reported after position 40 would move the bar back and is dropped; 50 % moves it
    // on.
    EXPECT_EQ(shown, (std::vector<int>{10, 40, 50, 100}));
}

TEST(JobText, TellsThePercentageTheBytesTheSpeedAndTheTimeLeft) {
    // A total of 0 leaves just the percentage. After 0.2 s no speed is told yet; after 2 s, 256
    // MiB make 128 MiB/s, and the 768 MiB left take 6 s.
    EXPECT_EQ(ProgressText(0, 0, 0, 0), "0 %");
    EXPECT_EQ(ProgressText(25, 256 * kMiB, 1024 * kMiB, 0.2), "25 %  \xC2\xB7  256.0 MiB of 1.0 GiB");
    EXPECT_EQ(ProgressText(25, 256 * kMiB, 1024 * kMiB, 2.0),
              "25 %  \xC2\xB7  256.0 MiB of 1.0 GiB  \xC2\xB7  128.0 MiB/s  \xC2\xB7  6 s left");
    EXPECT_EQ(ProgressText(50, 10, 20, 1.0),
              "50 %  \xC2\xB7  10 bytes of 20 bytes  \xC2\xB7  10 bytes/s  \xC2\xB7  1 s left");
}

// A join's bar stands at 10 + 90 % of the share joined; its line tells the share itself.
TEST(JobText, ThePercentageIsTheShareOfBytesNotTheBarsPosition) {
    // 385 of 1000 is 38.5 %, shown as 38, while the bar stands at 10 + 34.65, cut to 44.
    EXPECT_EQ(ProgressText(44, 385, 1000, 0), "38 %  \xC2\xB7  385 bytes of 1000 bytes");
    EXPECT_EQ(ProgressText(10, 0, 1000, 0), "0 %  \xC2\xB7  0 bytes of 1000 bytes");
    EXPECT_EQ(ProgressText(99, 1000, 1000, 0), "100 %  \xC2\xB7  1000 bytes of 1000 bytes");
    // Without a total there is no share to work out, so the bar's position is shown instead.
    EXPECT_EQ(ProgressText(10, 0, 0, 0), "10 %");
}

TEST(JobText, CountsAndDurationsAsPeopleReadThem) {
    // Units change at 1024, and below that the exact count is given. 1457664 / 1048576 is 1.39,
    // shown as 1.4. TiB is the largest unit, so 5000 of them are not converted further.
    const std::pair<std::int64_t, const char*> counts[] = {{0, "0 bytes"},
                                                           {1, "1 byte"},
                                                           {1023, "1023 bytes"},
                                                           {1024, "1.0 KiB"},
                                                           {1457664, "1.4 MiB"},
                                                           {3221225472, "3.0 GiB"},
                                                           {std::int64_t{5} << 40, "5.0 TiB"},
                                                           {std::int64_t{5000} << 40, "5000.0 TiB"}};
    for (const auto& [bytes, text] : counts) {
        EXPECT_EQ(ByteCountText(bytes), text);
    }
    // A part of a second counts as a whole one, so time still left does not read as 0 s. From an
    // hour on the seconds are left out: 3720 s is 1 h and 2 min.
    const std::pair<double, const char*> durations[] = {
        {0, "0 s"}, {0.2, "1 s"}, {59, "59 s"}, {60, "1 min 00 s"}, {185, "3 min 05 s"}, {3720, "1 h 02 min"}};
    for (const auto& [seconds, text] : durations) {
        EXPECT_EQ(DurationText(seconds), text);
    }
}

} // namespace
} // namespace fendrel::pages
