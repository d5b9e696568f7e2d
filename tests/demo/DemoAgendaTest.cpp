/*
 * Builds a demo agenda once per suite into a temporary folder while the clock is fixed to one day,
 * then checks it with plain SQLite reads that bypass the program's own engine. SetUpTestSuite
 * stores the folder and the generator's result in statics that every fixture test reads. SetUp and
 * TearDown fix and release the same day around each test, so checks that depend on today match
 * what the generator saw. Snapshot turns a folder into a comparable map and serves both the
 * determinism test and the refusal test. The standalone tests create their own agendas and clean
 * up their own folders.
 */
#include "demo/DemoAgenda.h"

#include <cstdio>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <tuple>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "demo/DemoContent.h"
#include "host/AccessRights.h"
#include "host/HostSchema.h"
#include "host/TBFTable.h"
#include "host/TS3IniFile.h"
#include "platform/DateSerial.h"
#include "platform/IniFile.h"

namespace solvenda {
namespace {

namespace fs = std::filesystem;

// 14 March 2025: the current year has a quarter behind it, the two before it are complete.
// (A function, not a constant: the date functions must not run before main.)
DateSerial Today()
{
    // The fixture, the determinism test and the refusal test all fix the clock to this one value,
    // so the comparisons against today in the coverage and payment checks use the same day the
    // generator used.
    return EncodeDate(2025, 3, 14);
}

fs::path FreshFolder(const std::string& name)
{
    // The process id in the name keeps parallel runs of the suite out of each other's folders.
    const fs::path folder =
        fs::temp_directory_path() / ("solvenda_demo_" + name + "_" + std::to_string(::getpid()));
    // Removes what a crashed earlier run left behind. The folder is not created here: the
    // generator or a case's prepare step decides whether it exists, and the refusal cases depend
    // on that.
    fs::remove_all(folder);
    return folder;
}

// Reads a host table file with plain SQL, independent of the program's own engine.
class Db
{
public:
    explicit Db(const fs::path& file)
    {
        // Read-only, so a check can never change the table it inspects. An open failure is only a
        // nonfatal failure, so the test carries on and its later queries report their own errors.
        if (sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "cannot open " << file;
        }
    }
    ~Db() { sqlite3_close(m_db); }
    // Copying is deleted so that exactly one destructor closes the handle.
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Returns every column of every row as text. A NULL becomes "<null>" so that it cannot be
    // mistaken for an empty string. A prepare error yields no rows plus a failure, and stepping
    // stops at the first result that is not a row.
    std::vector<std::vector<std::string>> Rows(const std::string& sql) const
    {
        std::vector<std::vector<std::string>> rows;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sql << ": " << sqlite3_errmsg(m_db);
            return rows;
        }
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = sqlite3_column_text(statement, i);
                row.push_back(text == nullptr ? "<null>" : reinterpret_cast<const char*>(text));
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        return rows;
    }

    long long Number(const std::string& sql) const
    {
        const auto rows = Rows(sql);
        // Gives -1 only when there is no row. A COUNT(*) query always returns one row, so for
        // counts -1 means the query failed to prepare. std::stoll throws on non-numeric text, so a
        // NULL read as "<null>" would throw instead of counting.
        return rows.empty() || rows[0].empty() ? -1 : std::stoll(rows[0][0]);
    }

private:
    sqlite3* m_db = nullptr;
};

std::string ReadBytes(const fs::path& file)
{
    // Binary mode keeps the bytes exactly as stored. A file that cannot be opened reads as an
    // empty string.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under a folder by relative path: tables as their rows in stored order, other files as
// their bytes, folders as an empty entry.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> snapshot;
    // A root that is not a folder is recorded under the empty key if it exists, and a missing root
    // gives an empty map. This lets the refusal case with a file in the folder's place compare
    // that file before and after.
    if (!fs::is_directory(root)) {
        if (fs::exists(root)) {
            snapshot[""] = ReadBytes(root);
        }
        return snapshot;
    }
    // The map sorts its keys, so two snapshots compare equal regardless of the order the directory
    // walk visits entries.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            // The trailing slash marks folders, matching the "AGENDA.001/" style entries in the
            // expected layout, so an empty folder is still visible.
            snapshot[relative + "/"] = "";
        } else if (entry.path().extension() == ".DAT") {
            const Db db(entry.path());
            std::string dump;
            for (const auto& row :
                 db.Rows("SELECT * FROM \"" + entry.path().stem().string() + "\" ORDER BY rowid")) {
                for (const auto& value : row) {
                    dump += value + "|";
                }
                dump += "\n";
            }
            snapshot[relative] = dump;
        } else {
            snapshot[relative] = ReadBytes(entry.path());
        }
    }
    return snapshot;
}

class DemoAgendaTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The clock is fixed only while the agenda is generated, then released below, so nothing
        // between suites sees the fixed day.
        Clock::SetFixedToday(Today());
        s_root = new fs::path(FreshFolder("shared"));
        DemoOptions options;
        options.dataRoot = *s_root;
        options.firms = 100; // firm 94 is both foreign and due to be a branch
        options.documents = 600;
        int lastDone = -1;
        int lastTotal = -1;
        // The progress callback keeps only its last report. If generation fails, the status is
        // kept, and each test's SetUp then stops on it.
        s_result = new DemoResult(CreateDemoAgenda(options, [&](int done, int total) {
            lastDone = done;
            lastTotal = total;
        }));
        // True only if the final report reads done equal to total equal to the requested
        // documents, for example 600 of 600.
        s_progressEnd = lastDone == lastTotal && lastDone == options.documents;
        Clock::SetFixedToday(std::nullopt);
    }
    static void TearDownTestSuite()
    {
        // The shared folder is removed once, after the last fixture test.
        fs::remove_all(*s_root);
        delete s_root;
        delete s_result;
    }

    void SetUp() override
    {
        // Fixed again per test so that anything reading today during a test sees the generator's
        // day. TearDown releases it for other suites.
        Clock::SetFixedToday(Today());
        // An assertion in SetUp skips the test body, so no test inspects a failed or partial
        // agenda.
        ASSERT_EQ(s_result->status, 0) << s_result->message;
    }
    void TearDown() override { Clock::SetFixedToday(std::nullopt); }

    static const DemoResult& Result() { return *s_result; }
    static fs::path Agenda() { return *s_root / "AGENDA.001"; }
    static fs::path Year(int year) { return Agenda() / ("ROK." + std::to_string(year)); }

    static fs::path* s_root;
    static DemoResult* s_result;
    static bool s_progressEnd;
};

fs::path* DemoAgendaTest::s_root = nullptr;
DemoResult* DemoAgendaTest::s_result = nullptr;
bool DemoAgendaTest::s_progressEnd = false;

