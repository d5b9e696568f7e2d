/*
 * Turns MemTable views into the three output forms and hands a command's finished text to its
 * destination. JSON and CSV read cells through MachineCellText, and the table reads them through
 * DisplayCellText. JsonString does all JSON quoting and CsvQuoted does all CSV quoting. Every
 * table line passes through WriteTableLine, which fits each cell with FitText using TextWidth's
 * character count. WriteCommandOutput and CoreExitStatus map outcomes to the exit codes declared
 * in CliCommand.h.
 */
#include "cli/DatasetOutput.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "platform/Files.h"
#include "platform/Locale.h"

namespace solvenda {

void AddOutputOptions(CLI::App& command, OutputOptions& options)
{
    command
        .add_option_function<std::string>(
            "--format",
            [&options](const std::string& name) {
                // The IsMember check below turns any other name into a usage error, so the last
                // branch receives only "table".
                options.format = name == "csv"    ? OutputFormat::Csv
                                 : name == "json" ? OutputFormat::Json
                                                  : OutputFormat::Table;
            },
            "output format: table (default, for a terminal), csv or json")
        ->check(CLI::IsMember({"table", "csv", "json"}));
    command.add_option("--output", options.outputFile, "write the output to this file (replaced atomically)");
}

int WriteCommandOutput(const OutputOptions& options,
                       std::string_view text,
                       std::ostream& out,
                       std::ostream& err,
                       std::string_view commandName)
{
    // Flushes so the whole text is out before the exit status is returned.
    if (options.outputFile.empty()) {
        out << text;
        out.flush();
        return kExitOk;
    }
    // Any exception from the atomic write becomes exit status 1 with a message, instead of
    // escaping the command.
    try {
        WriteFileAtomic(options.outputFile, text);
    } catch (const std::exception& e) {
        err << "solvenda-cli " << commandName << ": cannot write " << options.outputFile << ": " << e.what()
            << '\n';
        return kExitFailed;
    }
    return kExitOk;
}

int CoreExitStatus(int result, CliRun& run, std::string_view commandName)
{
    // The terminal interface keeps drawing its bar, with the last busy text, once progress was
    // reported; an empty busy text and no range leave an empty line behind instead.
    run.ui.SetRange(0, 0);
    run.ui.SetStatusText("");
    run.ui.ShowBusy("", false);
    run.ui.HideBusy();
    // Only 0 counts as success; any other result, not just -1, gives 1.
    if (result == 0) {
        return kExitOk;
    }
    // Commands without a session have no context, so they can never report an interruption here.
    if (run.context != nullptr && run.context->InterruptRequested()) {
        run.err << "solvenda-cli " << commandName << ": interrupted\n";
    }
    return kExitFailed;
}

std::string JsonString(std::string_view text)
{
    // No indentation and ensure_ascii false, so valid UTF-8 stays unescaped, while invalid bytes
    // are replaced rather than making dump throw.
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// The machine form of a cell, texts and dates quoted for JSON; nullopt for a null.
std::optional<std::string> JsonValue(const MemTable& table, int row, int field)
{
    std::optional<std::string> text = MachineCellText(table, row, field);
    const FieldType type = table.FieldDef(field).type;
    // Only texts and date-times need quotes; numbers and booleans from MachineCellText are already
    // valid JSON as they stand.
    if (text && (IsTextType(type) || type == FieldType::DateTime)) {
        return JsonString(*text);
    }
    return text;
}

} // namespace

std::string JsonCellValue(const MemTable& table, int row, int field)
{
    // A cell for which MachineCellText gives no value prints as the JSON literal null.
    return JsonValue(table, row, field).value_or("null");
}

std::string JsonRowObject(const MemTable& table, int row)
{
    std::string text = "{";
    for (int field = 0; field < table.FieldCount(); ++field) {
        if (field > 0) {
            text += ", ";
        }
        text += JsonString(table.FieldDef(field).name);
        text += ": ";
        text += JsonCellValue(table, row, field);
    }
    text += '}';
    return text;
}

void WriteJsonRowArray(std::ostream& out, const MemTable& table, std::string_view indent)
{
    const int rows = table.RecordCount();
    if (rows == 0) {
        out << "[]";
        return;
    }
    out << "[\n";
    for (int row = 0; row < rows; ++row) {
        // Every row but the last ends with a comma; for 3 rows, rows 0 and 1 get ",\n" and row 2
        // gets "\n".
        out << indent << "  " << JsonRowObject(table, row) << (row + 1 < rows ? ",\n" : "\n");
    }
    out << indent << ']';
}

std::string CsvCellText(const MemTable& table, int row, int field)
{
    return MachineCellText(table, row, field).value_or("");
}

namespace {

std::string CsvQuoted(std::string_view value)
{
    // For example, "a,b" and " x" are quoted; say "hi" becomes "say ""hi""" with each inner quote
    // doubled.
    const bool needsQuotes = value.find_first_of(",\"\r\n") != std::string_view::npos ||
                             (!value.empty() && (value.front() == ' ' || value.back() == ' '));
    if (!needsQuotes) {
        return std::string(value);
    }
    std::string text = "\"";
    for (const char c : value) {
        text += c;
        if (c == '"') {
            text += '"';
        }
    }
    text += '"';
    return text;
}

} // namespace

void WriteCsv(std::ostream& out, const MemTable& table)
{
    for (int field = 0; field < table.FieldCount(); ++field) {
        out << (field > 0 ? "," : "") << CsvQuoted(table.FieldDef(field).name);
    }
    out << '\n';
    for (int row = 0; row < table.RecordCount(); ++row) {
        for (int field = 0; field < table.FieldCount(); ++field) {
            out << (field > 0 ? "," : "") << CsvQuoted(CsvCellText(table, row, field));
        }
        out << '\n';
    }
}

std::size_t TextWidth(std::string_view text)
{
    std::size_t width = 0;
    for (const char c : text) {
        // Every byte but a continuation byte starts a character.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++width;
        }
    }
    return width;
}

