#include "app/Forms.h"
#include "app/TApplication.h"
#include "ui/Unit1.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Without a display Qt would abort with a long trace; say in one line what to do instead.
bool DisplayReachable() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const bool needsX = platform == nullptr || std::string_view(platform).rfind("xcb", 0) == 0;
    return !needsX || std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
}

} // namespace

int main(int argc, char** argv) {
    if (!DisplayReachable()) {
        std::fprintf(stderr,
                     "fendrel: no display to open a window on; run it on a desktop, or under a virtual display: "
                     "xvfb-run -a %s\n",
                     argv[0]);
        return 1;
    }
    TApplication application(argc, argv);
    const Forms forms;
    Form1->show();
    // The files named after the program's name, as the system gave their bytes; the application
    // object has taken out the options meant for Qt itself.
    Form1->OpenNamedFiles(std::vector<std::string>(argv + 1, argv + argc));
    return application.exec();
}
