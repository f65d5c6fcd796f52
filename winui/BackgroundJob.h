#pragma once

#include "engine/Progress.h"
#include "winui/Win32.h"

#include <atomic>
#include <functional>

namespace fendrel::winui {

// How a page's bar follows a job: a split's by the share of the file copied; a join's from 10,
// once the output is open, to 100 by the share of the set joined. Neither moves back.
enum class BarSteps { Split, Join };

// Runs one engine job at a time on a thread of its own, while this thread goes on handling
// the windows' messages. The job's thread reaches the windows only by PostMessageW.
class BackgroundJob {
public:
    // Runs `job` and returns when it has ended, with every bar position it posted shown;
    // throws what the job threw (fendrel::Cancelled after Cancel()).
    void Run(HWND bar, BarSteps steps, const std::function<void(TProgressBar&)>& job);

    bool IsRunning() const { return running_; }
    bool CancelRequested() const { return cancelRequested_; }

    // Asks the running job to stop; it cleans up and Run throws fendrel::Cancelled.
    void Cancel() { cancelRequested_ = true; }

private:
    bool running_ = false;
    std::atomic<bool> cancelRequested_ = false;
};

} // namespace fendrel::winui
