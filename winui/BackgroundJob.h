#pragma once

#include "engine/Progress.h"
#include "pages/JobProgress.h"
#include "winui/Win32.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace fendrel::winui {

// Runs one engine job at a time on a thread of its own, while this thread goes on handling
// the windows' messages. The job's thread reaches the windows only by PostMessageW.
class BackgroundJob {
public:
    // Runs `job` and returns when it has ended, with every bar position it posted shown, and the
    // bar's text telling the bytes, speed and time left meanwhile; throws what the job threw
    // (fendrel::Cancelled after Cancel()).
    void Run(HWND bar, pages::JobKind kind, const std::function<void(TProgressBar&)>& job);

    bool IsRunning() const { return running_; }
    bool CancelRequested() const { return cancelRequested_; }

    // Asks the running job to stop; it cleans up and Run throws fendrel::Cancelled. The bar says
    // it is stopping meanwhile.
    void Cancel();

    // The pieces that the last job (a join) rebuilt from recovery data, as the engine named them.
    const std::vector<std::string>& PiecesRebuilt() const { return rebuilt_; }

private:
    HWND bar_ = nullptr;
    bool running_ = false;
    std::atomic<bool> cancelRequested_ = false;
    std::vector<std::string> rebuilt_;
};

// The text a bar shows over its fill (empty: none), kept until it is set again.
void SetBarText(HWND bar, const std::wstring& text);

} // namespace fendrel::winui
