// The export of a large debtors report with the template that lists each firm's documents
// (2,000 firms, 100,000 documents) against libxlsxwriter writing the same cells with the same
// number formats in its constant-memory mode, and the export's peak memory above the report.
//
// Prints export_xlsx_ratio (our time / libxlsxwriter's, best of three runs each; goal at most 1.0)
// and export_peak_mb (the process's peak resident memory during the export above what it held with
// the report built; goal at most 64).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <xlsxwriter.h>

#include "app/ScriptedUserInterface.h"
#include "app/SessionContext.h"
#include "engine/ReportFirem.h"
#include "platform/DateSerial.h"
#include "workbook/ExcelExporter.h"

namespace fs = std::filesystem;
using namespace solvenda;

namespace {

// Together with kDocumentsPerFirm this gives 100,000 documents. The libxlsxwriter writer also
// relies on every firm having exactly kDocumentsPerFirm documents, stored in firm order.
constexpr int kFirms = 2000;
constexpr int kDocumentsPerFirm = 50;

// A debtors report as the builder leaves it: firm rows and their documents, deterministic values.
void FillReport(TReportFirem& report)
{
    report.CreateReportDatasets();
    MemTable& firms = report.ReportFirms();
    MemTable& documents = report.ReportDocuments();
    std::uint64_t seed = 12345;
    // A 64-bit linear congruential step that wraps modulo 2^64. The shift keeps the top 31 bits,
    // so every result is non-negative and the same seed always gives the same report.
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::int64_t>(seed >> 33);
    };
    for (int firm = 1; firm <= kFirms; ++firm) {
        std::int64_t sum = 0;
        for (int i = 0; i < kDocumentsPerFirm; ++i) {
            // The remainder is taken before the multiplication, so the amount is 0 to 999,999,900
            // units in steps of 100. A draw of 123 gives 12,300 units, which the libxlsxwriter
            // writer puts in a cell as 1.23.
            const std::int64_t remaining = next() % 10'000'000 * 100;
            // Because i stays below 100, firm * 100 + i never repeats: firm 7, document 3 gives
            // 703 and the document number FV26000703.
            const int number = firm * 100 + i;
            documents.Append();
            // ParentID carries the firm's 1-based loop number, the field the export matches
            // against the firm's ID.
            documents.FieldByName(reportdocuments::kParentID).SetInteger(firm);
            documents.FieldByName(reportdocuments::kDoklad)
                .SetString("FV" + std::to_string(26000000 + number));
            documents.FieldByName(reportdocuments::kVarSymbol).SetString(std::to_string(26000000 + number));
            // Issue and due dates are separate draws from serial day ranges, so neither is ordered
            // against the other.
            documents.FieldByName(reportdocuments::kVystaveno).SetDate(45900 + next() % 300);
            documents.FieldByName(reportdocuments::kSplatno).SetDate(45930 + next() % 300);
            documents.FieldByName(reportdocuments::kCenaCelkem).SetMoney(Money::FromUnits(remaining * 2));
            documents.FieldByName(reportdocuments::kZbyvaUhr).SetMoney(Money::FromUnits(remaining));
            documents.FieldByName(reportdocuments::kMena).SetString("Kč");
            documents.FieldByName(reportdocuments::kPopis).SetString("Prodej zboží dle objednávky");
            documents.FieldByName(reportdocuments::kDnuPoSpl).SetInteger(next() % 400);
            documents.Post();
            // Summed so that the firm row's remaining total equals the sum of its documents'
            // remaining amounts.
            sum += remaining;
        }
        // The firm row is appended only after its documents, once sum is complete.
        firms.Append();
        firms.FieldByName(reportfirms::kNazevFirmy)
            .SetString("Stavebniny Novák " + std::to_string(firm) + " s.r.o.");
        firms.FieldByName(reportfirms::kICO).SetString(std::to_string(10000000 + firm));
        firms.FieldByName(reportfirms::kEmail).SetString("fakturace" + std::to_string(firm) + "@example.cz");
        firms.FieldByName(reportfirms::kTelefon).SetString("+420 600 000 000");
        firms.FieldByName(reportfirms::kPocetDokladu).SetInteger(kDocumentsPerFirm);
        firms.FieldByName(reportfirms::kNejDnuPoSpl).SetInteger(next() % 400);
        firms.FieldByName(reportfirms::kZbyvaUhrPoSpl).SetMoney(Money::FromUnits(sum));
        firms.Post();
    }
}

// Returns the value of the first /proc/self/status line that starts with key, in kilobytes as the
// file gives them. std::stol skips the spaces after the key and stops at the trailing unit. A
// missing key or an unreadable file yields 0, and a line with no digits makes std::stol throw.
long StatusKilobytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) {
            return std::stol(line.substr(std::string(key).size()));
        }
    }
    return 0;
}

