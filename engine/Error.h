#pragma once

#include <stdexcept>
#include <string>

namespace fendrel {

// A failure of the engine; what() is the message the user sees, as it stands.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace fendrel
