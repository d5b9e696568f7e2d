/*
 * These tests cover MemTable's saved form: byte, stream and file round trips, loading into tables
 * whose fields are already defined, and rejection of damaged input. A saved table begins with a
 * 16-byte head and ends with a four-byte checksum over everything between them. SetU32 patches a
 * little-endian 32-bit value, and Reseal recomputes the checksum, so a crafted body gets past the
 * seal and reaches the body checks. Every rejected load must name the file and a byte position,
 * and must leave the target table exactly as it was.
 */
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>

#include "memtable/MemTable.h"
#include "memtable/MemTableTestTable.h"
#include "platform/DateSerial.h"

namespace solvenda {
namespace {

using testing::AppendDoc;
using testing::Column;
using Strings = std::vector<std::string>;

class SavedTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testing::UseCzechLocale();
        testing::DefineDocTable(table);
        // A label and a format are set here so that the round trip has to keep display definitions
        // as well as values.
        table.SetDisplayLabel(table.FieldIndex("Castka"), "Částka");
        table.SetDisplayFormat(table.FieldIndex("Castka"), "# ### ##0.00");
        AppendDoc(table, {"FV-1", 100.0, 0, false, EncodeDate(2025, 3, 5) + 0.25, "Žluťoučký kůň"});
        // FV-2 is then edited to hold a 70000-byte note and a null Firma. This gives a null text
        // cell and a text larger than one arena chunk.
        AppendDoc(table, {"FV-2", -250.5, -7, true, std::nullopt, ""});
        table.Edit();
        table.FieldByName("Pozn").SetString(std::string(70000, 'm')); // longer than an arena chunk
        table.FieldByName("Firma").Clear();
        table.Post();
        AppendDoc(table, {"FV-3", 0.0001, 2, false, EncodeDate(1899, 12, 30), "krátký"});
    }

    MemTable table;
};

// Every cell of the view as text, null marked, for comparing two tables.
Strings Cells(MemTable& table)
{
    // StringAt cannot tell a null cell from an empty text, so "<null>" keeps the two apart when
    // tables are compared.
    Strings cells;
    for (int row = 0; row < table.RecordCount(); ++row) {
        for (int field = 0; field < table.FieldCount(); ++field) {
            cells.push_back(table.IsNullAt(row, field) ? "<null>" : table.StringAt(row, field));
        }
    }
    return cells;
}

std::string SetU32(std::string bytes, std::size_t at, std::uint32_t value)
{
    // The value is written least significant byte first into four bytes at 'at', which must lie
    // inside the string. The string is taken and returned by value, so calls can nest.
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFFu);
    }
    return bytes;
}

// Recomputes the trailing checksum, so that a crafted body reaches the body checks.
std::string Reseal(std::string bytes)
{
    // This is the reflected CRC-32, starting from all ones and inverted at the end. It runs over
    // byte 16 up to the last four bytes, so the head lies outside the seal. The input needs at
    // least 20 bytes.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 16; i < bytes.size() - 4; ++i) {
        crc ^= static_cast<unsigned char>(bytes[i]);
        for (int k = 0; k < 8; ++k) {
            crc = (crc & 1u) != 0 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
        }
    }
    const std::size_t checksumAt = bytes.size() - 4;
    return SetU32(std::move(bytes), checksumAt, crc ^ 0xFFFFFFFFu);
}

