#pragma once
// The bar of a running job, once for both windows: the engine's calls on the job's thread turned
// into what the bar shows, the cancel flag the engine asks, and the pieces a join rebuilt. Each
// window only carries a BarView over to its own thread and draws it.

#include "engine/Progress.h"
#include "pages/JobProgress.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fendrel::pages {

// What a bar shows: its position (0 to 100) and the line drawn over it.
struct BarView {
    int position = 0;
    std::string text;
    bool operator==(const BarView&) const = default;
};

// The bar before a job has told anything.
BarView StartingBar();

// One job's reporter. The engine calls it as its TProgressBar on the job's thread; whenever the
// bar moves, `show` is called there with the new view, which the window passes to its own thread
// (View() gives the latest view again there). Cancel() is for the window's thread; the pieces
// rebuilt are read once the job's thread has ended.
class JobReporter : public TProgressBar {
public:
    using Show = std::function<void(const BarView&)>;
    // Seconds since the job began, for the speed and the time left.
    using Clock = std::function<double()>;

    JobReporter(JobKind kind, Show show);
    JobReporter(JobKind kind, Show show, Clock clock);

    void SetPosition(int position) override;
    void BytesCopied(std::int64_t done, std::int64_t total) override;
    bool CancelRequested() override { return cancelRequested_; }
    void PiecesRebuilt(const std::vector<std::string>& names) override;

    // Asks the job to stop. True only for the first request, when the bar is to say kStopping; from
    // then on the bar keeps saying so, as `show` is called no more and View() gives nothing.
    bool Cancel();
    bool Cancelling() const { return cancelRequested_; }

    // The latest view; nothing once a stop is asked for.
    std::optional<BarView> View() const;

    const std::vector<std::string>& RebuiltPieces() const { return rebuilt_; }

private:
    void Moved(std::optional<int> position);

    Show show_;
    Clock clock_;
    std::atomic<bool> cancelRequested_ = false;
    mutable std::mutex viewLock_; // the view is written on the job's thread and read on the window's
    JobBar steps_;
    BarView view_ = StartingBar();
    std::int64_t done_ = 0;
    std::int64_t total_ = 0;
    std::vector<std::string> rebuilt_;
};

} // namespace fendrel::pages
