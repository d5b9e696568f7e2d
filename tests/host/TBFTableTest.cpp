/*
 * Tests TBFTable, a cursor over one table of a host file. It opens the file, orders records by a
 * chosen index, moves with First, Last, Next and Prior, and seeks by key values. It reads fields
 * by name or FieldHandle, writes through Append, SetValue, Post and Delete, and takes per-record
 * locks. The fixture writes eight invoices through HostTableWriter and opens VFAKTURY before every
 * test. A randomized test checks every move against a stable sort of the same rows, bad files must
 * fail without being changed, and the file ends with checks that tell network file system types
 * from local ones.
 */
#include "host/TBFTable.h"

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "host/HostError.h"
#include "host/HostTableFixture.h"
#include "host/SqliteHandles.h"
#include "platform/Encoding.h"

namespace solvenda {
namespace {

// Issued invoices: Cislo, firm (Odberatel), due date (Splatno), IČO. Rows go in in this order, so
// Cislo is also the stored order.
struct Invoice
{
    int cislo;
    // An empty firm or due date is written as a null HostValue, which the index orders before
    // every value.
    std::optional<int> firm;
    std::optional<double> due;
    std::string ico;
};

void WriteInvoices(const std::filesystem::path& folder, const std::vector<Invoice>& invoices)
{
    HostTableWriter writer(folder, Def("VFAKTURY"));
    for (const auto& invoice : invoices) {
        writer.Add({{"Cislo", invoice.cislo},
                    {"Doklad", "FV" + std::to_string(invoice.cislo)},
                    {"Odberatel", invoice.firm ? HostValue(*invoice.firm) : HostValue()},
                    {"Splatno", invoice.due ? HostValue(*invoice.due) : HostValue()},
                    {"O_ICO", invoice.ico}});
    }
    writer.Commit();
}

// Worked index order over these rows: by Odberatel+Splatno, firm 10 gives 3 and 5 (equal dates,
// kept in stored order) then 2, then 7 for firm 12, 6 and 1 for firm 20, and 4 and 8 for firm 30.
// By O_ICO bytes compare, so "111" < "12" < "22" < "222" < "333" < "ABC".
const std::vector<Invoice> kInvoices = {
    {1, 20, 45010.0, "222"},
    {2, 10, 45020.0, "111"},
    {3, 10, 45005.0, "111"},
    {4, 30, 45001.0, "333"},
    {5, 10, 45005.0, "111"},
    {6, 20, 45000.0, "22"},
    {7, 12, 45003.0, "12"},
    {8, 30, 45001.0, "ABC"},
};

class TBFTableTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        WriteInvoices(m_folder.Path(), kInvoices);
        // Open accepts the table name without the .DAT extension; LastError is printed when it
        // fails.
        ASSERT_EQ(m_table.Open(m_folder.Path() / "VFAKTURY"), kBfOk) << m_table.LastError();
    }

    int Current() { return m_table.Value("Cislo").AsInt32(); }

    std::vector<int> WalkForward()
    {
        std::vector<int> seen;
        if (m_table.First() == kBfOk) {
            do {
                seen.push_back(Current());
            } while (m_table.Next() == kBfOk);
        }
        return seen;
    }

    TempFolder m_folder;
    TBFTable m_table;
};

TEST_F(TBFTableTest, WalksInIndexOrderAndStaysOnTheEnds)
{
    EXPECT_EQ(m_table.RecordCount(), 8);
    EXPECT_EQ(Current(), 1); // the first record in stored order right after Open
    EXPECT_EQ(WalkForward(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));

    ASSERT_EQ(m_table.SetIndex("Odberatel+Splatno"), kBfOk);
    EXPECT_EQ(WalkForward(), (std::vector<int>{3, 5, 2, 7, 6, 1, 4, 8}));
    // Next past the last record reports kBfEnd and leaves the cursor on that record rather than
    // off the end; Prior at the first record behaves the same way.
    EXPECT_EQ(m_table.Next(), kBfEnd);
    EXPECT_EQ(Current(), 8);

    std::vector<int> backward;
    ASSERT_EQ(m_table.Last(), kBfOk);
    do {
        backward.push_back(Current());
    } while (m_table.Prior() == kBfOk);
    EXPECT_EQ(backward, (std::vector<int>{8, 4, 1, 6, 7, 2, 5, 3}));
    EXPECT_EQ(Current(), 3);
    EXPECT_EQ(m_table.Prior(), kBfEnd);
    EXPECT_EQ(m_table.Next(), kBfOk);
    EXPECT_EQ(Current(), 5);

    ASSERT_EQ(m_table.SetIndex("o_ico"), kBfOk); // field names ignore case
    EXPECT_EQ(WalkForward(), (std::vector<int>{2, 3, 5, 7, 6, 1, 4, 8}));
}