// Definitions are compared field by field, and values through Cells. The checks then cover an
// exact date with a fraction of a day, a one-unit amount, the next AutoInc number (4 after three
// rows) and the cursor, which is on row 0 after loading.
TEST_F(SavedTable, RoundTripKeepsDefinitionsValuesAndNumbering)
{
    MemTable loaded;
    ASSERT_FALSE(loaded.LoadFromBytes(table.SaveToBytes()));
    ASSERT_EQ(loaded.FieldCount(), table.FieldCount());
    for (int field = 0; field < table.FieldCount(); ++field) {
        SCOPED_TRACE(field);
        const MemFieldDef& a = table.FieldDef(field);
        const MemFieldDef& b = loaded.FieldDef(field);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.type, b.type);
        EXPECT_EQ(a.size, b.size);
        EXPECT_EQ(a.displayWidth, b.displayWidth);
        EXPECT_EQ(a.displayFormat, b.displayFormat);
        EXPECT_EQ(a.displayLabel, b.displayLabel);
    }
    EXPECT_EQ(Cells(loaded), Cells(table));
    EXPECT_EQ(loaded.DateAt(0, loaded.FieldIndex("Splatno")), EncodeDate(2025, 3, 5) + 0.25);
    EXPECT_EQ(loaded.MoneyAt(2, loaded.FieldIndex("Castka")), Money::FromUnits(1));
    EXPECT_EQ(loaded.NextAutoInc(0), 4);
    EXPECT_EQ(loaded.CurrentRow(), 0);

    // A sorted table with a deleted row saves its remaining rows in view order.
    MemTable sorted;
    // The copy drops FV-1 and is sorted by Firma, descending. Saving writes only the two remaining
    // rows, in view order.
    sorted.CopyFrom(table);
    sorted.First();
    sorted.Delete();
    sorted.SortBy("Firma", SortOrder::Descending);
    MemTable reloaded;
    ASSERT_FALSE(reloaded.LoadFromBytes(sorted.SaveToBytes()));
    EXPECT_EQ(Cells(reloaded), Cells(sorted));
    EXPECT_EQ(reloaded.RecordCount(), 2);

    // The stream is read from where writing left its get position, which is still at the start.
    std::stringstream stream;
    ASSERT_FALSE(table.SaveToStream(stream));
    MemTable fromStream;
    ASSERT_FALSE(fromStream.LoadFromStream(stream));
    EXPECT_EQ(Cells(fromStream), Cells(table));
}

