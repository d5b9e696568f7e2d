#include "demo/DemoAgenda.h"

#include <utility>

namespace solvenda {

std::string ShellQuote(std::string_view text)
{
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    quoted += '\'';
    return quoted;
}

std::string DesktopLaunchCommand(const std::filesystem::path& yearFolder,
                                 std::string_view password,
                                 std::string_view program,
                                 std::string_view hostVersion,
                                 std::string_view configName)
{
    const std::filesystem::path dataRoot = yearFolder.parent_path().parent_path();
    auto parameter = [](std::string_view name, std::string_view value) {
        std::string word = "?";
        word += name;
        word += '=';
        word += value;
        word += '?';
        word += name;
        return ShellQuote(word);
    };
    std::string command = ShellQuote(program);
    for (const auto& [name, value] : {std::pair<std::string_view, std::string>{"MAIN", dataRoot.string()},
                                      {"AKTROK", yearFolder.string()},
                                      {"MVERZE", std::string(hostVersion)},
                                      {"AKTHESLO", std::string(password)},
                                      {"AKTCFGNAME", std::string(configName)}}) {
        command += ' ';
        command += parameter(name, value);
    }
    return command;
}

DemoResult CreateDemoAgenda(const DemoOptions& options, const std::function<void(int done, int total)>&)
{
    DemoResult result;
    result.dataRoot = options.dataRoot;
    result.message = "The demo agenda generator is not built yet.";
    return result;
}

} // namespace solvenda
