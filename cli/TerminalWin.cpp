// The command line's questions to Windows: the console, Ctrl-C, and the arguments in UTF-16.
#include "cli/Terminal.h"

#include <windows.h>

#include <csignal>
#include <io.h>
#include <shellapi.h>

namespace fendrel::cli {
namespace {

volatile LONG interruptingSignal = 0;

// Ctrl-C and Ctrl-Break stand for SIGINT, closing the console or ending the session for SIGTERM.
BOOL WINAPI RememberControlEvent(DWORD event) {
    const LONG signal = (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) ? SIGINT : SIGTERM;
    InterlockedExchange(&interruptingSignal, signal);
    return TRUE;
}

std::string Utf8(const wchar_t* wide) {
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length > 0 ? length - 1 : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
    return text;
}

} // namespace

bool IsTerminal(std::FILE* stream) {
    DWORD mode = 0;
    return ::GetConsoleMode(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream))), &mode) != 0;
}

void CatchInterrupts() {
    ::SetConsoleCtrlHandler(RememberControlEvent, TRUE);
}

int InterruptingSignal() {
    return static_cast<int>(interruptingSignal);
}

std::vector<std::string> Arguments(int, char**) {
    ::SetConsoleOutputCP(CP_UTF8);
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int index = 0; index < count; ++index) {
        arguments.push_back(Utf8(wide[index]));
    }
    ::LocalFree(wide);
    return arguments;
}

} // namespace fendrel::cli
