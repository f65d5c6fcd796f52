// The command line's one question to the OS.
#include "Terminal.h"

#include <unistd.h>

namespace fendrel::cli {

bool IsTerminal(std::FILE* stream) {
    return ::isatty(::fileno(stream)) == 1;
}

} // namespace fendrel::cli
