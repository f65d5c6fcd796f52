/*
 * Loads the banner from the program's resources and scales a bitmap onto a device context.
 */
#include "winui/Pictures.h"

#include "winui/Resources.h"

namespace fendrel::winui {

UniqueBitmap LoadBanner() {
    // Zero width and height keep the resource's own size.
    return UniqueBitmap(static_cast<HBITMAP>(::LoadImageW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kBannerId),
                                                          IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
}

void DrawStretched(HDC dc, const RECT& area, HBITMAP bitmap) {
    BITMAP facts{};
    ::GetObjectW(bitmap, sizeof facts, &facts);
    const HDC source = ::CreateCompatibleDC(dc);
    // Selected back before the DC is deleted, so that the caller's bitmap is free for the next
    // draw.
    const HGDIOBJ before = ::SelectObject(source, bitmap);
    ::SetStretchBltMode(dc, HALFTONE);
    ::StretchBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, source, 0, 0,
                 facts.bmWidth, facts.bmHeight, SRCCOPY);
    ::SelectObject(source, before);
    ::DeleteDC(source);
}

} // namespace fendrel::winui
