#pragma once
// What the four windows share: their class registered once with the program's icon, the
// object behind each window, and the frame and place of a window of a fixed client size.

#include "winui/Win32.h"

namespace fendrel::winui {

// Registers a window class for a form whose window procedure is `procedure`, once.
void RegisterFormClass(const wchar_t* className, WNDPROC procedure);

// Creates a hidden top-level window with the given client size (at 96 dpi, scaled to the
// screen) at `left`, `top`, passing `form` to its procedure's WM_NCCREATE.
HWND CreateForm(const wchar_t* className, const wchar_t* caption, DWORD style, DWORD extendedStyle, int left,
                int top, int clientWidth, int clientHeight, void* form);

// The object a window procedure belongs to: kept at WM_NCCREATE, read back afterwards.
template <typename Form> Form* FormOf(HWND window, UINT message, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* form = static_cast<Form*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(form));
        return form;
    }
    return reinterpret_cast<Form*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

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
