/*
 * These tests cover MemTable's cursor and editing model. Append and Edit open a pending row that
 * the fields read and write. Post commits it, Cancel drops it, and a cursor move posts it. Further
 * tests cover sorting, filtering, bookmarks, Locate, master-detail links, listeners and CopyFrom,
 * and a last test compares random operations with a plain model. Most tests use the five sample
 * rows FV-1 to FV-5 under the Czech locale. Misuse, such as writing in Browse state or naming an
 * unknown field, throws MemTableUsageError.
 */
#include "memtable/MemTable.h"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "memtable/MemTableTestTable.h"
#include "platform/DateSerial.h"
#include "platform/Encoding.h"

namespace solvenda {
namespace {

using testing::AppendDoc;
using testing::Column;
using testing::DefineDocTable;
using testing::DocRow;
using Strings = std::vector<std::string>;

class DocTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testing::UseCzechLocale();
        DefineDocTable(table);
        testing::AppendSampleDocs(table);
    }

    MemTable table;
};

// String fields are cut by characters, not bytes: size 4 keeps "Žluť", which takes 6 bytes. A
// four-byte character counts as one, so size 3 keeps "ab" and that character. A Memo field keeps
// the whole value, and an empty text stays non-null.
TEST(MemTableText, StringsAreCutToTheirSizeByCharacters)
{
    struct Case
    {
        int size;
        std::string value;
        std::string expected;
    };
    const Case cases[] = {
        {5, "abcdefgh", "abcde"},
        {5, "abc", "abc"},
        {4, "Žluťoučký kůň", "Žluť"},
        {3,
         "ab\xF0\x9F\x98\x80"
         "c",
         "ab\xF0\x9F\x98\x80"}, // a four-byte character stays whole
        {1, "\xC5\xBD", "\xC5\xBD"},
        {2, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        MemTable table;
        table.AddString("T", c.size);
        table.AddField("M", FieldType::Memo);
        table.Append();
        table.FieldByName("T").SetString(c.value);
        table.FieldByName("M").SetString(c.value);
        table.Post();
        EXPECT_EQ(table.FieldByName("T").AsString(), c.expected);
        EXPECT_EQ(table.FieldByName("M").AsString(), c.value);
        EXPECT_FALSE(table.FieldByName("T").IsNull());
    }
}

TEST(MemTableText, LongTextsSurviveManyRewrites)
{
    // Rewriting long texts leaves garbage in the column's arena, which is reclaimed; the values
    // must stay intact through that.
    MemTable table;
    // Live data is about 50 × 202 bytes, while the 60 rounds write about 60 × 50 × 201 ≈ 600,000
    // bytes. The 200,000 bound therefore holds only if the old texts are reclaimed.
    table.AddString("T", 255);
    for (int i = 0; i < 50; ++i) {
        table.Append();
        table.FieldByName("T").SetString(std::string(100, static_cast<char>('a' + i % 26)));
        table.Post();
    }
    for (int round = 0; round < 60; ++round) {
        for (table.First(); !table.Eof(); table.Next()) {
            table.Edit();
            table.FieldByName("T").SetString(std::to_string(round) + std::string(200, 'x'));
            table.Post();
        }
    }
    for (int row = 0; row < table.RecordCount(); ++row) {
        EXPECT_EQ(table.StringAt(row, 0), "59" + std::string(200, 'x'));
    }
    EXPECT_LT(table.StorageBytes(), 200'000u);
}

TEST(MemTableAutoInc, NumbersFromTheFirstValueAndRestartsWhenEmptied)
{
    MemTable table;
    MemFieldDef id;
    id.name = "ID";
    id.type = FieldType::AutoInc;
    // autoIncFirst is set to 0, so numbering starts at 0 instead of the default.
    id.autoIncFirst = 0;
    table.AddField(id);
    table.AddString("Name", 20);
    for (const char* name : {"a", "b", "c"}) {
        table.Append();
        table.FieldByName("Name").SetString(name);
        table.Post();
    }
    EXPECT_EQ(Column(table, "ID"), (Strings{"0", "1", "2"}));
    table.Append();
    EXPECT_EQ(table.FieldByName("ID").AsInteger(), 3); // numbered at Append, readable before Post
    EXPECT_THROW(table.FieldByName("ID").SetInteger(7), MemTableUsageError);
    table.Cancel();
    EXPECT_EQ(table.RecordCount(), 3);
    // EmptyTable restarts numbering at the first value, so the next row is 0 again.
    table.EmptyTable();
    table.Append();
    table.Post();
    EXPECT_EQ(Column(table, "ID"), (Strings{"0"}));
}

TEST_F(DocTable, EditPostCancelAndDelete)
{
    // Cancel restores the value the row held before Edit.
    table.First();
    table.Edit();
    table.FieldByName("Doklad").SetString("X");
    table.Cancel();
    EXPECT_EQ(table.FieldByName("Doklad").AsString(), "FV-1");

    table.Edit();
    table.FieldByName("Doklad").SetString("X");
    EXPECT_EQ(table.FieldByName("Doklad").AsString(), "X"); // the pending row is what fields show
    table.Next();                                           // a move posts the pending edit
    EXPECT_EQ(table.StringAt(0, 1), "X");
    EXPECT_EQ(table.State(), TableState::Browse);

    // After the move the table is in Browse state, so writing without Edit throws. An unknown
    // field name throws as well.
    EXPECT_THROW(table.FieldByName("Doklad").SetString("Y"), MemTableUsageError);
    EXPECT_THROW(table.FieldByName("NoSuchField"), MemTableUsageError);

    table.MoveTo(1);
    // Deleting moves the cursor to the row that followed. Deleting the last row moves it to the
    // new last row.
    table.Delete();
    EXPECT_EQ(Column(table, "Doklad"), (Strings{"X", "FV-3", "FV-4", "FV-5"}));
    EXPECT_EQ(table.FieldByName("Doklad").AsString(), "FV-3");
    table.Last();
    table.Delete();
    EXPECT_EQ(table.FieldByName("Doklad").AsString(), "FV-4");
    EXPECT_EQ(table.TotalRowCount(), 3);

    table.Append();
    table.Delete(); // deleting a pending append drops it
    EXPECT_EQ(table.RecordCount(), 3);
}

TEST_F(DocTable, CursorWalk)
{
    std::vector<std::string> seen;
    for (table.First(); !table.Eof(); table.Next()) {
        seen.push_back(table.FieldByName("Doklad").AsString());
    }
    EXPECT_EQ(seen, (Strings{"FV-1", "FV-2", "FV-3", "FV-4", "FV-5"}));
    seen.clear();
    // Walking back from Last to Bof visits every row, beginning with FV-5.
    for (table.Last(); !table.Bof(); table.Prior()) {
        seen.push_back(table.FieldByName("Doklad").AsString());
    }
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen.front(), "FV-5");

    MemTable empty;
    empty.AddString("A", 1);
    // On an empty table, First sets both Eof and Bof and the current row to -1. Fields then read
    // as null, and Edit throws.
    empty.First();
    EXPECT_TRUE(empty.Eof());
    EXPECT_TRUE(empty.Bof());
    EXPECT_EQ(empty.CurrentRow(), -1);
    EXPECT_TRUE(empty.FieldByName("A").IsNull());
    EXPECT_THROW(empty.Edit(), MemTableUsageError);
}

TEST_F(DocTable, ValuesReadAsEveryTypeAndDisplayByFormat)
{
    table.First(); // FV-1, 100.00, 5.3.2025
    // AsString gives the Czech form without trailing zeros ("100", "250,5"), while DisplayText
    // pads to two decimals.
    EXPECT_EQ(table.FieldByName("Castka").AsString(), "100");
    EXPECT_EQ(table.FieldByName("Castka").DisplayText(), "100,00");
    table.SetDisplayFormat(table.FieldIndex("Castka"), "# ### ### ##0.00");
    table.MoveTo(1);
    EXPECT_EQ(table.FieldByName("Castka").AsString(), "250,5");
    EXPECT_EQ(table.FieldByName("Castka").AsMoney(), Money::FromUnits(2'505'000));
    EXPECT_EQ(table.FieldByName("Castka").DisplayText(), "250,50");
    EXPECT_TRUE(table.FieldByName("Splatno").IsNull());
    EXPECT_EQ(table.FieldByName("Splatno").AsString(), "");
    // A null date reads as "" and as serial 0.
    EXPECT_EQ(table.FieldByName("Splatno").AsDate(), 0.0);
    EXPECT_EQ(table.FieldByName("DiscardDoklad").AsString(), "True");
    EXPECT_TRUE(table.FieldByName("Pozn").IsNull());

    table.MoveTo(0);
    EXPECT_EQ(table.FieldByName("Splatno").AsString(), "5.3.2025");
    table.SetDisplayFormat(table.FieldIndex("Splatno"), "dd.MM.yy");
    EXPECT_EQ(table.FieldByName("Splatno").DisplayText(), "05.03.25");
    // For a boolean, the format "ANO;NE" gives the text before the semicolon for true and the text
    // after it for false.
    table.SetDisplayFormat(table.FieldIndex("DiscardDoklad"), "ANO;NE");
    EXPECT_EQ(table.FieldByName("DiscardDoklad").DisplayText(), "NE");
    EXPECT_EQ(table.FieldByName("IntFiltr").AsFloat(), 0.0);

    table.Edit();
    table.FieldByName("Splatno").SetDate(EncodeDate(2025, 3, 5) + 0.5);
    // SetString trims spaces around a number. "1234,5678" is read with the Czech decimal comma as
    // 12345678 units. AsInteger then rounds 1234.5678 to 1235.
    table.FieldByName("IntFiltr").SetString(" 42 ");
    table.FieldByName("Castka").SetString("1234,5678");
    EXPECT_THROW(table.FieldByName("IntFiltr").SetString("4x"), MemTableUsageError);
    EXPECT_THROW(table.FieldByName("DiscardDoklad").SetMoney(Money{}), MemTableUsageError);
    table.Post();
    // The half day added to the date shows as 12:00:00. A date with no time shows the date alone.
    EXPECT_EQ(table.FieldByName("Splatno").AsString(), "5.3.2025 12:00:00");
    EXPECT_EQ(table.FieldByName("IntFiltr").AsInteger(), 42); // the failed write changed nothing
    EXPECT_EQ(table.FieldByName("Castka").AsMoney(), Money::FromUnits(12'345'678));
    EXPECT_EQ(table.FieldByName("Castka").AsInteger(), 1235);
}

TEST_F(DocTable, SortsByAFieldKeepingFilterAndCurrentRow)
{
    table.MoveTo(2); // FV-3
    // The field name matches in any case. Amounts: FV-2 and FV-5 are both 250.5, FV-1 and FV-3
    // both 100, and FV-4 is 75.25. The cursor stays on FV-3 through the sort.
    ASSERT_TRUE(table.SortBy("castka", SortOrder::Descending));
    // Equal amounts keep the order in which they were appended.
    EXPECT_EQ(Column(table, "Doklad"), (Strings{"FV-2", "FV-5", "FV-1", "FV-3", "FV-4"}));
    EXPECT_EQ(table.FieldByName("Doklad").AsString(), "FV-3");

    ASSERT_FALSE(table.SetFilter("DiscardDoklad = False"));
    table.SetFiltered(true);
    EXPECT_EQ(Column(table, "Doklad"), (Strings{"FV-1", "FV-3", "FV-4"}));
    // Sorting does not change the filter, and the cursor keeps its row.
    ASSERT_TRUE(table.SortBy("Castka", SortOrder::Ascending));
    EXPECT_EQ(Column(table, "Doklad"), (Strings{"FV-4", "FV-1", "FV-3"}));
    EXPECT_EQ(table.Filter(), "DiscardDoklad = False");
    EXPECT_EQ(table.FieldByName("Doklad").AsString(), "FV-3");

    // An unknown field returns false and leaves the previous sort in place.
    EXPECT_FALSE(table.SortBy("NoSuchField"));
    EXPECT_EQ(table.SortField(), "Castka");
    table.SetFiltered(false);

    // Null dates first ascending, last descending.
    table.SortBy("Splatno", SortOrder::Ascending);
    EXPECT_EQ(Column(table, "Doklad"), (Strings{"FV-2", "FV-4", "FV-3", "FV-5", "FV-1"}));
    table.SortBy("Splatno", SortOrder::Descending);
    EXPECT_EQ(Column(table, "Doklad"), (Strings{"FV-1", "FV-5", "FV-3", "FV-4", "FV-2"}));

    // Texts by the Czech alphabet: c < č < h < ch, letter case only between equal texts.
    table.SortBy("Firma", SortOrder::Ascending);
    EXPECT_EQ(Column(table, "Firma"), (Strings{"alfa", "Beta", "cukr", "Čechy", "Chrudim"}));

    // An empty field name brings back the order in which rows were appended.
    table.SortBy("", SortOrder::Ascending);
    EXPECT_EQ(Column(table, "Doklad"), (Strings{"FV-1", "FV-2", "FV-3", "FV-4", "FV-5"}));
}

TEST_F(DocTable, PostedRowsTakeTheirPlaceInASortedFilteredView)
{
    // With IntFiltr <> 3, FV-4 is hidden. Amounts are FV-2 and FV-5 at 250.5, FV-1 and FV-3 at
    // 100.
    table.SortBy("Castka", SortOrder::Descending);
    ASSERT_FALSE(table.SetFilter("IntFiltr <> 3"));
    table.SetFiltered(true);
    AppendDoc(table, {"FV-6", 120.0, 1, false, std::nullopt, "x"});
    // FV-6, with 120, is placed between the 250.5 rows and the 100 rows, and the cursor follows it
    // there.
    EXPECT_EQ(Column(table, "Doklad"), (Strings{"FV-2", "FV-5", "FV-6", "FV-1", "FV-3"}));
    EXPECT_EQ(table.FieldByName("Doklad").AsString(), "FV-6");

    table.Edit();
    table.FieldByName("Castka").SetMoney(Money::FromDouble(1.0));
    table.Post();
    // Edited to 1.0, FV-6 moves to the end of the descending view.
    EXPECT_EQ(Column(table, "Doklad"), (Strings{"FV-2", "FV-5", "FV-1", "FV-3", "FV-6"}));
    EXPECT_EQ(table.FieldByName("Doklad").AsString(), "FV-6");

    table.Edit();
    table.FieldByName("IntFiltr").SetInteger(3); // now filtered out
    table.Post();
    EXPECT_EQ(Column(table, "Doklad"), (Strings{"FV-2", "FV-5", "FV-1", "FV-3"}));
    // FV-7 has IntFiltr 3, so it is stored but hidden: 4 rows are visible out of 7 in total.
    AppendDoc(table, {"FV-7", 5.0, 3, false, std::nullopt, "x"});
    EXPECT_EQ(table.RecordCount(), 4);
    EXPECT_EQ(table.TotalRowCount(), 7);
}

TEST_F(DocTable, BookmarksSurviveSortAndFilter)
{
    table.MoveTo(3); // FV-4
    const Bookmark fv4 = table.GetBookmark();
    table.MoveTo(1); // FV-2
    const Bookmark fv2 = table.GetBookmark();

    table.SortBy("Firma", SortOrder::Descending);
    ASSERT_FALSE(table.SetFilter("DiscardDoklad = False"));
    table.SetFiltered(true);
    ASSERT_TRUE(table.GotoBookmark(fv4));
    EXPECT_EQ(table.FieldByName("Doklad").AsString(), "FV-4");
    // A bookmark to a row that the filter hides stays valid, but it cannot be reached while
    // hidden.
    EXPECT_FALSE(table.GotoBookmark(fv2)); // filtered out: the cursor stays
    EXPECT_EQ(table.FieldByName("Doklad").AsString(), "FV-4");
    EXPECT_TRUE(table.BookmarkValid(fv2));

    // Deleting FV-4 makes its bookmark invalid.
    table.Delete();
    EXPECT_FALSE(table.BookmarkValid(fv4));
    EXPECT_FALSE(table.GotoBookmark(fv4));
    table.SetFiltered(false);
    ASSERT_TRUE(table.GotoBookmark(fv2));
    EXPECT_EQ(table.FieldByName("Doklad").AsString(), "FV-2");

    table.EmptyTable();
    AppendDoc(table, {"NEW", 1.0, 0, false, std::nullopt, ""});
    EXPECT_FALSE(table.GotoBookmark(fv2)); // same slot, another generation
    EXPECT_FALSE(table.GetBookmark() == fv2);
}

TEST_F(DocTable, LocatesExactOrByPrefixWithOrWithoutCase)
{
    struct Case
    {
        const char* field;
        const char* key;
        LocateOptions options;
        const char* found; // Doklad of the row found, nullptr when none
    };
    // LocateOptions reads here as {ignore case, prefix}. Each case starts at FV-5, so a miss
    // leaves the cursor there. Keys are matched against the text form: "02" does not find 2, and
    // "25" finds 250,5 as a prefix. "če" matches "Čechy" only when case is ignored. The prefix
    // "CH" finds Chrudim (FV-4) and not Čechy.
    const Case cases[] = {
        {"Doklad", "FV-3", {}, "FV-3"},
        {"Doklad", "fv-3", {}, nullptr},
        {"Doklad", "fv-3", {true, false}, "FV-3"},
        {"Doklad", "FV", {}, nullptr},
        {"Doklad", "FV", {false, true}, "FV-1"},
        {"Firma", "če", {false, true}, nullptr},
        {"Firma", "če", {true, true}, "FV-3"},
        {"Firma", "ČECHY", {true, false}, "FV-3"},
        {"Firma", "CH", {true, true}, "FV-4"},
        {"firma", "Alfa", {true, false}, "FV-2"},
        {"IntFiltr", "2", {}, "FV-3"},
        {"IntFiltr", "02", {}, nullptr},
        {"Castka", "250,5", {}, "FV-2"},
        {"Castka", "25", {false, true}, "FV-2"},
        {"DiscardDoklad", "true", {true, false}, "FV-2"},
        {"Splatno", "31.1.2025", {}, "FV-3"},
        {"NoSuchField", "x", {}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.key);
        table.MoveTo(4);
        const bool found = table.Locate(c.field, c.key, c.options);
        EXPECT_EQ(found, c.found != nullptr);
        EXPECT_EQ(table.FieldByName("Doklad").AsString(), c.found != nullptr ? c.found : "FV-5");
    }
    // The int64 overload finds the Integer value 3 and the money amount 100.
    EXPECT_TRUE(table.Locate("IntFiltr", std::int64_t{3}));
    EXPECT_EQ(table.FieldByName("Doklad").AsString(), "FV-4");
    EXPECT_TRUE(table.Locate("Castka", std::int64_t{100}));
    EXPECT_EQ(table.FieldByName("Doklad").AsString(), "FV-1");
    // Locate searches the view in its order.
    table.SortBy("Castka", SortOrder::Descending);
    EXPECT_TRUE(table.Locate("DiscardDoklad", "True"));
    EXPECT_EQ(table.FieldByName("Doklad").AsString(), "FV-2");
}

class MasterDetail : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The firms get IDs 1, 2 and 3 in append order, which the ParentID values of the documents
        // refer to. A2 is the only discarded document.
        firms.AddField("ID", FieldType::AutoInc);
        firms.AddString("Nazev", 50);
        for (const char* name : {"A", "B", "C"}) {
            firms.Append();
            firms.FieldByName("Nazev").SetString(name);
            firms.Post();
        }
        docs.AddField("ParentID", FieldType::Integer);
        docs.AddString("Doklad", 10);
        docs.AddField("DiscardDoklad", FieldType::Boolean);
        const std::pair<int, const char*> rows[] = {{1, "A1"}, {2, "B1"}, {1, "A2"}, {1, "A3"}, {3, "C1"}};
        for (const auto& [parent, doklad] : rows) {
            docs.Append();
            docs.FieldByName("ParentID").SetInteger(parent);
            docs.FieldByName("Doklad").SetString(doklad);
            docs.FieldByName("DiscardDoklad").SetBoolean(std::string(doklad) == "A2");
            docs.Post();
        }
    }

    MemTable firms;
    MemTable docs;
};