TEST_F(DemoAgendaTest, LaysOutTheHostFoldersAndEveryTableOfTheSchema)
{
    // The agenda spans three years, ending with the year of the fixed today, and the current year
    // folder is that last one.
    EXPECT_EQ(Result().years, (std::vector<int>{2023, 2024, 2025}));
    EXPECT_EQ(Result().yearFolder, Year(2025));
    EXPECT_EQ(Result().counts.documents, 600);
    EXPECT_TRUE(s_progressEnd);

    // This is the exact set of entries under the root, so an extra file fails the comparison as
    // surely as a missing one.
    std::set<std::string> expected = {"data.ini",
                                      "PRISUZIV.DAT",
                                      "PRISPOL.DAT",
                                      "AGENDA.001/",
                                      "AGENDA.001/agenda.ini",
                                      "AGENDA.001/ADRESARF.DAT",
                                      "AGENDA.001/ADRESARL.DAT",
                                      "AGENDA.001/ADKLICE.DAT"};
    for (int year : {2023, 2024, 2025}) {
        const std::string folder = "AGENDA.001/ROK." + std::to_string(year) + "/";
        expected.insert(folder);
        // Only the oldest year keeps its year store as a table, and the others have the text file.
        // The store loop further down checks the same split.
        expected.insert(folder + (year == 2023 ? "ROK.DAT" : "ROK.INI"));
        for (const char* table : {"SZCINN",
                                  "SZSTRED",
                                  "ZAKAZKY",
                                  "VFAKTURY",
                                  "PFAKTURY",
                                  "KNIHPOHL",
                                  "KNIHZAV",
                                  "UHRADY",
                                  "BANKKNIH",
                                  "POKLKNIH",
                                  "INTDOKL"}) {
            expected.insert(folder + table + ".DAT");
        }
    }
    std::set<std::string> present;
    // Only the paths matter here; contents are checked table by table below.
    for (const auto& [path, content] : Snapshot(*s_root)) {
        present.insert(path);
    }
    EXPECT_EQ(present, expected);

    // Every table opens through the table engine, under each index the readers select, and
    // every field of the schema reads.
    for (const std::string& path : expected) {
        if (!path.ends_with(".DAT")) {
            continue;
        }
        SCOPED_TRACE(path);
        const std::string name = fs::path(path).stem().string();
        // The year store table is not part of the host schema, so its definition comes from
        // IniStoreTableDef.
        const TableDef* def = name == "ROK" ? &IniStoreTableDef("ROK") : FindHostTableDef(name);
        ASSERT_NE(def, nullptr);
        TBFTable table;
        ASSERT_EQ(table.Open(*s_root / path), kBfOk) << table.LastError();
        // Every index the definition lists must be selectable.
        for (std::string_view index : def->indexes) {
            EXPECT_EQ(table.SetIndex(index), kBfOk) << index;
        }
        // Every table must hold at least one record, because the field reads below run on the
        // first record.
        ASSERT_GT(table.RecordCount(), 0);
        ASSERT_EQ(table.First(), kBfOk);
        for (const FieldDef& field : def->fields) {
            EXPECT_NO_THROW(table.Value(field.name)) << field.name;
        }
    }

    IniFile data(*s_root / "data.ini");
    const std::string build = data.ReadString("Version", "ProgBuild", "");
    // The build value must start with eight digits read as year, month and day. The size check
    // keeps substr in range, and TryEncodeDate rejects an impossible date.
    ASSERT_GE(build.size(), 8u);
    EXPECT_TRUE(TryEncodeDate(
        std::stoi(build.substr(0, 4)), std::stoi(build.substr(4, 2)), std::stoi(build.substr(6, 2))));

    IniFile agenda(Agenda() / "agenda.ini");
    for (const char* key : {"Název-obchodní", "Telefonní předvolba", "Telefonní číslo", "Email"}) {
        EXPECT_FALSE(agenda.ReadString("Údaje o firmě", key, "").empty()) << key;
    }
    // The text stores are Windows-1250, as the host writes them.
    EXPECT_NE(ReadBytes(Agenda() / "agenda.ini").find("\xDA\x64\x61je o firm\xEC"), std::string::npos);

    // The year stores as the program reads them: the oldest year in the table form, the others
    // as text.
    for (int year : {2023, 2024, 2025}) {
        SCOPED_TRACE(year);
        // TS3IniFile reads both forms, and IsTableMode tells them apart.
        const TS3IniFile store(Year(year) / "ROK.INI");
        EXPECT_EQ(store.IsTableMode(), year == 2023);
        EXPECT_EQ(store.ReadString("Global", "Účetní rok", ""), std::to_string(year));
        // A stored bound plus one must equal EncodeDate's serial for that day. In other words, the
        // store's day count runs one below the program's serials.
        EXPECT_EQ(store.ReadInteger("Global", "Hospodářský rok od", 0) + 1, EncodeDate(year, 1, 1));
        EXPECT_EQ(store.ReadInteger("Global", "Hospodářský rok do", 0) + 1, EncodeDate(year, 12, 31));
        EXPECT_EQ(store.ReadString("Global", "Podvojné účetnictví", ""), "Y");
        EXPECT_EQ(store.ReadString("Global", "Symbol měny", ""), "Kč");
    }
}

