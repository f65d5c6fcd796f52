#pragma once
// Running a shell command from a test, on the systems that have a POSIX shell.

#include "tests/common/TestFiles.h"

#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace fendrel::test {

struct CommandResult {
    int exitCode;
    std::string output;
};

// Runs a shell command and returns its exit code and standard output.
inline CommandResult RunCommand(const std::string& command) {
    CommandResult result{-1, ""};
    FILE* pipe = ::popen(command.c_str(), "r");
    char chunk[4096];
    while (std::size_t got = std::fread(chunk, 1, sizeof chunk, pipe)) {
        result.output.append(chunk, got);
    }
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Shell words that wait, ten seconds at most, until `condition` (a shell test) holds: a process
// started in the background is then known to have got that far, however loaded the machine.
inline std::string WaitUntil(const std::string& condition) {
    return "for i in $(seq 200); do " + condition + " && break; sleep 0.05; done; ";
}

} // namespace fendrel::test
