// Cell references of a worksheet as the workbook's XML writes them ("B5", "$A$1:$H$9",
// "'Seznam'!$A$5:$H$6") and the cell references inside formula texts. The filler uses them to move
// references with the rows it repeats.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace solvenda {

inline constexpr int kMaxSheetRows = 1048576;
inline constexpr int kMaxSheetColumns = 16384;

// "A" is 1, "Z" 26, "AA" 27; nullopt for anything else or beyond the last column "XFD".
std::optional<int> ColumnNumber(std::string_view letters);
std::string ColumnLetters(int column);

struct CellRef
{
    int column = 0; // 1-based
    int row = 0;    // 1-based
};

// "B5" or "$B$5"; nullopt otherwise.
std::optional<CellRef> ParseCellRef(std::string_view text);

// One piece of a formula text: literal text, or a cell reference.
struct FormulaPart
{
    std::string text; // literal text; for a reference its column part ("$B", "AA")
    bool isRef = false;
    bool absoluteRow = false; // "$" before the row
    bool sameSheet = true;    // no sheet named, or the sheet the formula lives on
    bool qualified = false;   // a sheet was named
    bool rangeEnd = false;    // the second cell of "A1:B2"
    int row = 0;
};

// Splits a formula text into literal pieces and cell references. `sheetName` is the sheet the
// formula belongs to: references qualified with another sheet, or with an external workbook,
// are marked as not on the same sheet. Texts in double quotes, function names and defined names
// stay literal. Never fails: what is not a reference is literal text.
std::vector<FormulaPart> SplitFormula(std::string_view formula, std::string_view sheetName);

// A reference piece written back with the given row.
void AppendRef(std::string& out, const FormulaPart& part, int row);

} // namespace solvenda