TEST_F(DemoAgendaTest, UsersDifferInTheDebtorsRight)
{
    ASSERT_FALSE(Result().users.empty());
    // The first user always has this fixed name and password.
    EXPECT_EQ(Result().users[0].name, "Účetní");
    EXPECT_EQ(Result().users[0].password, "demo");
    bool someWith = false;
    bool someWithout = false;
    for (const DemoUser& user : Result().users) {
        SCOPED_TRACE(user.name);
        // A fresh rights object per user, so no login state carries over from the previous user.
        TS3AccessRights rights(s_root->string() + "/");
        ASSERT_TRUE(rights.CheckUser(user.password)) << rights.Message();
        EXPECT_TRUE(rights.NewerLayout());
        EXPECT_EQ(rights.Jmeno(), user.name);
        // Both debtor rights must follow the user's flag together, so a user cannot hold one
        // without the other.
        EXPECT_EQ(rights.Right(AccessRight::KUhradDluz) != 0, user.debtorsRight);
        EXPECT_EQ(rights.Right(AccessRight::JUKUhradDl) != 0, user.debtorsRight);
        (user.debtorsRight ? someWith : someWithout) = true;
    }
    EXPECT_TRUE(someWith);
    EXPECT_TRUE(someWithout);
}

TEST_F(DemoAgendaTest, IcoCarriesValidCheckDigits)
{
    struct Case
    {
        const char* ico;
        bool valid;
    };
    // Changing only the last digit makes a number invalid, and so do seven digits, a letter or an
    // empty string. Leading zeros are accepted.
    const Case cases[] = {{"25596641", true},
                          {"25596642", false},
                          {"00000019", true},
                          {"2559664", false},
                          {"2559664a", false},
                          {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ico);
        EXPECT_EQ(IsValidIco(c.ico), c.valid);
    }

    const Db book(Agenda() / "ADRESARF.DAT");
    int empty = 0;
    // Every non-empty number in the firm book must pass the check. Empty ones are counted instead,
    // because at least one firm must lack a number.
    for (const auto& row : book.Rows("SELECT ICO FROM ADRESARF")) {
        if (row[0].empty()) {
            ++empty;
        } else {
            EXPECT_TRUE(IsValidIco(row[0])) << row[0];
        }
    }
    EXPECT_GT(empty, 0);
    // Counts the numbers shared by more than one firm, so the book must contain at least one
    // duplicate.
    EXPECT_GT(book.Number("SELECT COUNT(*) FROM (SELECT ICO FROM ADRESARF WHERE ICO <> '' GROUP BY ICO "
                          "HAVING COUNT(*) > 1)"),
              0);
}

// Reminders go to these addresses, so each must be one an SMTP server accepts: no blanks, one
// "@", a dotted ASCII domain.
TEST_F(DemoAgendaTest, EMailAddressesAreWellFormed)
{
    // regex_match must cover the whole string and accepts only lower case. The domain needs at
    // least one dot, so an address with a capital letter or a plus sign fails.
    const std::regex address(R"([a-z0-9._-]+@[a-z0-9-]+(\.[a-z0-9-]+)+)");
    for (const auto& [file, table] : {std::pair{"ADRESARF.DAT", "ADRESARF"}, {"ADRESARL.DAT", "ADRESARL"}}) {
        const Db db(Agenda() / file);
        // Empty addresses are skipped here, because firms without e-mail are a wanted case in the
        // coverage test.
        for (const auto& row : db.Rows("SELECT EMail FROM " + std::string(table) + " WHERE EMail <> ''")) {
            EXPECT_TRUE(std::regex_match(row[0], address)) << table << ": " << row[0];
        }
    }
}