// Seconds since start on the monotonic clock, so a clock adjustment cannot distort a run.
double Seconds(const std::chrono::steady_clock::time_point& start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The same cells as the "Doklady" template gives: title, headings, a firm row, its document rows,
// a spacer, and the total, with the money and date formats of the template.
double WriteWithLibxlsxwriter(TReportFirem& report, const fs::path& path)
{
    const auto start = std::chrono::steady_clock::now();
    lxw_workbook_options options = {};
    // In constant-memory mode libxlsxwriter flushes a row once a later row is started, so cells
    // must be written in ascending row order. The loops below only ever move row forward.
    options.constant_memory = LXW_TRUE;
    lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Doklady");
    lxw_format* money = workbook_add_format(workbook);
    format_set_num_format(money, "# ### ### ##0.00");
    lxw_format* date = workbook_add_format(workbook);
    format_set_num_format(date, "d.m.yyyy");
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    worksheet_write_string(sheet, 0, 0, "Seznam dlužníků", bold);
    worksheet_write_string(sheet, 1, 0, "DEMO a.s.", nullptr);
    // A date serial written as a number with the date format, on the same row as the agenda firm
    // name.
    worksheet_write_number(sheet, 1, 8, 46203, date);
    const char* headings[] = {"Doklad",
                              "Var. symbol",
                              "Vystaveno",
                              "Splatno",
                              "Popis",
                              "Dnů po spl.",
                              "Cena celkem",
                              "Zbývá uhradit",
                              "Měna"};
    // Rows 3 and 4 both get the nine headings, column for column as the document rows below use
    // them.
    for (lxw_col_t column = 0; column < 9; ++column) {
        worksheet_write_string(sheet, 3, column, headings[column], bold);
        worksheet_write_string(sheet, 4, column, headings[column], bold);
    }
    const MemTable& firms = report.ReportFirms();
    const MemTable& documents = report.ReportDocuments();
    // Field indices are resolved once, so the per-row loops read by position instead of by name.
    const int name = firms.FieldIndex(reportfirms::kNazevFirmy);
    const int ico = firms.FieldIndex(reportfirms::kICO);
    const int email = firms.FieldIndex(reportfirms::kEmail);
    const int phone = firms.FieldIndex(reportfirms::kTelefon);
    const int count = firms.FieldIndex(reportfirms::kPocetDokladu);
    const int most = firms.FieldIndex(reportfirms::kNejDnuPoSpl);
    const int firmRemaining = firms.FieldIndex(reportfirms::kZbyvaUhrPoSpl);
    const int doklad = documents.FieldIndex(reportdocuments::kDoklad);
    const int symbol = documents.FieldIndex(reportdocuments::kVarSymbol);
    const int issued = documents.FieldIndex(reportdocuments::kVystaveno);
    const int due = documents.FieldIndex(reportdocuments::kSplatno);
    const int text = documents.FieldIndex(reportdocuments::kPopis);
    const int days = documents.FieldIndex(reportdocuments::kDnuPoSpl);
    const int total = documents.FieldIndex(reportdocuments::kCenaCelkem);
    const int remaining = documents.FieldIndex(reportdocuments::kZbyvaUhr);
    const int currency = documents.FieldIndex(reportdocuments::kMena);
    // Row 5 counted from zero is the sheet's row 6, where the SUMIF range below starts.
    lxw_row_t row = 5;
    // A running index over all documents. It is correct only because FillReport stores them
    // grouped by firm, in firm order, kDocumentsPerFirm to a firm.
    int document = 0;
    // Each firm takes 52 rows: its own row, 50 document rows from the inner ++row, and the spacer;
    // the loop's ++row then moves to the next firm. Firms start at rows 5, 57 and 109, and the
    // total lands on row 104005.
    for (int firm = 0; firm < firms.RecordCount(); ++firm, ++row) {
        worksheet_write_string(sheet, row, 0, firms.StringAt(firm, name).c_str(), bold);
        worksheet_write_string(sheet, row, 1, firms.StringAt(firm, ico).c_str(), bold);
        worksheet_write_string(sheet, row, 2, firms.StringAt(firm, email).c_str(), bold);
        worksheet_write_string(sheet, row, 3, firms.StringAt(firm, phone).c_str(), bold);
        worksheet_write_number(sheet, row, 4, static_cast<double>(firms.IntegerAt(firm, count)), bold);
        worksheet_write_number(sheet, row, 5, static_cast<double>(firms.IntegerAt(firm, most)), bold);
        // Column 6 stays empty on the firm row. Money units divided by 10,000 give the cell value.
        worksheet_write_number(sheet, row, 7, firms.MoneyAt(firm, firmRemaining).Units() / 10000.0, money);
        for (int i = 0; i < kDocumentsPerFirm; ++i, ++document) {
            ++row;
            worksheet_write_string(sheet, row, 0, documents.StringAt(document, doklad).c_str(), nullptr);
            worksheet_write_string(sheet, row, 1, documents.StringAt(document, symbol).c_str(), nullptr);
            worksheet_write_number(sheet, row, 2, documents.DateAt(document, issued), date);
            worksheet_write_number(sheet, row, 3, documents.DateAt(document, due), date);
            worksheet_write_string(sheet, row, 4, documents.StringAt(document, text).c_str(), nullptr);
            worksheet_write_number(
                sheet, row, 5, static_cast<double>(documents.IntegerAt(document, days)), nullptr);
            worksheet_write_number(
                sheet, row, 6, documents.MoneyAt(document, total).Units() / 10000.0, money);
            worksheet_write_number(
                sheet, row, 7, documents.MoneyAt(document, remaining).Units() / 10000.0, money);
            worksheet_write_string(sheet, row, 8, documents.StringAt(document, currency).c_str(), nullptr);
        }
        ++row; // spacer
    }
    worksheet_write_string(sheet, row, 0, "Celkem", bold);
    const std::string formula =
        "=SUMIF(I6:I" + std::to_string(row) + ",\"\",H6:H" + std::to_string(row) + ")";
    worksheet_write_formula(sheet, row, 7, formula.c_str(), money);
    // workbook_close writes the file. On failure the process exits instead of reporting a time for
    // an incomplete workbook.
    if (workbook_close(workbook) != LXW_NO_ERROR) {
        std::fprintf(stderr, "bench_export: libxlsxwriter failed\n");
        std::exit(1);
    }
    return Seconds(start);
}

double ExportWithTemplate(TReportFirem& report, SessionContext& session, const fs::path& path)
{
    // The timed span includes setting the exporter up, not only Export().
    const auto start = std::chrono::steady_clock::now();
    TExcelExporter exporter(&report.ReportFirms(), nullptr, &report.ReportDocuments());
    exporter.TemplateFolder = std::string(SOLVENDA_PRINT_FORMS_DIR) + "/";
    exporter.TemplateFile = ExportTemplateFile(ReportKind::Debtors, true);
    // Documents are attached to a firm where their ParentID equals the firm's ID.
    exporter.DetailMasterFields = "ID";
    exporter.DetailFields = "ParentID";
    // The values come from the session, whose agenda firm name main sets to the same text the
    // libxlsxwriter writer puts on row 1.
    exporter.Values = ReportExportValues(session, ReportKind::Debtors);
    exporter.OutputFile = path.string();
    exporter.Export();
    return Seconds(start);
}

} // namespace

