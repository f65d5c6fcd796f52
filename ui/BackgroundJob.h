#pragma once

#include "engine/Progress.h"

#include <QPointer>
#include <QProgressBar>
#include <atomic>
#include <functional>

namespace fendrel::ui {

// How a page's bar moves within a piece, between the positions the engine sets: the split's
// by the share of the file copied (the engine never tells bytes past the next piece's end), the
// join's from 85 towards 100 by the share of the whole join copied.
enum class BarSteps { Split, Join };

// Runs one engine job at a time on a thread of its own, while the event loop keeps the windows
// painted, movable and answering. The engine's calls to the bar reach the widget through the
// event loop; no widget is touched from the job's thread.
class BackgroundJob {
public:
    // Runs `job` and returns when it has ended, with every bar position it set shown; throws
    // what the job threw (fendrel::Cancelled after Cancel()).
    void Run(QProgressBar& bar, BarSteps steps, const std::function<void(TProgressBar&)>& job);

    bool IsRunning() const { return running_; }

    // Asks the running job to stop; it cleans up and Run throws fendrel::Cancelled.
    void Cancel() { cancelRequested_ = true; }

private:
    bool running_ = false;
    std::atomic<bool> cancelRequested_ = false;
};

} // namespace fendrel::ui
