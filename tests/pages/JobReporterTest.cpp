// The reporter both windows run their jobs through: what the bar shows for the engine's calls,
// the stop request, and the pieces a join rebuilt.
#include "pages/JobReporter.h"

#include "engine/Joiner.h"

#include <gtest/gtest.h>

#include <thread>

namespace fendrel::pages {
namespace {

constexpr std::int64_t kMiB = 1 << 20;

// One call of the engine, at a time since the job began: a position, or bytes when position is -1.
struct Call {
    int position;
    std::int64_t done;
    std::int64_t total;
    double seconds;
};

struct Reporting {
    explicit Reporting(JobKind kind)
        : reporter(
              kind, [this](const BarView& view) { shown.push_back(view); }, [this] { return now; }) {}

    void Make(const std::vector<Call>& calls) {
        for (const Call& call : calls) {
            now = call.seconds;
            if (call.position >= 0) {
                reporter.SetPosition(call.position);
            } else {
                reporter.BytesCopied(call.done, call.total);
            }
        }
    }

    double now = 0;
    std::vector<BarView> shown;
    JobReporter reporter;
};

TEST(JobReporter, ShowsEachMoveWithItsLineAndNothingWhenTheBarStaysPut) {
    const struct {
        const char* what;
        JobKind kind;
        std::vector<Call> calls;
        std::vector<BarView> expected;
    } cases[] = {
        {"a split, by the share of bytes, with the speed once it means something",
         JobKind::Split,
         {{0, 0, 0, 0},
          {-1, 10 * kMiB, 100 * kMiB, 0.2},
          {-1, 10 * kMiB, 100 * kMiB, 0.3},
          {-1, 50 * kMiB, 100 * kMiB, 2}},
         {{10, "10 %  \xC2\xB7  10.0 MiB of 100.0 MiB"},
          {50, "50 %  \xC2\xB7  50.0 MiB of 100.0 MiB  \xC2\xB7  25.0 MiB/s  \xC2\xB7  2 s left"}}},
        {"a join, from the open output on, its positions around the pieces left out",
         JobKind::Join,
         {{kJoinOutputOpen, 0, 0, 0},
          {kJoinPieceStarting, 0, 0, 0},
          {-1, 2 * kMiB, 4 * kMiB, 0.1},
          {kJoinPieceJoined, 0, 0, 0.1},
          {kJoinPieceStarting, 0, 0, 0.1},
          {-1, 4 * kMiB, 4 * kMiB, 0.2},
          {kJoinPieceJoined, 0, 0, 0.2}},
         {{kJoinOutputOpen, std::to_string(kJoinOutputOpen) + " %"},
          {55, "50 %  \xC2\xB7  2.0 MiB of 4.0 MiB"},
          {99, "100 %  \xC2\xB7  4.0 MiB of 4.0 MiB"},
          {100, "100 %  \xC2\xB7  4.0 MiB of 4.0 MiB"}}},
    };
    for (const auto& row : cases) {
        Reporting reporting(row.kind);
        reporting.Make(row.calls);
        EXPECT_EQ(reporting.shown, row.expected) << row.what;
        EXPECT_EQ(reporting.reporter.View(), row.expected.back()) << row.what;
    }
}

TEST(JobReporter, BeforeAnyCallTheBarIsEmpty) {
    Reporting reporting(JobKind::Split);
    EXPECT_EQ(reporting.reporter.View(), StartingBar());
    EXPECT_EQ(StartingBar(), (BarView{0, "0 %"}));
}

// The first request is the one the bar words; from then on the engine is told to stop and the bar
// is left saying so, whatever the engine still reports while it cleans up.
TEST(JobReporter, AStopIsAskedOnceAndTheBarMovesNoMore) {
    Reporting reporting(JobKind::Split);
    reporting.Make({{-1, 1 * kMiB, 4 * kMiB, 0}});
    EXPECT_FALSE(reporting.reporter.CancelRequested());

    EXPECT_TRUE(reporting.reporter.Cancel());
    EXPECT_FALSE(reporting.reporter.Cancel());
    reporting.Make({{-1, 3 * kMiB, 4 * kMiB, 1}, {100, 0, 0, 1}});

    EXPECT_TRUE(reporting.reporter.CancelRequested());
    EXPECT_EQ(reporting.shown.size(), 1u);
    EXPECT_FALSE(reporting.reporter.View().has_value());
}

TEST(JobReporter, KeepsThePiecesAJoinRebuilt) {
    Reporting reporting(JobKind::Join);
    EXPECT_TRUE(reporting.reporter.RebuiltPieces().empty());
    reporting.reporter.PiecesRebuilt({"film.avi.002", "film.avi.005"});
    EXPECT_EQ(reporting.reporter.RebuiltPieces(), (std::vector<std::string>{"film.avi.002", "film.avi.005"}));
}

// The engine reports on its own thread while the window's thread reads the view: each view read
// is one the engine's thread showed, and the last is the end.
TEST(JobReporter, TheWindowsThreadReadsWholeViewsWhileTheJobRuns) {
    std::vector<int> shownPositions;
    JobReporter reporter(JobKind::Split, [&](const BarView& view) { shownPositions.push_back(view.position); });
    std::thread job([&] {
        for (std::int64_t done = 0; done <= 1000; ++done) {
            reporter.BytesCopied(done * kMiB, 1000 * kMiB);
        }
    });
    for (int read = 0; read < 1000; ++read) {
        const std::optional<BarView> view = reporter.View();
        ASSERT_TRUE(view.has_value());
        EXPECT_EQ(view->text.rfind(std::to_string(view->position) + " %", 0), 0u) << view->text;
    }
    job.join();
    EXPECT_EQ(shownPositions.size(), 100u);
    EXPECT_EQ(reporter.View()->position, 100);
}

} // namespace
} // namespace fendrel::pages
