/*
 * Turns the engine's progress calls into BarViews. Position and byte calls go through steps_, and
 * a move it reports reaches Moved, which builds the view, stores it for View() and hands it to
 * show_. Cancel raises one atomic flag that silences both ways out.
 */
#include "pages/JobReporter.h"

#include <chrono>

namespace fendrel::pages {
namespace {

JobReporter::Clock SteadyClockFromNow() {
    return [started = std::chrono::steady_clock::now()] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    };
}

} // namespace

BarView StartingBar() {
    return {0, ProgressText(0, 0, 0, 0)};
}

JobReporter::JobReporter(JobKind kind, Show show) : JobReporter(kind, std::move(show), SteadyClockFromNow()) {}

JobReporter::JobReporter(JobKind kind, Show show, Clock clock)
    : show_(std::move(show)), clock_(std::move(clock)), steps_(kind) {}

void JobReporter::SetPosition(int position) {
    Moved(steps_.OnSetPosition(position));
}

// Stored before Moved, which builds its text from them, and kept even when the bar stays put.
void JobReporter::BytesCopied(std::int64_t done, std::int64_t total) {
    done_ = done;
    total_ = total;
    Moved(steps_.OnBytesCopied(done, total));
}

void JobReporter::PiecesRebuilt(const std::vector<std::string>& names) {
    rebuilt_ = names;
}

bool JobReporter::Cancel() {
    // exchange returns the old flag, so only the first caller gets true.
    return !cancelRequested_.exchange(true);
}

std::optional<BarView> JobReporter::View() const {
    if (cancelRequested_) {
        return std::nullopt;
    }
    const std::lock_guard hold(viewLock_);
    return view_;
}

void JobReporter::Moved(std::optional<int> position) {
    if (!position || cancelRequested_) {
        return;
    }
    BarView view{*position, ProgressText(*position, done_, total_, clock_())};
    {
        const std::lock_guard hold(viewLock_);
        view_ = view;
    }
    // Called after the lock is released, so show_ may itself call View() without deadlocking.
    show_(view);
}

} // namespace fendrel::pages