TEST_F(TBFTableTest, SeeksFindTheFirstMatchInIndexOrder)
{
    struct Case
    {
        const char* index;
        std::vector<HostValue> keys;
        int status;
        int current; // the record after the seek (it stays on 4 when nothing is found)
    };
    // Keys must match in full: "11" does not match "111" as a prefix, {10, 45006} finds nothing
    // between 45005 and 45020, and a key that cannot convert, such as "x" on the integer firm
    // field, reports kBfNotFound instead of throwing.
    const Case cases[] = {
        {"Odberatel+Splatno", {10}, kBfFound, 3},
        {"Odberatel+Splatno", {"10"}, kBfFound, 3}, // a text key on an integer field
        {"Odberatel+Splatno", {10, 45020.0}, kBfFound, 2},
        {"Odberatel+Splatno", {30, 45001.0}, kBfFound, 4},
        {"Odberatel+Splatno", {11}, kBfNotFound, 4},
        {"Odberatel+Splatno", {10, 45006.0}, kBfNotFound, 4},
        {"Odberatel+Splatno", {"x"}, kBfNotFound, 4},
        {"O_ICO", {"111"}, kBfFound, 2},
        {"O_ICO", {12}, kBfFound, 7}, // an integer key on a text field
        {"O_ICO", {"11"}, kBfNotFound, 4},
        {"O_ICO", {"abc"}, kBfNotFound, 4}, // texts compare byte for byte
        {"O_ICO", {"111 "}, kBfNotFound, 4},
        {"Cislo", {8}, kBfFound, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.index) + " " + c.keys[0].AsString());
        ASSERT_EQ(m_table.SetIndex(c.index), kBfOk);
        // Every seek starts from record 4, reached by Next from wherever the last case left the
        // cursor, so a failed seek can be seen leaving the position where it was.
        while (Current() != 4) {
            ASSERT_EQ(m_table.Next(), kBfOk);
        }
        EXPECT_EQ(m_table.SeekKeys(c.keys), c.status);
        EXPECT_EQ(Current(), c.current);
    }

    // After a seek the walk goes on through the duplicates and past them to the end.
    ASSERT_EQ(m_table.SetIndex("Odberatel+Splatno"), kBfOk);
    // Seek(10) lands on 3, the first firm 10 record, and Next then walks the rest of the index
    // from there, the same order as from First.
    ASSERT_EQ(m_table.Seek(10), kBfFound);
    std::vector<int> seen = {Current()};
    while (m_table.Next() == kBfOk) {
        seen.push_back(Current());
    }
    EXPECT_EQ(seen, (std::vector<int>{3, 5, 2, 7, 6, 1, 4, 8}));
    // Seek2 lands on record 1 (firm 20, 45010); the record before it in the index is 6, firm 20
    // with the earlier date 45000.
    ASSERT_EQ(m_table.Seek2(20, 45010.0), kBfFound);
    EXPECT_EQ(m_table.Prior(), kBfOk);
    EXPECT_EQ(Current(), 6);
}