TEST_F(MasterDetail, DetailFollowsTheMastersCurrentRow)
{
    firms.First();
    // An empty result means the link was set. The detail then shows only rows whose ParentID
    // equals the master's current ID.
    ASSERT_FALSE(docs.SetMasterLink(firms, "ID", "ParentID"));
    EXPECT_EQ(Column(docs, "Doklad"), (Strings{"A1", "A2", "A3"}));
    EXPECT_EQ(docs.MasterFields(), "ID");

    std::vector<Strings> perFirm;
    // Each move of the master refills the detail, so an inner walk sees only that firm's
    // documents.
    for (firms.First(); !firms.Eof(); firms.Next()) {
        Strings seen;
        for (docs.First(); !docs.Eof(); docs.Next()) {
            seen.push_back(docs.FieldByName("Doklad").AsString());
        }
        perFirm.push_back(seen);
    }
    EXPECT_EQ(perFirm, (std::vector<Strings>{{"A1", "A2", "A3"}, {"B1"}, {"C1"}}));

    // The filter works together with the link, as the reminder run uses it.
    firms.First();
    ASSERT_FALSE(docs.SetFilter("DiscardDoklad = False"));
    docs.SetFiltered(true);
    EXPECT_EQ(Column(docs, "Doklad"), (Strings{"A1", "A3"}));

    // A row appended to the detail takes the master's key and shows at once.
    docs.Append();
    docs.FieldByName("Doklad").SetString("A4");
    docs.Post();
    EXPECT_EQ(Column(docs, "Doklad"), (Strings{"A1", "A3", "A4"}));

    // Removing a firm's documents through the link, then the firm.
    while (!docs.IsEmpty()) {
        docs.Delete();
    }
    firms.Delete();
    EXPECT_EQ(Column(docs, "Doklad"), (Strings{"B1"}));

    docs.ClearMasterLink();
    docs.SetFiltered(false);
    // Once the link is cleared and filtering turned off, all remaining documents return in append
    // order.
    EXPECT_EQ(Column(docs, "Doklad"), (Strings{"B1", "A2", "C1"}));
    EXPECT_EQ(docs.Master(), nullptr);
}

