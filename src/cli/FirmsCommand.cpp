// `firms [--no-cache]`: the firm list of the agenda's address book, as the firm picker loads it:
// from the address-book cache, refreshed with the records changed since it was written, or with
// --no-cache by a full read that writes the cache anew.
//
// JSON: an array of the firm table's rows, CSV: the same rows, both in the order of the list. The
// table sorts them as the picker does, by the last sort field the desktop program kept.
#include <sstream>

#include "cli/CliCommand.h"
#include "cli/DatasetOutput.h"
#include "engine/SeznamFirem.h"

namespace solvenda {

namespace {

const std::vector<TextColumn>& FirmColumns()
{
    static const std::vector<TextColumn> columns = {
        {"Cislo", "Číslo", 7, true},
        {"ObchNazev", "Obchodní název", 36, false},
        {"ICO", "IČO", 10, false},
        {"DIC", "DIČ", 12, false},
        {"ObchMisto", "Místo", 24, false},
        {"ObchPsc", "PSČ", 6, false},
    };
    return columns;
}

class FirmsCommand final : public CliCommand
{
public:
    std::string Name() const override { return "firms"; }
    std::string Description() const override
    {
        return "list the firms of the address book (from the firm list's cache, refreshed)";
    }

    void AddOptions(CLI::App& command) override
    {
        command.add_flag("--no-cache", m_noCache, "read the whole address book and write the cache anew");
        AddOutputOptions(command, m_output);
    }

    int Run(CliRun& run) override
    {
        SessionContext& session = *run.context;
        MemTable firms;
        TSeznamFirem firmList(session, run.ui);
        if (const int status = CoreExitStatus(firmList.LoadFirms(!m_noCache, firms), run, Name())) {
            return status;
        }

        std::ostringstream text;
        switch (m_output.format) {
        case OutputFormat::Json:
            WriteJsonRowArray(text, firms, "");
            text << '\n';
            break;
        case OutputFormat::Csv:
            WriteCsv(text, firms);
            break;
        case OutputFormat::Table:
            // As the picker: ascending by the remembered field; an unknown one leaves the list order.
            firms.SortBy(session.Settings().LastIndexAdresar, SortOrder::Ascending);
            WriteTableHeader(text, FirmColumns(), "");
            for (int row = 0; row < firms.RecordCount(); ++row) {
                WriteTableRow(text, firms, row, FirmColumns(), "");
            }
            break;
        }
        return WriteCommandOutput(m_output, text.str(), run.out, run.err, Name());
    }

private:
    bool m_noCache = false;
    OutputOptions m_output;
};

} // namespace

std::unique_ptr<CliCommand> MakeFirmsCommand()
{
    return std::make_unique<FirmsCommand>();
}

} // namespace solvenda
