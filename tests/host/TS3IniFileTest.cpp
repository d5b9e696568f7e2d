/*
 * Tests TS3IniFile, which answers INI-style reads and writes from the host's SQLite table ROK.DAT
 * when that file sits beside the named INI file, and otherwise from the INI text file itself. Each
 * test gets a fresh temporary folder holding a ROK.INI written in Windows-1250. Tests that call
 * WriteTable also create the table, which then takes over every read and write. Records reads the
 * table directly, so a test can check which rows a write added, changed or removed.
 */
#include "host/TS3IniFile.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "host/HostTableFixture.h"
#include "host/SqliteHandles.h"
#include "platform/Encoding.h"
#include "platform/Locale.h"

namespace solvenda {
namespace {

// One row of the ROK table as text, with its rowid, so a test can tell an updated row from a newly
// added one.
struct Record
{
    std::int64_t rowid;
    std::string section, variable, typeVar, value;
};

// Opens the table file directly and returns every row ordered by rowid, so the last element is the
// most recently inserted row.
std::vector<Record> Records(const std::filesystem::path& file)
{
    SqliteDb db = OpenSqlite(file, false, false);
    SqliteStatement select = PrepareSqlite(
        db.get(), "SELECT rowid, Section1, Variable, TypeVar, Value FROM ROK ORDER BY rowid", file);
    std::vector<Record> records;
    while (sqlite3_step(select.get()) == SQLITE_ROW) {
        const auto text = [&](int column) {
            const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(select.get(), column));
            // A SQL NULL comes back as the text "<null>", so a null column cannot be mistaken for
            // an empty string in a comparison.
            return std::string(value != nullptr ? value : "<null>");
        };
        records.push_back({sqlite3_column_int64(select.get(), 0), text(1), text(2), text(3), text(4)});
    }
    return records;
}

class TS3IniFileTest : public ::testing::Test
{
protected:
    // Runs before each test and writes ROK.INI in Windows-1250 with CRLF line ends. "JenText"
    // exists only in this file, which lets a test see whether the text file was consulted at all.
    void SetUp() override
    {
        WriteBytes(m_folder.Path() / "ROK.INI",
                   Utf8ToCp1250("[Global]\r\nÚčetní rok=Text 2024\r\nJenText=1\r\n"));
    }

    // Builds ROK.DAT through the host table writer. It adds six rows tagged "S", one key repeated
    // in a second section, and one row with a null value. Commit must run for the rows to reach
    // the file.
    void WriteTable()
    {
        HostTableWriter writer(m_folder.Path(), IniStoreTableDef("ROK"));
        const char* rows[][3] = {
            {"Global", "Účetní rok", "Rok 2024"},
            {"Global", "Hospodářský rok od", "45291"},
            {"Global", "Podvojné účetnictví", "Y"},
            {"Global", "Kurz", "25,5"},
            {"Global", "Zapnuto", "True"},
            {"Jiny", "Hospodářský rok od", "1"},
        };
        for (const auto& row : rows) {
            writer.Add({{"Section1", row[0]}, {"Variable", row[1]}, {"TypeVar", "S"}, {"Value", row[2]}});
        }
        // The fourth value is null rather than text, so a later read of "Prazdno" has to fall back
        // to its default.
        const std::vector<HostValue> nullValue = {"Global", "Prazdno", "", nullptr};
        writer.Add(nullValue);
        writer.Commit();
    }

    std::filesystem::path TableFile() const { return m_folder.Path() / "ROK.DAT"; }

