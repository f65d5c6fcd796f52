#include "winui/BackgroundJob.h"

#include "winui/MessageLoop.h"

#include <commctrl.h>

#include <exception>
#include <optional>
#include <thread>

namespace fendrel::winui {
namespace {

// Posted by the job's thread to the bar when its text changed; Run's loop shows the reporter's view.
constexpr UINT kBarTextChanged = WM_APP + 43;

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

// The reporter's latest text on the bar; none once a stop is asked, as the bar says so.
void ShowText(HWND bar, const pages::JobReporter& reporter) {
    if (const auto view = reporter.View()) {
        SetBarText(bar, Wide(view->text));
    }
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

const std::vector<std::string>& BackgroundJob::PiecesRebuilt() const {
    static const std::vector<std::string> none;
    return reporter_ ? reporter_->RebuiltPieces() : none;
}

void BackgroundJob::Cancel() {
    if (running_ && reporter_->Cancel()) {
        SetBarText(bar_, Wide(pages::kStopping));
    }
}

void BackgroundJob::Run(HWND bar, pages::JobKind kind, const std::function<void(TProgressBar&)>& job) {
    running_ = true;
    bar_ = bar;
    const pages::BarView starting = pages::StartingBar();
    ::SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(starting.position), 0);
    SetBarText(bar, Wide(starting.text));
    // The position goes to the bar itself, so that it moves under a modal box too; the text is
    // read from the reporter by the loop below.
    pages::JobReporter& reporter = reporter_.emplace(kind, [bar](const pages::BarView& view) {
        ::PostMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(view.position), 0);
        ::PostMessageW(bar, kBarTextChanged, 0, 0);
    });
    const UniqueHandle ended(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            job(reporter);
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
            } else if (message.message == kBarTextChanged && message.hwnd == bar) {
                ShowText(bar, reporter);
            } else {
                Dispatch(message);
            }
        }
    }
    worker.join();
    // The positions posted before the end are shown before Run returns, with the last text.
    while (::PeekMessageW(&message, bar, PBM_SETPOS, PBM_SETPOS, PM_REMOVE)) {
        ::DispatchMessageW(&message);
    }
    while (::PeekMessageW(&message, bar, kBarTextChanged, kBarTextChanged, PM_REMOVE)) {
    }
    ShowText(bar, reporter);
    running_ = false;
    if (quitCode) {
        ::PostQuitMessage(*quitCode);
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

} // namespace fendrel::winui