TEST_F(SavedTable, DamagedInputIsRejectedAndTheTableStaysAsItWas)
{
    // The small table has a String field of size 5, an Integer and a Boolean. Its second row is
    // all null. Its exact byte layout is what the offsets below rely on.
    MemTable small;
    small.AddString("A", 5);
    small.AddField("B", FieldType::Integer);
    small.AddField("C", FieldType::Boolean);
    small.Append();
    small.FieldByName("A").SetString("xy");
    small.FieldByName("B").SetInteger(3);
    small.FieldByName("C").SetBoolean(true);
    small.Post();
    small.Append();
    small.Post();
    const std::string good = small.SaveToBytes();

    MemTable target;
    target.AddString("Keep", 10);
    target.Append();
    target.FieldByName("Keep").SetString("kept");
    target.Post();
    // rfind(prefix, 0) == 0 tests that the message starts with the file name. The default reason
    // "" matches any message, since find("") returns 0.
    auto expectRejected = [&](const std::string& bytes, const std::string& what, const char* reason = "") {
        SCOPED_TRACE(what);
        const std::optional<TableError> error = target.LoadFromBytes(bytes, "GF1.dat");
        ASSERT_TRUE(error);
        EXPECT_EQ(error->message.rfind("GF1.dat: ", 0), 0u) << error->message;
        EXPECT_NE(error->message.find(" at byte "), std::string::npos) << error->message;
        EXPECT_LE(error->offset, bytes.size());
        EXPECT_EQ(Column(target, "Keep"), (Strings{"kept"}));
        EXPECT_NE(error->message.find(reason), std::string::npos) << error->message;
    };

    // The body ends with the row count and the cells; both versions share what comes before.
    // Version 2, a block per field: A (bitmap, blob length, two text ends, "xy": 15 bytes),
    // B (bitmap, 3, 0: 17 bytes), C (bitmap, 1, 0: 3 bytes).
    const std::size_t rowCountAt = good.size() - 4 - 35 - 4;
    ASSERT_EQ(good.substr(rowCountAt, 4), std::string("\x02\x00\x00\x00", 4));
    // Version 1, row by row: row 1 (bitmap, "xy", 3, True: 16 bytes), row 2 (all null: 1 byte).
    std::string old = good.substr(0, rowCountAt + 4) + std::string("\x00\x02\x00\x00\x00xy", 7) +
                      std::string("\x03\x00\x00\x00\x00\x00\x00\x00\x01\x07", 10) + "CRC!";
    // Byte 4 is set to version 1. Byte 8 gets the length between the 16-byte head and the
    // checksum. Reseal then fills the four placeholder bytes "CRC!".
    old = Reseal(SetU32(SetU32(old, 4, 1), 8, static_cast<std::uint32_t>(old.size() - 20)));

    for (const std::string* saved : std::array<const std::string*, 2>{&good, &old}) {
        SCOPED_TRACE(saved == &good ? "version 2" : "version 1");
        // Each prefix shorter than the whole file must fail. These cuts are not resealed, so
        // either the length checks or the checksum has to catch them.
        for (std::size_t length = 0; length < saved->size(); ++length) {
            expectRejected(saved->substr(0, length), "cut at " + std::to_string(length));
        }
        // Each byte is flipped by three masks, also without resealing. A change in the head or the
        // body must therefore be caught either by a head check or by the checksum.
        for (std::size_t at = 0; at < saved->size(); ++at) {
            for (const unsigned char mask : {0x01, 0x80, 0xFF}) {
                std::string flipped = *saved;
                flipped[at] = static_cast<char>(static_cast<unsigned char>(flipped[at]) ^ mask);
                expectRejected(flipped, "flip at " + std::to_string(at));
            }
        }
        expectRejected(*saved + "x", "trailing byte", "unexpected bytes after the end");
        // Counts that a sealed body announces but cannot hold: no allocation, a clean error.
        expectRejected(Reseal(SetU32(*saved, 16, 0xFFFFFFFFu)),
                       "huge field count",
                       "field count 4294967295 is impossible at byte 16");
        // The row count is set to 2147483647 and the body resealed. The message must name this
        // count, with no attempt to allocate for it.
        expectRejected(Reseal(SetU32(*saved, rowCountAt, 0x7FFFFFFFu)),
                       "huge row count",
                       "row count 2147483647 is impossible");
        // Field A (type at byte 20, name at 21) made one character long: "xy" no longer fits.
        expectRejected(
            Reseal(SetU32(*saved, 26, 1)), "text longer than its field", "longer than field \"A\" allows");
    }
    expectRejected("PK\x03\x04 this is some other file format....", "foreign file", "not a saved table");
    // The version sits in the head, outside the checksummed range, so it is rejected by its own
    // check without a reseal.
    expectRejected(SetU32(good, 4, 3), "newer version", "format version 3 is not supported");

    struct Crafted
    {
        const char* what;
        // Traced from the sizes above: the row count is at 0–3, A's block at 4–18 (bitmap 4, blob
        // length 5, text ends 9 and 13, "xy" at 17), B's at 19–35 (second value at 28) and C's at
        // 36–38.
        std::size_t at; // from the row count on
        std::string bytes;
        const char* reason;
    };
    const auto u32 = [](std::uint32_t value) { return SetU32(std::string(4, '\0'), 0, value); };
    // Row 1's text end becomes 6, past the 2-byte blob. Set to 1, it leaves "y" to the null row 2.
    // With both ends at 1, the second byte belongs to no row. The split-character case clears the
    // null bitmap and ends row 1 after one byte of a two-byte sequence.
    const std::vector<Crafted> version2 = {
        {"one row too many", 0, u32(3), "row count 3 is impossible"},
        {"text end past the blob", 5 + 4, u32(6), "field \"A\" has an impossible text offset in row 1"},
        {"null row holding a text", 5 + 4, u32(1), "field \"A\" has an impossible text offset in row 2"},
        {"texts no row holds", 5 + 4, u32(1) + u32(1), "field \"A\" has texts that no row holds"},
        {"huge blob length", 5, u32(0xFFFFFFF0u), "file ends inside the texts of a field"},
        {"text not UTF-8", 17, "\xC3", "texts of field \"A\" are not valid UTF-8"},
        {"text starting inside a character",
         4,
         std::string("\x00\x02\x00\x00\x00", 5) + u32(1) + u32(2) + "\xC3\xA1",
         "field \"A\" row 2 is not valid UTF-8"},
        {"null row holding a number", 28, "\x05", "field \"B\" holds a value in null row 2"},
        {"boolean neither 0 nor 1", 37, "\x02", "boolean of field \"C\" is 2 in row 1"},
        {"null row holding a boolean", 38, "\x01", "field \"C\" holds a value in null row 2"},
    };
    for (const Crafted& crafted : version2) {
        std::string bytes = good;
        bytes.replace(rowCountAt + crafted.at, crafted.bytes.size(), crafted.bytes);
        expectRejected(Reseal(bytes), crafted.what, crafted.reason);
    }
    // Version 1 has no separate text area, so a row count of 3 runs out inside the third row's
    // bitmap. The offsets are traced the same way: text length at 5, the 'x' at 9 and row 1's
    // boolean at 19.
    const std::vector<Crafted> version1 = {
        {"one row too many", 0, u32(3), "file ends inside row null bitmap"},
        {"huge text length", 5, u32(0xFFFFFFF0u), "file ends inside a text"},
        {"boolean neither 0 nor 1", 19, "\x02", "boolean of field \"C\" is 2"},
        {"text not UTF-8", 9, "\xC3", "not valid UTF-8"},
    };
    for (const Crafted& crafted : version1) {
        std::string bytes = old;
        bytes.replace(rowCountAt + crafted.at, crafted.bytes.size(), crafted.bytes);
        expectRejected(Reseal(bytes), std::string("version 1: ") + crafted.what, crafted.reason);
    }

    // The crafted inputs above fail for their own fault, not the seal; a file of the previous
    // version (an older program's cache) loads to the same table.
    for (const std::string* saved : std::array<const std::string*, 2>{&good, &old}) {
        MemTable fresh;
        ASSERT_FALSE(fresh.LoadFromBytes(Reseal(*saved)));
        EXPECT_EQ(Column(fresh, "A"), (Strings{"xy", ""}));
        EXPECT_EQ(Column(fresh, "B"), (Strings{"3", ""}));
        EXPECT_EQ(Column(fresh, "C"), (Strings{"True", ""}));
        EXPECT_EQ(fresh.SaveToBytes(), good);
    }
}

