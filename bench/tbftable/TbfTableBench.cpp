// What walking and seeking through TBFTable cost on a large agenda.
//
// tbftable_scan_ratio: every document table of every year of a 1,000,000-document demo agenda
// walked through TBFTable (SetIndex to the report's firm index, First, then Next to the end, reading
// the fields a report reads), against the same columns of the same files read by one plain SQL
// statement in the same order. Best of several rounds each.
//
// tbftable_seek_ratio: Seek of one firm plus the walk of its documents (while the firm key
// matches) in every document table of every year, through TBFTable handles kept open, against
// plain SQL doing the same seeks on the same files: one prepared statement per table that selects
// the firm's documents in index order, bound and stepped per firm. Both on the large agenda, so
// the depth of SQLite's b-trees weighs on both sides alike.
//
// The agenda is created once in $SOLVENDA_BENCH_CACHE and reused.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <time.h>
#include <vector>

#include <sqlite3.h>

#include "demo/DemoAgenda.h"
#include "host/HostSchema.h"
#include "host/SqliteHandles.h"
#include "host/TBFTable.h"

namespace solvenda {
namespace {

namespace fs = std::filesystem;

constexpr int kDocumentsPerFirm = 50;

struct Agenda
{
    fs::path agendaFolder;
    std::vector<fs::path> yearFolders;
};

Agenda LoadOrCreateAgenda(const fs::path& cache, const std::string& name, int documents)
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
        options.firms = std::max(1, documents / kDocumentsPerFirm);
        const DemoResult result = CreateDemoAgenda(options);
        if (result.status != 0) {
            std::fprintf(stderr, "%s\n", result.message.c_str());
            std::exit(1);
        }
        std::ofstream(marker) << result.message << "\n";
    }
    Agenda agenda;
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.is_directory() && entry.path().filename().string().rfind("AGENDA.", 0) == 0) {
            agenda.agendaFolder = entry.path();
        }
    }
    for (const auto& entry : fs::directory_iterator(agenda.agendaFolder)) {
        if (entry.is_directory() && entry.path().filename().string().rfind("ROK.", 0) == 0) {
            agenda.yearFolders.push_back(entry.path());
        }
    }
    std::sort(agenda.yearFolders.begin(), agenda.yearFolders.end());
    return agenda;
}

// The fields a report reads of each document, by role.
std::vector<std::string_view> ReportFields(const DocumentTableDef& doc)
{
    std::vector<std::string_view> fields = {doc.firmKey,
                                            doc.ico,
                                            doc.doklad,
                                            doc.issued,
                                            doc.due,
                                            doc.paid,
                                            doc.remaining,
                                            doc.total,
                                            doc.currency,
                                            doc.foreignRemaining,
                                            doc.creditNote,
                                            doc.deleted,
                                            doc.cancelled,
                                            doc.activity,
                                            doc.costCentre,
                                            doc.order};
    if (!doc.druh.empty()) {
        fields.push_back(doc.druh);
    }
    return fields;
}

// Folds what was read into a number, so neither side can skip work.
struct Sink
{
    double sum = 0;
    std::size_t bytes = 0;
};