TEST_F(DemoAgendaTest, CoversEveryCaseTheAnalysesDistinguish)
{
    const long long today = static_cast<long long>(Today());
    std::map<std::string, long long> counts;
    // Counts add up over all years and document tables, so each case needs to occur only once
    // anywhere in the agenda.
    const auto add = [&](const std::string& category, const Db& db, const std::string& sql) {
        counts[category] += db.Number(sql);
    };
    for (int year : {2023, 2024, 2025}) {
        for (const DocumentTableDef* def : kDocumentTables) {
            const Db db(Year(year) / (std::string(def->table) + ".DAT"));
            const std::string from = " FROM " + std::string(def->table) + " WHERE ";
            const std::string rem(def->remaining);
            const std::string credit(def->creditNote);
            const std::string due(def->due);
            const std::string paid(def->paid);
            const std::string side = def->receivable ? "receivable " : "liability ";
            // A paid date after the due date with nothing remaining. A paid date of zero means
            // none was set, which the next query relies on.
            add(side + "paid late",
                db,
                "SELECT COUNT(*)" + from + paid + " > " + due + " AND " + rem + " = 0");
            add(side + "paid on time",
                db,
                "SELECT COUNT(*)" + from + paid + " > 0 AND " + paid + " <= " + due);
            // Credit notes carry the sign under which the reports take them: negative on the
            // receivable side, positive on the liability side.
            const std::string creditSign = def->receivable ? " < 0" : " > 0";
            add(side + "credit note",
                db,
                "SELECT COUNT(*)" + from + credit + " = 1 AND " + std::string(def->total) + creditSign);
            add(side + "open credit note",
                db,
                "SELECT COUNT(*)" + from + credit + " = 1 AND " + rem + creditSign);
            // A euro document must carry both its foreign total and its home total.
            add(side + "euro",
                db,
                "SELECT COUNT(*)" + from + std::string(def->currency) + " = 'EUR' AND " +
                    std::string(def->foreignTotal) + " <> 0 AND " + std::string(def->total) + " <> 0");
            add(side + "deleted", db, "SELECT COUNT(*)" + from + std::string(def->deleted) + " = 1");
            add(side + "cancelled", db, "SELECT COUNT(*)" + from + std::string(def->cancelled) + " <> 0");
            add(side + "without address-book link",
                db,
                "SELECT COUNT(*)" + from + std::string(def->firmKey) + " = 0");
            add(side + "with codes",
                db,
                "SELECT COUNT(*)" + from + std::string(def->activity) + " <> '' AND " +
                    std::string(def->costCentre) + " <> '' AND " + std::string(def->order) + " <> ''");
            // An empty kind field means the table has no kind, and then the category is not
            // counted for it.
            if (!def->druh.empty()) {
                add("invoice of another kind",
                    db,
                    "SELECT COUNT(*)" + from + std::string(def->druh) + " <> 'N'");
            }
            if (def->receivable) {
                // Split at today: a due date equal to today counts as within the due date.
                add("unpaid overdue",
                    db,
                    "SELECT COUNT(*)" + from + rem + " > 0 AND " + due + " < " + std::to_string(today));
                add("unpaid within the due date",
                    db,
                    "SELECT COUNT(*)" + from + rem + " > 0 AND " + due + " >= " + std::to_string(today));
                // A remainder below one with no paid date, for example 0.40 left on an invoice.
                add("underpaid",
                    db,
                    "SELECT COUNT(*)" + from + rem + " > 0 AND " + rem + " < 1 AND " + paid + " = 0");
                // At least one remaining but less than the total, for example 300 left of 1000.
                add("partly paid",
                    db,
                    "SELECT COUNT(*)" + from + rem + " >= 1 AND " + rem + " < " + std::string(def->total));
                add("reminded", db, "SELECT COUNT(*)" + from + std::string(def->reminder1) + " > 0");
            } else {
                // A negative remainder counts as an overpayment only on documents that are not
                // credit notes, since credit notes are positive on this side anyway.
                add("overpaid liability", db, "SELECT COUNT(*)" + from + rem + " < 0 AND " + credit + " = 0");
            }
        }
        const Db payments(Year(year) / "UHRADY.DAT");
        // A non-empty year field marks the other year. The payment check below reads an empty one
        // as the table's own year.
        add("payment booked in another year", payments, "SELECT COUNT(*) FROM UHRADY WHERE URok <> ''");
        add("payment of a document of another year",
            payments,
            "SELECT COUNT(*) FROM UHRADY WHERE HRok <> ''");
        // "P" and "I" are the types paired with the cash and internal books in the payment check
        // below.
        add("cash payment", payments, "SELECT COUNT(*) FROM UHRADY WHERE TypeUDokl = 'P'");
        add("internal payment", payments, "SELECT COUNT(*) FROM UHRADY WHERE TypeUDokl = 'I'");
    }
    const Db firms(Agenda() / "ADRESARF.DAT");
    add("firm with address keys", firms, "SELECT COUNT(*) FROM ADRESARF WHERE AdrKlice <> ''");
    add("firm with a main contact", firms, "SELECT COUNT(*) FROM ADRESARF WHERE HlavKOsoba <> 0");
    add("firm without e-mail", firms, "SELECT COUNT(*) FROM ADRESARF WHERE EMail = ''");
    const Db persons(Agenda() / "ADRESARL.DAT");
    add("managing director", persons, "SELECT COUNT(*) FROM ADRESARL WHERE Funkce = 'jednatel'");
    add("accountant", persons, "SELECT COUNT(*) FROM ADRESARL WHERE Funkce = 'účetní'");
    add("person not to be mailed", persons, "SELECT COUNT(*) FROM ADRESARL WHERE Mail = 0");

    // Each category that ends at zero fails and is named in the message.
    for (const auto& [category, count] : counts) {
        EXPECT_GT(count, 0) << category;
    }
}

