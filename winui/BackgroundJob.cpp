#include "winui/BackgroundJob.h"

#include "winui/MessageLoop.h"

#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <thread>

namespace fendrel::winui {
namespace {

// Posted by the job's thread to the bar with the bytes done (wParam) of all (lParam).
constexpr UINT kBytesCopied = WM_APP + 43;

// The engine's bar on the job's thread: every new position is posted to the bar.
class PostingBar : public TProgressBar {
public:
    PostingBar(HWND bar, pages::JobKind kind, const std::atomic<bool>& cancelRequested,
               std::vector<std::string>& rebuilt)
        : bar_(bar), steps_(kind), cancelRequested_(cancelRequested), rebuilt_(rebuilt) {}

    void SetPosition(int position) override { Post(steps_.OnSetPosition(position)); }

    void BytesCopied(std::int64_t done, std::int64_t total) override {
        if (Post(steps_.OnBytesCopied(done, total))) {
            ::PostMessageW(bar_, kBytesCopied, static_cast<WPARAM>(done), static_cast<LPARAM>(total));
        }
    }

    bool CancelRequested() override { return cancelRequested_; }

    // Kept for the result box, read once the job's thread has ended.
    void PiecesRebuilt(const std::vector<std::string>& names) override { rebuilt_ = names; }

private:
    bool Post(std::optional<int> position) {
        if (position) {
            ::PostMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(*position), 0);
        }
        return position.has_value();
    }

    HWND bar_;
    pages::JobBar steps_;
    const std::atomic<bool>& cancelRequested_;
    std::vector<std::string>& rebuilt_;
};

// Where a bar keeps the text it shows.
constexpr const wchar_t* kBarTextProperty = L"FendrelBarText";

LRESULT CALLBACK BarTextProcedure(HWND bar, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* text = reinterpret_cast<std::wstring*>(data);
    if (message == WM_NCDESTROY) {
        ::RemovePropW(bar, kBarTextProperty);
        ::RemoveWindowSubclass(bar, BarTextProcedure, 0);
        delete text;
        return ::DefSubclassProc(bar, message, wParam, lParam);
    }
    const LRESULT result = ::DefSubclassProc(bar, message, wParam, lParam);
    if (message == WM_PAINT && !text->empty()) {
        const HDC dc = ::GetDC(bar);
        RECT area;
        ::GetClientRect(bar, &area);
        const HGDIOBJ before = ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
        ::DrawTextW(dc, text->c_str(), static_cast<int>(text->size()), &area,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        ::SelectObject(dc, before);
        ::ReleaseDC(bar, dc);
    }
    return result;
}

} // namespace

void SetBarText(HWND bar, const std::wstring& text) {
    auto* shown = static_cast<std::wstring*>(::GetPropW(bar, kBarTextProperty));
    if (shown == nullptr) {
        shown = new std::wstring; // freed with the bar (WM_NCDESTROY)
        ::SetPropW(bar, kBarTextProperty, shown);
        ::SetWindowSubclass(bar, BarTextProcedure, 0, reinterpret_cast<DWORD_PTR>(shown));
    }
    *shown = text;
    ::InvalidateRect(bar, nullptr, TRUE);
}

void BackgroundJob::Cancel() {
    cancelRequested_ = true;
    if (running_) {
        SetBarText(bar_, Wide(pages::kStopping));
    }
}

void BackgroundJob::Run(HWND bar, pages::JobKind kind, const std::function<void(TProgressBar&)>& job) {
    cancelRequested_ = false;
    running_ = true;
    bar_ = bar;
    rebuilt_.clear();
    PostingBar progress(bar, kind, cancelRequested_, rebuilt_);
    const auto started = std::chrono::steady_clock::now();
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
            } else if (message.message == kBytesCopied && message.hwnd == bar) {
                if (!cancelRequested_) {
                    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - started;
                    const auto position = static_cast<int>(::SendMessageW(bar, PBM_GETPOS, 0, 0));
                    SetBarText(bar, Wide(pages::ProgressText(position, static_cast<std::int64_t>(message.wParam),
                                                             static_cast<std::int64_t>(message.lParam),
                                                             seconds.count())));
                }
            } else {
                Dispatch(message);
            }
        }
    }
    worker.join();
    // The positions posted before the end are shown before Run returns; the bytes are told.
    while (::PeekMessageW(&message, bar, PBM_SETPOS, PBM_SETPOS, PM_REMOVE)) {
        ::DispatchMessageW(&message);
    }
    while (::PeekMessageW(&message, bar, kBytesCopied, kBytesCopied, PM_REMOVE)) {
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
