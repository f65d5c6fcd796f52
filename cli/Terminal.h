#pragma once

#include <cstdio>

namespace fendrel::cli {

// True when the stream is a terminal that a person is watching.
bool IsTerminal(std::FILE* stream);

} // namespace fendrel::cli
