// The workbook engine: fills an .xlsx template from named datasets and caller's values.
//
// A template is an ordinary workbook whose cells hold tags:
//   "##Table1.Field"   the field of the current row of a table (Table1, Table2, ...);
//   "#.Name"           a value the caller gives (report title, the agenda's firm, the date).
// A cell that holds exactly one tag gets the value with its type: numbers and money as numbers in
// the cell's own number format, dates as date serials in the cell's date style (no date: an empty
// cell), texts as inline strings, booleans as "ano" or "" (or the texts after "|" in the tag:
// "##Table1.DiscardEmail|vyřazen;"). Tags inside longer text are replaced by their text form.
//
// Defined names beginning with "__" mark repeated row ranges: "__Table1" is written once for
// every row of Table1. A range inside it ("__Table2") is repeated, within each Table1 row, for the
// rows of Table2 that belong to it by Table2's master/detail link to Table1, or for every Table2 row
// when Table2 has no such link. A range without rows is written once with empty fields, so
// references into it stay valid. Rows below a range move down; formulas, merged cells, the sheet
// dimension, conditional formats, the auto-filter and defined names move with their rows. A
// reference from outside a range to a cell in it covers every repetition when it is a range's
// first or last cell ("=SUBTOTAL(9,H5:H5)" under the range becomes "=SUBTOTAL(9,H5:H104)"). Cached
// values of formulas are dropped and the workbook is marked for a full calculation on load.
//
// Failures throw WorkbookError with a text for the user that names the template or the output
// and the place (sheet, cell) when there is one.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "memtable/MemTable.h"
#include "platform/DateSerial.h"
#include "platform/Money.h"
#include "workbook/WorkbookError.h"

namespace solvenda {

// A date value given by the caller ("#.Datum"); a serial of 0 is no date.
struct WorkbookDate
{
    DateSerial serial = 0;
};

using WorkbookValue = std::variant<std::monostate, std::string, double, Money, WorkbookDate, bool>;

// A dataset as the template sees it. The rows are the table's view, in view order. With a master
// (the name of another table of the same data), the rows belong to the master row whose
// `masterFields` equal their `detailFields` (";"-separated lists of equal length).
struct WorkbookTable
{
    std::string name;
    const MemTable* table = nullptr;
    std::string master;
    std::string masterFields;
    std::string detailFields;
};

struct WorkbookData
{
    std::vector<WorkbookTable> tables;
    // "#.Name" values by name; names match ignoring ASCII letter case.
    std::map<std::string, WorkbookValue> values;
};

// The filled workbook as bytes. `templateName` names the template in messages.
std::string
FillWorkbook(std::string_view templateBytes, std::string_view templateName, const WorkbookData& data);

// Reads the template, fills it and writes the result crash-safely: the output file is replaced
// only by a complete workbook, and a failure leaves an existing file as it was.
void FillWorkbookFile(const std::filesystem::path& templatePath,
                      const WorkbookData& data,
                      const std::filesystem::path& outputPath);

} // namespace solvenda
