// The exception types of the host layer. The table engine throws HostError when it cannot go on
// (a file that is no table, a missing table or field, a failed statement); the message names the
// file. HostConversionError is the failed conversion of a host value to another type.
#pragma once

#include <stdexcept>
#include <string>

namespace solvenda {

class HostError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class HostConversionError : public HostError
{
public:
    using HostError::HostError;
};

} // namespace solvenda
