/*
 * Builds the command list in the order --help shows it, so a new command's factory call goes where
 * it should be listed.
 */
#include "cli/CliCommand.h"

namespace solvenda {

std::vector<std::unique_ptr<CliCommand>> MakeCliCommands()
{
    std::vector<std::unique_ptr<CliCommand>> commands;
    commands.push_back(MakeCheckCommand());
    commands.push_back(MakeDemoCommand());
    commands.push_back(MakeReportCommand());
    commands.push_back(MakeAnalyzeCommand());
    commands.push_back(MakeFirmsCommand());
    commands.push_back(MakeRemindCommand());
    commands.push_back(MakeSettingsCommand());
    return commands;
}

} // namespace solvenda
