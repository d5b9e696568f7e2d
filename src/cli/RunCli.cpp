/*
 * Parses the command line with one CLI11 subcommand for each command from MakeCliCommands, with
 * the global options on the main app. It then fixes the clock from --today and runs the one parsed
 * subcommand through RunCommand. For commands that need a session, RunCommand requires
 * --year-folder, runs the start-up with launch parameters built from the options and the
 * environment, then runs the access check, and only then hands the context and the access object
 * to the command. Parse errors exit with the usage status, and exceptions thrown by a command exit
 * with the failed status.
 */
#include "cli/RunCli.h"

#include <exception>
#include <filesystem>

#include "app/PristupPrava.h"
#include "app/Startup.h"
#include "cli/CliCommand.h"
#include "platform/DateSerial.h"

namespace solvenda {

namespace {

// YYYY-MM-DD and nothing else.
std::optional<DateSerial> ParseIsoDate(const std::string& text)
{
    // The length and both dashes are checked first, so the digit loop below can index without
    // bounds checks; "2024-3-05" has nine characters and is rejected here.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    int parts[3] = {0, 0, 0};
    // Each span is a start and a length: the year is characters 0-3, the month 5-6 and the day
    // 8-9. "2024-03-05" gives the parts 2024, 3 and 5.
    const std::pair<std::size_t, std::size_t> spans[3] = {{0, 4}, {5, 2}, {8, 2}};
    for (int i = 0; i < 3; ++i) {
        for (std::size_t j = spans[i].first; j < spans[i].first + spans[i].second; ++j) {
            if (text[j] < '0' || text[j] > '9') {
                return std::nullopt;
            }
            parts[i] = parts[i] * 10 + (text[j] - '0');
        }
    }
    // Only the digits are checked here; whether the month and the day are in range is left to
    // TryEncodeDate.
    return TryEncodeDate(parts[0], parts[1], parts[2]);
}

void AddGlobalOptions(CLI::App& app, GlobalOptions& options)
{
    app.add_option("--year-folder",
                   options.yearFolder,
                   "folder of the current accounting year (.../AGENDA.nnn/ROK.yyyy)");
    // capture_default_str makes the help show the value configName already holds as the default.
    app.add_option("--config", options.configName, "host configuration name")->capture_default_str();
    app.add_option("--password", options.password, "password of the host user (else SOLVENDA_PASSWORD)");
    app.add_option(
        "--host-version", options.hostVersion, "host version to check (default: none, the check passes)");
    app.add_option("--today", options.today, "the current day, YYYY-MM-DD (for reproducible results)");
    CLI::Option* yes = app.add_flag("--yes", options.yes, "answer questions with yes");
    CLI::Option* no = app.add_flag("--no", options.no, "answer questions with no (the default)");
    // Giving both flags is a parse error, which exits with the usage status.
    yes->excludes(no);
}

// The launch parameters the host would pass, from the options.
std::vector<LaunchParameter> LaunchParametersOf(const GlobalOptions& options,
                                                const CliEnvironment& environment,
                                                const std::string& programFolder)
{
    // Precedence: --password first, then SOLVENDA_PASSWORD, then an empty password.
    const std::string password = options.password.value_or(environment.passwordFromEnvironment.value_or(""));
    // AKTROK is made absolute, so a relative --year-folder is resolved against the current working
    // folder.
    return {{"MAIN", programFolder},
            {"AKTROK", std::filesystem::absolute(options.yearFolder).string()},
            {"MVERZE", options.hostVersion},
            {"AKTHESLO", password},
            {"AKTCFGNAME", options.configName}};
}

int RunCommand(CliCommand& command,
               const GlobalOptions& options,
               const CliEnvironment& environment,
               std::ostream& out,
               std::ostream& err)
{
    // The interface is built before the session check, so session-less commands get the --yes/--no
    // policy and the terminal-only progress line too.
    TerminalUserInterface ui(
        err, environment.errIsTerminal, options.yes ? MessageAnswer::Yes : MessageAnswer::No);
    CliRun run{out, err, ui, options};
    // Commands without a session skip the --year-folder requirement, the start-up and the access
    // check; run.context and run.access are not set for them.
    if (!command.NeedsSession()) {
        return command.Run(run);
    }
    if (options.yearFolder.empty()) {
        err << "solvenda-cli " << command.Name() << ": --year-folder is required\n";
        return kExitUsage;
    }
    SessionContext context;
    // An empty program folder leaves the context's own default in place.
    if (!environment.programFolder.empty()) {
        context.SetProgramFolder(environment.programFolder);
    }
    // The parameters read context.ProgramFolder() after the override above, so MAIN carries the
    // folder the context will actually use.
    if (RunStartup(context, ui, LaunchParametersOf(options, environment, context.ProgramFolder())) != 0) {
        return kExitFailed;
    }
    // Both context and access are locals of this call; the pointers stored in run stay valid only
    // while command.Run executes.
    TPristupPrava access(context, ui);
    if (!AccessStep(access, ui)) {
        return kExitFailed;
    }
    run.context = &context;
    run.access = &access;
    return command.Run(run);
}

} // namespace

int RunCli(const std::vector<std::string>& arguments,
           std::ostream& out,
           std::ostream& err,
           const CliEnvironment& environment)
{
    CLI::App app(
        "Solvenda on the command line: debtors, payment morality and the analysis of one firm, on a host "
        "agenda. Every command but demo runs the program's start-up and access check first.",
        "solvenda-cli");
    // Exactly one subcommand must be given; none or two is a parse error.
    app.require_subcommand(1, 1);
    GlobalOptions options;
    AddGlobalOptions(app, options);

    std::vector<std::unique_ptr<CliCommand>> commands = MakeCliCommands();
    std::vector<CLI::App*> subcommands;
    for (const auto& command : commands) {
        CLI::App* sub = app.add_subcommand(command->Name(), command->Description());
        // fallthrough passes options the subcommand does not know to the main app, so global
        // options may follow the command name.
        sub->fallthrough();
        command->AddOptions(*sub);
        subcommands.push_back(sub);
    }

    // CLI11 expects argv with the program name first, so it is prepended; the c_str pointers stay
    // valid because arguments outlives the parse.
    std::vector<const char*> argv = {"solvenda-cli"};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    try {
        app.parse(static_cast<int>(argv.size()), argv.data());
    } catch (const CLI::ParseError& e) {
        // app.exit prints the help or the error; a help request returns 0 and maps to kExitOk,
        // every other parse error to kExitUsage.
        return app.exit(e, out, err) == 0 ? kExitOk : kExitUsage;
    }

    // --today is checked and applied before any command runs, so the start-up and the command both
    // see the fixed day.
    if (!options.today.empty()) {
        const auto today = ParseIsoDate(options.today);
        if (!today) {
            err << "solvenda-cli: --today: expected a date YYYY-MM-DD, got \"" << options.today << "\"\n";
            return kExitUsage;
        }
        Clock::SetFixedToday(*today);
    }

    try {
        // commands and subcommands were filled in the same loop, so index i pairs each command
        // with its CLI11 subcommand.
        for (std::size_t i = 0; i < commands.size(); ++i) {
            if (subcommands[i]->parsed()) {
                return RunCommand(*commands[i], options, environment, out, err);
            }
        }
    } catch (const std::exception& e) {
        err << "solvenda-cli: " << e.what() << '\n';
        return kExitFailed;
    }
    // Reached only when no subcommand reports being parsed.
    return kExitUsage;
}

} // namespace solvenda
