#pragma once
// What the four windows share: their class registered once with the program's icon, the
// object behind each window, and the frame and place of a window of a fixed client size.

#include "winui/Controls.h"
#include "winui/Win32.h"

namespace fendrel::winui {

// Registers a window class for a form whose window procedure is `procedure`, once.
void RegisterFormClass(const wchar_t* className, WNDPROC procedure);

// Creates a hidden top-level window with the given client size (at 96 dpi, scaled to the
// screen) at `left`, `top`, passing `form` to its procedure's WM_NCCREATE. An `owner` keeps the
// window in front of it, hides it while the owner is minimised, and gives it no taskbar button.
HWND CreateForm(const wchar_t* className, const wchar_t* caption, DWORD style, DWORD extendedStyle, int left,
                int top, int clientWidth, int clientHeight, void* form, HWND owner = nullptr);

// The window procedure of a form's class: the form passed to CreateForm is kept at WM_NCCREATE,
// and every message from then on goes to its HandleMessage.
template <typename Form> LRESULT CALLBACK FormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
    }
    auto* form = reinterpret_cast<Form*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (form == nullptr) {
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    return form->HandleMessage(window, message, wParam, lParam);
}

// A form moved to a monitor of another density (WM_DPICHANGED): its controls laid out and its
// fonts made at the new density, and its frame resized to hold its designed client area there,
// at the place Windows suggests.
void FollowDpiChange(HWND window, ControlSet& controls, SIZE designedClient, WPARAM wParam, LPARAM lParam);

// The window kept at its place when it fits on the screen that holds most of it, otherwise
// moved the least that puts it there.
void KeepOnScreen(HWND window);

// Makes a secondary window visible and brings it to the front; the first time (`placed`
// false) centred on `over`, never at a negative screen coordinate.
void ShowModeless(HWND window, HWND over, bool& placed);

// The icon compiled into the program, at the given size.
HICON ApplicationIcon(int size);

// Whether the user asked for a high-contrast theme: then the program sets no colours of its
// own and every control keeps the system's pair of text and background.
bool HighContrast();

} // namespace fendrel::winui
