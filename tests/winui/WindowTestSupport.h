#pragma once
// Shared by the Win32 window tests: the four windows made as start-up makes them, one set per
// test; the boxes and dialogs answered through their seams; messages delivered as the message
// loop delivers them; a temporary folder.

#include "app/WinForms.h"
#include "pages/Texts.h"
#include "tests/common/TestFiles.h"
#include "winui/Boxes.h"
#include "winui/MessageLoop.h"
#include "winui/Unit1.h"
#include "winui/Unit2.h"
#include "winui/Unit3.h"
#include "winui/Unit4.h"

#include <commctrl.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace fendrel::test {

using winui::Wide;

// What one box showed, and what the main window looked like while it was open.
struct ShownBox {
    winui::BoxKind kind;
    std::wstring text;
    std::wstring caption;
    bool welcomeShown;
};

inline std::wstring Text(HWND control) {
    return winui::WindowText(control);
}

// Every message waiting for this thread, handled as the message loop would.
inline void Pump() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        winui::Dispatch(message);
    }
}

// Pumps until `done` holds or five seconds have passed; whether it came to hold.
template <typename Condition> bool PumpUntil(Condition done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        Pump();
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

// Whether the program asked to end: a WM_QUIT is waiting (taken away).
inline bool QuitAsked() {
    MSG message;
    return ::PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

// A left click on a button as the user makes it, through the button itself.
inline void Click(HWND button) {
    ::SendMessageW(button, BM_CLICK, 0, 0);
    Pump();
}

// A key pressed where the focus is, through the message loop (and so the dialog keys).
inline void PressKey(UINT key, bool shift = false) {
    BYTE keys[256];
    ::GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    ::SetKeyboardState(keys);
    const HWND focus = ::GetFocus() != nullptr ? ::GetFocus() : ::GetActiveWindow();
    ::PostMessageW(focus, WM_KEYDOWN, key, 1);
    ::PostMessageW(focus, WM_KEYUP, key, 0xC0000001);
    Pump();
    keys[VK_SHIFT] = 0;
    ::SetKeyboardState(keys);
}

// A mouse click inside a control at a point of its client area.
inline void MouseClick(HWND control, POINT point, UINT down = WM_LBUTTONDOWN, UINT up = WM_LBUTTONUP) {
    const LPARAM where = MAKELPARAM(point.x, point.y);
    ::PostMessageW(control, down, down == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON, where);
    ::PostMessageW(control, up, 0, where);
    Pump();
}

// A control's place in its window's client area: left, top, width, height.
inline std::vector<int> PlaceInWindow(HWND control) {
    RECT place;
    ::GetWindowRect(control, &place);
    ::MapWindowPoints(nullptr, ::GetAncestor(control, GA_ROOT), reinterpret_cast<POINT*>(&place), 2);
    return {place.left, place.top, place.right - place.left, place.bottom - place.top};
}

// The texts of `texts` (pages/Texts.h) that no control of `window` shows.
inline std::vector<std::string> TextsNotShown(HWND window, std::span<const pages::ControlText> texts) {
    std::vector<std::wstring> shown;
    ::EnumChildWindows(
        window,
        [](HWND child, LPARAM found) -> BOOL {
            reinterpret_cast<std::vector<std::wstring>*>(found)->push_back(Text(child));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&shown));
    std::vector<std::string> missing;
    for (const pages::ControlText& text : texts) {
        if (std::find(shown.begin(), shown.end(), Wide(text.text)) == shown.end()) {
            missing.emplace_back(text.control);
        }
    }
    return missing;
}

// The four windows, their boxes collected and their file dialogs answered from queues
// (nothing: cancel), in a fresh temporary folder.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        forms_.emplace();
        winui::SetBoxHook([this](winui::BoxKind kind, const std::wstring& text) {
            boxes.push_back(
                {kind, text, Text(Form1->Handle()), ::IsWindowVisible(Form1->Control(TForm1::Panel3)) != FALSE});
        });
        winui::SetQuestionHook([this](const std::wstring& text) {
            questions.push_back(text);
            const bool answer = !questionAnswers.empty() && questionAnswers.front();
            if (!questionAnswers.empty()) {
                questionAnswers.pop_front();
            }
            return answer;
        });
        winui::SetFileDialogHook([this](const winui::DialogRequest& request) -> std::optional<std::wstring> {
            requests.push_back(request);
            if (fileAnswers.empty()) {
                return std::nullopt;
            }
            std::optional<std::wstring> answer = fileAnswers.front();
            fileAnswers.pop_front();
            return answer;
        });
        Form1->Show();
        Pump();
    }

    void TearDown() override {
        winui::SetBoxHook(nullptr);
        winui::SetQuestionHook(nullptr);
        winui::SetFileDialogHook(nullptr);
        forms_.reset();
        Pump();
        QuitAsked();
    }

    std::vector<std::wstring> BoxTexts() const {
        std::vector<std::wstring> texts;
        for (const ShownBox& box : boxes) {
            texts.push_back(box.text);
        }
        return texts;
    }

    std::wstring Path(const std::string& name = "") const { return Wide(folder.Path(name)); }

public:
    HWND C1(TForm1::Id id) const { return Form1->Control(id); }

protected:
    std::wstring Text1(TForm1::Id id) const { return Text(C1(id)); }
    void Type(TForm1::Id id, const std::wstring& text) const { winui::SetWindowText(C1(id), text); }
    int BarPosition(TForm1::Id bar) const { return static_cast<int>(::SendMessageW(C1(bar), PBM_GETPOS, 0, 0)); }

    // Which page is shown: the id of its panel.
    TForm1::Id VisiblePage() const {
        for (const TForm1::Id page : {TForm1::Panel1, TForm1::Panel3, TForm1::Panel5}) {
            if (::IsWindowVisible(C1(page))) {
                return page;
            }
        }
        return TForm1::Panel2;
    }

    TestFolder folder;
    std::vector<ShownBox> boxes;
    std::vector<std::wstring> questions;
    std::deque<bool> questionAnswers;
    std::deque<std::optional<std::wstring>> fileAnswers;
    std::vector<winui::DialogRequest> requests;

private:
    std::optional<WinForms> forms_;
};

} // namespace fendrel::test
