// solvenda-cli: the process around RunCli.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <unistd.h>

#include "cli/RunCli.h"
#include "cli/TerminalUserInterface.h"
#include "platform/Locale.h"

int main(int argc, char** argv)
{
    using namespace solvenda;
    try {
        // The locale is set before anything parses or formats dates.
        SetProgramLocale(FixDateFormat(DetectLocaleFormats()));
        // The handler is installed before any command runs, so the first Ctrl+C becomes an
        // interrupt request.
        TerminalUserInterface::CatchInterruptSignal();
        CliEnvironment environment;
        if (const char* password = std::getenv("SOLVENDA_PASSWORD")) {
            environment.passwordFromEnvironment = password;
        }
        // Redirected stderr gets no progress line and no escape sequences.
        environment.errIsTerminal = ::isatty(STDERR_FILENO) != 0;
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        return RunCli(arguments, std::cout, std::cerr, environment);
    } catch (const std::exception& e) {
        std::cerr << "solvenda-cli: " << e.what() << '\n';
        // Exceptions thrown outside RunCli's own handling exit with status 1.
        return 1;
    }
}
