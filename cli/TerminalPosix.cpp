// The command line's questions to the OS: the terminal and the signals.
#include "cli/Terminal.h"

#include <csignal>
#include <initializer_list>
#include <unistd.h>

namespace fendrel::cli {
namespace {

volatile std::sig_atomic_t interruptingSignal = 0;

extern "C" void RememberSignal(int signal) {
    interruptingSignal = signal;
}

} // namespace

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = RememberSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(signal, &action, nullptr);
    }
}

int InterruptingSignal() {
    return interruptingSignal;
}

// Arguments here are bytes already, which the engine takes as they are.
std::vector<std::string> Arguments(int argc, char** argv) {
    return {argv, argv + argc};
}

} // namespace fendrel::cli