    TempFolder m_folder;
};

TEST_F(TS3IniFileTest, TheTableWinsOverTheTextFile)
{
    WriteTable();
    // The lower-case "rok.ini" still finds ROK.DAT. With the table present, the text file is
    // ignored entirely: its only key reads as the default, and no sections are listed.
    const TS3IniFile ini(m_folder.Path() / "rok.ini");
    EXPECT_TRUE(ini.IsTableMode());
    EXPECT_EQ(ini.ReadString("Global", "Účetní rok", "?"), "Rok 2024");
    EXPECT_EQ(ini.ReadString("Global", "JenText", "?"), "?");
    EXPECT_TRUE(ini.ReadSections().empty());
}

TEST_F(TS3IniFileTest, WithoutTheTableTheTextFileAnswers)
{
    TS3IniFile ini(m_folder.Path() / "ROK.INI");
    EXPECT_FALSE(ini.IsTableMode());
    // In text mode, section and key match without regard to case, including the Czech letters in
    // the key.
    EXPECT_EQ(ini.ReadString("global", "účetní rok", "?"), "Text 2024");
    EXPECT_EQ(ini.ReadInteger("Global", "JenText", 0), 1);

    // The default locale formats are set first, so the stored date texts follow a fixed
    // day.month.year form. Worked example: stamp is 5 March 2024 plus half a day plus 61 seconds,
    // so the date-time is stored as 12:01:01.
    SetProgramLocale(LocaleFormats{});
    const DateSerial stamp = EncodeDate(2024, 3, 5) + 0.5 + 61.0 / 86400;
    ini.WriteDate("Datumy", "Den", stamp);
    ini.WriteDateTime("Datumy", "Okamzik", stamp);
    ini.WriteTime("Datumy", "Cas", stamp);
    ini.WriteBinaryStream("Data", "Bajty", std::string("\x00\x7f\xff", 3));
    EXPECT_EQ(ini.ReadString("Datumy", "Den", ""), "5.3.2024");
    EXPECT_EQ(ini.ReadString("Datumy", "Okamzik", ""), "5.3.2024 12:01:01");
    EXPECT_EQ(ini.ReadDate("Datumy", "Den", 0), EncodeDate(2024, 3, 5));
    EXPECT_NEAR(ini.ReadDateTime("Datumy", "Okamzik", 0), stamp, 1e-9);
    // ReadTime gives only the fraction of a day, so the expected value subtracts the date part
    // from stamp.
    EXPECT_NEAR(ini.ReadTime("Datumy", "Cas", 0), stamp - EncodeDate(2024, 3, 5), 1e-9);
    // The stored "1" does not read as a date here, so ReadDate returns the default -1.
    EXPECT_EQ(ini.ReadDate("Global", "JenText", -1), -1);
    std::string bytes;
    EXPECT_EQ(ini.ReadBinaryStream("Data", "Bajty", bytes), 3u);
    EXPECT_EQ(bytes, std::string("\x00\x7f\xff", 3));
    // Section values come back in file order, as name=value lines with the keys spelled as in the
    // file.
    EXPECT_EQ(ini.ReadSectionValues("Global"),
              (std::vector<std::string>{"Účetní rok=Text 2024", "JenText=1"}));
}

TEST_F(TS3IniFileTest, TableReadsConvertOrGiveTheDefault)
{
    WriteTable();
    const TS3IniFile ini(m_folder.Path() / "ROK.INI");
    // In table mode, numeric reads parse the stored string. The same "45291" also reads as a date
    // serial further down.
    EXPECT_EQ(ini.ReadInteger("Global", "Hospodářský rok od", -1), 45291);
    EXPECT_EQ(ini.ReadInteger("Jiny", "Hospodářský rok od", -1), 1);
    EXPECT_EQ(ini.ReadInteger("Global", "Podvojné účetnictví", -1), -1); // no number
    EXPECT_EQ(ini.ReadInteger("Global", "Chybí", -1), -1);
    EXPECT_EQ(ini.ReadInteger("global", "Hospodářský rok od", -1), -1); // the index compares bytes
    EXPECT_EQ(ini.ReadString("Global", "Prazdno", "?"), "?");           // a null value
    // The stored "25,5" uses a comma as the decimal separator and still reads as 25.5.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Global", "Kurz", 0), 25.5);
    EXPECT_DOUBLE_EQ(ini.ReadDate("Global", "Hospodářský rok od", 0), 45291.0);
    EXPECT_TRUE(ini.ReadBool("Global", "Zapnuto", false));
    EXPECT_FALSE(ini.ReadBool("Global", "Podvojné účetnictví", false));
    std::string bytes = "x";
    // "Kurz" holds no stored byte stream, so the read reports zero bytes.
    EXPECT_EQ(ini.ReadBinaryStream("Global", "Kurz", bytes), 0u);
}

TEST_F(TS3IniFileTest, WritingAddsOneRecordThenChangesOnlyItsValue)
{
    WriteTable();
    // The snapshot is taken after WriteTable, so the size checks below count only the rows this
    // test adds.
    const auto before = Records(TableFile());
    {
        // This object lives in its own block, so the table is read again only after it has been
        // destroyed.
        TS3IniFile ini(m_folder.Path() / "ROK.INI");
        ini.WriteInteger("Solvenda", "Počet", 5);
    }
    auto after = Records(TableFile());
    ASSERT_EQ(after.size(), before.size() + 1);
    const Record added = after.back();
    EXPECT_EQ(added.section, "Solvenda");
    EXPECT_EQ(added.variable, "Počet");
    // A newly added key gets an empty type tag, unlike the host's rows tagged "S".
    EXPECT_EQ(added.typeVar, "");
    EXPECT_EQ(added.value, "5");

    TS3IniFile ini(m_folder.Path() / "ROK.INI");
    ini.WriteString("Solvenda", "Počet", "šest");
    after = Records(TableFile());
    ASSERT_EQ(after.size(), before.size() + 1);
    // Writing an existing key updates its row in place: the rowid stays the same and no record is
    // added.
    EXPECT_EQ(after.back().rowid, added.rowid);
    EXPECT_EQ(after.back().typeVar, "");
    EXPECT_EQ(after.back().value, "šest");
    EXPECT_EQ(ini.ReadString("Solvenda", "Počet", ""), "šest");

    ini.WriteString("Global", "Účetní rok", "Nový");
    after = Records(TableFile());
    EXPECT_EQ(after.front().typeVar, "S"); // the host's type tag stays
    EXPECT_EQ(after.front().value, "Nový");

    // DeleteKey removes the row, bringing the count back to what WriteTable left.
    ini.DeleteKey("Solvenda", "Počet");
    EXPECT_EQ(Records(TableFile()).size(), before.size());
    EXPECT_EQ(ini.ReadString("Solvenda", "Počet", "?"), "?");
}

TEST_F(TS3IniFileTest, ABrokenTableGivesDefaultsAndStaysAsItWas)
{
    // The table file exists but is not a database, so the object still chooses table mode. Reads
    // give defaults, and the write and delete that follow leave every byte of the file as it was.
    WriteBytes(TableFile(), "not a table");
    TS3IniFile ini(m_folder.Path() / "ROK.INI");
    EXPECT_TRUE(ini.IsTableMode());
    EXPECT_EQ(ini.ReadString("Global", "Účetní rok", "?"), "?");
    ini.WriteString("Global", "Účetní rok", "x");
    ini.DeleteKey("Global", "Účetní rok");
    EXPECT_EQ(ReadBytes(TableFile()), "not a table");
}

} // namespace
} // namespace solvenda
