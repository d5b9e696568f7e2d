// The reports and the analysis end every failure of the host data in one error message and -1:
// an engine that fails in the middle of a walk, a value that cannot be read in its type, an
// amount beyond the range of money and a sum that would overflow. None of them may escape as an
// exception, and none may turn a debtor into a firm that owes nothing.
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "engine/AnalyzaDokladu.h"
#include "engine/PaymentTestAgenda.h"
#include "engine/ReportFirem.h"
#include "host/HostError.h"
#include "host/SqliteTableEngine.h"

namespace solvenda {
namespace {

// The SQLite engine, failing as a damaged or busy file does on the Nth field read of all the
// handles made by one factory.
class FailingEngine final : public HostTableEngine
{
public:
    // Every engine made by one factory holds the same counter, so the Nth read is counted across
    // all the handles an operation opens, not per table.
    explicit FailingEngine(std::shared_ptr<int> readsLeft)
        : m_readsLeft(std::move(readsLeft))
    {}

    int Open(const std::filesystem::path& file, std::string_view tableName) override
    {
        return m_engine.Open(file, tableName);
    }
    void Close() override { m_engine.Close(); }
    bool IsOpen() const override { return m_engine.IsOpen(); }
    int SetIndex(std::string_view expression) override { return m_engine.SetIndex(expression); }
    int RecordCount() override { return m_engine.RecordCount(); }
    int First() override { return m_engine.First(); }
    int Last() override { return m_engine.Last(); }
    int Next() override { return m_engine.Next(); }
    int Prior() override { return m_engine.Prior(); }
    int SeekKeys(std::span<const HostValue> keys) override { return m_engine.SeekKeys(keys); }
    FieldHandle Field(std::string_view field) override { return m_engine.Field(field); }
    // Both Value overloads count a read. Field lookups, SetValue and cursor moves do not, so only
    // field reads can trigger the failure.
    HostValue Value(std::string_view field) override
    {
        CountRead();
        return m_engine.Value(field);
    }
    HostValue Value(FieldHandle field) override
    {
        CountRead();
        return m_engine.Value(field);
    }
    void SetValue(std::string_view field, const HostValue& value) override
    {
        m_engine.SetValue(field, value);
    }
    int Append() override { return m_engine.Append(); }
    int Post() override { return m_engine.Post(); }
    int Delete() override { return m_engine.Delete(); }
    int LockRecord() override { return m_engine.LockRecord(); }
    int UnlockRecord() override { return m_engine.UnlockRecord(); }
    void Release() override { m_engine.Release(); }
    int BeginTransaction() override { return m_engine.BeginTransaction(); }
    int CommitTransaction() override { return m_engine.CommitTransaction(); }
    void RollbackTransaction() override { m_engine.RollbackTransaction(); }
    const std::string& LastError() const override { return m_engine.LastError(); }

private:
    void CountRead()
    {
        // The counter is decremented before the check. With n = 1 the first read throws. After the
        // throw the counter drops below zero, so later reads through the same factory pass.
        if (--*m_readsLeft == 0) {
            throw HostError("disk I/O error: VFAKTURY.DAT");
        }
    }

    // A real SqliteTableEngine does all the work; this wrapper only adds the thrown read.
    SqliteTableEngine m_engine;
    std::shared_ptr<int> m_readsLeft;
};

class OperationBoundaryTest : public ::testing::Test
{
protected:
    // Three invoices of firm 1, with 500 + 300 + 200 = 1000 remaining, and the firm's own record
    // in the agenda's firm table.
    void SetUp() override
    {
        m_agenda.AddYear(2025);
        m_agenda.AddDocuments(2025,
                              kVFakturyDef,
                              {{.doklad = "F1", .remaining = 500, .firm = 1},
                               {.doklad = "F2", .remaining = 300, .firm = 1},
                               {.doklad = "F3", .remaining = 200, .firm = 1}});
        m_agenda.AddFirm({{adresarf::kCislo, 1}});
    }

    void FailOnRead(int n)
    {
        auto readsLeft = std::make_shared<int>(n);
        // Each call installs a fresh counter, so the report and the analysis below each fail on
        // their own Nth read.
        m_agenda.session.SetTableEngines([readsLeft] { return std::make_unique<FailingEngine>(readsLeft); });
    }

