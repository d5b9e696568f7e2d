// Opening a file or a web address with the program the desktop associates with it (the user's
// browser, spreadsheet program, help viewer), through the desktop's opener command.
#pragma once

#include <string>

namespace solvenda {

// The status results of OpenWithShell, with the host platform's values.
constexpr int kShellOpened = 0;
constexpr int kShellOutOfResources = 8; // the process could not be started
constexpr int kShellNoAssociation = 31;

// Starts `xdg-open` (found on PATH) on the path or address and returns without waiting for the
// opened program. kShellNoAssociation when there is no opener on this machine. The argument is
// passed as one argument, never through a shell.
int OpenWithShell(const std::string& pathOrUrl);

} // namespace solvenda
