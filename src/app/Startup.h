// Start-up of the program, shared by the desktop program and solvenda-cli: from the launch
// parameters to a filled SessionContext. In order: the parameters MAIN, AKTROK, MVERZE, AKTHESLO
// and AKTCFGNAME; the folders derived from the year folder; the program's settings and temporary
// folders; the first-start copy of set-up files; the year list; the host version check; the
// settings; the currency symbol and the agenda's own firm data. The first step that fails shows
// its message and start-up stops.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "app/SessionContext.h"
#include "app/UserInterface.h"

namespace solvenda {

// The lowest host version the program supports.
inline constexpr double kLowestHostVersion = 10.09;

struct StartupOptions
{
    // How long the busy window stays after the last step. The desktop program waits 500 ms so the
    // window does not flash; the command line does not wait.
    std::chrono::milliseconds finalWait{0};
};

// Runs start-up on the parsed launch parameters. Shows the busy window for its duration and
// connects the interface's interrupt action to the context's interrupt flag (the context must
// outlive that use). Returns 0, or -1 after the failing step has shown its message; a failed
// start-up has written nothing but the program's folders and what the set-up copy wrote.
int RunStartup(SessionContext& context,
               UserInterface& ui,
               const std::vector<LaunchParameter>& parameters,
               const StartupOptions& options = {});

// The host version as a number: digits, dots and commas up to the first blank, other characters
// skipped; 0 when empty or not a number.
double ParseHostVersion(std::string_view hostVersion);

// 0 when the version is supported or unknown (0); -1 after showing the upgrade message.
int CheckHostVersion(std::string_view hostVersion, UserInterface& ui);

} // namespace solvenda
