/*
 * Pumps the thread's messages, offering each to the active window's dialog keyboard handling
 * first.
 */
#include "winui/MessageLoop.h"

namespace fendrel::winui {

void Dispatch(MSG& message) {
    const HWND active = ::GetActiveWindow();
    // A message taken here is already processed and must not be dispatched again.
    if (active != nullptr && ::IsDialogMessageW(active, &message)) {
        return;
    }
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
}

int RunMessageLoop() {
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        Dispatch(message);
    }
    return static_cast<int>(message.wParam);
}

} // namespace fendrel::winui
