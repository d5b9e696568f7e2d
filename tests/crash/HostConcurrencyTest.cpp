// The host's tables are shared with the host and outside tools while the program runs. A second
// process holds a record lock or an open write transaction on a document table while the program
// reads it or writes a reminder date through TBFTable: the program waits within its busy timeout or
// reports the failure, sees only committed records, and the file stays intact.
#include <chrono>
#include <filesystem>
#include <functional>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "host/HostError.h"
#include "host/HostSchema.h"
#include "host/HostTableWriter.h"
#include "host/TBFTable.h"
#include "platform/TestFolder.h"

namespace solvenda {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kInvoices = 50;
constexpr double kReminderDate = 45700;

// A child process that runs `body` once the parent lets it go on, and tells the parent when it has
// reached its holding point.
class SecondProcess
{
public:
    // body gets a function to call when it holds what it should hold.
    explicit SecondProcess(const std::function<void(const std::function<void()>& holding)>& body)
    {
        int ready[2];
        if (::pipe(ready) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            body([&] {
                const char byte = 1;
                (void)!::write(ready[1], &byte, 1);
            });
            ::_exit(0);
        }
        ::close(ready[1]);
        char byte = 0;
        m_holding = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    ~SecondProcess() { Kill(); }
    SecondProcess(const SecondProcess&) = delete;
    SecondProcess& operator=(const SecondProcess&) = delete;

    bool Holding() const { return m_holding; }
    // Waits for the child's own end; its exit status.
    int Wait()
    {
        int status = -1;
        if (m_pid > 0) {
            ::waitpid(m_pid, &status, 0);
            m_pid = -1;
        }
        return status;
    }
    void Kill()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            Wait();
        }
    }

private:
    pid_t m_pid = -1;
    bool m_holding = false;
};

class HostConcurrencyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        HostTableWriter writer(m_folder.Path(), *FindHostTableDef(kVFakturyDef.table));
        for (int cislo = 1; cislo <= kInvoices; ++cislo) {
            writer.Add({{kVFakturyDef.cislo, cislo},
                        {kVFakturyDef.doklad, "FV-2025-" + std::to_string(cislo)},
                        {kVFakturyDef.firmKey, cislo % 7},
                        {kVFakturyDef.remaining, 100.0 * cislo}});
        }
        writer.Commit();
    }

    fs::path TablePath() const { return m_folder / std::string(kVFakturyDef.table); }
    fs::path TableFile() const { return m_folder / (std::string(kVFakturyDef.table) + ".DAT"); }

    // Runs SQL in its own connection; the first column of the first row, or the error.
    std::string Sql(const std::string& sql) const
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(TableFile().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 10'000);
        sqlite3_stmt* statement = nullptr;
        std::string result;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            result = std::string("error: ") + sqlite3_errmsg(db);
        } else {
            const int rc = sqlite3_step(statement);
            if (rc == SQLITE_ROW) {
                const auto* text = sqlite3_column_text(statement, 0);
                result = text != nullptr ? reinterpret_cast<const char*>(text) : "";
            } else if (rc != SQLITE_DONE) {
                result = std::string("error: ") + sqlite3_errmsg(db);
            }
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return result;
    }

    void ExpectIntact() const { EXPECT_EQ(Sql("PRAGMA integrity_check"), "ok"); }

    // A child that opens a write transaction (as the host does when it saves a document), adds an
    // invoice and holds the transaction for holdMs before committing; 0 holds until it is killed.
    // With spill, it changes so much with a tiny page cache that the changed pages already stand in
    // the table's file, and only the journal beside it can undo them.
    std::function<void(const std::function<void()>&)> WriteTransaction(int holdMs, bool spill = false) const
    {
        const std::string file = TableFile().string();
        return [file, holdMs, spill](const std::function<void()>& holding) {
            sqlite3* db = nullptr;
            sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
            const std::string sql =
                std::string(spill ? "PRAGMA cache_size = 1; BEGIN IMMEDIATE; "
                                    "UPDATE VFAKTURY SET Popis = printf('%.2000c', 'x'), Proplatit = -1; "
                                  : "BEGIN IMMEDIATE; ") +
                "INSERT INTO VFAKTURY (Cislo, Doklad) VALUES (999, 'FV-HOST')";
            if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
                ::_exit(3);
            }
            holding();
            if (holdMs == 0) {
                ::pause();
            }
            ::usleep(static_cast<useconds_t>(holdMs) * 1000);
            ::_exit(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 4);
        };
    }

    // The write-back's pattern on one invoice: seek, probe the lock, write the reminder date, post.
    int WriteReminder(int cislo)
    {
        TBFTable table;
        if (table.Open(TablePath()) != kBfOk || table.SetIndex(kVFakturyDef.indexCislo) != kBfOk ||
            table.Seek(HostValue(cislo)) != kBfFound) {
            return kBfFailed;
        }
        if (table.LockRecord() != kBfOk) {
            return kBfFailed;
        }
        table.UnlockRecord();
        table.SetValue(kVFakturyDef.reminder1, HostValue(kReminderDate));
        return table.Post();
    }

    int CountByWalk()
    {
        TBFTable table;
        EXPECT_EQ(table.Open(TablePath()), kBfOk);
        EXPECT_EQ(table.SetIndex(kVFakturyDef.indexFirmKey), kBfOk);
        int count = 0;
        if (table.First() == kBfOk) {
            do {
                (void)table.Value(kVFakturyDef.doklad);
                ++count;
            } while (table.Next() == kBfOk);
        }
        return count;
    }

    TestFolder m_folder;
};

