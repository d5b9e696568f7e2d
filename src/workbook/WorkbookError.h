// The error of the workbook engine: a template that cannot be read or filled, or a workbook that
// cannot be written. The message is a text for the user that names the file and what is wrong.
#pragma once

#include <stdexcept>

namespace solvenda {

class WorkbookError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

} // namespace solvenda
