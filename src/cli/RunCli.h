// The entry of solvenda-cli without the process around it, so the tests run it in-process: parses
// the command line, runs the shared start-up and access check for commands that need a session,
// and runs the command. Exit status 0 done, 1 failed (message on stderr), 2 wrong usage.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace solvenda {

struct CliEnvironment
{
    // The folder the set-up package and the help page are found in; empty: the executable's.
    std::string programFolder;
    // SOLVENDA_PASSWORD, used when --password is not given.
    std::optional<std::string> passwordFromEnvironment;
    // Busy text and progress bar are drawn only on a terminal.
    bool errIsTerminal = false;
};

// arguments: the command line without the program's own name.
int RunCli(const std::vector<std::string>& arguments,
           std::ostream& out,
           std::ostream& err,
           const CliEnvironment& environment);

} // namespace solvenda