// Positions checked against a model of the index order: nulls first, then values, then stored
// order, over duplicates and null keys, through every kind of move.
TEST(TBFTableModelTest, EveryMoveLandsWhereTheIndexOrderSays)
{
    std::mt19937 random(20240611);
    std::vector<Invoice> invoices;
    for (int cislo = 1; cislo <= 60; ++cislo) {
        // Firm and due draws of 0 stand for null, so about one row in seven has no firm and one in
        // four no due date, giving many duplicates and null keys among the 60 rows.
        const int firm = static_cast<int>(random() % 7);
        const int due = static_cast<int>(random() % 4);
        invoices.push_back({cislo,
                            firm == 0 ? std::nullopt : std::optional<int>(firm),
                            due == 0 ? std::nullopt : std::optional<double>(45000.0 + due),
                            ""});
    }
    TempFolder folder;
    WriteInvoices(folder.Path(), invoices);
    std::vector<Invoice> order = invoices;
    // stable_sort keeps equal keys in Cislo order, which is the tie order the index uses, so
    // order[i] is the record at index position i.
    std::stable_sort(order.begin(), order.end(), [](const Invoice& a, const Invoice& b) {
        return std::tie(a.firm, a.due) < std::tie(b.firm, b.due); // nullopt sorts first, like null
    });

    TBFTable table;
    // Here the name carries its .DAT extension, the other form Open accepts.
    ASSERT_EQ(table.Open(folder.Path() / "VFAKTURY.DAT"), kBfOk);
    ASSERT_EQ(table.SetIndex("Odberatel+Splatno"), kBfOk);
    size_t at = 0;
    for (int step = 0; step < 2000; ++step) {
        // Ops 2 and 3 both mean Next and ops 4 and 5 both mean Prior, so those moves come twice as
        // often as First, Last, Seek or Seek2.
        const int op = static_cast<int>(random() % 8);
        SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
        if (op == 0) {
            ASSERT_EQ(table.First(), kBfOk);
            at = 0;
        } else if (op == 1) {
            ASSERT_EQ(table.Last(), kBfOk);
            at = order.size() - 1;
        } else if (op <= 3) {
            // The model mirrors the cursor rule that a refused Next or Prior stays on the end
            // record, hence the clamp on at.
            ASSERT_EQ(table.Next(), at + 1 < order.size() ? kBfOk : kBfEnd);
            at = std::min(at + 1, order.size() - 1);
        } else if (op <= 5) {
            ASSERT_EQ(table.Prior(), at > 0 ? kBfOk : kBfEnd);
            at = at > 0 ? at - 1 : 0;
        } else {
            // Key draws reach one past the values stored (firm 7, due 45004), so some seeks must
            // fail; a drawn 0 seeks a null key, which matches the rows without a firm.
            const int firmKey = static_cast<int>(random() % 8);
            const std::optional<int> firm = firmKey == 0 ? std::nullopt : std::optional<int>(firmKey);
            const int dueKey = static_cast<int>(random() % 5);
            const std::optional<double> due =
                dueKey == 0 ? std::nullopt : std::optional<double>(45000.0 + dueKey);
            const bool two = op == 7;
            // The expected hit is the first row in index order with equal keys; when none exists
            // the model's position stays, like the cursor's.
            const auto match = std::find_if(order.begin(), order.end(), [&](const Invoice& i) {
                return i.firm == firm && (!two || i.due == due);
            });
            const HostValue firmValue = firm ? HostValue(*firm) : HostValue();
            const HostValue dueValue = due ? HostValue(*due) : HostValue();
            const int status = two ? table.Seek2(firmValue, dueValue) : table.Seek(firmValue);
            ASSERT_EQ(status, match != order.end() ? kBfFound : kBfNotFound);
            if (match != order.end()) {
                at = static_cast<size_t>(match - order.begin());
            }
        }
        ASSERT_EQ(table.Value("Cislo").AsInt32(), order[at].cislo);
        // Fields read for the first time in the middle of a walk change what the walk delivers.
        if (step == 700 || step > 1400) {
            // Doklad is first read at step 700 and Splatno at step 1000, well into the walk, then
            // on every step after 1400 and 1700.
            ASSERT_EQ(table.Value("Doklad").AsString(), "FV" + std::to_string(order[at].cislo));
        }
        if (step == 1000 || step > 1700) {
            ASSERT_EQ(table.Value("Splatno").IsNull(), !order[at].due.has_value());
        }
    }
}

