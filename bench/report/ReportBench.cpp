// What the payment-analysis engine costs on a large agenda: a demo agenda of 1,000,000 documents
// over three years and 100,000 firms, each figure against a baseline measured in the same run.
//
// report_debtors_ratio, report_morality_ratio: TReportFirem::Build of the report (with the default
// report settings) against a plain SQL scan of the same columns of the same table files, in the
// same index order: every column a report may read of every document. Best of several rounds.
//
// analysis_size_ratio: the analysis of the same firms on the large agenda against a 10,000-document
// agenda with as many documents per firm (1,000 firms), per firm.
//
// firmlist_cache_ratio: the firm list loaded with a usable cache after 100 address-book records
// were changed, against a full read of the address book.
//
// report_scaling_exponent: the debtors report on a 100,000-document agenda (10,000 firms) and on
// the large one; the exponent of the power law through both (1.0: the cost grows linearly with the
// data). Best of several rounds each.
//
// report_bytes_per_document: the peak of the heap (C++ allocations and SQLite's own) while the
// debtors report is built, above what was in use before, per document taken into the report.
//
// Times are the processor time of the process: the machine is shared, and waiting for a processor
// is no cost of either side. The agendas are created once in $SOLVENDA_BENCH_CACHE and reused.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <new>
#include <string>
#include <time.h>
#include <vector>

#include <sqlite3.h>

#include "app/ProgressSink.h"
#include "app/SessionContext.h"
#include "app/Startup.h"
#include "app/UserInterface.h"
#include "demo/DemoAgenda.h"
#include "engine/AnalyzaDokladu.h"
#include "engine/DocumentSource.h"
#include "engine/ReportFirem.h"
#include "engine/SeznamFirem.h"
#include "host/HostSchema.h"
#include "host/SqliteHandles.h"
#include "host/TBFTable.h"
#include "platform/DateSerial.h"

// ---- Heap accounting: every C++ allocation of the process, current and peak --------------------

namespace {
std::size_t g_heapInUse = 0;
std::size_t g_heapPeak = 0;

void* CountedAllocate(std::size_t size)
{
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) {
        g_heapInUse += malloc_usable_size(block);
        g_heapPeak = std::max(g_heapPeak, g_heapInUse);
    }
    return block;
}

void CountedFree(void* block) noexcept
{
    if (block != nullptr) {
        g_heapInUse -= malloc_usable_size(block);
        std::free(block);
    }
}
} // namespace