TEST_F(HostConcurrencyTest, ARecordLockedByTheHostIsNotWritten)
{
    const std::string path = TablePath().string();
    SecondProcess host([path](const std::function<void()>& holding) {
        TBFTable table;
        if (table.Open(path) != kBfOk || table.SetIndex("Cislo") != kBfOk ||
            table.Seek(HostValue(7)) != kBfFound || table.LockRecord() != kBfOk) {
            ::_exit(3);
        }
        holding();
        ::pause();
    });
    ASSERT_TRUE(host.Holding());

    EXPECT_EQ(WriteReminder(7), kBfFailed); // the lock probe refuses, nothing is written
    EXPECT_EQ(Sql("SELECT DateUpom1 FROM VFAKTURY WHERE Cislo = 7"), "0.0");
    EXPECT_EQ(WriteReminder(8), kBfOk);  // other records are free
    EXPECT_EQ(CountByWalk(), kInvoices); // reading ignores record locks

    // A lock dies with its holder, however it ends.
    host.Kill();
    EXPECT_EQ(WriteReminder(7), kBfOk);
    EXPECT_EQ(Sql("SELECT DateUpom1 FROM VFAKTURY WHERE Cislo = 7"), "45700.0");
    ExpectIntact();
}

TEST_F(HostConcurrencyTest, ReadsDuringAHostTransactionSeeOnlyCommittedRecords)
{
    SecondProcess host(WriteTransaction(0));
    ASSERT_TRUE(host.Holding());
    EXPECT_EQ(CountByWalk(), kInvoices);
    host.Kill();
    ExpectIntact();
}

TEST_F(HostConcurrencyTest, AWriteWaitsForAShortHostTransaction)
{
    SecondProcess host(WriteTransaction(800));
    ASSERT_TRUE(host.Holding());
    const auto start = Clock::now();
    EXPECT_EQ(WriteReminder(3), kBfOk);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(300));
    EXPECT_EQ(host.Wait(), 0);
    EXPECT_EQ(Sql("SELECT DateUpom1 FROM VFAKTURY WHERE Cislo = 3"), "45700.0");
    EXPECT_EQ(Sql("SELECT count(*) FROM VFAKTURY"), std::to_string(kInvoices + 1));
    ExpectIntact();
}

TEST_F(HostConcurrencyTest, AWriteBlockedBeyondTheBusyTimeoutFailsWithAnError)
{
    SecondProcess host(WriteTransaction(0));
    ASSERT_TRUE(host.Holding());
    const auto start = Clock::now();
    EXPECT_THROW(WriteReminder(3), HostError);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
    host.Kill();
    EXPECT_EQ(Sql("SELECT DateUpom1 FROM VFAKTURY WHERE Cislo = 3"), "0.0");
    ExpectIntact();
}

