#pragma once

#include "engine/Progress.h"
#include "pages/JobReporter.h"

#include <QPointer>
#include <QProgressBar>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fendrel::ui {

// Runs one engine job at a time on a thread of its own, while the event loop keeps the windows
// painted, movable and answering. pages::JobReporter turns the engine's calls into what the bar
// shows; each view reaches the widget through the event loop, so no widget is touched from the
// job's thread.
class BackgroundJob {
public:
    // Runs `job` and returns when it has ended, with every bar position it set shown; throws
    // what the job threw (fendrel::Cancelled after Cancel()).
    void Run(QProgressBar& bar, pages::JobKind kind, const std::function<void(TProgressBar&)>& job);

    bool IsRunning() const { return running_; }

    // The pieces that the last job (a join) rebuilt from recovery data, as the engine named them.
    const std::vector<std::string>& PiecesRebuilt() const;

    // Asks the running job to stop; the bar says so until it has cleaned up and Run throws
    // fendrel::Cancelled.
    void Cancel();

private:
    bool running_ = false;
    QPointer<QProgressBar> bar_;
    std::optional<pages::JobReporter> reporter_; // the last job's, kept for its rebuilt pieces
};

} // namespace fendrel::ui
