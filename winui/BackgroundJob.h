#pragma once

#include "engine/Progress.h"
#include "pages/JobReporter.h"
#include "winui/Win32.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fendrel::winui {

// Runs one engine job at a time on a thread of its own, while this thread goes on handling
// the windows' messages. pages::JobReporter turns the engine's calls into what the bar shows; the
// job's thread reaches the windows only by PostMessageW.
class BackgroundJob {
public:
    // Runs `job` and returns when it has ended, with every bar position it posted shown, and the
    // bar's text telling the bytes, speed and time left meanwhile; throws what the job threw
    // (fendrel::Cancelled after Cancel()).
    void Run(HWND bar, pages::JobKind kind, const std::function<void(TProgressBar&)>& job);

    bool IsRunning() const { return running_; }

    // Asks the running job to stop; it cleans up and Run throws fendrel::Cancelled. The bar says
    // it is stopping meanwhile.
    void Cancel();

    // The pieces that the last job (a join) rebuilt from recovery data, as the engine named them.
    const std::vector<std::string>& PiecesRebuilt() const;

private:
    HWND bar_ = nullptr;
    bool running_ = false;
    std::optional<pages::JobReporter> reporter_; // the last job's, kept for its rebuilt pieces
};

// The text a bar shows over its fill (empty: none), kept until it is set again.
void SetBarText(HWND bar, const std::wstring& text);

} // namespace fendrel::winui
