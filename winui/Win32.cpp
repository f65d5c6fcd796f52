/*
 * Converts text between UTF-8 and UTF-16 and wraps window calls that deal in text or DPI. The two
 * DPI functions look up newer user32 functions by name at run time and fall back to older calls
 * where these are missing, so the program does not depend on them to start.
 */
#include "winui/Win32.h"

namespace fendrel::winui {

std::wstring Wide(std::string_view utf8) {
    // A size of 0 is an error to MultiByteToWideChar, so empty text is answered here.
    if (utf8.empty()) {
        return {};
    }
    // The first call only measures. As the size is given, no terminator is needed or counted: the
    // two UTF-8 bytes of "é" make a length of 1.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string Utf8(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                             nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr,
                          nullptr);
    return utf8;
}

namespace {

constexpr int kDesignedDpi = 96;

// A function of user32 that older systems lack, or null there.
template <typename Function> Function User32Function(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name)));
}

int SystemDpi() {
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kDesignedDpi;
}

} // namespace

int DpiOf(HWND window) {
    using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
    const UINT dpi = getDpiForWindow != nullptr && window != nullptr ? getDpiForWindow(window) : 0;
    return dpi > 0 ? static_cast<int>(dpi) : SystemDpi();
}

RECT FrameForClient(SIZE client, DWORD style, DWORD extendedStyle, int dpi) {
    using AdjustForDpiFunction = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi = User32Function<AdjustForDpiFunction>("AdjustWindowRectExForDpi");
    // MulDiv rounds to the nearest: a client width of 375 at 144 DPI is 562.5 and becomes 563. The
    // frame then grows outwards from 0, so left and top can turn negative and the width is right
    // minus left.
    RECT frame{0, 0, ::MulDiv(client.cx, dpi, kDesignedDpi), ::MulDiv(client.cy, dpi, kDesignedDpi)};
    if (adjustForDpi != nullptr) {
        adjustForDpi(&frame, style, FALSE, extendedStyle, static_cast<UINT>(dpi));
    } else {
        ::AdjustWindowRectEx(&frame, style, FALSE, extendedStyle);
    }
    return frame;
}

std::wstring WindowText(HWND window) {
    // One more for the terminator. The length reported may be larger than the text, so the string
    // is cut to what was really copied.
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    const int length = ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    return text;
}

void SetWindowText(HWND window, std::wstring_view text) {
    // A view need not end in a zero, which SetWindowTextW requires.
    const std::wstring terminated(text);
    ::SetWindowTextW(window, terminated.c_str());
}

} // namespace fendrel::winui