void* operator new(std::size_t size)
{
    if (void* block = CountedAllocate(size)) {
        return block;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return CountedAllocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return CountedAllocate(size);
}
void operator delete(void* block) noexcept
{
    CountedFree(block);
}
void operator delete[](void* block) noexcept
{
    CountedFree(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    CountedFree(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    CountedFree(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept
{
    CountedFree(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept
{
    CountedFree(block);
}

namespace solvenda {
namespace {

namespace fs = std::filesystem;

constexpr int kLargeDocuments = 1000000;
constexpr int kLargeFirms = 100000;
constexpr int kSmallDocuments = 10000;
constexpr int kSmallFirms = kSmallDocuments * kLargeFirms / kLargeDocuments;
constexpr int kMediumDocuments = 100000;
constexpr int kMediumFirms = kLargeFirms / (kLargeDocuments / kMediumDocuments);
constexpr int kChangedFirms = 100;
constexpr int kRounds = 3;

double Now()
{
    timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

[[noreturn]] void Fail(const std::string& message)
{
    std::fprintf(stderr, "bench_report: %s\n", message.c_str());
    std::exit(1);
}

// A front end that shows nothing and answers every question with no.
class QuietUserInterface final : public UserInterface
{
public:
    MessageAnswer ShowMessage(std::string_view text, MessageIcon, MessageButtons buttons) override
    {
        std::fprintf(stderr, "message: %.*s\n", static_cast<int>(text.size()), text.data());
        return buttons == MessageButtons::Ok ? MessageAnswer::Ok : MessageAnswer::No;
    }
    void ShowBusy(std::string_view, bool) override {}
    void HideBusy() override {}
    void ProcessEvents() override {}
    std::optional<std::string> InputBox(std::string_view, std::string_view, std::string_view) override
    {
        return std::nullopt;
    }
    int OpenWithShell(std::string_view) override { return 0; }
};

struct Agenda
{
    fs::path dataRoot;
    fs::path agendaFolder;
    fs::path yearFolder; // the last year's, as the host starts the program on
    std::vector<fs::path> yearFolders;
};

Agenda LoadOrCreateAgenda(const fs::path& cache, const std::string& name, int documents, int firms)
{
    const fs::path root = cache / name;
    const fs::path marker = cache / (name + ".complete");
    if (!fs::exists(marker)) {
        fs::remove_all(root);
        std::fprintf(stderr, "creating the demo agenda %s (%d documents)...\n", root.c_str(), documents);
        DemoOptions options;
        options.dataRoot = root;
        options.seed = 7;
        options.documents = documents;
        options.firms = firms;
        const DemoResult result = CreateDemoAgenda(options);
        if (result.status != 0) {
            Fail(result.message);
        }
        std::ofstream(marker) << result.message << "\n";
    }
    Agenda agenda;
    agenda.dataRoot = root;
    agenda.agendaFolder = root / "AGENDA.001";
    for (const auto& entry : fs::directory_iterator(agenda.agendaFolder)) {
        if (entry.is_directory() && entry.path().filename().string().rfind("ROK.", 0) == 0) {
            agenda.yearFolders.push_back(entry.path());
        }
    }
    std::sort(agenda.yearFolders.begin(), agenda.yearFolders.end());
    if (agenda.yearFolders.empty()) {
        Fail("no year folder in " + agenda.agendaFolder.string());
    }
    agenda.yearFolder = agenda.yearFolders.back();
    return agenda;
}

// Start-up on the agenda as the host would start the program, with an empty program folder.
void StartSession(SessionContext& session, UserInterface& ui, const Agenda& agenda, const fs::path& cache)
{
    const fs::path program = cache / "report-program";
    fs::create_directories(program);
    session.SetProgramFolder(program.string());
    const std::vector<LaunchParameter> parameters = {{"MAIN", session.ProgramFolder()},
                                                     {"AKTROK", agenda.yearFolder.string() + "/"},
                                                     {"MVERZE", ""},
                                                     {"AKTHESLO", "demo"},
                                                     {"AKTCFGNAME", "Bench"}};
    if (RunStartup(session, ui, parameters) != 0) {
        Fail("start-up failed on " + agenda.yearFolder.string());
    }
}

// ---- The SQL baseline of a report ----------------------------------------------------------------

// Every column of a document table a report may read.
std::vector<std::string_view> ReportColumns(const DocumentTableDef& doc)
{
    std::vector<std::string_view> columns = {doc.cislo,       doc.doklad,           doc.varSymbol,
                                             doc.popis,       doc.firmKey,          doc.ico,
                                             doc.partnerName, doc.partnerStreet,    doc.partnerPostcode,
                                             doc.partnerCity, doc.issued,           doc.due,
                                             doc.paid,        doc.remaining,        doc.total,
                                             doc.currency,    doc.foreignRemaining, doc.foreignTotal,
                                             doc.creditNote,  doc.deleted,          doc.cancelled,
                                             doc.activity,    doc.costCentre,       doc.order};
    if (!doc.druh.empty()) {
        columns.push_back(doc.druh);
    }
    return columns;
}

// Folds what was read into numbers, so no side can skip work.
struct Sink
{
    double sum = 0;
    std::size_t bytes = 0;
};

void ScanTableBySql(const fs::path& folder, const DocumentTableDef& doc, Sink& sink)
{
    const fs::path file = folder / (std::string(doc.table) + ".DAT");
    SqliteDb db = OpenSqlite(file, false, false);
    const auto columns = ReportColumns(doc);
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += (i > 0 ? ", " : "") + QuoteIdentifier(columns[i]);
    }
    sql += " FROM " + QuoteIdentifier(doc.table) + " ORDER BY ";
    for (const auto& field : SplitIndexExpression(doc.indexFirmKey)) {
        sql += QuoteIdentifier(field) + ", ";
    }
    sql += "rowid";
    SqliteStatement statement = PrepareSqlite(db.get(), sql, file);
    sqlite3_stmt* s = statement.get();
    const int count = static_cast<int>(columns.size());
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int i = 0; i < count; ++i) {
            switch (sqlite3_column_type(s, i)) {
            case SQLITE_INTEGER:
                sink.sum += static_cast<double>(sqlite3_column_int64(s, i));
                break;
            case SQLITE_FLOAT:
                sink.sum += sqlite3_column_double(s, i);
                break;
            case SQLITE_TEXT:
                sink.bytes += static_cast<std::size_t>(sqlite3_column_bytes(s, i));
                break;
            default:
                break;
            }
        }
    }
}

double TimeSqlScan(const Agenda& agenda, Sink& sink)
{
    const double start = Now();
    for (const fs::path& year : agenda.yearFolders) {
        for (const DocumentSource& source : DocumentSources()) {
            ScanTableBySql(year, *source.def, sink);
        }
    }
    return Now() - start;
}

// ---- Measurements --------------------------------------------------------------------------------

struct BuildFigures
{
    double seconds = 0;
    std::size_t peakBytes = 0;
    int documents = 0;
};

BuildFigures BuildReport(SessionContext& session, UserInterface& ui, ReportKind kind, Sink& sink)
{
    NullProgressSink progress;
    const std::size_t heapBefore = g_heapInUse;
    g_heapPeak = g_heapInUse;
    const sqlite3_int64 sqliteBefore = sqlite3_memory_used();
    sqlite3_memory_highwater(1);
    BuildFigures figures;
    {
        TReportFirem report(session, ui);
        const double start = Now();
        if (report.Build(kind, progress) != 0) {
            Fail("the report could not be built");
        }
        figures.seconds = Now() - start;
        const sqlite3_int64 sqlitePeak = sqlite3_memory_highwater(0);
        figures.peakBytes = (g_heapPeak - heapBefore) +
                            static_cast<std::size_t>(std::max<sqlite3_int64>(0, sqlitePeak - sqliteBefore));
        figures.documents = report.ReportDocuments().TotalRowCount();
        sink.sum += report.TotalRemaining().ToDouble();
    }
    return figures;
}

struct FirmRef
{
    std::int64_t cislo = 0;
    std::string ico;
    std::string name;
};

// Every 20th firm of the address book, in number order.
std::vector<FirmRef> SomeFirms(const Agenda& agenda)
{
    TBFTable addressBook;
    if (addressBook.Open(agenda.agendaFolder / std::string(adresarf::kTable)) != kBfOk ||
        addressBook.SetIndex(adresarf::kIndexCislo) != kBfOk) {
        Fail(addressBook.LastError());
    }
    std::vector<FirmRef> firms;
    int counter = 0;
    if (addressBook.First() == kBfOk) {
        do {
            if (counter++ % 20 == 0) {
                firms.push_back({addressBook.Value(adresarf::kCislo).AsInteger(),
                                 addressBook.Value(adresarf::kICO).AsString(),
                                 addressBook.Value(adresarf::kObchNazev).AsString()});
            }
        } while (addressBook.Next() == kBfOk);
    }
    return firms;
}

double TimeAnalyses(SessionContext& session, UserInterface& ui, const std::vector<FirmRef>& firms, Sink& sink)
{
    const double start = Now();
    for (const FirmRef& firm : firms) {
        TAnalyzaDokladu analysis(session, ui);
        analysis.SetFirm(firm.cislo, firm.ico, firm.name);
        if (analysis.AnalyzeFirm() != 0) {
            Fail("the analysis of firm " + std::to_string(firm.cislo) + " failed");
        }
        sink.sum += analysis.Summary().NeuhrZbyvaUhr.ToDouble() + analysis.Summary().PocetSuma;
    }
    return (Now() - start) / static_cast<double>(firms.size());
}

// Stamps kChangedFirms address-book records, spread over the book, with tomorrow's date, so every
// refresh from the cache reads them again, as records changed since the cache was written.
void ChangeAddressBookRecords(const Agenda& agenda)
{
    const fs::path file = agenda.agendaFolder / (std::string(adresarf::kTable) + ".DAT");
    SqliteDb db = OpenSqlite(file, true, false);
    const std::string sql = "UPDATE " + QuoteIdentifier(adresarf::kTable) + " SET " +
                            QuoteIdentifier(adresarf::kDatPor) + " = ?1, " +
                            QuoteIdentifier(adresarf::kTimPor) + " = 0.5 WHERE rowid % " +
                            std::to_string(kLargeFirms / kChangedFirms) + " = 1";
    SqliteStatement statement = PrepareSqlite(db.get(), sql, file);
    sqlite3_bind_double(statement.get(), 1, Clock::Today() + 1);
    if (sqlite3_step(statement.get()) != SQLITE_DONE || sqlite3_changes(db.get()) != kChangedFirms) {
        Fail("the address book of " + file.string() + " could not be changed as planned");
    }
}

double TimeFirmList(SessionContext& session, UserInterface& ui, bool useCache, Sink& sink)
{
    MemTable firms;
    TSeznamFirem list(session, ui);
    const double start = Now();
    if (list.LoadFirms(useCache, firms) != 0) {
        Fail("the firm list could not be loaded");
    }
    const double seconds = Now() - start;
    sink.bytes += static_cast<std::size_t>(firms.RecordCount());
    return seconds;
}

int Run()
{
    const char* cacheVariable = std::getenv("SOLVENDA_BENCH_CACHE");
    const fs::path cache =
        cacheVariable != nullptr ? cacheVariable : fs::temp_directory_path() / "solvenda-bench";
    fs::create_directories(cache);
    const Agenda large = LoadOrCreateAgenda(cache, "report-1000000", kLargeDocuments, kLargeFirms);
    const Agenda small = LoadOrCreateAgenda(cache, "report-10000", kSmallDocuments, kSmallFirms);
    const Agenda medium = LoadOrCreateAgenda(cache, "report-100000", kMediumDocuments, kMediumFirms);

    QuietUserInterface ui;
    SessionContext largeSession;
    StartSession(largeSession, ui, large, cache);
    SessionContext smallSession;
    StartSession(smallSession, ui, small, cache);
    SessionContext mediumSession;
    StartSession(mediumSession, ui, medium, cache);

    Sink sink;
    TimeSqlScan(large, sink); // brings the files into the page cache
    double sql = 1e30;
    double debtors = 1e30;
    double morality = 1e30;
    std::size_t peakBytes = 0;
    int debtorDocuments = 0;
    for (int round = 0; round < kRounds; ++round) {
        sql = std::min(sql, TimeSqlScan(large, sink));
        const BuildFigures built = BuildReport(largeSession, ui, ReportKind::Debtors, sink);
        debtors = std::min(debtors, built.seconds);
        if (round == 0 || built.peakBytes < peakBytes) {
            peakBytes = built.peakBytes;
        }
        debtorDocuments = built.documents;
        morality =
            std::min(morality, BuildReport(largeSession, ui, ReportKind::PaymentMorality, sink).seconds);
    }

    BuildReport(mediumSession, ui, ReportKind::Debtors, sink);
    double mediumDebtors = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        mediumDebtors =
            std::min(mediumDebtors, BuildReport(mediumSession, ui, ReportKind::Debtors, sink).seconds);
    }
    const double scalingExponent =
        std::log(debtors / mediumDebtors) / std::log(static_cast<double>(kLargeDocuments) / kMediumDocuments);

    const std::vector<FirmRef> firms = SomeFirms(small);
    TimeAnalyses(smallSession, ui, firms, sink);
    TimeAnalyses(largeSession, ui, firms, sink);
    double smallAnalysis = 1e30;
    double largeAnalysis = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        smallAnalysis = std::min(smallAnalysis, TimeAnalyses(smallSession, ui, firms, sink));
        largeAnalysis = std::min(largeAnalysis, TimeAnalyses(largeSession, ui, firms, sink));
    }

    ChangeAddressBookRecords(large);
    double fullRead = 1e30;
    double fromCache = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        fullRead = std::min(fullRead, TimeFirmList(largeSession, ui, false, sink));
        fromCache = std::min(fromCache, TimeFirmList(largeSession, ui, true, sink));
    }

    std::fprintf(
        stderr,
        "(checksum %.0f %zu; sql %.3f s, debtors %.3f s (%.3f s at 100,000 documents), morality %.3f s; "
        "%d debtor documents, "
        "peak %zu bytes; analysis %.2f ms vs %.2f ms over %zu firms; firm list %.3f s full, "
        "%.3f s from the cache)\n",
        sink.sum,
        sink.bytes,
        sql,
        debtors,
        mediumDebtors,
        morality,
        debtorDocuments,
        peakBytes,
        largeAnalysis * 1e3,
        smallAnalysis * 1e3,
        firms.size(),
        fullRead,
        fromCache);
    std::fflush(stderr);
    std::printf("report_debtors_ratio: %.2f\n", debtors / sql);
    std::printf("report_morality_ratio: %.2f\n", morality / sql);
    std::printf("analysis_size_ratio: %.2f\n", largeAnalysis / smallAnalysis);
    std::printf("firmlist_cache_ratio: %.3f\n", fromCache / fullRead);
    std::printf("report_scaling_exponent: %.3f\n", scalingExponent);
    std::printf("report_bytes_per_document: %.0f\n",
                static_cast<double>(peakBytes) / std::max(1, debtorDocuments));
    return 0;
}

} // namespace
} // namespace solvenda

int main()
{
    return solvenda::Run();
}
