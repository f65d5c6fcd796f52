#pragma once

#include "winui/Win32.h"

namespace fendrel::winui {

// The banner picture compiled into the program.
UniqueBitmap LoadBanner();

// Draws `bitmap` stretched over `area`.
void DrawStretched(HDC dc, const RECT& area, HBITMAP bitmap);

} // namespace fendrel::winui
