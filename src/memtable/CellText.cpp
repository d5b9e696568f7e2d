/*
 * Turns one cell of a MemTable into text in two forms. Each function reads the field type from
 * FieldDef and then the typed accessor for that type. MachineCellText answers texts and booleans
 * before it checks for null, and the other types after. IsoDateText serves the machine form and is
 * also used on its own.
 */
#include "memtable/CellText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/Helpers.h"
#include "platform/Locale.h"

namespace solvenda {

std::string IsoDateText(DateSerial date)
{
    // A zero serial is the empty date. The finiteness test keeps NaN and infinities away from
    // DecodeDate.
    if (date == 0 || !std::isfinite(date)) {
        return {};
    }
    const CivilDate day = DecodeDate(date);
    // Only years 1 to 9999 fill "%04d" with exactly four digits. Year 0, negative years and
    // five-digit years would not give an ISO date.
    if (day.year < 1 || day.year > 9999) {
        return {};
    }
    // The longest form, "YYYY-MM-DDThh:mm:ss", is 19 characters plus the terminator, so 32 bytes
    // is enough.
    char buffer[32];
    const TimeOfDay time = DecodeTime(date);
    // A time of exactly 00:00:00 prints as a bare date, so midnight and "no time" read alike.
    if (time.hour == 0 && time.minute == 0 && time.second == 0) {
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", day.year, day.month, day.day);
    } else {
        std::snprintf(buffer,
                      sizeof buffer,
                      "%04d-%02d-%02dT%02d:%02d:%02d",
                      day.year,
                      day.month,
                      day.day,
                      time.hour,
                      time.minute,
                      time.second);
    }
    return buffer;
}

namespace {

// The shortest text that reads back as the same double.
std::string ShortestNumberText(double value)
{
    char buffer[64];
    // std::to_chars without a format or precision gives the shortest text that reads back exactly;
    // for example, 0.1 gives "0.1", not "0.1000000000000000055".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

std::optional<std::string> MachineCellText(const MemTable& table, int row, int field)
{
    const FieldType type = table.FieldDef(field).type;
    if (IsTextType(type)) {
        // Text types are answered before the null check, so a null text gives "" rather than
        // nullopt.
        return table.IsNullAt(row, field) ? std::string() : table.StringAt(row, field);
    }
    if (type == FieldType::Boolean) {
        // Booleans are also answered before the null check, so this function never returns nullopt
        // for them.
        return table.BooleanAt(row, field) ? "true" : "false";
    }
    if (table.IsNullAt(row, field)) {
        return std::nullopt;
    }
    switch (type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
        return std::to_string(table.IntegerAt(row, field));
    case FieldType::Money:
        return table.MoneyAt(row, field).PlainText();
    case FieldType::Float: {
        const double value = table.FloatAt(row, field);
        // NaN and the infinities have no machine form and are reported like a null cell.
        if (!std::isfinite(value)) {
            return std::nullopt;
        }
        return ShortestNumberText(value);
    }
    case FieldType::DateTime: {
        std::string text = IsoDateText(table.DateAt(row, field));
        // An empty result means a zero serial or a year outside 1 to 9999.
        if (text.empty()) {
            return std::nullopt;
        }
        return text;
    }
    default:
        return std::nullopt;
    }
}

std::string DisplayCellText(const MemTable& table, int row, int field)
{
    if (table.IsNullAt(row, field)) {
        return {};
    }
    switch (table.FieldDef(field).type) {
    case FieldType::Money:
        return table.MoneyAt(row, field).Format(kMoneyDisplayFormat);
    case FieldType::DateTime: {
        const DateSerial date = table.DateAt(row, field);
        // A zero serial is the empty date and shows as empty, like a null cell.
        if (date == 0) {
            return {};
        }
        std::string text = FormatShortDate(date);
        const TimeOfDay time = DecodeTime(date);
        if (time.hour != 0 || time.minute != 0 || time.second != 0) {
            char buffer[16];
            // The hour is not padded, so 9:05 in the morning appends " 9:05:00".
            std::snprintf(buffer, sizeof buffer, " %d:%02d:%02d", time.hour, time.minute, time.second);
            text += buffer;
        }
        return text;
    }
    case FieldType::Boolean:
        // A false boolean shows as an empty cell, not as a word.
        return table.BooleanAt(row, field) ? "ano" : "";
    case FieldType::Integer:
    case FieldType::AutoInc:
        return std::to_string(table.IntegerAt(row, field));
    case FieldType::Float:
        return FormatPlainNumber(table.FloatAt(row, field));
    default:
        return table.StringAt(row, field);
    }
}

} // namespace solvenda
