// The texts of dataset cells that the command line and the export share.
#include "memtable/CellText.h"

#include <gtest/gtest.h>

#include "platform/Locale.h"

namespace solvenda {
namespace {

// Each case is a serial date and the ISO text expected from it. The time part is printed only when
// the clock reads at least a whole second: the 400 ms case still gives the bare date. Serial 0 and
// 1e9 both give the empty text.
TEST(CellTextTest, DatesAreIsoWithATimeOnlyWhenThereIsOne)
{
    struct Case
    {
        DateSerial date;
        const char* text;
    };
    const DateSerial day = EncodeDate(2025, 3, 5);
    const Case cases[] = {
        {day, "2025-03-05"},
        {day + *TryEncodeTime(10, 15, 40), "2025-03-05T10:15:40"},
        {day + *TryEncodeTime(0, 0, 0, 400), "2025-03-05"},
        {EncodeDate(1899, 12, 29), "1899-12-29"},
        {0, ""},
        {1e9, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(IsoDateText(c.date), c.text);
    }
}

TEST(CellTextTest, CellsInTheirMachineAndDisplayForms)
{
    // The default LocaleFormats are set before any text is produced, because DisplayCellText uses
    // the program's locale. The display texts below, such as "1 234 567,89", are what these
    // defaults must give.
    SetProgramLocale(LocaleFormats{});
    MemTable table;
    table.AddField("Castka", FieldType::Money);
    table.AddField("Datum", FieldType::DateTime);
    table.AddField("Priznak", FieldType::Boolean);
    table.Append();
    // Money counts ten thousand units per whole unit: 12345678900 units read back as 1234567.89.
    table.FieldByName("Castka").SetMoney(Money::FromUnits(12345678900));
    table.FieldByName("Datum").SetDate(EncodeDate(2025, 1, 31) + 0.5);
    table.FieldByName("Priznak").SetBoolean(true);
    table.Post();
    // The second row is posted with no values set, so each of its cells is null. Display gives ""
    // for every null cell. MachineCellText gives nullopt for the null money but "false" for the
    // null boolean.
    table.Append();
    table.Post();

    EXPECT_EQ(DisplayCellText(table, 0, table.FieldIndex("Castka")), "1 234 567,89");
    EXPECT_EQ(DisplayCellText(table, 0, table.FieldIndex("Datum")), "31.1.2025 12:00:00");
    EXPECT_EQ(DisplayCellText(table, 0, table.FieldIndex("Priznak")), "ano");
    EXPECT_EQ(DisplayCellText(table, 1, table.FieldIndex("Castka")), "");
    EXPECT_EQ(DisplayCellText(table, 1, table.FieldIndex("Priznak")), "");
    EXPECT_EQ(MachineCellText(table, 0, table.FieldIndex("Castka")), "1234567.89");
    EXPECT_EQ(MachineCellText(table, 0, table.FieldIndex("Datum")), "2025-01-31T12:00:00");
    EXPECT_EQ(MachineCellText(table, 1, table.FieldIndex("Castka")), std::nullopt);
    EXPECT_EQ(MachineCellText(table, 1, table.FieldIndex("Priznak")), "false");
}

} // namespace
} // namespace solvenda
