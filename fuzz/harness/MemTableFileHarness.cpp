// Saved tables (the firm cache, grid layouts) lie in the data folders, where a crash of another
// program, a full disk or a person may have damaged them. Loading must reject such a file with a
// message naming the byte and leave the table as it was; a table that loads must be usable in
// every way the windows use it and save again to the same bytes.
#include "harness/FuzzHarness.h"
#include "harness/FuzzSupport.h"
#include "memtable/MemTable.h"

namespace solvenda::fuzz {

namespace {

// A table with fields of its own and one row, as a grid layout or the firm list has them.
void DefineOwnFields(MemTable& table)
{
    AddEveryTypeFields(table);
    table.Append();
    table.FieldByName("Doklad").SetString("Alfa");
    table.FieldByName("IntFiltr").SetInteger(7);
    table.Post();
}

// Everything a grid, an export and the firm picker read from a loaded table.
void UseTable(MemTable& table)
{
    const int fields = table.FieldCount();
    const int rows = table.RecordCount();
    for (int row = 0; row < rows && row < 64; ++row) {
        for (int field = 0; field < fields; ++field) {
            (void)table.IsNullAt(row, field);
            Check(IsUtf8(table.StringAt(row, field)), "cell texts are UTF-8");
            (void)table.DisplayTextAt(row, field);
            // Each type read the way the program reads it; a float or date beyond the integer range
            // is no integer.
            switch (table.FieldDef(field).type) {
            case FieldType::Boolean:
                (void)table.BooleanAt(row, field);
                break;
            case FieldType::Integer:
            case FieldType::AutoInc:
            case FieldType::Money:
                (void)table.IntegerAt(row, field);
                break;
            case FieldType::Float:
            case FieldType::DateTime:
                (void)table.FloatAt(row, field);
                (void)table.DateAt(row, field);
                break;
            case FieldType::String:
            case FieldType::Memo:
                break;
            }
        }
    }
    for (table.First(); !table.Eof(); table.Next()) {
        for (int field = 0; field < fields; ++field) {
            (void)table.Fields(field).AsString();
        }
    }
    for (int field = 0; field < fields; ++field) {
        Check(table.SortBy(table.FieldDef(field).name, SortOrder::Descending), "a loaded field sorts");
        if (rows > 0) {
            table.First();
            (void)table.Locate(table.FieldDef(field).name, table.Fields(field).AsString(), {true, true});
        }
    }
    table.SortBy("");
    // A new row after the loaded ones, numbered on from what the file held.
    if (fields > 0) {
        table.Append();
        table.Post();
        Check(table.RecordCount() == rows + 1, "a row appended to a loaded table is kept");
    }
}

void LoadAndUse(MemTable& table, std::string_view bytes)
{
    const int fieldsBefore = table.FieldCount();
    const int rowsBefore = table.RecordCount();
    if (const auto error = table.LoadFromBytes(bytes, "GF1.dat")) {
        Check(error->offset <= bytes.size(), "the error offset lies inside the input");
        Check(error->message.starts_with("GF1.dat: "), "the error names the file");
        Check(table.FieldCount() == fieldsBefore && table.RecordCount() == rowsBefore,
              "a rejected file leaves the table as it was");
        return;
    }

    // Saved again (the next save of the cache or layout), it must load to the same bytes.
    const std::string saved = table.SaveToBytes();
    MemTable copy;
    Check(!copy.LoadFromBytes(saved, "copy"), "a saved table loads");
    Check(copy.SaveToBytes() == saved, "a saved table loads to the same content");
    UseTable(table);
}

} // namespace

int FuzzMemTableFile(const std::uint8_t* data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t mode = input.Byte();
    const std::string_view rest = input.Rest();
    const std::string bytes =
        (mode & 1u) != 0 ? SavedTableWithBody(rest, (mode & 4u) != 0 ? 1 : 2) : std::string(rest);

    MemTable empty;
    LoadAndUse(empty, bytes);
    if ((mode & 2u) != 0) {
        MemTable own;
        DefineOwnFields(own);
        LoadAndUse(own, bytes);
    }
    return 0;
}

} // namespace solvenda::fuzz
