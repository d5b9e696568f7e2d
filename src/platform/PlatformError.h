// The exception type of the platform layer: file and folder operations that cannot go on.
// Callers that are meant to go on catch it; parsers of outside input never throw it past themselves.
#pragma once

#include <stdexcept>
#include <string>

namespace solvenda {

class PlatformError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace solvenda
