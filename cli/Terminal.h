#pragma once

#include <cstdio>

namespace fendrel::cli {

// True when the stream is a terminal that a person is watching.
bool IsTerminal(std::FILE* stream);

// From now on, Ctrl-C (SIGINT) and a polite kill (SIGTERM) only ask the job to stop, so that
// it can remove what it wrote before the program ends.
void CatchInterrupts();

// The signal that asked the job to stop, or 0.
int InterruptingSignal();

} // namespace fendrel::cli