TEST_F(MasterDetail, EmptyMasterAndMasterChangesEmptyOrRefillTheDetail)
{
    MemTable none;
    none.AddField("ID", FieldType::Integer);
    // A master with no rows leaves the detail empty.
    ASSERT_FALSE(docs.SetMasterLink(none, "ID", "ParentID"));
    EXPECT_TRUE(docs.IsEmpty());

    firms.MoveTo(1);
    ASSERT_FALSE(docs.SetMasterLink(firms, "ID", "ParentID"));
    EXPECT_EQ(Column(docs, "Doklad"), (Strings{"B1"}));
    // The detail is refilled only when the master's current row or its key changes. Sorting the
    // master keeps both, so the detail stays the same.
    firms.SortBy("Nazev", SortOrder::Descending); // the master's row stays: so does the detail
    EXPECT_EQ(Column(docs, "Doklad"), (Strings{"B1"}));

    firms.Edit(); // the master's key changes under the detail
    // Only Nazev changes, not the linking ID, so the detail keeps B1.
    firms.FieldByName("Nazev").SetString("B2");
    firms.Post();
    EXPECT_EQ(Column(docs, "Doklad"), (Strings{"B1"}));
    docs.Edit(); // moving a document to another firm takes it out of this detail
    docs.FieldByName("ParentID").SetInteger(3);
    docs.Post();
    EXPECT_TRUE(docs.IsEmpty());
    // Locating C moves the master, so the detail now shows C's documents, including the moved B1.
    firms.Locate("Nazev", "C");
    EXPECT_EQ(Column(docs, "Doklad"), (Strings{"B1", "C1"}));
}