TEST_F(HostConcurrencyTest, AHostKilledInsideItsTransactionLeavesTheCommittedTable)
{
    const std::string before = Sql("SELECT sum(Proplatit) FROM VFAKTURY");
    SecondProcess host(WriteTransaction(0, true));
    ASSERT_TRUE(host.Holding());
    host.Kill(); // a hot journal is left beside the half-changed table
    ASSERT_TRUE(fs::exists(m_folder / "VFAKTURY.DAT-journal"));

    EXPECT_EQ(CountByWalk(), kInvoices);
    EXPECT_EQ(WriteReminder(3), kBfOk);
    EXPECT_EQ(CountByWalk(), kInvoices);
    EXPECT_EQ(Sql("SELECT count(*) FROM VFAKTURY WHERE Cislo = 999"), "0");
    EXPECT_EQ(Sql("SELECT sum(Proplatit) FROM VFAKTURY"), before);
    ExpectIntact();
}

// The host posts a payment every 100 ms, waiting at most a second each time, while a walk runs for
// several seconds: the walk lets go of its read often enough for every post to get through, and
// still sees every record once.
TEST_F(HostConcurrencyTest, TheHostPostsWhileALongWalkRuns)
{
    constexpr int kPosts = 30;
    const std::string file = TableFile().string();
    SecondProcess host([file](const std::function<void()>& holding) {
        sqlite3* db = nullptr;
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_busy_timeout(db, 1000);
        holding();
        int failed = 0;
        for (int post = 0; post < kPosts; ++post) {
            ::usleep(100'000);
            const std::string sql =
                "UPDATE VFAKTURY SET Proplatit = " + std::to_string(post) + " WHERE Cislo = 1";
            if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
                ++failed;
            }
        }
        sqlite3_close(db);
        ::_exit(failed);
    });
    ASSERT_TRUE(host.Holding());

    TBFTable table;
    ASSERT_EQ(table.Open(TablePath()), kBfOk);
    ASSERT_EQ(table.SetIndex(kVFakturyDef.indexFirmKey), kBfOk);
    int count = 0;
    ASSERT_EQ(table.First(), kBfOk);
    do {
        (void)table.Value(kVFakturyDef.doklad);
        ++count;
        ::usleep(70'000); // 50 records: 3.5 s, the host's whole run
    } while (table.Next() == kBfOk);
    EXPECT_EQ(count, kInvoices);

    const int status = host.Wait();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "posts refused";
    EXPECT_EQ(Sql("SELECT Proplatit FROM VFAKTURY WHERE Cislo = 1"), std::to_string(kPosts - 1) + ".0");
    ExpectIntact();
}

// The write-back writes a year's reminder dates in a few transactions: other processes see all of
// one transaction's writes or none, and a handle closed before its commit leaves the file as it was.
TEST_F(HostConcurrencyTest, WritesOfOneTransactionAreCommittedTogether)
{
    const std::string countWritten = "SELECT count(*) FROM VFAKTURY WHERE DateUpom1 = 45700";
    TBFTable table;
    ASSERT_EQ(table.Open(TablePath()), kBfOk);
    ASSERT_EQ(table.SetIndex(kVFakturyDef.indexCislo), kBfOk);
    const auto writeDates = [&table](int from, int to) {
        ASSERT_EQ(table.BeginTransaction(), kBfOk);
        for (int cislo = from; cislo <= to; ++cislo) {
            ASSERT_EQ(table.Seek(HostValue(cislo)), kBfFound);
            table.SetValue(kVFakturyDef.reminder1, HostValue(kReminderDate));
            ASSERT_EQ(table.Post(), kBfOk);
        }
    };

    writeDates(1, 10);
    EXPECT_EQ(Sql(countWritten), "0");
    EXPECT_EQ(table.CommitTransaction(), kBfOk);
    EXPECT_EQ(Sql(countWritten), "10");

    writeDates(11, 20);
    table.Close();
    EXPECT_EQ(Sql(countWritten), "10");

    // Another writer holding the file beyond the busy timeout: the transaction cannot begin.
    SecondProcess host(WriteTransaction(0));
    ASSERT_TRUE(host.Holding());
    ASSERT_EQ(table.Open(TablePath()), kBfOk);
    EXPECT_EQ(table.BeginTransaction(), kBfFailed);
    EXPECT_FALSE(table.LastError().empty());
    host.Kill();
    ExpectIntact();
}

} // namespace
} // namespace solvenda
