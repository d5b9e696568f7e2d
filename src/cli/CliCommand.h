// The commands of solvenda-cli. Each command lives in a file of its own, registers its options
// on its CLI11 subcommand and runs on what the shared part prepared: for a command that needs a
// session, start-up and the access check have already passed. A new command adds its file and one
// line to MakeCliCommands (CliCommands.cpp).
//
// Exit status: 0 done, 1 failed (the message is on stderr), 2 wrong usage.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "app/PristupPrava.h"
#include "app/SessionContext.h"
#include "cli/TerminalUserInterface.h"

namespace solvenda {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// The options every command accepts, before or after its name.
struct GlobalOptions
{
    std::string yearFolder;              // --year-folder (AKTROK)
    std::string configName = "Default";  // --config (AKTCFGNAME)
    std::optional<std::string> password; // --password, else SOLVENDA_PASSWORD (AKTHESLO)
    std::string hostVersion;             // --host-version (MVERZE); empty passes the check
    std::string today;                   // --today YYYY-MM-DD
    bool yes = false;                    // --yes: answer questions with yes
    bool no = false;                     // --no: answer questions with no (the default)
};

// What a command runs on.
struct CliRun
{
    std::ostream& out;
    std::ostream& err;
    TerminalUserInterface& ui;
    const GlobalOptions& options;
    // Set for commands that need a session: the context after start-up and the passed access check.
    SessionContext* context = nullptr;
    const TPristupPrava* access = nullptr;
};

class CliCommand
{
public:
    virtual ~CliCommand() = default;

    virtual std::string Name() const = 0;
    virtual std::string Description() const = 0;
    // False for a command that makes its own data and runs without start-up and access check.
    virtual bool NeedsSession() const { return true; }
    // Registers the command's own options and arguments, stored in the command object.
    virtual void AddOptions(CLI::App& command) = 0;
    virtual int Run(CliRun& run) = 0;
};

// Every command, in the order --help lists them.
std::vector<std::unique_ptr<CliCommand>> MakeCliCommands();

std::unique_ptr<CliCommand> MakeCheckCommand();
std::unique_ptr<CliCommand> MakeDemoCommand();
std::unique_ptr<CliCommand> MakeReportCommand();
std::unique_ptr<CliCommand> MakeAnalyzeCommand();
std::unique_ptr<CliCommand> MakeFirmsCommand();
std::unique_ptr<CliCommand> MakeRemindCommand();
std::unique_ptr<CliCommand> MakeSettingsCommand();

} // namespace solvenda