TEST_F(MasterDetail, BadLinksAreRefusedAndADestroyedMasterDropsTheLink)
{
    // Each call names an error: an unknown detail or master field, a list of several fields, a
    // text field against an integer one, or a table linked to itself. None of these leaves a link,
    // and all 5 rows stay visible.
    EXPECT_TRUE(docs.SetMasterLink(firms, "ID", "NoSuchField"));
    EXPECT_TRUE(docs.SetMasterLink(firms, "Nope", "ParentID"));
    EXPECT_TRUE(docs.SetMasterLink(firms, "ID;Nazev", "ParentID"));
    EXPECT_TRUE(docs.SetMasterLink(firms, "Nazev", "ParentID")); // text cannot match an integer
    EXPECT_TRUE(firms.SetMasterLink(firms, "ID", "ID"));
    EXPECT_EQ(docs.Master(), nullptr);
    EXPECT_EQ(docs.RecordCount(), 5);

    MemTable third;
    third.AddField("X", FieldType::Integer);
    ASSERT_FALSE(docs.SetMasterLink(firms, "ID", "ParentID"));
    ASSERT_FALSE(third.SetMasterLink(docs, "ParentID", "X"));
    // firms → third → docs → firms would form a cycle, so the link is refused.
    EXPECT_TRUE(firms.SetMasterLink(third, "X", "ID")); // a loop through other tables

    {
        MemTable master;
        master.AddField("ID", FieldType::Integer);
        ASSERT_FALSE(docs.SetMasterLink(master, "ID", "ParentID"));
        EXPECT_TRUE(docs.IsEmpty());
    }
    // The master is destroyed at the end of the block. This drops the link, and the detail shows
    // all 5 rows again.
    EXPECT_EQ(docs.Master(), nullptr);
    EXPECT_EQ(docs.RecordCount(), 5);
}

