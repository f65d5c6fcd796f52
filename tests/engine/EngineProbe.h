#pragma once

#include "tests/common/Commands.h"
#include "tests/common/TestFiles.h"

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

} // namespace fendrel::test
