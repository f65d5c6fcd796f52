#pragma once

#include <QApplication>

namespace fendrel::ui {

// The hourglass for the life of the object, so that every way out of a handler restores the pointer.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace fendrel::ui