// Every payment leads to a book record, and a paid document's paid date is the date of its last
// payment of the same year, as the payment-date lookup reads it.
void ExpectPaymentsConsistent(const fs::path& agenda, const std::vector<int>& years, long long today)
{
    // Built from the agenda parameter rather than the fixture, so the standalone new-year test can
    // use it with its own folder.
    const auto Year = [&](int year) { return agenda / ("ROK." + std::to_string(year)); };
    std::map<std::tuple<int, std::string, long long>, long long> bookDates; // (year, type, cislo) -> date
    std::map<std::pair<int, std::string>, std::set<long long>> documents;   // (year, module) -> Cislo
    for (int year : years) {
        // Each book pairs a type letter with its table and its date field; the internal book dates
        // by a different field.
        for (const auto& [type, table, field] : {std::tuple{"B", "BANKKNIH", "DatPlat"},
                                                 std::tuple{"P", "POKLKNIH", "DatPlat"},
                                                 std::tuple{"I", "INTDOKL", "DatUcPr"}}) {
            const Db db(Year(year) / (std::string(table) + ".DAT"));
            for (const auto& row : db.Rows(std::string("SELECT Cislo, ") + field + " FROM " + table)) {
                // The key is (year, type, number), which is the same triple a payment row names
                // for its book record.
                bookDates[{year, type, std::stoll(row[0])}] = std::stoll(row[1]);
            }
        }
        for (const DocumentTableDef* def : kDocumentTables) {
            const Db db(Year(year) / (std::string(def->table) + ".DAT"));
            for (const auto& row : db.Rows("SELECT Cislo FROM " + std::string(def->table))) {
                // Document numbers are grouped by year and module code, which is how a payment row
                // names its document.
                documents[{year, std::string(def->moduleCode)}].insert(std::stoll(row[0]));
            }
        }
    }
    for (int year : years) {
        SCOPED_TRACE(year);
        // (module, Cislo) -> date of the last same-year payment
        std::map<std::pair<std::string, long long>, long long> lastPayment;
        const Db payments(Year(year) / "UHRADY.DAT");
        for (const auto& row :
             payments.Rows("SELECT TypeHDokl, CisloHDokl, HRok, TypeUDokl, CisloUDokl, URok "
                           "FROM UHRADY ORDER BY TypeHDokl, CisloHDokl, HRok, Poradi")) {
            // An empty year field means the payment table's own year.
            const int documentYear = row[2].empty() ? year : std::stoi(row[2]);
            const int paymentYear = row[5].empty() ? year : std::stoi(row[5]);
            // operator[] yields an empty set for an unknown year and module, so the count check
            // below fails with the module and number instead of crashing.
            const auto& known = documents[std::pair{documentYear, row[0]}];
            EXPECT_TRUE(known.count(std::stoll(row[1]))) << row[0] << " " << row[1];
            const auto book = bookDates.find({paymentYear, row[3], std::stoll(row[4])});
            // ASSERT returns from the whole function, so a missing book record ends every
            // remaining check for the agenda.
            ASSERT_NE(book, bookDates.end()) << row[3] << " " << row[4] << " in " << paymentYear;
            EXPECT_LE(book->second, today);
            // Only documents of this year are kept, because the paid dates checked below come from
            // this year's tables.
            if (row[2].empty()) {
                lastPayment[{row[0], std::stoll(row[1])}] = book->second;
            }
        }
        for (const DocumentTableDef* def : kDocumentTables) {
            const Db db(Year(year) / (std::string(def->table) + ".DAT"));
            for (const auto& row :
                 db.Rows("SELECT Cislo, " + std::string(def->paid) + ", " + std::string(def->remaining) +
                         ", " + std::string(def->issued) + " FROM " + std::string(def->table))) {
                const long long paid = std::stoll(row[1]);
                const double remaining = std::stod(row[2]);
                const auto last = lastPayment.find({std::string(def->moduleCode), std::stoll(row[0])});
                // Every document is issued no later than today and within its year folder's year.
                EXPECT_LE(std::stoll(row[3]), today);
                EXPECT_EQ(DecodeDate(static_cast<double>(std::stoll(row[3]))).year, year);
                // A set paid date must equal the date of the latest same-year payment. An
                // underpaid document with no paid date must still have at least one payment.
                if (paid != 0) {
                    ASSERT_NE(last, lastPayment.end()) << def->table << " " << row[0];
                    EXPECT_EQ(last->second, paid) << def->table << " " << row[0];
                } else if (remaining > 0 && remaining < 1) {
                    EXPECT_NE(last, lastPayment.end()) << "underpaid " << def->table << " " << row[0];
                }
            }
        }
    }
}