std::string FitText(std::string_view text, int width, bool alignRight)
{
    // Besides giving an empty cell, this keeps columns - 1 below from wrapping around for a zero
    // width.
    if (width <= 0) {
        return {};
    }
    const std::size_t columns = static_cast<std::size_t>(width);
    const std::size_t length = TextWidth(text);
    if (length > columns) {
        // Keep width - 1 characters and end with an ellipsis.
        std::size_t kept = 0;
        std::size_t end = 0;
        while (end < text.size()) {
            // Steps whole characters by skipping continuation bytes, so the cut never splits a
            // multi-byte character.
            std::size_t next = end + 1;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) {
                ++next;
            }
            // Stops once width - 1 characters are kept; for "abcdefg" in width 5 it keeps "abcd"
            // and returns "abcd…", and width 1 gives just "…".
            if (kept + 1 > columns - 1) {
                break;
            }
            ++kept;
            end = next;
        }
        return std::string(text.substr(0, end)) + "…";
    }
    // Pads by characters, not bytes: "Číslo" is 7 bytes but 5 characters, so in width 7 it gets 2
    // blanks.
    const std::string padding(columns - length, ' ');
    return alignRight ? padding + std::string(text) : std::string(text) + padding;
}

void WriteTableLine(std::ostream& out,
                    const std::vector<std::string>& cells,
                    const std::vector<TextColumn>& columns,
                    std::string_view indent)
{
    std::string line(indent);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) {
            line += ' ';
        }
        // A column with no matching cell gets an empty, padded text, so later columns stay
        // aligned.
        line += FitText(i < cells.size() ? cells[i] : std::string(), columns[i].width, columns[i].alignRight);
    }
    // If the line is all blanks, find_last_not_of gives npos and npos + 1 wraps to 0, so the whole
    // line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
}

void WriteTableHeader(std::ostream& out, const std::vector<TextColumn>& columns, std::string_view indent)
{
    std::vector<std::string> titles;
    titles.reserve(columns.size());
    for (const TextColumn& column : columns) {
        titles.push_back(column.title);
    }
    WriteTableLine(out, titles, columns, indent);
}

void WriteTableRow(std::ostream& out,
                   const MemTable& table,
                   int row,
                   const std::vector<TextColumn>& columns,
                   std::string_view indent)
{
    std::vector<std::string> cells;
    cells.reserve(columns.size());
    for (const TextColumn& column : columns) {
        const int field = table.FieldIndex(column.field);
        // A negative FieldIndex means the table has no such field, and the column is left empty.
        cells.push_back(field < 0 ? std::string() : DisplayCellText(table, row, field));
    }
    WriteTableLine(out, cells, columns, indent);
}

} // namespace solvenda