// Processor time of the process: the machine is shared, and waiting for a processor is no cost of
// either side.
double Now()
{
    timespec now = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double Seconds(double start)
{
    return Now() - start;
}

void WalkThroughTable(const fs::path& folder, const DocumentTableDef& doc, Sink& sink)
{
    const auto fields = ReportFields(doc);
    TBFTable table;
    if (table.Open(folder / std::string(doc.table)) != kBfOk || table.SetIndex(doc.indexFirmKey) != kBfOk) {
        std::fprintf(stderr, "%s\n", table.LastError().c_str());
        std::exit(1);
    }
    if (table.RecordCount() < 1 || table.First() != kBfOk) {
        return;
    }
    do {
        sink.sum += static_cast<double>(table.Value(doc.firmKey).AsInteger());
        sink.bytes += table.Value(doc.ico).AsString().size();
        sink.bytes += table.Value(doc.doklad).AsString().size();
        sink.sum += table.Value(doc.issued).AsDouble() + table.Value(doc.due).AsDouble() +
                    table.Value(doc.paid).AsDouble();
        sink.sum += table.Value(doc.remaining).AsDouble() + table.Value(doc.total).AsDouble();
        sink.bytes += table.Value(doc.currency).AsString().size();
        sink.sum += table.Value(doc.foreignRemaining).AsDouble();
        sink.sum +=
            (table.Value(doc.creditNote).AsBool() ? 1 : 0) + (table.Value(doc.deleted).AsBool() ? 1 : 0);
        sink.sum += static_cast<double>(table.Value(doc.cancelled).AsInteger());
        sink.bytes += table.Value(doc.activity).AsString().size() +
                      table.Value(doc.costCentre).AsString().size() +
                      table.Value(doc.order).AsString().size();
        if (!doc.druh.empty()) {
            sink.bytes += table.Value(doc.druh).AsString().size();
        }
    } while (table.Next() == kBfOk);
}

void WalkBySql(const fs::path& folder, const DocumentTableDef& doc, Sink& sink)
{
    const auto file = folder / (std::string(doc.table) + ".DAT");
    SqliteDb db = OpenSqlite(file, false, false);
    std::string sql = "SELECT ";
    const auto fields = ReportFields(doc);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        sql += (i > 0 ? ", " : "") + QuoteIdentifier(fields[i]);
    }
    sql += " FROM " + QuoteIdentifier(doc.table) + " ORDER BY ";
    for (const auto& field : SplitIndexExpression(doc.indexFirmKey)) {
        sql += QuoteIdentifier(field) + ", ";
    }
    sql += "rowid";
    SqliteStatement statement = PrepareSqlite(db.get(), sql, file);
    sqlite3_stmt* s = statement.get();
    while (sqlite3_step(s) == SQLITE_ROW) {
        sink.sum += static_cast<double>(sqlite3_column_int64(s, 0));
        sink.bytes += static_cast<std::size_t>(sqlite3_column_bytes(s, 1)) + sqlite3_column_bytes(s, 2);
        sink.sum += sqlite3_column_double(s, 3) + sqlite3_column_double(s, 4) + sqlite3_column_double(s, 5);
        sink.sum += sqlite3_column_double(s, 6) + sqlite3_column_double(s, 7);
        sink.bytes += static_cast<std::size_t>(sqlite3_column_bytes(s, 8));
        sink.sum += sqlite3_column_double(s, 9);
        sink.sum += (sqlite3_column_int64(s, 10) != 0 ? 1 : 0) + (sqlite3_column_int64(s, 11) != 0 ? 1 : 0);
        sink.sum += static_cast<double>(sqlite3_column_int64(s, 12));
        sink.bytes += static_cast<std::size_t>(sqlite3_column_bytes(s, 13)) + sqlite3_column_bytes(s, 14) +
                      sqlite3_column_bytes(s, 15);
        if (fields.size() > 16) {
            sink.bytes += static_cast<std::size_t>(sqlite3_column_bytes(s, 16));
        }
    }
}

template <typename Walk> double TimeAllTables(const Agenda& agenda, Walk walk, Sink& sink)
{
    const double start = Now();
    for (const auto& year : agenda.yearFolders) {
        for (const DocumentTableDef* doc : kDocumentTables) {
            walk(year, *doc, sink);
        }
    }
    return Seconds(start);
}

std::vector<int> FirmNumbers(const Agenda& agenda)
{
    std::vector<int> firms;
    TBFTable addressBook;
    if (addressBook.Open(agenda.agendaFolder / std::string(adresarf::kTable)) != kBfOk) {
        std::fprintf(stderr, "%s\n", addressBook.LastError().c_str());
        std::exit(1);
    }
    addressBook.SetIndex(adresarf::kIndexCislo);
    if (addressBook.First() == kBfOk) {
        do {
            firms.push_back(addressBook.Value(adresarf::kCislo).AsInt32());
        } while (addressBook.Next() == kBfOk);
    }
    return firms;
}

// The handles of every document table of every year, opened once and kept, as the single-firm
// analysis keeps them between firms, and the firm numbers of the address book.
class FirmLookups
{
public:
    explicit FirmLookups(const Agenda& agenda)
        : m_firms(FirmNumbers(agenda))
    {
        for (const auto& year : agenda.yearFolders) {
            for (const DocumentTableDef* doc : kDocumentTables) {
                auto table = std::make_unique<TBFTable>();
                if (table->Open(year / std::string(doc->table)) != kBfOk ||
                    table->SetIndex(doc->indexFirmKey) != kBfOk) {
                    std::fprintf(stderr, "%s\n", table->LastError().c_str());
                    std::exit(1);
                }
                m_sources.push_back({doc, std::move(table)});
            }
        }
    }

    // Seconds per firm: for each of `lookups` firms spread over the address book, Seek the firm in
    // every document table of every year and read its documents.
    double Time(int lookups, Sink& sink)
    {
        const double start = Now();
        for (int i = 0; i < lookups; ++i) {
            const int firm = m_firms[(static_cast<std::size_t>(i) * 7919) % m_firms.size()];
            for (auto& source : m_sources) {
                TBFTable& table = *source.table;
                if (table.Seek(firm) != kBfFound) {
                    continue;
                }
                do {
                    if (table.Value(source.doc->firmKey).AsInt32() != firm) {
                        break;
                    }
                    sink.sum += table.Value(source.doc->due).AsDouble() +
                                table.Value(source.doc->remaining).AsDouble();
                    sink.bytes += table.Value(source.doc->doklad).AsString().size();
                } while (table.Next() == kBfOk);
            }
        }
        return Seconds(start) / lookups;
    }

private:
    struct Source
    {
        const DocumentTableDef* doc;
        std::unique_ptr<TBFTable> table;
    };
    std::vector<int> m_firms;
    std::vector<Source> m_sources;
};

