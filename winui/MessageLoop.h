#pragma once

#include "winui/Win32.h"

namespace fendrel::winui {

// Hands one message to its window, after the keyboard interface of the active window has had
// its say (Tab, Enter for the default button, Escape), as in a dialog box.
void Dispatch(MSG& message);

// Runs the thread's messages until WM_QUIT; returns its exit code.
int RunMessageLoop();

} // namespace fendrel::winui
