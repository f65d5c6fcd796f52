#pragma once

#include <QApplication>

namespace fendrel::ui {

// An application-wide pointer for the life of the object, so that every way out of a handler
// gives back the pointer that was there before.
class OverrideCursor {
public:
    explicit OverrideCursor(Qt::CursorShape shape) { QApplication::setOverrideCursor(shape); }
    ~OverrideCursor() { QApplication::restoreOverrideCursor(); }
    OverrideCursor(const OverrideCursor&) = delete;
    OverrideCursor& operator=(const OverrideCursor&) = delete;
};

} // namespace fendrel::ui