TEST_F(DemoAgendaTest, PaymentsPointIntoTheBooksAndAgreeWithPaidDates)
{
    ExpectPaymentsConsistent(Agenda(), Result().years, static_cast<long long>(Today()));
}

// On the first day of a year the current year has a single day for everything that happens in it.
TEST(DemoAgenda, OnNewYearsDayPaymentsStillFitTheYears)
{
    const DateSerial newYear = EncodeDate(2025, 1, 1);
    // With today on the first day of a year, every current-year document and payment must fall on
    // that day, because all dates are checked to be no later than today and within their year.
    Clock::SetFixedToday(newYear);
    DemoOptions options;
    options.dataRoot = FreshFolder("new_year");
    options.firms = 20;
    options.documents = 300;
    const DemoResult result = CreateDemoAgenda(options);
    // The clock is released before the assertion, so a failure here does not leave it fixed for
    // later tests.
    Clock::SetFixedToday(std::nullopt);
    ASSERT_EQ(result.status, 0) << result.message;
    ExpectPaymentsConsistent(result.agendaFolder, result.years, static_cast<long long>(newYear));
    fs::remove_all(options.dataRoot);
}

TEST(DemoAgenda, SameSeedGivesTheSameAgendaAndAnotherSeedAnother)
{
    Clock::SetFixedToday(Today());
    // EXPECT rather than ASSERT, because an ASSERT cannot be used in a lambda that returns a
    // value.
    const auto make = [](const std::string& name, std::uint64_t seed) {
        DemoOptions options;
        options.dataRoot = FreshFolder(name);
        options.seed = seed;
        options.firms = 30;
        options.documents = 300;
        const DemoResult result = CreateDemoAgenda(options);
        EXPECT_EQ(result.status, 0) << result.message;
        // Snapshot keys are relative to each root, so agendas built in different folders can be
        // compared.
        auto snapshot = Snapshot(options.dataRoot);
        fs::remove_all(options.dataRoot);
        return snapshot;
    };
    // The same seed in two different folders must give equal snapshots, and one other seed must
    // give a different one.
    const auto first = make("seed_a", 7);
    const auto second = make("seed_b", 7);
    const auto other = make("seed_c", 8);
    Clock::SetFixedToday(std::nullopt);

    ASSERT_FALSE(first.empty());
    // Equality of the whole map covers every file and every table row.
    EXPECT_TRUE(first == second);
    // at() throws if one of these tables is missing from the snapshot, so their presence is
    // checked along with the difference.
    for (const char* table :
         {"AGENDA.001/ADRESARF.DAT", "AGENDA.001/ROK.2024/VFAKTURY.DAT", "AGENDA.001/ROK.2025/UHRADY.DAT"}) {
        SCOPED_TRACE(table);
        EXPECT_FALSE(first.at(table).empty());
        EXPECT_NE(first.at(table), other.at(table));
    }
}

