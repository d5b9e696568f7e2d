#include "cli/CliCommand.h"

namespace solvenda {

std::vector<std::unique_ptr<CliCommand>> MakeCliCommands()
{
    std::vector<std::unique_ptr<CliCommand>> commands;
    commands.push_back(MakeCheckCommand());
    commands.push_back(MakeDemoCommand());
    return commands;
}

} // namespace solvenda
