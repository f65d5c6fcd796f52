#pragma once

#include "tests/common/Commands.h"
#include "tests/common/TestFiles.h"

#include <optional>
#include <unistd.h>

namespace fendrel::test {

// The probe split or join, with extra words put in front (strace, its options).
inline CommandResult RunProbe(const std::string& wrapper, const std::vector<std::string>& arguments) {
    std::string command = wrapper + " " + Quote(ENGINE_PROBE);
    for (const std::string& argument : arguments) {
        command += ' ';
        command += Quote(argument);
    }
    return RunCommand(command);
}

// The probe run as another user (nobody), for access rules that do not bind root. Nothing when
// the tests cannot change user (not run as root, or no setpriv).
inline std::optional<CommandResult> RunProbeAsAnotherUser(const std::vector<std::string>& arguments) {
    if (::geteuid() != 0 || RunCommand("command -v setpriv >/dev/null 2>&1").exitCode != 0) {
        return std::nullopt;
    }
    return RunProbe("setpriv --reuid=65534 --regid=65534 --clear-groups", arguments);
}

} // namespace fendrel::test
