// The forms of solvenda-cli's outputs: JSON cells, CSV quoting and the fitting of UTF-8 texts into table columns.
#include "cli/DatasetOutput.h"

#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/Locale.h"

namespace solvenda {
namespace {

// A table with a field of every type, one row of values and one row of nulls.
class DatasetCells : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Sets the default locale formats first, so the number and date texts in the expected
        // strings below do not depend on the machine's settings.
        SetProgramLocale(LocaleFormats{});
        // ID is never set below; the expectations show the AutoInc field numbering the two rows 1
        // and 2 by itself.
        table.AddField("ID", FieldType::AutoInc);
        table.AddString("Nazev", 20);
        table.AddField("Pocet", FieldType::Integer);
        table.AddField("Castka", FieldType::Money);
        table.AddField("Kurz", FieldType::Float);
        table.AddField("Datum", FieldType::DateTime);
        table.AddField("Priznak", FieldType::Boolean);
        table.Append();
        // The name holds quotes and a comma. JSON must escape the quotes, while CSV must wrap the
        // field in quotes and double the inner ones.
        table.FieldByName("Nazev").SetString("Nový \"dům\", a.s.");
        table.FieldByName("Pocet").SetInteger(-3);
        // Going by the expectations, 12345678900 units come out as 1234567.89, with two decimals
        // and no thousands separator.
        table.FieldByName("Castka").SetMoney(Money::FromUnits(12345678900));
        table.FieldByName("Kurz").SetFloat(0.1);
        // Half a day past the encoded date gives the noon time that appears as T12:00:00 in both
        // the JSON and the CSV output.
        table.FieldByName("Datum").SetDate(EncodeDate(2025, 1, 31) + 0.5);
        table.FieldByName("Priznak").SetBoolean(true);
        table.Post();
        // The second row is posted with no values set. In JSON its numbers and date become null,
        // its string becomes empty text and its boolean becomes false; in CSV all of them are
        // empty except the boolean.
        table.Append();
        table.Post();
    }

    MemTable table;
};

TEST_F(DatasetCells, JsonRowsHoldEveryFieldAndNullsByType)
{
    EXPECT_EQ(JsonRowObject(table, 0),
              "{\"ID\": 1, \"Nazev\": \"Nový \\\"dům\\\", a.s.\", \"Pocet\": -3, \"Castka\": 1234567.89, "
              "\"Kurz\": 0.1, \"Datum\": \"2025-01-31T12:00:00\", \"Priznak\": true}");
    EXPECT_EQ(
        JsonRowObject(table, 1),
        "{\"ID\": 2, \"Nazev\": \"\", \"Pocet\": null, \"Castka\": null, \"Kurz\": null, \"Datum\": null, "
        "\"Priznak\": false}");

    std::ostringstream out;
    // The array output is parsed back, so this part checks that the JSON is valid rather than how
    // the indent lays it out.
    WriteJsonRowArray(out, table, "  ");
    const nlohmann::json rows = nlohmann::json::parse(out.str());
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0]["Nazev"], "Nový \"dům\", a.s.");
    // dump() shows that the amount stays a JSON number with exactly two decimals, not a string.
    EXPECT_EQ(rows[0]["Castka"].dump(), "1234567.89");

    MemTable empty;
    empty.AddField("ID", FieldType::Integer);
    std::ostringstream none;
    WriteJsonRowArray(none, empty, "  ");
    // A table with fields but no rows gives bare brackets, with no indent and no newline.
    EXPECT_EQ(none.str(), "[]");
}

TEST_F(DatasetCells, CsvQuotesOnlyWhatNeedsIt)
{
    std::ostringstream out;
    WriteCsv(out, table);
    EXPECT_EQ(out.str(),
              "ID,Nazev,Pocet,Castka,Kurz,Datum,Priznak\n"
              "1,\"Nový \"\"dům\"\", a.s.\",-3,1234567.89,0.1,2025-01-31T12:00:00,true\n"
              "2,,,,,,false\n");
}

TEST(DatasetOutputTest, TextsAreFittedByCharactersNotBytes)
{
    struct Case
    {
        const char* text;
        int width;
        bool right;
        const char* fitted;
    };
    // Widths count characters, not bytes. The 13-character sample fits width 13 exactly. At width
    // 15 it gets two spaces on the side chosen by right. At width 6 it keeps five characters plus
    // the ellipsis.
    const Case cases[] = {
        {"Žluťoučký kůň", 13, false, "Žluťoučký kůň"},
        {"Žluťoučký kůň", 15, false, "Žluťoučký kůň  "},
        {"Žluťoučký kůň", 15, true, "  Žluťoučký kůň"},
        {"Žluťoučký kůň", 6, false, "Žluťo…"},
        {"Šest", 1, false, "…"},
        {"", 3, false, "   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FitText(c.text, c.width, c.right), c.fitted);
        // In every case the fitted text must be exactly the requested width, so the ellipsis
        // counts as one column.
        EXPECT_EQ(TextWidth(FitText(c.text, c.width, c.right)), static_cast<std::size_t>(c.width));
    }
}

} // namespace
} // namespace solvenda
