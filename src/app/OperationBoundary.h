// The one place where a failure that a long operation cannot go on from becomes a message. The
// table engine and the platform throw (an unreadable or busy file, a damaged record, a value that
// cannot be read in its type, a sum beyond the range of money); a report build or an analysis runs
// its body inside RunOperation, which shows the exception's text as an error box through the
// UserInterface and returns -1, so no exception reaches a front end's event loop.
#pragma once

#include <exception>
#include <new>
#include <utility>

#include "app/UserInterface.h"

namespace solvenda {

// Shows text as an error box, after taking the busy window down.
void ShowOperationError(UserInterface& ui, std::string_view text);

// body() returns the operation's 0 or -1; an exception it throws is shown and gives -1.
template <typename Body> int RunOperation(UserInterface& ui, Body&& body)
{
    try {
        return std::forward<Body>(body)();
    } catch (const std::bad_alloc&) {
        ShowOperationError(ui, "Nedostatek paměti pro dokončení operace.");
    } catch (const std::exception& e) {
        ShowOperationError(ui, e.what());
    }
    return -1;
}

} // namespace solvenda
