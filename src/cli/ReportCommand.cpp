// `report debtors|morality`: builds the report of current debtors or the payment-morality report
// from the agenda's documents with the report settings, as the desktop program's wizard does, and
// prints it. While the report is built, a progress bar runs on stderr when it is a terminal.
//
// JSON holds the whole report: {"kind", "totalRemaining", "firms", "documents"}, both row lists in
// the order the builder appended them. CSV gives the firm rows, or with --documents the document
// rows, also in that order. The table shows the firms as the report window first sorts them (by the
// last firm sort field the desktop program kept), with --documents each firm's documents under it.
// --xlsx writes the report into a workbook from the report's export template instead, in the
// table's order; --with-documents takes the template that lists each firm's documents.
#include <sstream>
#include <unordered_map>

#include "cli/CliCommand.h"
#include "cli/DatasetOutput.h"
#include "cli/ReportOrder.h"
#include "engine/ReportFirem.h"
#include "platform/Encoding.h"
#include "workbook/ExcelExporter.h"

namespace solvenda {

namespace {

// Rows in the order the builder appended them, every row visible.
void ShowAppendOrder(MemTable& table)
{
    table.ClearMasterLink();
    table.SetFiltered(false);
    table.SortBy("", SortOrder::Ascending);
}

const std::vector<TextColumn>& FirmColumns()
{
    static const std::vector<TextColumn> columns = {
        {std::string(reportfirms::kZbyvaUhrPoSpl), "Zbývá uhradit", 14, true},
        {std::string(reportfirms::kNazevFirmy), "Název firmy", 32, false},
        {std::string(reportfirms::kICO), "IČO", 10, false},
        {std::string(reportfirms::kPocetDokladu), "Dokl.", 5, true},
        {std::string(reportfirms::kNejDnuPoSpl), "Max. dnů", 8, true},
        {std::string(reportfirms::kPrumerDnuPoSpl), "Prům. dnů", 9, true},
        {std::string(reportfirms::kEmail), "E-mail", 16, false},
    };
    return columns;
}

const std::vector<TextColumn>& DocumentColumns()
{
    static const std::vector<TextColumn> columns = {
        {std::string(reportdocuments::kDoklad), "Doklad", 10, false},
        {std::string(reportdocuments::kVystaveno), "Vystaveno", 10, false},
        {std::string(reportdocuments::kSplatno), "Splatno", 10, false},
        {std::string(reportdocuments::kUhrazeno), "Datum uhr.", 10, false},
        {std::string(reportdocuments::kDnuPoSpl), "Dnů", 5, true},
        {std::string(reportdocuments::kZbyvaUhr), "Zbývá uhr.", 14, true},
        {std::string(reportdocuments::kCenaCelkem), "Cena celkem", 14, true},
        {std::string(reportdocuments::kMena), "Měna", 4, false},
    };
    return columns;
}

class ReportCommand final : public CliCommand
{
public:
    std::string Name() const override { return "report"; }
    std::string Description() const override
    {
        return "build the report of current debtors or the payment-morality report and print it";
    }

    void AddOptions(CLI::App& command) override
    {
        command
            .add_option_function<std::string>(
                "KIND",
                [this](const std::string& name) {
                    m_kind = name == "debtors" ? ReportKind::Debtors : ReportKind::PaymentMorality;
                },
                "debtors (who owes now) or morality (who paid or owes after the due date)")
            ->required()
            ->check(CLI::IsMember({"debtors", "morality"}));
        AddOutputOptions(command, m_output);
        command.add_flag(
            "--documents",
            m_documents,
            "table: list each firm's documents under it; csv: print the document rows instead of "
            "the firm rows");
        command.add_option(
            "--xlsx", m_xlsx, "write the report into this workbook (.xlsx) from its export template");
        command.add_flag("--with-documents", m_withDocuments, "--xlsx: list each firm's documents under it");
    }