TEST_F(TBFTableTest, FieldHandlesReadAsNamesDoAcrossIndexesSeeksAndWrites)
{
    // Field throws for an unknown name, as reading that name would, so a handle is only ever taken
    // for a field the table has.
    EXPECT_THROW(m_table.Field("Nothing"), HostError);
    const FieldHandle cislo = m_table.Field("cislo"); // letter case ignored
    const FieldHandle ico = m_table.Field("O_ICO");
    const FieldHandle mena = m_table.Field("Mena"); // not read by name before: joins the walk
    const auto expectSameAsNames = [&] {
        EXPECT_EQ(m_table.Value(cislo), m_table.Value("Cislo"));
        EXPECT_EQ(m_table.Value(ico), m_table.Value("O_ICO"));
        EXPECT_EQ(m_table.Value(mena), m_table.Value("Mena"));
    };
    // The empty index name is accepted too, and in each order the walk by handle must match
    // WalkForward's walk by name.
    for (const char* index : {"", "Odberatel+Splatno", "O_ICO"}) {
        SCOPED_TRACE(index);
        ASSERT_EQ(m_table.SetIndex(index), kBfOk);
        std::vector<int> seen;
        for (int rc = m_table.First(); rc == kBfOk; rc = m_table.Next()) {
            seen.push_back(m_table.Value(cislo).AsInt32());
            expectSameAsNames();
        }
        EXPECT_EQ(seen, WalkForward());
        // After the walk, Prior from the last record moves back one, and handle and name reads
        // must still agree there.
        ASSERT_EQ(m_table.Prior(), kBfOk);
        expectSameAsNames();
    }
    ASSERT_EQ(m_table.SetIndex("Odberatel"), kBfOk);
    // By Odberatel alone, firm 30 holds records 4 and 8, and the seek takes the first in stored
    // order, 4.
    ASSERT_EQ(m_table.Seek(30), kBfFound);
    EXPECT_EQ(m_table.Value(cislo).AsInt32(), 4);
    m_table.SetValue("Mena", "EUR");
    EXPECT_EQ(m_table.Value(mena).AsString(), "EUR"); // the pending change
    ASSERT_EQ(m_table.Post(), kBfOk);
    // Moving away to record 8 and back shows Mena was written by Post, not only held as a pending
    // change.
    ASSERT_EQ(m_table.Next(), kBfOk);
    EXPECT_EQ(m_table.Value(ico).AsString(), "ABC");
    ASSERT_EQ(m_table.Prior(), kBfOk);
    EXPECT_EQ(m_table.Value(mena).AsString(), "EUR");
    // A default handle and an index far past the field count both throw rather than reading.
    EXPECT_THROW(m_table.Value(FieldHandle{}), HostError);
    EXPECT_THROW(m_table.Value(FieldHandle{10000}), HostError);
}

TEST_F(TBFTableTest, TextsComeBackAsValidUtf8)
{
    // Valid texts of every sequence length, across and inside eight-byte runs, come back as stored;
    // the bytes of malformed sequences an outside tool wrote read as Windows-1250 characters.
    const struct
    {
        std::string stored;
        std::string read;
    } cases[] = {
        {"", ""},
        {"FV-2024-000123", "FV-2024-000123"},
        {"Žluťoučký kůň úpěl ďábelské ódy", "Žluťoučký kůň úpěl ďábelské ódy"},
        {"abcdefg\xC5\xBD", "abcdefgŽ"},                               // straddles an eight-byte run
        {"\xE2\x82\xAC 12 \xF0\x9F\x98\x80", "€ 12 \xF0\x9F\x98\x80"}, // three and four bytes
        {"\xC2\x80\xE0\xA0\x80\xED\x9F\xBF\xF4\x8F\xBF\xBF",
         "\xC2\x80\xE0\xA0\x80\xED\x9F\xBF\xF4\x8F\xBF\xBF"}, // the edges of the valid ranges
        {"Plze\xF2 - \x8Akoda", "Plzeň - Škoda"},
        {"abcdefgh\xC5", "abcdefghĹ"},                          // cut short at the end
        {"\xC0\xAF", Cp1250ToUtf8("\xC0\xAF")},                 // overlong
        {"\xED\xA0\x80", Cp1250ToUtf8("\xED\xA0\x80")},         // surrogate
        {"\xF4\x90\x80\x80", Cp1250ToUtf8("\xF4\x90\x80\x80")}, // beyond U+10FFFF
    };
    // A second SQLite connection rewrites Doklad of record 1 directly, as an outside tool would;
    // the table is released before each write, and First rereads the row as the update left it.
    SqliteDb db = OpenSqlite(m_table.FilePath(), true, false);
    SqliteStatement update =
        PrepareSqlite(db.get(), "UPDATE VFAKTURY SET Doklad = ?1 WHERE Cislo = 1", m_table.FilePath());
    const FieldHandle doklad = m_table.Field("Doklad");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        m_table.Release();
        sqlite3_reset(update.get());
        sqlite3_bind_text64(update.get(), 1, c.stored.data(), c.stored.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        ASSERT_EQ(sqlite3_step(update.get()), SQLITE_DONE);
        ASSERT_EQ(m_table.First(), kBfOk);
        EXPECT_EQ(m_table.Value(doklad).AsString(), c.read);
        EXPECT_EQ(m_table.Value("Doklad").AsString(), c.read);
    }
}

