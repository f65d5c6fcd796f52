#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace fendrel::cli {

// True when the stream is a terminal that a person is watching.
bool IsTerminal(std::FILE* stream);

// From now on, Ctrl-C (SIGINT), a polite kill (SIGTERM) and a dropped terminal or ssh session
// (SIGHUP) only ask the job to stop, so that it can remove what it wrote before the program ends.
void CatchInterrupts();

// The signal that asked the job to stop, or 0.
int InterruptingSignal();

// The program's arguments in UTF-8, its name first (on Windows read anew in UTF-16, and the
// console set to show UTF-8).
std::vector<std::string> Arguments(int argc, char** argv);

} // namespace fendrel::cli
