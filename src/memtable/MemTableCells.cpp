// The cells of a MemTable: converting a stored or pending cell to and from every field type, the
// display texts by format, and reading cells by view position without moving the cursor.

#include "memtable/MemTableCells.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>

#include "memtable/CzechCollation.h"
#include "memtable/FilterEvaluator.h"
#include "memtable/MemTable.h"
#include "memtable/MemTableImpl.h"
#include "memtable/Utf8Text.h"
#include "platform/Encoding.h"
#include "platform/Locale.h"

namespace solvenda {

using memtable_detail::BufferCell;
using memtable_detail::CellValue;
using memtable_detail::MemColumn;
using namespace memtable_detail;

namespace memtable_detail {

// Upper-cases a name for lookup. A pure-ASCII name is folded byte by byte in place. Any byte of
// 0x80 or above sends the whole original name to UpperCaseCz instead, which drops the partial
// ASCII folding done so far.
std::string FoldName(std::string_view name)
{
    std::string folded(name);
    bool ascii = true;
    for (char& c : folded) {
        if (static_cast<unsigned char>(c) >= 0x80u) {
            ascii = false;
        } else if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return ascii ? folded : UpperCaseCz(name);
}

} // namespace memtable_detail

namespace memtable_detail {

// Every usage error of the module goes through here, so each message carries the "MemTable: "
// prefix and is thrown as MemTableUsageError.
[[noreturn]] void Misuse(const std::string& message)
{
    throw MemTableUsageError("MemTable: " + message);
}

bool IsIntegerFamily(FieldType type)
{
    return type == FieldType::Integer || type == FieldType::AutoInc;
}

// Money shares integer storage because its cells hold scaled units, as AsFloatOf's division by
// 10000 shows, not a double.
bool IsIntStorage(FieldType type)
{
    return IsIntegerFamily(type) || type == FieldType::Money;
}

// Float and DateTime cells keep their value in the number member; the other non-text types use
// integer.
bool IsDoubleStorage(FieldType type)
{
    return type == FieldType::Float || type == FieldType::DateTime;
}

// The key class of a field for master/detail matching: fields of one class match by value.
char KeyClass(FieldType type)
{
    // Money gets its own class although it is stored as an integer, because its units are the
    // value times 10000. An Integer 3 holds 3 while a Money 3 holds 30000, so raw values of the
    // two would never match.
    switch (type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
    case FieldType::Boolean:
        return 'i';
    case FieldType::Money:
        return 'm';
    case FieldType::Float:
    case FieldType::DateTime:
        return 'f';
    case FieldType::String:
    case FieldType::Memo:
        return 't';
    }
    // Reached only for a value outside the listed enumerators.
    return '?';
}

// Maps a double to an unsigned integer of the same order (-0 equal to +0).
std::uint64_t OrderedBits(double value)
{
    // Assigning +0 replaces -0, whose set sign bit would otherwise put it below +0 in the mapping.
    if (value == 0.0) {
        value = 0.0;
    }
    const auto bits = std::bit_cast<std::uint64_t>(value);
    // Negative doubles have all bits flipped, so larger magnitudes sort lower, and non-negative
    // ones get the sign bit set so they sort above every negative. For example, -1.0
    // (0xBFF0000000000000) becomes 0x400FFFFFFFFFFFFF and +1.0 (0x3FF0000000000000) becomes
    // 0xBFF0000000000000, keeping -1 < +1 as unsigned values.
    return (bits & 0x8000000000000000ull) != 0 ? ~bits : bits | 0x8000000000000000ull;
}

std::uint64_t OrderedBits(std::int64_t value)
{
    // Flipping the sign bit lays the signed range onto the unsigned range in order: INT64_MIN maps
    // to 0, -1 to 0x7FFFFFFFFFFFFFFF and 0 to 0x8000000000000000.
    return static_cast<std::uint64_t>(value) ^ 0x8000000000000000ull;
}

std::string_view Trim(std::string_view text)
{
    // Only spaces and tabs are stripped; newlines and other whitespace stay part of the text.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    // Only ASCII letters are folded; bytes of 0x80 and above must match exactly, so accented
    // letters compare case-sensitively.
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'a' && x <= 'z') {
            x = static_cast<char>(x - 'a' + 'A');
        }
        if (y >= 'a' && y <= 'z') {
            y = static_cast<char>(y - 'a' + 'A');
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

bool IsAscii(std::string_view text)
{
    return std::all_of(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80u; });
}

std::string TwoDigits(int value)
{
    // Appended rather than "0" + text: GCC 12 warns (-Wrestrict) about that in release builds.
    std::string text = value < 10 ? "0" : "";
    // Values 0 to 9 get a leading zero, so 5 gives "05" and 42 stays "42".
    text += std::to_string(value);
    return text;
}

std::string PlainDate(double serial)
{
    std::string text = FormatShortDate(serial);
    const TimeOfDay time = DecodeTime(serial);
    // A serial with no time part shows the date alone. Otherwise the hour is unpadded and the
    // minutes and seconds are padded, as in " 9:05:07".
    if (time.hour != 0 || time.minute != 0 || time.second != 0) {
        text += ' ';
        text += std::to_string(time.hour);
        text += ':';
        text += TwoDigits(time.minute);
        text += ':';
        text += TwoDigits(time.second);
    }
    return text;
}

// A date-time by a picture of d, dd, M, MM, yy, yyyy, h, hh, nn, ss; other characters stay.
std::string PictureDate(double serial, std::string_view picture)
{
    const CivilDate date = DecodeDate(serial);
    const TimeOfDay time = DecodeTime(serial);
    std::string out;
    std::size_t i = 0;
    // Counts how often `c` repeats from position i without advancing i; the branches below decide
    // how many of those characters to consume.
    auto run = [&](char c) {
        std::size_t n = 0;
        while (i + n < picture.size() && picture[i + n] == c) {
            ++n;
        }
        return n;
    };
    while (i < picture.size()) {
        const char c = picture[i];
        const std::size_t n =
            (c == 'd' || c == 'M' || c == 'y' || c == 'h' || c == 'n' || c == 's') ? run(c) : 0;
        // Year runs are taken four or two at a time, so "yyyyy" prints the full year followed by a
        // literal 'y', and a lone 'y' is copied as text.
        if (c == 'y' && n >= 4) {
            out += std::to_string(date.year);
            i += 4;
        } else if (c == 'y' && n >= 2) {
            out += TwoDigits(date.year % 100);
            i += 2;
        } else if (n >= 2 && c != 'y') {
            const int value = c == 'd'   ? date.day
                              : c == 'M' ? date.month
                              : c == 'h' ? time.hour
                              : c == 'n' ? time.minute
                                         : time.second;
            out += TwoDigits(value);
            i += 2;
        } else if (n == 1 && c != 'y') {
            const int value = c == 'd'   ? date.day
                              : c == 'M' ? date.month
                              : c == 'h' ? time.hour
                              : c == 'n' ? time.minute
                                         : time.second;
            out += std::to_string(value);
            i += 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::string AsStringOf(FieldType type, const CellValue& value)
{
    // A null cell reads as the empty string for every type, so a null and an empty text look the
    // same here.
    if (value.isNull) {
        return {};
    }
    switch (type) {
    case FieldType::String:
    case FieldType::Memo:
        return std::string(value.text);
    case FieldType::Integer:
    case FieldType::AutoInc:
        return std::to_string(value.integer);
    case FieldType::Boolean:
        // These are words ParseCell accepts back, so a Boolean written out as text parses again.
        return value.integer != 0 ? "True" : "False";
    case FieldType::Float:
        return FormatPlainNumber(value.number);
    case FieldType::Money:
        return Money::FromUnits(value.integer).PlainText(ProgramLocale().decimalSeparator);
    case FieldType::DateTime:
        return PlainDate(value.number);
    }
    return {};
}

std::string DisplayTextOf(const MemFieldDef& def, const CellValue& value)
{
    if (value.isNull) {
        return {};
    }
    const std::string& format = def.displayFormat;
    switch (def.type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
        // An Integer with a format goes through Money::Format by scaling it to money units. The
        // 9e14 bound keeps value * 10000 below the int64 limit (9e14 * 1e4 = 9e18, under about
        // 9.22e18); values outside it fall back to the plain text.
        if (!format.empty() && value.integer < 900'000'000'000'000LL &&
            value.integer > -900'000'000'000'000LL) {
            return Money::FromUnits(value.integer * 10000).Format(format);
        }
        break;
    case FieldType::Float:
        // Non-finite or too-large doubles skip the format and fall through to the plain number
        // text.
        if (!format.empty() && std::isfinite(value.number) && std::fabs(value.number) < 9e14) {
            return Money::FromDouble(value.number).Format(format);
        }
        break;
    case FieldType::Money:
        // Money is always formatted, with two decimals when the field has no format of its own.
        return Money::FromUnits(value.integer).Format(format.empty() ? "0.00" : format);
    case FieldType::DateTime:
        if (!format.empty()) {
            return PictureDate(value.number, format);
        }
        break;
    case FieldType::Boolean:
        // A Boolean format is "text for true;text for false", so "Yes;No" shows a nonzero cell as
        // "Yes". A format without a semicolon is ignored.
        if (const std::size_t semicolon = format.find(';'); semicolon != std::string::npos) {
            return value.integer != 0 ? format.substr(0, semicolon) : format.substr(semicolon + 1);
        }
        break;
    case FieldType::String:
    case FieldType::Memo:
        break;
    }
    return AsStringOf(def.type, value);
}

BufferCell IntegerCell(std::int64_t value)
{
    BufferCell cell;
    cell.isNull = false;
    cell.integer = value;
    return cell;
}

BufferCell NumberCell(double value)
{
    BufferCell cell;
    cell.isNull = false;
    cell.number = value;
    return cell;
}

std::int64_t MoneyUnitsOf(double value, const MemFieldDef& def)
{
    // Units are the value times 10000, so the 9e14 limit keeps them inside int64. NaN and
    // infinities are refused the same way, with a usage error rather than a result.
    if (!std::isfinite(value) || std::fabs(value) >= 9e14) {
        Misuse("value out of the range of money for field \"" + def.name + "\"");
    }
    return Money::FromDouble(value).Units();
}

// The cell a text gives as `type` (not a text type); nullopt when it does not parse. `def` names
// the field in messages.
std::optional<BufferCell> ParseCell(FieldType type, const MemFieldDef& def, std::string_view text)
{
    switch (type) {
    case FieldType::Integer:
    case FieldType::AutoInc: {
        std::int64_t value = 0;
        // from_chars must consume the whole text, so "12abc" fails. It also fails on overflow and
        // on a leading '+', each giving nullopt.
        const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
        if (parsed.ec != std::errc{} || parsed.ptr != text.data() + text.size()) {
            return std::nullopt;
        }
        return IntegerCell(value);
    }
    case FieldType::Float:
    case FieldType::Money: {
        const std::optional<double> number = ParsePlainNumber(text);
        if (!number || !std::isfinite(*number)) {
            return std::nullopt;
        }
        // Money text that parses but is too large throws from MoneyUnitsOf instead of returning
        // nullopt.
        return type == FieldType::Money ? IntegerCell(MoneyUnitsOf(*number, def)) : NumberCell(*number);
    }
    case FieldType::DateTime: {
        const std::optional<DateSerial> date = ParseShortDate(text);
        if (!date) {
            return std::nullopt;
        }
        return NumberCell(*date);
    }
    case FieldType::Boolean:
        // Accepts "True" in any ASCII case or "1", and "False" or "0" likewise; "yes" or "2" give
        // nullopt.
        if (EqualsIgnoringAsciiCase(text, "True") || text == "1") {
            return IntegerCell(1);
        }
        if (EqualsIgnoringAsciiCase(text, "False") || text == "0") {
            return IntegerCell(0);
        }
        return std::nullopt;
    case FieldType::String:
    case FieldType::Memo:
        break;
    }
    // Text types are never parsed here; SetString handles them before calling.
    return std::nullopt;
}

// A text cell read as another type; a null or blank text gives that type's empty value.
BufferCell TextAs(const MemFieldDef& def, const CellValue& value, FieldType type)
{
    const std::string_view text = Trim(value.text);
    // Trimming first means a text of only spaces reads like a null, giving the default BufferCell
    // instead of a parse error.
    if (value.isNull || text.empty()) {
        return {};
    }
    std::optional<BufferCell> cell = ParseCell(type, def, text);
    if (!cell) {
        Misuse("\"" + std::string(text) + "\" of field \"" + def.name + "\" is no " + FieldTypeName(type) +
               " value");
    }
    return std::move(*cell);
}

std::int64_t RoundToInt64(double value, const MemFieldDef& def)
{
    // The bound sits just under the int64 maximum of about 9.22e18, so llround cannot overflow.
    // llround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) {
        Misuse("value out of range for field \"" + def.name + "\"");
    }
    return std::llround(value);
}

std::int64_t AsIntegerOf(const MemFieldDef& def, const CellValue& value)
{
    switch (def.type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
    case FieldType::Boolean:
        return value.integer;
    case FieldType::Money:
        // Money units are scaled back and rounded, so 25000 units (2.5) read as 3.
        return RoundToInt64(static_cast<double>(value.integer) / 10000.0, def);
    case FieldType::Float:
    case FieldType::DateTime:
        // A null Float or DateTime reads as 0; the integer-stored types return whatever integer
        // the cell holds.
        return value.isNull ? 0 : RoundToInt64(value.number, def);
    case FieldType::String:
    case FieldType::Memo:
        return TextAs(def, value, FieldType::Integer).integer;
    }
    return 0;
}

double AsFloatOf(const MemFieldDef& def, const CellValue& value)
{
    switch (def.type) {
    case FieldType::Integer:
    case FieldType::AutoInc:
    case FieldType::Boolean:
        return static_cast<double>(value.integer);
    case FieldType::Money:
        return static_cast<double>(value.integer) / 10000.0;
    case FieldType::Float:
    case FieldType::DateTime:
        return value.number;
    case FieldType::String:
    case FieldType::Memo:
        return TextAs(def, value, FieldType::Float).number;
    }
    return 0.0;
}

Money AsMoneyOf(const MemFieldDef& def, const CellValue& value)
{
    switch (def.type) {
    case FieldType::Money:
        return Money::FromUnits(value.integer);
    case FieldType::Integer:
    case FieldType::AutoInc:
        // The same ±9e14 bound as in DisplayTextOf keeps the multiplication by 10000 from
        // overflowing; an Integer 7 becomes 70000 units.
        if (value.integer >= 900'000'000'000'000LL || value.integer <= -900'000'000'000'000LL) {
            Misuse("value of field \"" + def.name + "\" out of the range of money");
        }
        return Money::FromUnits(value.integer * 10000);
    case FieldType::Float:
        return Money::FromUnits(MoneyUnitsOf(value.number, def));
    case FieldType::String:
    case FieldType::Memo:
        return Money::FromUnits(TextAs(def, value, FieldType::Money).integer);
    case FieldType::Boolean:
    case FieldType::DateTime:
        break;
    }
    // Boolean and DateTime fields end here with a usage error.
    Misuse("field \"" + def.name + "\" (" + FieldTypeName(def.type) + ") cannot be read as money");
}

DateSerial AsDateOf(const MemFieldDef& def, const CellValue& value)
{
    switch (def.type) {
    case FieldType::DateTime:
    case FieldType::Float:
        return value.number;
    case FieldType::Integer:
    case FieldType::AutoInc:
        return static_cast<double>(value.integer);
    case FieldType::String:
    case FieldType::Memo:
        return TextAs(def, value, FieldType::DateTime).number;
    case FieldType::Boolean:
    case FieldType::Money:
        break;
    }
    // Boolean and Money fields have no date reading and throw.
    Misuse("field \"" + def.name + "\" (" + FieldTypeName(def.type) + ") cannot be read as a date");
}

bool AsBooleanOf(const MemFieldDef& def, const CellValue& value)
{
    switch (def.type) {
    case FieldType::Boolean:
    case FieldType::Integer:
    case FieldType::AutoInc:
        return value.integer != 0;
    case FieldType::String:
    case FieldType::Memo:
        return TextAs(def, value, FieldType::Boolean).integer != 0;
    case FieldType::Float:
    case FieldType::Money:
    case FieldType::DateTime:
        break;
    }
    // Float, Money and DateTime fields have no boolean reading and throw.
    Misuse("field \"" + def.name + "\" (" + FieldTypeName(def.type) + ") cannot be read as a boolean");
}

int DefaultDisplayWidth(const MemFieldDef& def)
{
    switch (def.type) {
    case FieldType::String:
        // A String field is as wide as its declared size; Memo and the numeric types default to
        // 10.
        return def.size;
    case FieldType::Memo:
        return 10;
    case FieldType::Boolean:
        return 5;
    case FieldType::DateTime:
        return 18;
    default:
        return 10;
    }
}

} // namespace memtable_detail

// ---- MemTable: cells by view position ---------------------------------------------------------

namespace {

std::uint32_t SlotAt(MemTable::Impl& impl, int row, int field)
{
    // The field is checked before the row, so a bad field index is reported even on an empty view.
    impl.CheckField(field);
    const auto& view = impl.View();
    if (row < 0 || row >= static_cast<int>(view.size())) {
        Misuse("row " + std::to_string(row) + " outside the view of " + std::to_string(view.size()) +
               " rows");
    }
    // The view maps visible row positions to storage slots, which is why the row is looked up here
    // rather than used as a slot.
    return view[static_cast<std::size_t>(row)];
}

// Reads the cell at a view position through one of the converters above.
template <class Convert> auto ReadAt(MemTable::Impl& impl, int row, int field, Convert convert)
{
    const std::uint32_t slot = SlotAt(impl, row, field);
    // Reads the stored cell through impl.Stored, not through Current as the MemField readers do.
    return convert(impl.defs[static_cast<std::size_t>(field)], impl.Stored(slot, field));
}

} // namespace

bool MemTable::IsNullAt(int row, int field) const
{
    return ReadAt(
        *m_impl, row, field, [](const MemFieldDef&, const CellValue& value) { return value.isNull; });
}

std::string MemTable::StringAt(int row, int field) const
{
    return ReadAt(*m_impl, row, field, [](const MemFieldDef& def, const CellValue& value) {
        return AsStringOf(def.type, value);
    });
}

std::int64_t MemTable::IntegerAt(int row, int field) const
{
    return ReadAt(*m_impl, row, field, AsIntegerOf);
}

double MemTable::FloatAt(int row, int field) const
{
    return ReadAt(*m_impl, row, field, AsFloatOf);
}

Money MemTable::MoneyAt(int row, int field) const
{
    return ReadAt(*m_impl, row, field, AsMoneyOf);
}

DateSerial MemTable::DateAt(int row, int field) const
{
    return ReadAt(*m_impl, row, field, AsDateOf);
}

bool MemTable::BooleanAt(int row, int field) const
{
    return ReadAt(*m_impl, row, field, AsBooleanOf);
}

std::string MemTable::DisplayTextAt(int row, int field) const
{
    // Applies the field's displayFormat, whereas StringAt gives the plain text.
    return ReadAt(*m_impl, row, field, DisplayTextOf);
}

} // namespace solvenda
