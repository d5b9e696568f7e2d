// `demo DATAROOT`: generates a demo host data root to try the program on, and prints how to start
// the desktop program and the command line on it. Runs without start-up: it makes the data.
#include "app/SessionContext.h"
#include "cli/CliCommand.h"
#include "demo/DemoAgenda.h"

namespace solvenda {

namespace {

class DemoCommand final : public CliCommand
{
public:
    std::string Name() const override { return "demo"; }
    std::string Description() const override { return "create a demo agenda in a new data root"; }
    bool NeedsSession() const override { return false; }

    // Options write into the member fields, which Run reads after CLI11 has parsed the command
    // line.
    void AddOptions(CLI::App& command) override
    {
        command.add_option("DATAROOT", m_dataRoot, "the data root to create (must not exist or be empty)")
            ->required();
        command.add_option("--seed", m_options.seed, "seed of the generated content")->capture_default_str();
        command.add_option("--firms", m_options.firms, "firms of the address book")
            ->check(CLI::PositiveNumber)
            ->capture_default_str();
        // Kept as raw text and checked in Run, because CLI11 cannot parse the FIRST-LAST form
        // itself.
        command.add_option("--years", m_years, "accounting years FIRST-LAST (default: the last three)");
        command.add_option("--documents", m_options.documents, "documents over all years")
            ->check(CLI::NonNegativeNumber)
            ->capture_default_str();
    }

    int Run(CliRun& run) override
    {
        // An empty --years leaves DemoOptions' own year range in place.
        if (!m_years.empty() && !ParseYears()) {
            run.err << "solvenda-cli demo: --years: expected FIRST-LAST (e.g. 2022-2024), got \"" << m_years
                    << "\"\n";
            return kExitUsage;
        }
        // Made absolute so the printed paths and launch commands do not depend on the current
        // directory.
        m_options.dataRoot = std::filesystem::absolute(m_dataRoot);
        // Reports progress as done of total, and ProcessEvents lets the terminal interface redraw
        // its bar.
        const DemoResult result = CreateDemoAgenda(m_options, [&run](int done, int total) {
            run.ui.SetRange(0, total);
            run.ui.SetPosition(done);
            run.ui.ProcessEvents();
        });
        // Takes the progress display down before anything is printed, success or failure.
        run.ui.HideBusy();
        if (result.status != 0) {
            run.err << result.message << '\n';
            return kExitFailed;
        }

        std::ostream& out = run.out;
        out << result.message << '\n';
        out << "data root:    " << result.dataRoot.string() << '\n';
        out << "year folder:  " << result.yearFolder.string() << '\n';
        out << "years:       ";
        for (int year : result.years) {
            out << ' ' << year;
        }
        out << "\nusers:\n";
        std::string password;
        for (const DemoUser& user : result.users) {
            out << "  " << user.name << ", password " << ShellQuote(user.password)
                << (user.debtorsRight ? ", may see the debtors" : ", may not see the debtors") << '\n';
            // Picks the password of the first user with the debtors right for the launch lines; it
            // stays empty if no user has that right.
            if (user.debtorsRight && password.empty()) {
                password = user.password;
            }
        }
        // The desktop program is built beside solvenda-cli.
        const std::string desktop = SessionContext().ProgramFolder() + "solvenda";
        out << "desktop program:\n  " << DesktopLaunchCommand(result.yearFolder, password, desktop) << '\n';
        out << "command line:\n  solvenda-cli check --year-folder " << ShellQuote(result.yearFolder.string())
            << " --password " << ShellQuote(password) << " --host-version " << kDemoHostVersion
            << " --config " << kDemoConfigName << '\n';
        return kExitOk;
    }

private:
    // Traces: "2022-2024" gives 2022 and 2024 and true; "2022a-2024" fails because used is 5
    // against dash 4; "-2024" fails when stoi throws on the empty first part; "2024-2022" fails
    // the order test. The first year may be stored before a later check fails, but Run then
    // returns a usage error.
    bool ParseYears()
    {
        const auto dash = m_years.find('-');
        if (dash == std::string::npos) {
            return false;
        }
        try {
            std::size_t used = 0;
            m_options.firstYear = std::stoi(m_years.substr(0, dash), &used);
            // Rejects trailing characters in the first year, since stoi stops quietly at the first
            // non-digit.
            if (used != dash) {
                return false;
            }
            const std::string last = m_years.substr(dash + 1);
            m_options.lastYear = std::stoi(last, &used);
            return used == last.size() && m_options.firstYear > 0 &&
                   m_options.firstYear <= m_options.lastYear;
        } catch (const std::exception&) {
            return false;
        }
    }

    std::string m_dataRoot;
    std::string m_years;
    // Collects seed, firm and document counts and the parsed years; dataRoot is filled only in
    // Run.
    DemoOptions m_options;
};

} // namespace

std::unique_ptr<CliCommand> MakeDemoCommand()
{
    return std::make_unique<DemoCommand>();
}

} // namespace solvenda