// The same lookups by plain SQL: per table one statement over the columns the TBFTable side
// reads, for one firm, in index order.
class SqlFirmLookups
{
public:
    explicit SqlFirmLookups(const Agenda& agenda)
        : m_firms(FirmNumbers(agenda))
    {
        for (const auto& year : agenda.yearFolders) {
            for (const DocumentTableDef* doc : kDocumentTables) {
                const auto file = year / (std::string(doc->table) + ".DAT");
                Source source;
                source.db = OpenSqlite(file, false, false);
                std::string sql = "SELECT " + QuoteIdentifier(doc->firmKey) + ", " +
                                  QuoteIdentifier(doc->due) + ", " + QuoteIdentifier(doc->remaining) + ", " +
                                  QuoteIdentifier(doc->doklad) + " FROM " + QuoteIdentifier(doc->table) +
                                  " WHERE " + QuoteIdentifier(doc->firmKey) + " = ?1 ORDER BY ";
                for (const auto& field : SplitIndexExpression(doc->indexFirmKey)) {
                    sql += QuoteIdentifier(field) + ", ";
                }
                sql += "rowid";
                source.statement = PrepareSqlite(source.db.get(), sql, file, true);
                m_sources.push_back(std::move(source));
            }
        }
    }

    double Time(int lookups, Sink& sink)
    {
        const double start = Now();
        for (int i = 0; i < lookups; ++i) {
            const int firm = m_firms[(static_cast<std::size_t>(i) * 7919) % m_firms.size()];
            for (auto& source : m_sources) {
                sqlite3_stmt* s = source.statement.get();
                sqlite3_reset(s);
                sqlite3_bind_int64(s, 1, firm);
                while (sqlite3_step(s) == SQLITE_ROW) {
                    sink.sum += static_cast<double>(sqlite3_column_int64(s, 0) != firm);
                    sink.sum += sqlite3_column_double(s, 1) + sqlite3_column_double(s, 2);
                    sink.bytes += static_cast<std::size_t>(sqlite3_column_bytes(s, 3));
                }
            }
        }
        return Seconds(start) / lookups;
    }

private:
    struct Source
    {
        SqliteDb db;
        SqliteStatement statement;
    };
    std::vector<int> m_firms;
    std::vector<Source> m_sources;
};

int Run()
{
    const char* cacheVariable = std::getenv("SOLVENDA_BENCH_CACHE");
    const fs::path cache =
        cacheVariable != nullptr ? cacheVariable : fs::temp_directory_path() / "solvenda-bench";
    fs::create_directories(cache);
    const Agenda large = LoadOrCreateAgenda(cache, "tbftable-1000000", 1000000);

    Sink sink;
    TimeAllTables(large, WalkBySql, sink); // brings the files into the page cache
    double engine = 1e30;
    double sql = 1e30;
    for (int round = 0; round < 3; ++round) {
        engine = std::min(engine, TimeAllTables(large, WalkThroughTable, sink));
        sql = std::min(sql, TimeAllTables(large, WalkBySql, sink));
    }

    constexpr int kLookups = 2000;
    FirmLookups engineLookups(large);
    SqlFirmLookups sqlLookups(large);
    engineLookups.Time(kLookups, sink);
    sqlLookups.Time(kLookups, sink);
    double engineLookup = 1e30;
    double sqlLookup = 1e30;
    for (int round = 0; round < 3; ++round) {
        engineLookup = std::min(engineLookup, engineLookups.Time(kLookups, sink));
        sqlLookup = std::min(sqlLookup, sqlLookups.Time(kLookups, sink));
    }

    std::fprintf(stderr,
                 "(checksum %.0f %zu; walk %.3f s, sql %.3f s; lookup %.1f us, by sql %.1f us)\n",
                 sink.sum,
                 sink.bytes,
                 engine,
                 sql,
                 engineLookup * 1e6,
                 sqlLookup * 1e6);
    std::printf("tbftable_scan_ratio: %.2f\n", engine / sql);
    std::printf("tbftable_seek_ratio: %.2f\n", engineLookup / sqlLookup);
    return 0;
}

} // namespace
} // namespace solvenda

int main()
{
    return solvenda::Run();
}
