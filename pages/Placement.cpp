#include "pages/Placement.h"

#include <algorithm>

namespace fendrel::pages {
namespace {

// The start of a span of `length` within [start, start + room): as near `wanted` as fits.
int Fit(int wanted, int length, int start, int room) {
    return std::max(start, std::min(wanted, start + room - length));
}

} // namespace

Rect PlaceOnScreen(const Rect& designed, const Rect& screen) {
    return {Fit(designed.left, designed.width, screen.left, screen.width),
            Fit(designed.top, designed.height, screen.top, screen.height), designed.width, designed.height};
}

} // namespace fendrel::pages