class RecordingListener : public MemTableListener
{
public:
    // Each callback only records what it heard, for the checks below.
    void RowChanged(const MemTable&, int row) override { rows.push_back(row); }
    void DataChanged(const MemTable&) override { ++data; }
    void CurrentRowMoved(const MemTable&) override { ++moves; }
    void TableDestroyed(const MemTable&) override { destroyed = true; }

    std::vector<int> rows;
    int data = 0;
    int moves = 0;
    bool destroyed = false;
};

TEST_F(DocTable, ListenersHearChangesUnlessSuspended)
{
    RecordingListener listener;
    table.AddListener(&listener);
    table.First();
    table.Next();
    // First and Next each count as one move. Post reports the changed view row, which is 1, and a
    // sort counts as one data change.
    EXPECT_EQ(listener.moves, 2);
    table.Edit();
    table.FieldByName("Pozn").SetString("note");
    table.Post();
    EXPECT_EQ(listener.rows, (std::vector<int>{1}));
    table.SortBy("Doklad", SortOrder::Descending);
    EXPECT_EQ(listener.data, 1);

    // Disabling nests: two disables need two enables. While disabled, neither the moves nor the
    // row posts below are reported.
    table.DisableControls();
    table.DisableControls();
    for (table.First(); !table.Eof(); table.Next()) {
        table.Edit();
        table.FieldByName("DiscardDoklad").SetBoolean(true);
        table.Post();
    }
    table.EnableControls();
    EXPECT_TRUE(table.ControlsDisabled());
    EXPECT_EQ(listener.data, 1);
    EXPECT_EQ(listener.moves, 2);
    table.EnableControls();
    EXPECT_FALSE(table.ControlsDisabled());
    // The final enable sends one data change. It sends no moves and no row changes.
    EXPECT_EQ(listener.data, 2); // one "data changed" on resume
    EXPECT_EQ(listener.rows.size(), 1u);

    table.RemoveListener(&listener);
    table.Last();
    EXPECT_EQ(listener.moves, 2);

    // A table destroyed while a listener is still attached tells that listener through
    // TableDestroyed.
    RecordingListener watcher;
    {
        MemTable shortLived;
        shortLived.AddListener(&watcher);
    }
    EXPECT_TRUE(watcher.destroyed);
}