    int Run(CliRun& run) override
    {
        SessionContext& session = *run.context;
        TReportFirem report(session, run.ui);
        if (const int status = CoreExitStatus(report.Build(m_kind, run.ui), run, Name())) {
            return status;
        }
        if (!m_xlsx.empty()) {
            return ExportWorkbook(report, session, run);
        }

        std::ostringstream text;
        switch (m_output.format) {
        case OutputFormat::Json:
            WriteJson(text, report);
            break;
        case OutputFormat::Csv:
            ShowAppendOrder(report.ReportFirms());
            ShowAppendOrder(report.ReportDocuments());
            WriteCsv(text, m_documents ? report.ReportDocuments() : report.ReportFirms());
            break;
        case OutputFormat::Table:
            WriteTable(text, report, session);
            break;
        }
        return WriteCommandOutput(m_output, text.str(), run.out, run.err, Name());
    }

private:
    int ExportWorkbook(TReportFirem& report, const SessionContext& session, CliRun& run) const
    {
        const ProgramSettings& settings = session.Settings();
        MemTable& firms = report.ReportFirms();
        MemTable& documents = report.ReportDocuments();
        ShowAppendOrder(firms);
        ShowAppendOrder(documents);
        firms.SortBy(settings.LastIndexReportAdresar, FirmSortOrder(settings.LastIndexReportAdresar));
        documents.SortBy(settings.LastIndexReportDokladyFirem,
                         DocumentSortOrder(settings.LastIndexReportDokladyFirem));
        TExcelExporter exporter(&firms, nullptr, &documents);
        exporter.TemplateFolder = session.PrintFormsFolder();
        exporter.TemplateFile = ExportTemplateFile(m_kind, m_withDocuments);
        if (m_withDocuments) {
            exporter.DetailMasterFields = reportfirms::kID;
            exporter.DetailFields = reportdocuments::kParentID;
        }
        exporter.Values = ReportExportValues(session, m_kind);
        exporter.OutputFile = m_xlsx;
        try {
            exporter.Export();
        } catch (const WorkbookError& error) {
            run.err << "solvenda-cli " << Name() << ": " << error.what() << '\n';
            return kExitFailed;
        }
        return kExitOk;
    }

    static void WriteJson(std::ostream& out, TReportFirem& report)
    {
        ShowAppendOrder(report.ReportFirms());
        ShowAppendOrder(report.ReportDocuments());
        out << "{\n  \"kind\": " << (report.Kind() == ReportKind::Debtors ? "\"debtors\"" : "\"morality\"")
            << ",\n  \"totalRemaining\": " << report.TotalRemaining().PlainText() << ",\n  \"firms\": ";
        WriteJsonRowArray(out, report.ReportFirms(), "  ");
        out << ",\n  \"documents\": ";
        WriteJsonRowArray(out, report.ReportDocuments(), "  ");
        out << "\n}\n";
    }

    void WriteTable(std::ostream& out, TReportFirem& report, const SessionContext& session) const
    {
        MemTable& firms = report.ReportFirms();
        MemTable& documents = report.ReportDocuments();
        ShowAppendOrder(firms);
        ShowAppendOrder(documents);
        const ProgramSettings& settings = session.Settings();
        // A sort field the dataset does not have (an old setting) leaves the rows unsorted.
        firms.SortBy(settings.LastIndexReportAdresar, FirmSortOrder(settings.LastIndexReportAdresar));

        out << (report.Kind() == ReportKind::Debtors
                    ? "Seznam dlužníků"
                    : "Odběratelé, kteří hradili nebo dosud neuhradili po splatnosti")
            << '\n';
        out << "Firem: " << firms.RecordCount() << ", dokladů: " << documents.RecordCount()
            << ", zbývá uhradit celkem: " << report.TotalRemaining().Format(kMoneyDisplayFormat) << ' '
            << session.CurrencySymbol() << "\n\n";
        WriteTableHeader(out, FirmColumns(), "");
        if (!m_documents) {
            for (int row = 0; row < firms.RecordCount(); ++row) {
                WriteTableRow(out, firms, row, FirmColumns(), "");
            }
            return;
        }

        documents.SortBy(settings.LastIndexReportDokladyFirem,
                         DocumentSortOrder(settings.LastIndexReportDokladyFirem));
        // Each firm's documents in the document order, gathered in one pass.
        const int parentField = documents.FieldIndex(reportdocuments::kParentID);
        std::unordered_map<std::int64_t, std::vector<int>> byFirm;
        for (int row = 0; row < documents.RecordCount(); ++row) {
            byFirm[documents.IntegerAt(row, parentField)].push_back(row);
        }
        WriteTableHeader(out, DocumentColumns(), "    ");
        const int idField = firms.FieldIndex(reportfirms::kID);
        for (int row = 0; row < firms.RecordCount(); ++row) {
            out << '\n';
            WriteTableRow(out, firms, row, FirmColumns(), "");
            const auto found = byFirm.find(firms.IntegerAt(row, idField));
            if (found == byFirm.end()) {
                continue;
            }
            for (const int document : found->second) {
                WriteTableRow(out, documents, document, DocumentColumns(), "    ");
            }
        }
    }

    ReportKind m_kind = ReportKind::Debtors;
    OutputOptions m_output;
    bool m_documents = false;
    std::string m_xlsx;
    bool m_withDocuments = false;
};

} // namespace

std::unique_ptr<CliCommand> MakeReportCommand()
{
    return std::make_unique<ReportCommand>();
}

} // namespace solvenda
