// How solvenda-cli prints datasets (MemTable) in its three output formats. JSON and CSV are for
// scripts: every field under its own name, rows in the view's order, money as exact decimal numbers
// with "." (made from the ten-thousandths, never through a double), dates as YYYY-MM-DD with
// THH:MM:SS when there is a time of day, booleans true/false. The text table is for people at a
// terminal of 100 columns: chosen columns with short titles, money in the program's display format
// "# ### ### ##0.00" and dates in the short date format, both with the locale's separators.
//
// Commands compose their whole output in memory and hand it to WriteCommandOutput, which prints it
// or replaces the --output file atomically.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli/CliCommand.h"
#include "memtable/CellText.h"
#include "memtable/MemTable.h"
#include "platform/Helpers.h"

namespace solvenda {

enum class OutputFormat
{
    Table,
    Csv,
    Json,
};

// The options every dataset command shares: --format table|csv|json (default table) and
// --output FILE.
struct OutputOptions
{
    OutputFormat format = OutputFormat::Table;
    std::string outputFile; // empty: standard output
};

// Registers --format and --output on a command; a format other than the three is a usage error.
void AddOutputOptions(CLI::App& command, OutputOptions& options);

// Prints `text` to `out`, or, with an output file, writes it there atomically (a temporary file in
// the same folder renamed over the old one). 0 on success; 1 with the message on `err` when the
// file could not be written (an existing file then stays as it was).
int WriteCommandOutput(const OutputOptions& options,
                       std::string_view text,
                       std::ostream& out,
                       std::ostream& err,
                       std::string_view commandName);

// The exit status of a command after a core operation returned `result` (0 or -1): 0 for 0, else 1.
// The busy line and the progress bar are taken down first. A failed operation has shown its message; an
// interrupted one has not, so "solvenda-cli NAME: interrupted" goes to stderr then.
int CoreExitStatus(int result, CliRun& run, std::string_view commandName);

// ---- Values for scripts ------------------------------------------------------------------------

// A JSON string literal, quotes included; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);

// The cell at a view position as a JSON value: texts as strings, integer and auto-increment fields
// as numbers, money by Money::PlainText, floats in their shortest exact form, dates by IsoDateText
// (null when empty), booleans true/false. A null cell is "" for texts, false for booleans and null
// for the rest.
std::string JsonCellValue(const MemTable& table, int row, int field);
// The row at a view position as one JSON object, every field under its name in field order.
std::string JsonRowObject(const MemTable& table, int row);
// Every row of the view, in view order, as a JSON array with one row object per line, each line
// indented by `indent` plus two blanks; the closing bracket is indented by `indent`. An empty view
// gives "[]".
void WriteJsonRowArray(std::ostream& out, const MemTable& table, std::string_view indent);

// The cell at a view position as CSV takes it, before quoting: MachineCellText, empty for a null
// cell and for an empty date.
std::string CsvCellText(const MemTable& table, int row, int field);
// A header line of the field names, then one line per row of the view, every field, separated by
// ","; a value holding a comma, a quote, a line break or blanks at either end is quoted, its quotes
// doubled. Lines end with "\n".
void WriteCsv(std::ostream& out, const MemTable& table);

// ---- The text table ------------------------------------------------------------------------------

struct TextColumn
{
    std::string field; // field name in the table
    std::string title;
    int width = 10; // characters
    bool alignRight = false;
};

// The number of characters (code points) of a UTF-8 text.
std::size_t TextWidth(std::string_view text);
// The text fitted into `width` characters: a longer one is cut and ends with "…", a shorter one is
// padded with blanks on the right, or on the left when alignRight.
std::string FitText(std::string_view text, int width, bool alignRight);
// One line of the column titles, each fitted into its column, columns separated by one blank,
// blanks at the end of the line removed, after `indent`.
void WriteTableHeader(std::ostream& out, const std::vector<TextColumn>& columns, std::string_view indent);
// One line of the row at a view position, in the same layout. A column naming no field of the table
// stays empty.
void WriteTableRow(std::ostream& out,
                   const MemTable& table,
                   int row,
                   const std::vector<TextColumn>& columns,
                   std::string_view indent);
// One line of ready texts, in the same layout.
void WriteTableLine(std::ostream& out,
                    const std::vector<std::string>& cells,
                    const std::vector<TextColumn>& columns,
                    std::string_view indent);

} // namespace solvenda