TEST(DemoAgenda, RefusesWhatWouldOverwriteAnythingAndBadOptions)
{
    Clock::SetFixedToday(Today());
    struct Case
    {
        const char* name;
        std::function<void(const fs::path&)> prepare;
        std::function<void(DemoOptions&)> change;
        bool created;
    };
    // prepare sets up the target folder, change alters the options, and created says whether the
    // generator should succeed.
    const Case cases[] = {
        {"folder with a file",
         [](const fs::path& root) {
             // Anything in the folder, even an empty subfolder, makes it count as occupied. An
             // empty folder or one that does not exist is accepted.
             fs::create_directories(root);
             std::ofstream(root / "keep.txt") << "precious";
         },
         {},
         false},
        {"folder with an empty folder",
         [](const fs::path& root) { fs::create_directories(root / "AGENDA.001"); },
         {},
         false},
        {"a file in its place", [](const fs::path& root) { std::ofstream(root) << "precious"; }, {}, false},
        {"empty folder", [](const fs::path& root) { fs::create_directories(root); }, {}, true},
        {"last year after this year",
         {},
         [](DemoOptions& o) { o.firstYear = 2025, o.lastYear = 2026; },
         false},
        {"years reversed", {}, [](DemoOptions& o) { o.firstYear = 2024, o.lastYear = 2023; }, false},
        {"no firm", {}, [](DemoOptions& o) { o.firms = 0; }, false},
        {"negative documents", {}, [](DemoOptions& o) { o.documents = -1; }, false},
        {"no documents", {}, [](DemoOptions& o) { o.documents = 0; }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DemoOptions options;
        // A fresh path per case; FreshFolder removes but does not create it, so the option cases
        // run against a missing folder.
        options.dataRoot = FreshFolder("refuse");
        options.firms = 5;
        options.documents = 20;
        if (c.prepare) {
            c.prepare(options.dataRoot);
        }
        if (c.change) {
            c.change(options);
        }
        // Taken after preparation, so a refusal must leave exactly what the case put there.
        const auto before = Snapshot(options.dataRoot);
        const DemoResult result = CreateDemoAgenda(options);
        if (c.created) {
            EXPECT_EQ(result.status, 0) << result.message;
            // A successful case must at least produce the current year's invoice table, even when
            // zero documents were requested.
            EXPECT_TRUE(fs::exists(options.dataRoot / "AGENDA.001" / "ROK.2025" / "VFAKTURY.DAT"));
        } else {
            // A refusal is status -1 with a message, and it changes nothing on disk.
            EXPECT_EQ(result.status, -1);
            EXPECT_FALSE(result.message.empty());
            EXPECT_EQ(Snapshot(options.dataRoot), before);
        }
        fs::remove_all(options.dataRoot);
    }
    Clock::SetFixedToday(std::nullopt);
}

TEST(DemoAgenda, LaunchCommandSplitsIntoTheFiveParametersInAShell)
{
    // The path holds an apostrophe and a space, and the password holds a space and non-ASCII
    // letters, so the command's own quoting has to carry them.
    const std::string command = DesktopLaunchCommand("/data/It's mine/AGENDA.001/ROK.2025", "tajné heslo");
    FILE* shell =
        ::popen(("sh -c 'for word; do printf \"%s\\n\" \"$word\"; done' sh " + command).c_str(), "r");
    ASSERT_NE(shell, nullptr);
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, shell) != nullptr) {
        output += buffer;
    }
    // Zero means the shell parsed the command and exited normally.
    EXPECT_EQ(::pclose(shell), 0);
    // The program name is followed by five parameters, each wrapped in ?NAME=…?NAME markers. MAIN
    // is the year folder's path two levels up.
    EXPECT_EQ(output,
              "solvenda\n"
              "?MAIN=/data/It's mine?MAIN\n"
              "?AKTROK=/data/It's mine/AGENDA.001/ROK.2025?AKTROK\n"
              "?MVERZE=18.000?MVERZE\n"
              "?AKTHESLO=tajné heslo?AKTHESLO\n"
              "?AKTCFGNAME=Demo?AKTCFGNAME\n");
}

} // namespace
} // namespace solvenda