// Fields are matched by name. A saved field the table lacks is dropped, so the count stays 4. A
// field the file lacks is null. Firma is cut to 4 characters ("Žluť", "krát"), and the cleared
// FV-2 gives "". Append then numbers the id field 4, following the three loaded rows.
TEST_F(SavedTable, LoadIntoDefinedFieldsMatchesByName)
{
    const std::string bytes = table.SaveToBytes();
    MemTable grid; // a newer program with one field more, one less and a shorter text
    grid.AddField("id", FieldType::AutoInc);
    grid.AddString("Firma", 4);
    grid.AddField("Castka", FieldType::Money);
    grid.AddField("Novy", FieldType::Integer);
    ASSERT_FALSE(grid.LoadFromBytes(bytes));
    EXPECT_EQ(grid.FieldCount(), 4);
    EXPECT_EQ(Column(grid, "Firma"), (Strings{"Žluť", "", "krát"}));
    EXPECT_EQ(Column(grid, "Castka"), (Strings{"100", "-250,5", "0,0001"}));
    EXPECT_TRUE(grid.IsNullAt(0, grid.FieldIndex("Novy")));
    grid.Append();
    EXPECT_EQ(grid.FieldByName("id").AsInteger(), 4);
    grid.Cancel();

    // The field name matches but the type differs, so the whole load is refused. The existing row
    // with 9 is kept.
    MemTable clash;
    clash.AddField("Castka", FieldType::Integer);
    clash.Append();
    clash.FieldByName("Castka").SetInteger(9);
    clash.Post();
    const std::optional<TableError> error = clash.LoadFromBytes(bytes, "QRPSVAD.TLD");
    ASSERT_TRUE(error);
    EXPECT_NE(error->message.find("\"Castka\" is saved as Money"), std::string::npos) << error->message;
    EXPECT_EQ(Column(clash, "Castka"), (Strings{"9"}));
}

TEST_F(SavedTable, FilesAreWrittenWholeAndMissingOrUnwritableOnesReportTheirName)
{
    // The folder name includes the process id, so that concurrent test runs do not share a folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("memtable-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / "QRPSVAD.TLD";

    ASSERT_FALSE(table.SaveToFile(file));
    MemTable loaded;
    ASSERT_FALSE(loaded.LoadFromFile(file));
    EXPECT_EQ(Cells(loaded), Cells(table));
    // Exactly one entry must remain, so the save leaves no other file beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1); // no temporary left

    const std::optional<TableError> missing = loaded.LoadFromFile(folder / "missing.dat");
    ASSERT_TRUE(missing);
    EXPECT_NE(missing->message.find("missing.dat"), std::string::npos);
    // The failed load keeps the three rows loaded before.
    EXPECT_EQ(loaded.RecordCount(), 3);

    const std::optional<TableError> unwritable = table.SaveToFile(folder / "no-such-folder" / "x.dat");
    ASSERT_TRUE(unwritable);
    EXPECT_NE(unwritable->message.find("x.dat"), std::string::npos);

    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace solvenda
