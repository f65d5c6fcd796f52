#include "winui/BackgroundJob.h"

#include "winui/MessageLoop.h"

#include <commctrl.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <thread>

namespace fendrel::winui {
namespace {

// Where the join's bar starts once the output is open.
constexpr int kJoinStart = 10;
constexpr int kFull = 100;

// The engine's bar on the job's thread: every new position is posted to the bar.
class PostingBar : public TProgressBar {
public:
    PostingBar(HWND bar, BarSteps steps, const std::atomic<bool>& cancelRequested)
        : bar_(bar), steps_(steps), cancelRequested_(cancelRequested) {}

    void SetPosition(int position) override {
        // The join's own positions (85 and 100 for each piece) say nothing of the bytes.
        if (steps_ == BarSteps::Split || position <= kJoinStart) {
            Post(position);
        }
    }

    void BytesCopied(std::int64_t done, std::int64_t total) override {
        if (total <= 0) {
            return;
        }
        if (steps_ == BarSteps::Split) {
            Post(static_cast<int>(done * kFull / total));
        } else {
            Post(kJoinStart + static_cast<int>(done * (kFull - kJoinStart) / total));
        }
    }

    bool CancelRequested() override { return cancelRequested_; }

private:
    void Post(int position) {
        position = std::clamp(std::max(position, shown_), 0, kFull);
        if (position != shown_) {
            shown_ = position;
            ::PostMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(position), 0);
        }
    }

    HWND bar_;
    BarSteps steps_;
    const std::atomic<bool>& cancelRequested_;
    int shown_ = 0;
};

} // namespace

void BackgroundJob::Run(HWND bar, BarSteps steps, const std::function<void(TProgressBar&)>& job) {
    cancelRequested_ = false;
    running_ = true;
    PostingBar progress(bar, steps, cancelRequested_);
    const UniqueHandle ended(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            job(progress);
        } catch (...) {
            failure = std::current_exception();
        }
        ::SetEvent(ended.get());
    });
    // Waits on the event, not on a message, so that a modal box open when the job ends (the
    // close question) cannot take the news away. A request to quit that comes meanwhile waits
    // until the job has cleaned up.
    std::optional<int> quitCode;
    const HANDLE waitFor = ended.get();
    MSG message;
    while (::MsgWaitForMultipleObjectsEx(1, &waitFor, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) !=
           WAIT_OBJECT_0) {
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quitCode = static_cast<int>(message.wParam);
            } else {
                Dispatch(message);
            }
        }
    }
    worker.join();
    // The positions posted before the end are shown before Run returns.
    while (::PeekMessageW(&message, bar, PBM_SETPOS, PBM_SETPOS, PM_REMOVE)) {
        ::DispatchMessageW(&message);
    }
    running_ = false;
    if (quitCode) {
        ::PostQuitMessage(*quitCode);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace fendrel::winui
