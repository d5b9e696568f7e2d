// `check`: runs start-up and the access check and prints the session they produced, so a user
// can see which agenda, years, folders and host user the program works with.
#include <iomanip>

#include "cli/CliCommand.h"
#include "platform/Locale.h"

namespace solvenda {

namespace {

class CheckCommand final : public CliCommand
{
public:
    std::string Name() const override { return "check"; }
    std::string Description() const override
    {
        return "start up on the year folder, check the access rights and print the session";
    }
    void AddOptions(CLI::App&) override {}

    // Dereferences run.context and run.access without checks; the command keeps NeedsSession's
    // default of true, so both are set for it.
    int Run(CliRun& run) override
    {
        SessionContext& context = *run.context;
        std::ostream& out = run.out;
        // Aligns values: a label shorter than 17 characters gets 17 - length blanks after its
        // colon, so "firm" gets 13 and its value starts after 18 characters; a longer label gets
        // one blank.
        const auto line = [&out](std::string_view label, std::string_view value) {
            out << label << ':' << std::string(label.size() < 17 ? 17 - label.size() : 1, ' ') << value
                << '\n';
        };
        line("data root", context.DataRoot());
        line("agenda folder", context.AgendaFolder());
        line("agenda number", context.AgendaNumber());
        line("year folder", context.YearFolder());
        line("current year", context.CurrentYearNumber());
        line("module folder", context.ModuleFolder());
        line("settings file", context.SettingsFile());
        line("print forms", context.PrintFormsFolder());
        line("temporary folder", context.TempFolder());
        line("configuration", context.ConfigName());
        line("currency", context.CurrencySymbol());
        line("firm", context.AgendaFirmName());
        line("phone", context.AgendaPhone());
        line("e-mail", context.AgendaEmail());

        out << "years:\n";
        MemTable& years = context.mtYear();
        const int number = years.FieldIndex(kYearNumber);
        const int name = years.FieldIndex(kYearName);
        // Walks the year table's rows in their current order; each row's year number also finds
        // that year's folder, whose fiscal start and end are printed.
        for (int row = 0; row < years.RecordCount(); ++row) {
            const std::string yearNumber = years.StringAt(row, number);
            const FiscalYear fiscal = ReadFiscalYear(context.YearFolderOf(yearNumber));
            out << "  " << yearNumber << "  " << years.StringAt(row, name) << "  "
                << FormatShortDate(fiscal.start) << " - " << FormatShortDate(fiscal.end) << '\n';
        }

        // The rights come from the access object; the user line shows the name, the numeric ID and
        // which rights layout was read.
        const TS3AccessRights& rights = *run.access->Rights();
        line("user",
             rights.Jmeno() + " (ID " + std::to_string(rights.ID()) + ", " +
                 (rights.NewerLayout() ? "newer" : "older") + " rights layout)");
        // Judged from the current year folder alone, not from each listed year.
        line("bookkeeping", IsDoubleEntry(context.YearFolder()) ? "double-entry" : "single-entry");
        line("access", run.access->AccessGranted() ? "granted" : "refused");
        return kExitOk;
    }
};

} // namespace

std::unique_ptr<CliCommand> MakeCheckCommand()
{
    return std::make_unique<CheckCommand>();
}

} // namespace solvenda