int main()
{
    // A folder per process id, so parallel runs do not overwrite each other's files.
    const fs::path folder = fs::temp_directory_path() / ("solvenda-bench-export-" + std::to_string(getpid()));
    fs::create_directories(folder);
    SessionContext session;
    session.SetAgendaFirmName("DEMO a.s.");
    session.SetCurrencySymbol("Kč");
    ScriptedUserInterface ui;
    TReportFirem report(session, ui);
    FillReport(report);

    // Peak memory of the first export above what the process holds with the report built.
    {
        // Writing 5 to clear_refs makes Linux reset VmHWM, the peak resident size, to the current
        // size. The peak read after the export then belongs to the export, not to building the
        // report.
        std::ofstream("/proc/self/clear_refs") << "5";
    }
    // Resident size in kB with the report built: the base the peak is measured against.
    const long before = StatusKilobytes("VmRSS:");
    double ours = ExportWithTemplate(report, session, folder / "template.xlsx");
    // Read right after the first export and before libxlsxwriter runs, so only our export can have
    // raised it.
    const long peak = StatusKilobytes("VmHWM:");
    // Each side gets three runs in all and keeps its fastest. Our first run also serves as the
    // memory measurement.
    double theirs = WriteWithLibxlsxwriter(report, folder / "libxlsxwriter.xlsx");
    for (int run = 0; run < 2; ++run) {
        ours = std::min(ours, ExportWithTemplate(report, session, folder / "template.xlsx"));
        theirs = std::min(theirs, WriteWithLibxlsxwriter(report, folder / "libxlsxwriter.xlsx"));
    }
    // The file sizes are those of each side's last run, which overwrote the same paths.
    std::fprintf(stderr,
                 "bench_export: %d firms, %d documents: template %.3f s (%ju bytes), libxlsxwriter %.3f s "
                 "(%ju bytes)\n",
                 kFirms,
                 kFirms * kDocumentsPerFirm,
                 ours,
                 static_cast<std::uintmax_t>(fs::file_size(folder / "template.xlsx")),
                 theirs,
                 static_cast<std::uintmax_t>(fs::file_size(folder / "libxlsxwriter.xlsx")));
    fs::remove_all(folder);
    std::printf("export_xlsx_ratio: %.2f\n", ours / theirs);
    // The difference is clamped at zero in case resident size fell during the export, then
    // converted from kB to MB: a base of 300,000 and a peak of 350,000 give 48.8.
    std::printf("export_peak_mb: %.1f\n", static_cast<double>(std::max(0L, peak - before)) / 1024.0);
    return 0;
}
