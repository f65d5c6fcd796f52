#pragma once
// Where a window with a designed place opens.

namespace fendrel::pages {

struct Rect {
    int left;
    int top;
    int width;
    int height;
    bool operator==(const Rect&) const = default;
};

// The window's frame at its designed place when it fits in `screen` (the usable area of the
// screen that holds that place), otherwise moved the least that puts it inside; a window
// larger than the screen keeps its top-left corner on it, so its title bar can be reached.
Rect PlaceOnScreen(const Rect& designed, const Rect& screen);

} // namespace fendrel::pages
