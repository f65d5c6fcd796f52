#pragma once

#include "engine/Progress.h"
#include "pages/JobProgress.h"

#include <QPointer>
#include <QProgressBar>
#include <atomic>
#include <functional>

namespace fendrel::ui {

// Runs one engine job at a time on a thread of its own, while the event loop keeps the windows
// painted, movable and answering. The engine's calls to the bar reach the widget through the
// event loop, moved by pages::JobBar and labelled with pages::ProgressText; no widget is
// touched from the job's thread.
class BackgroundJob {
public:
    // Runs `job` and returns when it has ended, with every bar position it set shown; throws
    // what the job threw (fendrel::Cancelled after Cancel()).
    void Run(QProgressBar& bar, pages::JobKind kind, const std::function<void(TProgressBar&)>& job);

    bool IsRunning() const { return running_; }

    // Asks the running job to stop; the bar says so until it has cleaned up and Run throws
    // fendrel::Cancelled.
    void Cancel();

private:
    bool running_ = false;
    std::atomic<bool> cancelRequested_ = false;
    QPointer<QProgressBar> bar_;
};

} // namespace fendrel::ui