    // Stores a raw value in a field of the invoice with that number, as an outside tool might.
    void StoreRaw(const std::string& doklad, const std::string& field, const std::string& sqlValue)
    {
        // The file is opened with sqlite3 directly, bypassing the engine, so a text or
        // out-of-range value lands in the column as SQLite stores it.
        const std::string file = (m_agenda.YearFolder(2025) / "VFAKTURY.DAT").string();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
        // sqlValue is pasted into the statement as it is, so text values must carry their own
        // quotes, e.g. "'31.5.2025'".
        const std::string sql = "UPDATE VFAKTURY SET " + field + " = " + sqlValue + " WHERE " +
                                std::string(kVFakturyDef.doklad) + " = '" + doklad + "'";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    int BuildReport()
    {
        RecordingProgressSink progress;
        // Returns Build's own result, which the tests expect to be 0 on success and -1 on failure.
        return m_report.Build(ReportKind::Debtors, progress);
    }

    int Analyze()
    {
        // A new analysis is built on each call, so no state carries over from an earlier failed
        // run.
        TAnalyzaDokladu analysis(m_agenda.session, m_agenda.ui);
        analysis.SetFirm(1, "", "Odběratel s.r.o.");
        return analysis.AnalyzeFirm();
    }

    // The one message shown since the last call, which must be an error.
    std::string OnlyError()
    {
        const auto messages = m_agenda.ui.Messages();
        // The records are cleared before the check, so each call sees only the messages of the
        // operation just run.
        m_agenda.ui.ClearRecords();
        if (messages.size() != 1 || messages[0].icon != MessageIcon::Error) {
            ADD_FAILURE() << "expected one error message, got " << messages.size();
            return {};
        }
        return messages[0].text;
    }

    PaymentTestAgenda m_agenda;
    TReportFirem m_report{m_agenda.session, m_agenda.ui};
};

TEST_F(OperationBoundaryTest, AnEngineFailureInsideAWalkIsOneMessageAndMinusOne)
{
    // A clean run first proves the three invoices are walked before any failure is injected.
    ASSERT_EQ(BuildReport(), 0);
    ASSERT_EQ(m_report.ReportDocuments().RecordCount(), 3);

    // n = 1 fails the first read; 4 and 12 fail later, partway through the walk.
    for (const int n : {1, 4, 12}) {
        SCOPED_TRACE(n);
        FailOnRead(n);
        EXPECT_EQ(BuildReport(), -1);
        EXPECT_EQ(OnlyError(), "disk I/O error: VFAKTURY.DAT");
        FailOnRead(n);
        EXPECT_EQ(Analyze(), -1);
        EXPECT_EQ(OnlyError(), "disk I/O error: VFAKTURY.DAT");
    }
}

TEST_F(OperationBoundaryTest, AValueThatIsNotOfItsTypeFailsTheOperationNamingTheRecord)
{
    struct Case
    {
        std::string field;
        std::string sqlValue;
        std::string shown;
    };
    // Two texts that are not a number or a date, and 1e15, which reads as a number but lies
    // outside the money range. It is shown as "1e+15".
    const Case cases[] = {
        {std::string(kVFakturyDef.remaining), "'1 234,50'", "hodnotu \"1 234,50\" nelze číst jako částku."},
        {std::string(kVFakturyDef.due), "'31.5.2025'", "hodnotu \"31.5.2025\" nelze číst jako datum."},
        {std::string(kVFakturyDef.remaining),
         "1e15",
         "hodnotu \"1e+15\" nelze číst jako částku v rozsahu peněžních hodnot."},
    };
    // F2 was written second, so it is record number 2 in the message.
    const std::string place =
        "Tabulka " + m_agenda.TablePath(2025, "VFAKTURY") + ".DAT, záznam číslo 2, pole ";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sqlValue);
        StoreRaw("F2", c.field, c.sqlValue);
        EXPECT_EQ(BuildReport(), -1);
        EXPECT_EQ(OnlyError(), place + c.field + ": " + c.shown);
        EXPECT_EQ(Analyze(), -1);
        EXPECT_EQ(OnlyError(), place + c.field + ": " + c.shown);
        // Puts back a readable value, so the next case and the final build meet only one bad field
        // at a time.
        StoreRaw("F2", c.field, c.field == kVFakturyDef.remaining ? "300" : "45838");
    }
    // With all values restored, the report succeeds and shows nothing.
    EXPECT_EQ(BuildReport(), 0);
    EXPECT_TRUE(m_agenda.ui.Messages().empty());
}

TEST_F(OperationBoundaryTest, ASumBeyondTheRangeOfMoneyIsRefused)
{
    for (const std::string doklad : {"F1", "F2", "F3"}) {
        // Each 800000000000000 is readable on its own, since the only message expected is about
        // the sum. Three of them give 2.4e15, which is past the money range.
        StoreRaw(doklad, std::string(kVFakturyDef.remaining), "800000000000000");
    }
    EXPECT_EQ(BuildReport(), -1);
    EXPECT_EQ(OnlyError(), "Součet částek přesahuje rozsah peněžních hodnot.");
    EXPECT_EQ(Analyze(), -1);
    EXPECT_EQ(OnlyError(), "Součet částek přesahuje rozsah peněžních hodnot.");
}

} // namespace
} // namespace solvenda