TEST_F(TBFTableTest, AppendPostAndDeleteWriteSingleRecords)
{
    ASSERT_EQ(m_table.SetIndex("Odberatel+Splatno"), kBfOk);
    // A record appended under the Odberatel+Splatno index takes its place by its keys once posted:
    // firm 10 with 45030 sorts after record 2's 45020, so Next from 9 reaches 7, the firm 12
    // record.
    ASSERT_EQ(m_table.Append(), kBfOk);
    m_table.SetValue("Cislo", 9);
    m_table.SetValue("Odberatel", "10"); // converted to the field's type
    m_table.SetValue("Splatno", 45030.0);
    // Before Post, an unset field of the new record reads as empty text.
    EXPECT_EQ(m_table.Value("Doklad").AsString(), "");
    // Text that cannot convert to Storno's type throws at SetValue, before anything is posted.
    EXPECT_THROW(m_table.SetValue("Storno", "abc"), HostConversionError);
    ASSERT_EQ(m_table.Post(), kBfOk);
    EXPECT_EQ(Current(), 9);
    EXPECT_EQ(m_table.RecordCount(), 9);
    EXPECT_EQ(m_table.Next(), kBfOk); // the new record stands in its index place
    EXPECT_EQ(Current(), 7);

    ASSERT_EQ(m_table.Seek(30), kBfFound);
    m_table.SetValue("DateUpom1", 45100.0);
    m_table.SetValue("Mena", "EUR");
    EXPECT_EQ(m_table.Value("Mena").AsString(), "EUR");
    ASSERT_EQ(m_table.Post(), kBfOk);

    // Changes not posted are dropped by a move.
    ASSERT_EQ(m_table.Seek(12), kBfFound);
    // This change to record 7 is never posted: First moves away and drops it, which the other
    // handle shows below with Mena still empty.
    m_table.SetValue("Mena", "USD");
    m_table.First();

    // A second handle, opened by the lower-case name, reads what Post wrote to the file.
    TBFTable other;
    ASSERT_EQ(other.Open(m_folder.Path() / "vfaktury"), kBfOk);
    ASSERT_EQ(other.SetIndex("Cislo"), kBfOk);
    ASSERT_EQ(other.Seek(4), kBfFound);
    EXPECT_EQ(other.Value("DateUpom1").AsDouble(), 45100.0);
    EXPECT_EQ(other.Value("Mena").AsString(), "EUR");
    EXPECT_EQ(other.Value("Doklad").AsString(), "FV4"); // fields not written stay
    ASSERT_EQ(other.Seek(7), kBfFound);
    EXPECT_EQ(other.Value("Mena").AsString(), "");
    ASSERT_EQ(other.Seek(9), kBfFound);
    EXPECT_FALSE(other.Value("O_ICO").IsNull()); // a new record's unset fields are empty, not null
    EXPECT_EQ(other.Value("Odberatel").AsInteger(), 10);

    // Deleting makes the following record current, at the end the one before.
    ASSERT_EQ(m_table.Seek2(10, 45020.0), kBfFound);
    // Deleting record 2 makes the next in index order current, the appended 9; deleting the last
    // record, 8, leaves its predecessor 4 current, and the count drops from 9 to 7.
    ASSERT_EQ(m_table.Delete(), kBfOk);
    EXPECT_EQ(Current(), 9);
    ASSERT_EQ(m_table.Last(), kBfOk);
    ASSERT_EQ(m_table.Delete(), kBfOk);
    EXPECT_EQ(Current(), 4);
    EXPECT_EQ(m_table.Next(), kBfEnd);
    EXPECT_EQ(m_table.RecordCount(), 7);
    // The delete reaches the other handle too: record 2 is gone when sought through Cislo.
    EXPECT_EQ(other.Seek(2), kBfNotFound);
}

