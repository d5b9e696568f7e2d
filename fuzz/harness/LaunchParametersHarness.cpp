// The launch parameters are the command line the host (or anyone) starts the program with. Any
// arguments must parse, and the folders, names and version start-up derives from the values must
// keep their promises: a configuration name safe for a file name, folders ending in a separator.
#include <cmath>

#include "app/ScriptedUserInterface.h"
#include "app/SessionContext.h"
#include "app/Startup.h"
#include "harness/FuzzHarness.h"
#include "harness/FuzzSupport.h"
#include "platform/Encoding.h"

namespace solvenda::fuzz {

namespace {

// Only these names are looked up, in this order, so MAIN reaches the session before AKTROK and
// AKTCFGNAME is set last.
constexpr std::string_view kRequired[] = {"MAIN", "AKTROK", "MVERZE", "AKTHESLO", "AKTCFGNAME"};

void CheckFolder(const std::string& folder, std::string_view what)
{
    // An empty folder passes; any other must end in '/', so "/data" fails and "/data/" passes.
    Check(folder.empty() || folder.back() == '/', what);
}

} // namespace

int FuzzLaunchParameters(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    std::vector<std::string> arguments;
    // Every NUL ends an argument: "a\0\0b" gives "a", "" and "b", while a final NUL adds no empty
    // argument.
    while (!input.Empty()) {
        arguments.emplace_back(input.Until('\0'));
    }

    const std::vector<LaunchParameter> parameters = ParseLaunchParameters(arguments);
    for (const LaunchParameter& parameter : parameters) {
        // Upper-casing a parsed name again must change nothing, whatever case the argument used.
        Check(UpperCaseCz(parameter.Nazev) == parameter.Nazev, "parameter names are upper case");
    }

    SessionContext context;
    for (const std::string_view name : kRequired) {
        const LaunchParameter* parameter = FindLaunchParameter(parameters, name);
        if (parameter == nullptr) {
            continue;
        }
        const std::string& value = parameter->Hodnota;
        if (name == "MAIN") {
            context.SetMainParameter(value);
        } else if (name == "AKTROK") {
            context.SetYearFolder(value);
            CheckFolder(context.YearFolder(), "the year folder ends in a separator");
            CheckFolder(context.AgendaFolder(), "the agenda folder ends in a separator");
            CheckFolder(context.DataRoot(), "the data root ends in a separator");
            (void)context.SettingsFile();
            (void)context.EmailSettingsFile();
            (void)FolderNameExtension(context.AgendaFolder());
        } else if (name == "MVERZE") {
            const double version = ParseHostVersion(value);
            // Any text, even letters or an empty value, must parse to a finite non-negative
            // number; a NaN fails isfinite.
            Check(std::isfinite(version) && version >= 0, "a host version is a number");
            ScriptedUserInterface ui;
            (void)CheckHostVersion(value, ui);
        } else if (name == "AKTCFGNAME") {
            context.SetConfigName(value);
            const std::string& config = context.ConfigName();
            // None of the characters a Windows file name forbids may remain after SetConfigName.
            Check(config.find_first_of("\"*/:<>?\\|") == std::string::npos,
                  "the configuration name is safe for a file name");
            // An empty or all-space value must still leave a name with a non-space character.
            Check(config.find_first_not_of(' ') != std::string::npos, "the configuration name is not blank");
        }
    }
    // Each raw argument, whether it parsed as a parameter or not, goes through both selectors.
    for (const int selector : {1, 2}) {
        for (const std::string& argument : arguments) {
            CheckFolder(DeriveHostFolder(argument, selector), "a derived folder ends in a separator");
        }
    }
    // Findings come only from Check aborting; the result is always 0.
    return 0;
}

} // namespace solvenda::fuzz
