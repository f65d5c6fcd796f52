/*
 * Gives a top-level window its class, its frame and its place on the screen. The class has to be
 * registered before a window of it is created; the window is then sized for its monitor's density
 * and nudged into the work area. When the density changes later, the controls and the frame are
 * recomputed from the designed client size, not from the current one.
 */
#include "winui/Form.h"

#include "pages/Placement.h"
#include "winui/Resources.h"

#include <algorithm>

namespace fendrel::winui {

void RegisterFormClass(const wchar_t* className, WNDPROC procedure) {
    WNDCLASSEXW formClass{};
    // A class found under this name is left as it is, so a repeated call changes nothing, even
    // with another procedure.
    if (::GetClassInfoExW(::GetModuleHandleW(nullptr), className, &formClass)) {
        return;
    }
    formClass.cbSize = sizeof formClass;
    formClass.lpfnWndProc = procedure;
    formClass.hInstance = ::GetModuleHandleW(nullptr);
    formClass.hIcon = ApplicationIcon(::GetSystemMetrics(SM_CXICON));
    formClass.hIconSm = ApplicationIcon(::GetSystemMetrics(SM_CXSMICON));
    formClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    // Win32 takes a system colour as its index plus one, so that index 0 is not mistaken for a
    // null brush.
    formClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    formClass.lpszClassName = className;
    ::RegisterClassExW(&formClass);
}

// The window is made first and sized after, at the density of the monitor it was made on.
HWND CreateForm(const wchar_t* className, const wchar_t* caption, DWORD style, DWORD extendedStyle, int left,
                int top, int clientWidth, int clientHeight, void* form, HWND owner) {
    const HWND window = ::CreateWindowExW(extendedStyle, className, caption, style, left, top, clientWidth,
                                          clientHeight, owner, nullptr, ::GetModuleHandleW(nullptr), form);
    if (window != nullptr) {
        const RECT frame = FrameForClient({clientWidth, clientHeight}, style, extendedStyle, DpiOf(window));
        ::SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Must come after the resize, because the check uses the window's final outer size.
        KeepOnScreen(window);
    }
    return window;
}

void FollowDpiChange(HWND window, ControlSet& controls, SIZE designedClient, WPARAM wParam, LPARAM lParam) {
    const int dpi = HIWORD(wParam);
    controls.SetDpi(dpi);
    const RECT frame = FrameForClient(designedClient, static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE)),
                                      static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE)), dpi);
    // Only the corner of the suggested rectangle is used. The size comes from the designed client
    // area, so repeated moves between monitors add up no rounding.
    const auto& suggested = *reinterpret_cast<const RECT*>(lParam);
    ::SetWindowPos(window, nullptr, suggested.left, suggested.top, frame.right - frame.left,
                   frame.bottom - frame.top, SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(window, nullptr, TRUE);
}

void KeepOnScreen(HWND window) {
    RECT place;
    ::GetWindowRect(window, &place);
    MONITORINFO screen{};
    screen.cbSize = sizeof screen;
    ::GetMonitorInfoW(::MonitorFromRect(&place, MONITOR_DEFAULTTONEAREST), &screen);
    // The work area leaves out the taskbar, so the window is not put beneath it.
    const RECT& area = screen.rcWork;
    const pages::Rect placed =
        pages::PlaceOnScreen({place.left, place.top, place.right - place.left, place.bottom - place.top},
                             {area.left, area.top, area.right - area.left, area.bottom - area.top});
    if (placed.left != place.left || placed.top != place.top) {
        ::SetWindowPos(window, nullptr, placed.left, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

void ShowModeless(HWND window, HWND over, bool& placed) {
    if (!placed) {
        RECT own;
        RECT under;
        ::GetWindowRect(window, &own);
        ::GetWindowRect(over, &under);
        // Equal margins on both sides: over a window from 100 to 700, one 200 wide gets (100 + 700
        // - 200) / 2 = 300 and ends at 500.
        const LONG left = (under.left + under.right - (own.right - own.left)) / 2;
        const LONG top = (under.top + under.bottom - (own.bottom - own.top)) / 2;
        ::SetWindowPos(window, nullptr, std::max(0L, left), std::max(0L, top), 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // Later calls skip the centring, so the window reappears where the user left it.
        placed = true;
    }
    ::ShowWindow(window, SW_SHOW);
    ::SetForegroundWindow(window);
    ::BringWindowToTop(window);
}

HICON ApplicationIcon(int size) {
    // With LR_SHARED the system owns the icon, so callers must not destroy it.
    return static_cast<HICON>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kApplicationIconId),
                                           IMAGE_ICON, size, size, LR_SHARED));
}

bool HighContrast() {
    HIGHCONTRASTW contrast{};
    contrast.cbSize = sizeof contrast;
    // A failed query counts as no high contrast.
    return ::SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof contrast, &contrast, 0) &&
           (contrast.dwFlags & HCF_HIGHCONTRASTON) != 0;
}

} // namespace fendrel::winui