// The write-back pattern: every record of a walk is written on the way, and the walk still meets
// each record exactly once, also when the write moves the record within the index.
TEST_F(TBFTableTest, WalkGoesOnAfterWrites)
{
    ASSERT_EQ(m_table.SetIndex("Odberatel+Splatno"), kBfOk);
    std::vector<int> seen;
    ASSERT_EQ(m_table.First(), kBfOk);
    do {
        seen.push_back(Current());
        m_table.SetValue("DateUpomL", 45200.0 + Current());
        // Record 7 is the only firm 12 record, so its earlier date still sorts between firms 10
        // and 20 and the walk order stays 3, 5, 2, 7, 6, 1, 4, 8.
        if (Current() == 7) {
            m_table.SetValue("Splatno", 44000.0); // now before firm 12's other records (none)
        }
        ASSERT_EQ(m_table.Post(), kBfOk);
    } while (m_table.Next() == kBfOk);
    EXPECT_EQ(seen, (std::vector<int>{3, 5, 2, 7, 6, 1, 4, 8}));

    // Rereading by Cislo confirms every record got its own DateUpomL value, so each post landed on
    // the record the walk was on.
    ASSERT_EQ(m_table.SetIndex("Cislo"), kBfOk);
    ASSERT_EQ(m_table.First(), kBfOk);
    do {
        EXPECT_EQ(m_table.Value("DateUpomL").AsDouble(), 45200.0 + Current());
    } while (m_table.Next() == kBfOk);
}

TEST_F(TBFTableTest, ALockHeldByOneHandleRefusesAnother)
{
    TBFTable other;
    ASSERT_EQ(other.Open(m_folder.Path() / "VFAKTURY"), kBfOk);
    ASSERT_EQ(m_table.SetIndex("Cislo"), kBfOk);
    ASSERT_EQ(other.SetIndex("Cislo"), kBfOk);
    ASSERT_EQ(m_table.Seek(3), kBfFound);
    ASSERT_EQ(other.Seek(3), kBfFound);

    EXPECT_EQ(m_table.LockRecord(), kBfOk);
    EXPECT_EQ(m_table.LockRecord(), kBfOk); // the holder may lock again
    // The other handle is refused on the record m_table holds, and its error names VFAKTURY.LCK.
    EXPECT_EQ(other.LockRecord(), kBfFailed);
    EXPECT_NE(other.LastError().find("VFAKTURY.LCK"), std::string::npos);
    ASSERT_EQ(other.Seek(4), kBfFound);
    EXPECT_EQ(other.LockRecord(), kBfOk); // another record is free
    EXPECT_EQ(other.UnlockRecord(), kBfOk);
    ASSERT_EQ(other.Seek(3), kBfFound);

    // Once the holder unlocks record 3 the other handle can take it, and Close on that handle
    // frees it again for m_table.
    EXPECT_EQ(m_table.UnlockRecord(), kBfOk);
    EXPECT_EQ(other.LockRecord(), kBfOk);
    other.Close(); // closing lets go of every lock
    EXPECT_EQ(m_table.LockRecord(), kBfOk);
}

