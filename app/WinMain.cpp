// fendrel.exe: the four windows on the Win32 API; the message loop runs until "Exit" or the
// main window is closed.
#include "app/WinForms.h"
#include "winui/MessageLoop.h"
#include "winui/Unit1.h"

#include <shellapi.h>

#include <string>
#include <vector>

namespace {

// The files named after the program's name ("Open with Fendrel" names one), split as the system
// splits a command line.
std::vector<std::string> NamedFiles() {
    int count = 0;
    wchar_t** const arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> paths;
    for (int index = 1; arguments != nullptr && index < count; ++index) {
        paths.push_back(fendrel::winui::Utf8(arguments[index]));
    }
    ::LocalFree(arguments);
    return paths;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    const WinForms forms;
    Form1->Show();
    Form1->OpenNamedFiles(NamedFiles());
    return fendrel::winui::RunMessageLoop();
}