TEST_F(DocTable, CopyHoldsEveryRowInSortOrder)
{
    table.SortBy("Castka", SortOrder::Ascending);
    ASSERT_FALSE(table.SetFilter("IntFiltr = 0"));
    table.SetFiltered(true);
    MemTable copy;
    copy.AddString("Old", 5);
    // CopyFrom replaces the copy's own fields, so "Old" is gone. The copy holds every row,
    // including rows the filter hides, in sort order: 75.25, 100, 100, 250.5, 250.5. It is not
    // filtered. AutoInc continues at 6.
    copy.CopyFrom(table);
    EXPECT_EQ(copy.FieldCount(), table.FieldCount());
    EXPECT_EQ(copy.FieldIndex("Old"), -1);
    EXPECT_FALSE(copy.Filtered());
    EXPECT_EQ(Column(copy, "Doklad"), (Strings{"FV-4", "FV-1", "FV-3", "FV-2", "FV-5"}));
    copy.Append();
    EXPECT_EQ(copy.FieldByName("ID").AsInteger(), 6);
}

// Random edits, deletions, sorts, filters and locates against a plain model of the rows: the view
// and every locate (answered by the locate map once locates repeat) must agree with the model.
TEST(MemTableModel, ViewAndLocatesFollowEveryChange)
{
    // A model row mirrors one table row by its AutoInc id. Deleted rows stay in the model with a
    // flag, so that index id − 1 keeps pointing at the right row.
    struct Row
    {
        std::int64_t id;
        std::string key;
        std::int64_t val;
        bool deleted = false;
    };
    const std::vector<std::string> keys = {"alfa", "ALFA", "beta", "Beta", "čaj", "ČAJ", "gama", "x"};
    std::mt19937 random(7);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

    MemTable table;
    table.AddField("ID", FieldType::AutoInc);
    table.AddString("Key", 10);
    table.AddField("Val", FieldType::Integer);
    std::vector<Row> model;
    int sort = 0; // 0 none, 1 ascending, 2 descending by Val
    bool filtered = false;
    ASSERT_FALSE(table.SetFilter("Val <> 3"));

    // This builds the view the table should show: rows neither deleted nor filtered out, stable
    // sorted by Val just as SortBy keeps append order among equal values.
    auto modelView = [&] {
        std::vector<const Row*> view;
        for (const Row& row : model) {
            if (!row.deleted && (!filtered || row.val != 3)) {
                view.push_back(&row);
            }
        }
        std::stable_sort(view.begin(), view.end(), [&](const Row* a, const Row* b) {
            return sort == 1 ? a->val < b->val : sort == 2 ? a->val > b->val : false;
        });
        return view;
    };
    // Case-insensitive matches are compared on the Czech upper-case form, so "čaj" equals "ČAJ".
    auto fold = [](const std::string& text) { return UpperCaseCz(text); };

    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        // Ops 0–5 append (30 %), 6–8 edit, 9 deletes and 10 sorts. Op 11 toggles the filter only
        // on every seventh step and otherwise falls through to a locate, as do ops 12–19.
        const int op = pick(20);
        if (op < 6 || table.IsEmpty()) {
            const std::string& key = keys[static_cast<std::size_t>(pick(8))];
            const int val = pick(10);
            // NextAutoInc(0) is read before Append, so the model row gets the id the new row will
            // receive: 1, 2, 3 and so on, never reused.
            model.push_back({table.NextAutoInc(0), key, val});
            table.Append();
            table.FieldByName("Key").SetString(key);
            table.FieldByName("Val").SetInteger(val);
            table.Post();
        } else if (op < 9) {
            table.MoveTo(pick(table.RecordCount()));
            // The edited row is found in the model by its id − 1. One edit in three changes the
            // Key; the rest change the Val.
            Row& row = model[static_cast<std::size_t>(table.FieldByName("ID").AsInteger() - 1)];
            table.Edit();
            if (op == 8) {
                row.key = keys[static_cast<std::size_t>(pick(8))];
                table.FieldByName("Key").SetString(row.key);
            } else {
                row.val = pick(10);
                table.FieldByName("Val").SetInteger(row.val);
            }
            table.Post();
        } else if (op == 9) {
            table.MoveTo(pick(table.RecordCount()));
            model[static_cast<std::size_t>(table.FieldByName("ID").AsInteger() - 1)].deleted = true;
            table.Delete();
        } else if (op == 10) {
            sort = pick(3);
            table.SortBy(sort == 0 ? "" : "Val", sort == 2 ? SortOrder::Descending : SortOrder::Ascending);
        } else if (op == 11 && step % 7 == 0) {
            filtered = !filtered;
            table.SetFiltered(filtered);
        } else {
            const std::string& key = keys[static_cast<std::size_t>(pick(8))];
            // Odd and even ops give a mix of exact and case-ignoring locates. Prefix search is
            // never used.
            const bool caseInsensitive = op % 2 == 0;
            const auto view = modelView();
            const auto expected = std::find_if(view.begin(), view.end(), [&](const Row* row) {
                return caseInsensitive ? fold(row->key) == fold(key) : row->key == key;
            });
            // The expected row is the first match in the model's view order. Locate must find the
            // same row, or find nothing when the model has no match.
            ASSERT_EQ(table.Locate("Key", key, {caseInsensitive, false}), expected != view.end()) << key;
            if (expected != view.end()) {
                ASSERT_EQ(table.FieldByName("ID").AsInteger(), (*expected)->id) << key;
            }
        }
        // After every step, the visible rows must match the model one for one, compared by the ID
        // in field 0.
        const auto view = modelView();
        ASSERT_EQ(table.RecordCount(), static_cast<int>(view.size()));
        for (std::size_t row = 0; row < view.size(); ++row) {
            ASSERT_EQ(table.IntegerAt(static_cast<int>(row), 0), view[row]->id) << "row " << row;
        }
    }
}

} // namespace
} // namespace solvenda