TEST(TBFTableOpenTest, BadInputFailsWithTheFileNamedAndLeavesTheFileAlone)
{
    TempFolder folder;
    // Besides one valid VFAKTURY file, the folder gets a text file, an empty file, a table file
    // holding only UHRADY, a file cut to the first 200 bytes of a valid one, and no MISSING file
    // at all.
    WriteInvoices(folder.Path(), {{1, 10, 45000.0, "1"}});
    {
        // The writer is destroyed without Commit, and the rename below still finds UHRADY.DAT.
        HostTableWriter writer(folder.Path(), Def("UHRADY"));
    }
    std::filesystem::rename(folder.Path() / "UHRADY.DAT", folder.Path() / "OTHER.DAT"); // holds UHRADY only
    WriteBytes(folder.Path() / "TEXT.DAT", "[Global]\r\nKey=Value\r\n");
    WriteBytes(folder.Path() / "EMPTY.DAT", "");
    std::string truncated = ReadBytes(folder.Path() / "VFAKTURY.DAT");
    truncated.resize(200);
    WriteBytes(folder.Path() / "BROKEN.DAT", truncated);

    for (const char* name : {"TEXT", "EMPTY", "OTHER", "MISSING", "BROKEN"}) {
        SCOPED_TRACE(name);
        const auto file = folder.Path() / (std::string(name) + ".DAT");
        const std::string before = ReadBytes(file);
        TBFTable table;
        // Every failure must name the full .DAT path, leave the handle closed so First throws,
        // keep the bytes as they were, and create no MISSING file.
        EXPECT_EQ(table.Open(folder.Path() / name), kBfFailed);
        EXPECT_NE(table.LastError().find(file.string()), std::string::npos) << table.LastError();
        EXPECT_FALSE(table.IsOpen());
        EXPECT_THROW(table.First(), HostError);
        EXPECT_EQ(ReadBytes(file), before);
        EXPECT_EQ(std::filesystem::exists(file), std::string(name) != "MISSING");
    }

    const auto file = folder.Path() / "VFAKTURY.DAT";
    const std::string before = ReadBytes(file);
    TBFTable table;
    // Open finds the file whatever the letter case of the name, and FilePath gives the name as it
    // exists on disk.
    ASSERT_EQ(table.Open(folder.Path() / "vfaktury.dat"), kBfOk);
    EXPECT_EQ(table.FilePath(), file);
    EXPECT_EQ(table.SetIndex("Odberatel+Nothing"), kBfFailed);
    EXPECT_NE(table.LastError().find(file.string()), std::string::npos);
    // A trailing + leaves an empty field name, which fails like an unknown one.
    EXPECT_EQ(table.SetIndex("Odberatel+"), kBfFailed);
    ASSERT_EQ(table.SetIndex("Odberatel"), kBfOk);
    try {
        table.Value("Nothing");
        ADD_FAILURE() << "reading a missing field succeeded";
    } catch (const HostError& error) {
        EXPECT_NE(std::string(error.what()).find(file.string()), std::string::npos);
    }
    EXPECT_THROW(table.Seek2(10, 45000.0), HostError); // more keys than the index has fields
    EXPECT_EQ(table.Seek(10), kBfFound);
    table.Close();
    // None of the reads, seeks or refused calls changed the file's bytes.
    EXPECT_EQ(ReadBytes(file), before);
}

} // namespace
} // namespace solvenda

namespace solvenda {
namespace {

TEST(SqliteHandlesTest, NetworkSharesAreToldApartFromLocalFileSystems)
{
    struct Case
    {
        std::int64_t type;
        bool network;
    };
    // The type arrives as int64; SMB2 and Btrfs are given sign-extended from 32 bits, so the check
    // must recognise that form as well.
    const Case cases[] = {
        {0x6969, true},                                 // NFS
        {0xFF534D42, true},                             // CIFS
        {static_cast<std::int32_t>(0xFE534D42), true},  // SMB2, as a signed f_type gives it
        {0x517B, true},                                 // SMB
        {0x65735546, true},                             // FUSE (sshfs)
        {0xEF53, false},                                // ext4
        {0x58465342, false},                            // XFS
        {0x01021994, false},                            // tmpfs
        {static_cast<std::int32_t>(0x9123683E), false}, // Btrfs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(IsNetworkFileSystemType(c.type), c.network);
    }
    // The test expects the machine's temporary directory to lie on a local file system.
    EXPECT_FALSE(OnNetworkFileSystem(std::filesystem::temp_directory_path()));
}

} // namespace
} // namespace solvenda
