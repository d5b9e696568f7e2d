// Filter texts are built by the program, but from values that come from files and from what the
// user typed (searches, list editors). Any text must either filter or give an error naming the
// character; a filtered view must stay consistent while the cursor walks it and rows change.
#include "harness/FuzzHarness.h"
#include "harness/FuzzSupport.h"
#include "memtable/FilterExpression.h"
#include "memtable/MemTable.h"

namespace solvenda::fuzz {

namespace {

// Fields of every type, and rows that hold typical values, extremes and nulls.
MemTable& SampleTable()
{
    // Built once per process and never freed, so every run shares one table; each run must leave
    // it unfiltered and unsorted, as the end of FuzzFilter does.
    static MemTable* table = [] {
        auto* t = new MemTable;
        AddEveryTypeFields(*t);
        struct Row
        {
            const char* doklad;
            std::int64_t intFiltr;
            bool discard;
            double kurz;
            std::int64_t units;
            double splatno;
            const char* poznamka;
        };
        // Rows cover zero, negatives, a float overflow edge, the 64-bit limits, the earliest and
        // latest date serials, an empty text and texts holding quotes, brackets and the word OR.
        const Row rows[] = {{"FV-2025-001", 0, false, 1.0, 15'000'000, 45658.0, "Žluťoučký kůň"},
                            {"fv-2025-002", 2, true, -0.5, -1, 45658.75, ""},
                            {"", -1, false, 1e300, 9'223'372'036'854'775'807, -693593.0, "'\"[]"},
                            {"ČÁST", -9'223'372'036'854'775'807 - 1, true, -1e-300, 0, 2958465.99, "OR"}};
        for (const Row& row : rows) {
            t->Append();
            t->FieldByName("Doklad").SetString(row.doklad);
            t->FieldByName("IntFiltr").SetInteger(row.intFiltr);
            t->FieldByName("DiscardDoklad").SetBoolean(row.discard);
            t->FieldByName("Kurz").SetFloat(row.kurz);
            t->FieldByName("ZbyvaUhr").SetMoney(Money::FromUnits(row.units));
            t->FieldByName("Splatno").SetDate(row.splatno);
            t->FieldByName("Poznamka").SetString(row.poznamka);
            t->Post();
        }
        // The null row makes five rows in all.
        t->Append(); // a row of nulls
        t->Post();
        return t;
    }();
    return *table;
}

} // namespace

int FuzzFilter(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    // The first byte chooses the locate field; every later byte is the filter text.
    const std::uint8_t locateField = input.Byte();
    const std::string_view text = input.Rest();
    MemTable& table = SampleTable();

    const FilterParseResult parsed =
        ParseFilter(text, [&](std::string_view name) -> std::optional<FilterField> {
            const int index = table.FieldIndex(name);
            if (index < 0) {
                return std::nullopt;
            }
            return FilterField{index, table.FieldDef(index).type};
        });
    if (!parsed.Ok()) {
        Check(parsed.error.offset <= text.size(), "the error offset lies inside the filter text");
        Check(parsed.error.message.find("at character") != std::string::npos,
              "the error names the character");
    } else {
        for (const FilterNode& node : parsed.expression->Nodes()) {
            Check(node.kind == FilterNode::Kind::Compare || node.left >= 0, "operators have operands");
        }
    }

    const std::optional<TableError> error = table.SetFilter(text);
    // SetFilter is checked against ParseFilter on the same text; the table must refuse exactly the
    // texts the parser refuses.
    Check(error.has_value() != parsed.Ok(), "the table accepts exactly the texts the parser accepts");
    if (!error) {
        table.SetFiltered(true);
        const int visible = table.RecordCount();
        Check(visible >= 0 && visible <= table.TotalRowCount(), "the filter shows at most every row");
        int walked = 0;
        // The row count and the cursor must agree while the filter is on.
        for (table.First(); !table.Eof(); table.Next()) {
            ++walked;
        }
        Check(walked == visible, "the cursor walks every visible row once");
        // The byte is taken modulo the field count: with 8 fields, byte 10 sorts by field 2.
        Check(table.SortBy(table.FieldDef(locateField % table.FieldCount()).name, SortOrder::Descending),
              "the filtered view sorts");
        Check(table.RecordCount() == visible, "sorting keeps the filter");
        (void)table.Locate(table.FieldDef(locateField % table.FieldCount()).name, text, {true, true});
        // Clearing the sort, the filter flag and the filter text returns the shared table to its
        // starting state for the next run.
        table.SortBy("");
        table.SetFiltered(false);
        (void)table.SetFilter("");
    }
    return 0;
}

} // namespace solvenda::fuzz
