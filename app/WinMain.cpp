// fendrel.exe: the four windows on the Win32 API; the message loop runs until "Exit" or the
// main window is closed.
#include "app/WinForms.h"
#include "winui/MessageLoop.h"
#include "winui/Unit1.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const WinForms forms;
    Form1->Show();
    return fendrel::winui::RunMessageLoop();
}
