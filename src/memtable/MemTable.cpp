#include "memtable/MemTable.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <numeric>

#include "memtable/CzechCollation.h"
#include "memtable/FilterEvaluator.h"
#include "memtable/MemTableImpl.h"
#include "memtable/Utf8Text.h"
#include "platform/Encoding.h"
#include "platform/Locale.h"

namespace solvenda {

using memtable_detail::BufferCell;
using memtable_detail::CellValue;
using memtable_detail::MemColumn;

namespace memtable_detail {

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

namespace {

using memtable_detail::FoldName;

[[noreturn]] void Misuse(const std::string& message)
{
    throw MemTableUsageError("MemTable: " + message);
}

bool IsIntegerFamily(FieldType type)
{
    return type == FieldType::Integer || type == FieldType::AutoInc;
}

bool IsIntStorage(FieldType type)
{
    return IsIntegerFamily(type) || type == FieldType::Money;
}

bool IsDoubleStorage(FieldType type)
{
    return type == FieldType::Float || type == FieldType::DateTime;
}

// The key class of a field for master/detail matching: fields of one class match by value.
char KeyClass(FieldType type)
{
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
    return '?';
}

// Maps a double to an unsigned integer of the same order (-0 equal to +0).
std::uint64_t OrderedBits(double value)
{
    if (value == 0.0) {
        value = 0.0;
    }
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return (bits & 0x8000000000000000ull) != 0 ? ~bits : bits | 0x8000000000000000ull;
}

std::uint64_t OrderedBits(std::int64_t value)
{
    return static_cast<std::uint64_t>(value) ^ 0x8000000000000000ull;
}

std::string_view Trim(std::string_view text)
{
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
    return value < 10 ? "0" + std::to_string(value) : std::to_string(value);
}

std::string PlainDate(double serial)
{
    std::string text = FormatShortDate(serial);
    const TimeOfDay time = DecodeTime(serial);
    if (time.hour != 0 || time.minute != 0 || time.second != 0) {
        text += " " + std::to_string(time.hour) + ":" + TwoDigits(time.minute) + ":" + TwoDigits(time.second);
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
        if (!format.empty() && value.integer < 900'000'000'000'000LL &&
            value.integer > -900'000'000'000'000LL) {
            return Money::FromUnits(value.integer * 10000).Format(format);
        }
        break;
    case FieldType::Float:
        if (!format.empty() && std::isfinite(value.number) && std::fabs(value.number) < 9e14) {
            return Money::FromDouble(value.number).Format(format);
        }
        break;
    case FieldType::Money:
        return Money::FromUnits(value.integer).Format(format.empty() ? "0.00" : format);
    case FieldType::DateTime:
        if (!format.empty()) {
            return PictureDate(value.number, format);
        }
        break;
    case FieldType::Boolean:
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
    return std::nullopt;
}

// A text cell read as another type; a null or blank text gives that type's empty value.
BufferCell TextAs(const MemFieldDef& def, const CellValue& value, FieldType type)
{
    const std::string_view text = Trim(value.text);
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
        return RoundToInt64(static_cast<double>(value.integer) / 10000.0, def);
    case FieldType::Float:
    case FieldType::DateTime:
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
    Misuse("field \"" + def.name + "\" (" + FieldTypeName(def.type) + ") cannot be read as a boolean");
}

int DefaultDisplayWidth(const MemFieldDef& def)
{
    switch (def.type) {
    case FieldType::String:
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

} // namespace

// ---- Impl: helpers ----------------------------------------------------------------------------

int MemTable::Impl::FieldIndexOf(std::string_view name) const
{
    // Callers look fields up by name for every row they fill; short ASCII names are folded
    // without allocating.
    char folded[64];
    if (name.size() <= sizeof folded && IsAscii(name)) {
        for (std::size_t i = 0; i < name.size(); ++i) {
            const char c = name[i];
            folded[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        }
        const auto it = nameIndex.find(std::string_view(folded, name.size()));
        return it == nameIndex.end() ? -1 : it->second;
    }
    const auto it = nameIndex.find(FoldName(name));
    return it == nameIndex.end() ? -1 : it->second;
}

FilterParseResult MemTable::Impl::ParseFilterText(std::string_view text) const
{
    return ParseFilter(text, [this](std::string_view name) -> std::optional<FilterField> {
        const int index = FieldIndexOf(name);
        if (index < 0) {
            return std::nullopt;
        }
        return FilterField{index, defs[static_cast<std::size_t>(index)].type};
    });
}

void MemTable::Impl::CheckField(int index) const
{
    if (index < 0 || index >= static_cast<int>(defs.size())) {
        Misuse("no field with index " + std::to_string(index));
    }
}

CellValue MemTable::Impl::Stored(std::uint32_t slot, int field) const
{
    const MemColumn& column = columns[static_cast<std::size_t>(field)];
    CellValue value;
    value.isNull = column.IsNull(slot);
    const FieldType type = column.Type();
    if (IsIntStorage(type)) {
        value.integer = column.Int(slot);
    } else if (IsDoubleStorage(type)) {
        value.number = column.Double(slot);
    } else if (type == FieldType::Boolean) {
        value.integer = column.Bool(slot) ? 1 : 0;
    } else {
        value.text = column.Text(slot);
    }
    return value;
}

CellValue MemTable::Impl::Current(int field)
{
    CheckField(field);
    if (state != TableState::Browse) {
        const BufferCell& cell = buffer[static_cast<std::size_t>(field)];
        CellValue value;
        value.isNull = cell.isNull;
        value.integer = cell.integer;
        value.number = cell.number;
        value.text = cell.text;
        return value;
    }
    const std::optional<std::uint32_t> slot = CurrentSlot();
    if (!slot) {
        return {};
    }
    return Stored(*slot, field);
}

std::optional<std::uint32_t> MemTable::Impl::CurrentSlot()
{
    EnsureView();
    if (pos < 0 || pos >= static_cast<int>(view.size())) {
        return std::nullopt;
    }
    return view[static_cast<std::size_t>(pos)];
}

void MemTable::Impl::ResetBuffer()
{
    // Cleared in place: the texts keep their capacity for the next row.
    buffer.resize(defs.size());
    for (BufferCell& cell : buffer) {
        cell.isNull = true;
        cell.integer = 0;
        cell.number = 0.0;
        cell.text.clear();
    }
}

std::uint32_t MemTable::Impl::AppendSlot()
{
    if (slotCount == std::numeric_limits<std::uint32_t>::max() - 1) {
        throw std::length_error("MemTable: too many rows");
    }
    const std::uint32_t slot = slotCount++;
    for (MemColumn& column : columns) {
        column.AppendNull();
    }
    if ((slot & 63u) == 0) {
        deletedBits.push_back(0);
    }
    return slot;
}

void MemTable::Impl::WriteBuffer(std::uint32_t slot)
{
    for (std::size_t f = 0; f < defs.size(); ++f) {
        const BufferCell& cell = buffer[f];
        MemColumn& column = columns[f];
        if (cell.isNull) {
            column.SetNull(slot);
            continue;
        }
        const FieldType type = defs[f].type;
        if (IsIntStorage(type)) {
            column.SetInt(slot, cell.integer);
        } else if (IsDoubleStorage(type)) {
            column.SetDouble(slot, cell.number);
        } else if (type == FieldType::Boolean) {
            column.SetBool(slot, cell.integer != 0);
        } else {
            column.SetText(slot, cell.text);
        }
    }
}

bool MemTable::Impl::BufferDiffers(std::uint32_t slot, int field) const
{
    const CellValue before = Stored(slot, field);
    const BufferCell& after = buffer[static_cast<std::size_t>(field)];
    return before.isNull != after.isNull || before.integer != after.integer ||
           OrderedBits(before.number) != OrderedBits(after.number) || before.text != after.text;
}

void MemTable::Impl::ClearRows()
{
    for (MemColumn& column : columns) {
        column.Clear();
    }
    slotCount = 0;
    deletedBits = {};
    deletedCount = 0;
    ++generation;
    groups.clear();
    groupsValid = false;
    view = {};
    ++viewVersion;
    pos = -1;
    eof = true;
    bof = true;
    state = TableState::Browse;
    modified = false;
    for (std::size_t f = 0; f < defs.size(); ++f) {
        autoIncNext[f] = defs[f].autoIncFirst;
    }
}

// ---- Impl: view -------------------------------------------------------------------------------

const std::vector<std::uint32_t>& MemTable::Impl::View()
{
    EnsureView();
    return view;
}

bool MemTable::Impl::PassesFilter(std::uint32_t slot) const
{
    if (!filtered || filter.IsEmpty()) {
        return true;
    }
    return !memtable_detail::SelectRows(filter, columns, &slot, 1).empty();
}

bool MemTable::Impl::IsVisible(std::uint32_t slot)
{
    if (IsDeleted(slot)) {
        return false;
    }
    if (master != nullptr) {
        if (!linkedKey) {
            return false;
        }
        const std::optional<std::string> key = KeyOf(slot, detailIndexes);
        if (!key || *key != *linkedKey) {
            return false;
        }
    }
    return PassesFilter(slot);
}

bool MemTable::Impl::SortsBefore(std::uint32_t a, std::uint32_t b) const
{
    if (sortIndex < 0) {
        return a < b;
    }
    const MemColumn& column = columns[static_cast<std::size_t>(sortIndex)];
    const bool descending = sortOrder == SortOrder::Descending;
    const bool nullA = column.IsNull(a);
    const bool nullB = column.IsNull(b);
    if (nullA || nullB) {
        if (nullA && nullB) {
            return a < b;
        }
        return descending ? nullB : nullA;
    }
    int order = 0;
    const FieldType type = column.Type();
    if (IsIntStorage(type)) {
        order = column.Int(a) < column.Int(b) ? -1 : column.Int(a) > column.Int(b) ? 1 : 0;
    } else if (IsDoubleStorage(type)) {
        const std::uint64_t x = OrderedBits(column.Double(a));
        const std::uint64_t y = OrderedBits(column.Double(b));
        order = x < y ? -1 : x > y ? 1 : 0;
    } else if (type == FieldType::Boolean) {
        order = static_cast<int>(column.Bool(a)) - static_cast<int>(column.Bool(b));
    } else {
        order = CompareCollated(column.Text(a), column.Text(b));
    }
    if (descending) {
        order = -order;
    }
    return order != 0 ? order < 0 : a < b;
}

namespace {

__extension__ using SortKey = unsigned __int128;

// Sorts `rows` (in slot order on entry) by `column`; equal values keep slot order.
void SortRows(std::vector<std::uint32_t>& rows, const MemColumn& column, bool descending)
{
    std::vector<std::uint32_t> nulls;
    std::vector<std::uint32_t> values;
    values.reserve(rows.size());
    for (const std::uint32_t slot : rows) {
        (column.IsNull(slot) ? nulls : values).push_back(slot);
    }
    const FieldType type = column.Type();
    if (type == FieldType::String || type == FieldType::Memo) {
        std::string keys;
        std::vector<std::size_t> offsets;
        offsets.reserve(values.size() + 1);
        for (const std::uint32_t slot : values) {
            offsets.push_back(keys.size());
            AppendCollationKey(column.Text(slot), keys);
        }
        offsets.push_back(keys.size());
        std::vector<std::uint32_t> order(values.size());
        std::iota(order.begin(), order.end(), 0u);
        const std::string_view all(keys);
        auto keyOf = [&](std::uint32_t i) { return all.substr(offsets[i], offsets[i + 1] - offsets[i]); };
        std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
            const int c = keyOf(x).compare(keyOf(y));
            if (c != 0) {
                return descending ? c > 0 : c < 0;
            }
            return x < y;
        });
        std::vector<std::uint32_t> sorted;
        sorted.reserve(values.size());
        for (const std::uint32_t i : order) {
            sorted.push_back(values[i]);
        }
        values = std::move(sorted);
    } else {
        std::vector<SortKey> keys(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const std::uint32_t slot = values[i];
            std::uint64_t key = 0;
            if (IsIntStorage(type)) {
                key = OrderedBits(column.Int(slot));
            } else if (IsDoubleStorage(type)) {
                key = OrderedBits(column.Double(slot));
            } else {
                key = column.Bool(slot) ? 1 : 0;
            }
            if (descending) {
                key = ~key;
            }
            keys[i] = (static_cast<SortKey>(key) << 32) | slot;
        }
        std::sort(keys.begin(), keys.end());
        for (std::size_t i = 0; i < keys.size(); ++i) {
            values[i] = static_cast<std::uint32_t>(keys[i] & 0xFFFFFFFFu);
        }
    }
    if (nulls.empty()) {
        rows = std::move(values);
        return;
    }
    rows.clear();
    if (descending) {
        rows.insert(rows.end(), values.begin(), values.end());
        rows.insert(rows.end(), nulls.begin(), nulls.end());
    } else {
        rows.insert(rows.end(), nulls.begin(), nulls.end());
        rows.insert(rows.end(), values.begin(), values.end());
    }
}

} // namespace

void MemTable::Impl::RebuildView(bool keepCurrent)
{
    std::optional<std::uint32_t> previous;
    if (keepCurrent && !viewStale && pos >= 0 && pos < static_cast<int>(view.size())) {
        previous = view[static_cast<std::size_t>(pos)];
    }
    viewStale = false;
    ++viewVersion;

    std::vector<std::uint32_t> candidates;
    const bool dense = master == nullptr && deletedCount == 0;
    if (master != nullptr) {
        linkedKey = MasterKey();
        if (linkedKey) {
            EnsureGroups();
            const auto it = groups.find(*linkedKey);
            if (it != groups.end()) {
                for (const std::uint32_t slot : it->second) {
                    if (!IsDeleted(slot)) {
                        candidates.push_back(slot);
                    }
                }
            }
        }
    } else if (!dense) {
        candidates.reserve(slotCount - deletedCount);
        for (std::uint32_t slot = 0; slot < slotCount; ++slot) {
            if (!IsDeleted(slot)) {
                candidates.push_back(slot);
            }
        }
    }

    const FilterExpression none;
    const FilterExpression& active = filtered ? filter : none;
    if (dense) {
        view = memtable_detail::SelectRows(active, columns, nullptr, slotCount);
    } else if (!active.IsEmpty()) {
        view = memtable_detail::SelectRows(active, columns, candidates.data(), candidates.size());
    } else {
        view = std::move(candidates);
    }
    if (sortIndex >= 0) {
        SortRows(view, columns[static_cast<std::size_t>(sortIndex)], sortOrder == SortOrder::Descending);
    }

    pos = view.empty() ? -1 : 0;
    if (previous) {
        // Unsorted views stand in slot order, so the row is found by halving.
        const auto it = sortIndex < 0 ? std::lower_bound(view.begin(), view.end(), *previous)
                                      : std::find(view.begin(), view.end(), *previous);
        if (it != view.end() && *it == *previous) {
            pos = static_cast<int>(it - view.begin());
        }
    }
    eof = view.empty();
    bof = view.empty() || pos == 0;
}

std::vector<std::uint32_t> MemTable::Impl::AllRowsSorted() const
{
    std::vector<std::uint32_t> rows;
    rows.reserve(slotCount - deletedCount);
    for (std::uint32_t slot = 0; slot < slotCount; ++slot) {
        if (!IsDeleted(slot)) {
            rows.push_back(slot);
        }
    }
    if (sortIndex >= 0) {
        SortRows(rows, columns[static_cast<std::size_t>(sortIndex)], sortOrder == SortOrder::Descending);
    }
    return rows;
}

void MemTable::Impl::StorageReplaced()
{
    ++generation;
    columnVersions.resize(defs.size());
    for (std::uint64_t& version : columnVersions) {
        ++version;
    }
    groups.clear();
    groupsValid = false;
    state = TableState::Browse;
    modified = false;
    buffer.assign(defs.size(), BufferCell{});
    if (!sortField.empty()) {
        sortIndex = FieldIndexOf(sortField);
        if (sortIndex < 0) {
            sortField.clear();
        }
    }
    if (!filterText.empty()) {
        FilterParseResult parsed = ParseFilterText(filterText);
        if (parsed.Ok()) {
            filter = std::move(*parsed.expression);
        } else {
            filterText.clear();
            filter = FilterExpression{};
        }
    }
    viewStale = false;
    RebuildView(false);
    NotifyData();
    DetailsFollow();
}

bool MemTable::Impl::InPlace(int row) const
{
    const auto at = static_cast<std::size_t>(row);
    return (at == 0 || SortsBefore(view[at - 1], view[at])) &&
           (at + 1 >= view.size() || SortsBefore(view[at], view[at + 1]));
}

void MemTable::Impl::InsertIntoView(std::uint32_t slot)
{
    const auto it =
        std::lower_bound(view.begin(), view.end(), slot, [this](std::uint32_t a, std::uint32_t b) {
            return SortsBefore(a, b);
        });
    const auto at = it - view.begin();
    view.insert(it, slot);
    pos = static_cast<int>(at);
}

// ---- Impl: master/detail ----------------------------------------------------------------------

std::optional<std::string> MemTable::Impl::KeyOf(std::uint32_t slot, const std::vector<int>& fields) const
{
    std::string key;
    for (const int field : fields) {
        const MemColumn& column = columns[static_cast<std::size_t>(field)];
        if (column.IsNull(slot)) {
            return std::nullopt;
        }
        const FieldType type = column.Type();
        key.push_back(KeyClass(type));
        std::uint64_t bits = 0;
        if (IsIntStorage(type)) {
            bits = static_cast<std::uint64_t>(column.Int(slot));
        } else if (IsDoubleStorage(type)) {
            bits = OrderedBits(column.Double(slot));
        } else if (type == FieldType::Boolean) {
            bits = column.Bool(slot) ? 1 : 0;
        } else {
            const std::string_view text = column.Text(slot);
            bits = text.size();
            key.append(reinterpret_cast<const char*>(&bits), sizeof bits);
            key.append(text);
            continue;
        }
        key.append(reinterpret_cast<const char*>(&bits), sizeof bits);
    }
    return key;
}

std::optional<std::string> MemTable::Impl::MasterKey() const
{
    Impl& m = *master->m_impl;
    if (m.state == TableState::Insert) {
        return std::nullopt;
    }
    const std::optional<std::uint32_t> slot = m.CurrentSlot();
    if (!slot) {
        return std::nullopt;
    }
    return m.KeyOf(*slot, masterIndexes);
}

void MemTable::Impl::EnsureGroups()
{
    if (groupsValid) {
        return;
    }
    groups.clear();
    for (std::uint32_t slot = 0; slot < slotCount; ++slot) {
        if (IsDeleted(slot)) {
            continue;
        }
        if (std::optional<std::string> key = KeyOf(slot, detailIndexes)) {
            groups[std::move(*key)].push_back(slot);
        }
    }
    groupsValid = true;
}

void MemTable::Impl::MasterChanged()
{
    if (viewStale) {
        return;
    }
    if (MasterKey() == linkedKey) {
        return;
    }
    viewStale = true;
    NotifyData();
    DetailsFollow();
}

void MemTable::Impl::DetailsFollow()
{
    const std::vector<MemTable*> current = details;
    for (MemTable* detail : current) {
        detail->m_impl->MasterChanged();
    }
}

// ---- Impl: notifications ----------------------------------------------------------------------

void MemTable::Impl::NotifyData()
{
    if (disableCount > 0) {
        return;
    }
    const std::vector<MemTableListener*> current = listeners;
    for (MemTableListener* listener : current) {
        listener->DataChanged(self);
    }
}

void MemTable::Impl::NotifyRow(int row)
{
    if (disableCount > 0) {
        return;
    }
    const std::vector<MemTableListener*> current = listeners;
    for (MemTableListener* listener : current) {
        listener->RowChanged(self, row);
    }
}

void MemTable::Impl::NotifyMoved()
{
    if (disableCount == 0) {
        const std::vector<MemTableListener*> current = listeners;
        for (MemTableListener* listener : current) {
            listener->CurrentRowMoved(self);
        }
    }
    DetailsFollow();
}

// ---- Impl: cursor -----------------------------------------------------------------------------

void MemTable::Impl::CheckBrowseMode()
{
    if (state == TableState::Browse) {
        return;
    }
    if (modified) {
        self.Post();
    } else {
        self.Cancel();
    }
}

void MemTable::Impl::SetPosition(int newPos)
{
    const int old = pos;
    pos = newPos;
    if (old != newPos) {
        NotifyMoved();
    }
}

// ---- MemField ---------------------------------------------------------------------------------

const MemFieldDef& MemField::Def() const
{
    return m_table->FieldDef(m_index);
}

bool MemField::IsNull() const
{
    return m_table->m_impl->Current(m_index).isNull;
}

std::string MemField::AsString() const
{
    return AsStringOf(Def().type, m_table->m_impl->Current(m_index));
}

std::int64_t MemField::AsInteger() const
{
    return AsIntegerOf(Def(), m_table->m_impl->Current(m_index));
}

double MemField::AsFloat() const
{
    return AsFloatOf(Def(), m_table->m_impl->Current(m_index));
}

Money MemField::AsMoney() const
{
    return AsMoneyOf(Def(), m_table->m_impl->Current(m_index));
}

DateSerial MemField::AsDate() const
{
    return AsDateOf(Def(), m_table->m_impl->Current(m_index));
}

bool MemField::AsBoolean() const
{
    return AsBooleanOf(Def(), m_table->m_impl->Current(m_index));
}

std::string MemField::DisplayText() const
{
    return DisplayTextOf(Def(), m_table->m_impl->Current(m_index));
}

namespace {

const MemFieldDef& DefOf(MemTable::Impl& impl, int index)
{
    impl.CheckField(index);
    return impl.defs[static_cast<std::size_t>(index)];
}

// Puts a converted value into the pending row.
// The pending row's cell `index`, once writing it is allowed; marks the row modified.
BufferCell& Writable(MemTable::Impl& impl, int index)
{
    const MemFieldDef& def = DefOf(impl, index);
    if (impl.state == TableState::Browse) {
        Misuse("field \"" + def.name + "\" written outside Edit or Append");
    }
    if (def.type == FieldType::AutoInc) {
        Misuse("auto-increment field \"" + def.name + "\" is read-only");
    }
    impl.modified = true;
    return impl.buffer[static_cast<std::size_t>(index)];
}

void Store(MemTable::Impl& impl, int index, BufferCell value)
{
    Writable(impl, index) = std::move(value);
}

[[noreturn]] void CannotWrite(const MemFieldDef& def, const char* what)
{
    Misuse(std::string("field \"") + def.name + "\" (" + FieldTypeName(def.type) + ") cannot take " + what);
}

} // namespace

void MemField::SetString(std::string_view value)
{
    MemTable::Impl& impl = *m_table->m_impl;
    const MemFieldDef& def = DefOf(impl, m_index);
    if (IsTextType(def.type)) {
        // Written in place: rows filled one after another reuse the cell's text buffer.
        const std::string_view text =
            def.type == FieldType::String
                ? memtable_detail::CutToCharacters(value, static_cast<std::size_t>(def.size))
                : value;
        BufferCell& cell = Writable(impl, m_index);
        cell.isNull = false;
        cell.integer = 0;
        cell.number = 0.0;
        cell.text.assign(text);
        return;
    }
    BufferCell cell;
    if (const std::string_view text = Trim(value); !text.empty()) {
        std::optional<BufferCell> parsed = ParseCell(def.type, def, text);
        if (!parsed) {
            Misuse("\"" + std::string(text) + "\" is no valid value for field \"" + def.name + "\" (" +
                   FieldTypeName(def.type) + ")");
        }
        cell = std::move(*parsed);
    }
    Store(impl, m_index, std::move(cell));
}

void MemField::SetInteger(std::int64_t value)
{
    MemTable::Impl& impl = *m_table->m_impl;
    const MemFieldDef& def = DefOf(impl, m_index);
    switch (def.type) {
    case FieldType::String:
    case FieldType::Memo:
        SetString(std::to_string(value));
        return;
    case FieldType::Integer:
    case FieldType::AutoInc:
        Store(impl, m_index, IntegerCell(value));
        return;
    case FieldType::Boolean:
        Store(impl, m_index, IntegerCell(value != 0 ? 1 : 0));
        return;
    case FieldType::Money:
        if (value >= 900'000'000'000'000LL || value <= -900'000'000'000'000LL) {
            Misuse("value out of the range of money for field \"" + def.name + "\"");
        }
        Store(impl, m_index, IntegerCell(value * 10000));
        return;
    case FieldType::Float:
    case FieldType::DateTime:
        Store(impl, m_index, NumberCell(static_cast<double>(value)));
        return;
    }
}

void MemField::SetFloat(double value)
{
    MemTable::Impl& impl = *m_table->m_impl;
    const MemFieldDef& def = DefOf(impl, m_index);
    switch (def.type) {
    case FieldType::String:
    case FieldType::Memo:
        SetString(FormatPlainNumber(value));
        return;
    case FieldType::Float:
    case FieldType::DateTime:
        Store(impl, m_index, NumberCell(value));
        return;
    case FieldType::Money:
        Store(impl, m_index, IntegerCell(MoneyUnitsOf(value, def)));
        return;
    case FieldType::Integer:
    case FieldType::AutoInc:
        Store(impl, m_index, IntegerCell(RoundToInt64(value, def)));
        return;
    case FieldType::Boolean:
        break;
    }
    CannotWrite(def, "a number");
}

void MemField::SetMoney(Money value)
{
    MemTable::Impl& impl = *m_table->m_impl;
    const MemFieldDef& def = DefOf(impl, m_index);
    switch (def.type) {
    case FieldType::String:
    case FieldType::Memo:
        SetString(value.PlainText(ProgramLocale().decimalSeparator));
        return;
    case FieldType::Money:
        Store(impl, m_index, IntegerCell(value.Units()));
        return;
    case FieldType::Float:
        Store(impl, m_index, NumberCell(value.ToDouble()));
        return;
    default:
        break;
    }
    CannotWrite(def, "money");
}

void MemField::SetDate(DateSerial value)
{
    MemTable::Impl& impl = *m_table->m_impl;
    const MemFieldDef& def = DefOf(impl, m_index);
    if (IsTextType(def.type)) {
        SetString(PlainDate(value));
        return;
    }
    if (def.type != FieldType::DateTime && def.type != FieldType::Float) {
        CannotWrite(def, "a date");
    }
    Store(impl, m_index, NumberCell(value));
}

void MemField::SetBoolean(bool value)
{
    MemTable::Impl& impl = *m_table->m_impl;
    const MemFieldDef& def = DefOf(impl, m_index);
    if (IsTextType(def.type)) {
        SetString(value ? "True" : "False");
        return;
    }
    if (def.type != FieldType::Boolean && def.type != FieldType::Integer) {
        CannotWrite(def, "a boolean");
    }
    Store(impl, m_index, IntegerCell(value ? 1 : 0));
}

void MemField::Clear()
{
    Store(*m_table->m_impl, m_index, BufferCell{});
}

// ---- MemTable: fields -------------------------------------------------------------------------

MemTable::MemTable()
    : m_impl(std::make_unique<Impl>(*this))
{}

MemTable::~MemTable()
{
    // Nothing here may throw: the lists are taken over rather than copied, details fall back to
    // all their rows lazily, and a listener that throws is not heard further.
    Impl& impl = *m_impl;
    std::vector<MemTableListener*> listeners;
    listeners.swap(impl.listeners);
    for (MemTableListener* listener : listeners) {
        try {
            listener->TableDestroyed(*this);
        } catch (...) {
        }
    }
    std::vector<MemTable*> details;
    details.swap(impl.details);
    for (MemTable* detail : details) {
        Impl& d = *detail->m_impl;
        d.master = nullptr;
        d.masterIndexes.clear();
        d.detailIndexes.clear();
        d.masterFieldsText.clear();
        d.detailFieldsText.clear();
        d.linkedKey.reset();
        d.groups.clear();
        d.groupsValid = false;
        d.viewStale = true;
        try {
            d.NotifyData();
        } catch (...) {
        }
    }
    if (impl.master != nullptr) {
        auto& siblings = impl.master->m_impl->details;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
}

int MemTable::AddField(MemFieldDef def)
{
    Impl& impl = *m_impl;
    if (impl.state != TableState::Browse) {
        Misuse("field \"" + def.name + "\" added while a row is being edited");
    }
    if (def.name.empty()) {
        Misuse("a field needs a name");
    }
    if (impl.FieldIndexOf(def.name) >= 0) {
        Misuse("field \"" + def.name + "\" defined twice");
    }
    if (def.type == FieldType::String && def.size <= 0) {
        Misuse("string field \"" + def.name + "\" needs a positive size");
    }
    if (def.type != FieldType::String) {
        def.size = 0;
    }
    if (def.displayWidth <= 0) {
        def.displayWidth = DefaultDisplayWidth(def);
    }
    const int index = static_cast<int>(impl.defs.size());
    impl.nameIndex.emplace(FoldName(def.name), index);
    MemColumn column(def.type);
    column.Reserve(impl.slotCount);
    for (std::uint32_t slot = 0; slot < impl.slotCount; ++slot) {
        column.AppendNull();
    }
    impl.columns.push_back(std::move(column));
    impl.autoIncNext.push_back(def.autoIncFirst);
    impl.columnVersions.push_back(0);
    impl.defs.push_back(std::move(def));
    impl.buffer.resize(impl.defs.size());
    return index;
}

int MemTable::AddString(std::string name, int size)
{
    MemFieldDef def;
    def.name = std::move(name);
    def.type = FieldType::String;
    def.size = size;
    return AddField(std::move(def));
}

int MemTable::AddField(std::string name, FieldType type)
{
    MemFieldDef def;
    def.name = std::move(name);
    def.type = type;
    return AddField(std::move(def));
}

int MemTable::FieldCount() const
{
    return static_cast<int>(m_impl->defs.size());
}

const MemFieldDef& MemTable::FieldDef(int index) const
{
    m_impl->CheckField(index);
    return m_impl->defs[static_cast<std::size_t>(index)];
}

int MemTable::FieldIndex(std::string_view name) const
{
    return m_impl->FieldIndexOf(name);
}

MemField MemTable::FieldByName(std::string_view name)
{
    const int index = m_impl->FieldIndexOf(name);
    if (index < 0) {
        Misuse("no field \"" + std::string(name) + "\"");
    }
    return MemField(*this, index);
}

MemField MemTable::Fields(int index)
{
    m_impl->CheckField(index);
    return MemField(*this, index);
}

void MemTable::SetDisplayFormat(int index, std::string format)
{
    m_impl->CheckField(index);
    m_impl->defs[static_cast<std::size_t>(index)].displayFormat = std::move(format);
    m_impl->NotifyData();
}

void MemTable::SetDisplayWidth(int index, int width)
{
    m_impl->CheckField(index);
    m_impl->defs[static_cast<std::size_t>(index)].displayWidth = width;
    m_impl->NotifyData();
}

void MemTable::SetDisplayLabel(int index, std::string label)
{
    m_impl->CheckField(index);
    m_impl->defs[static_cast<std::size_t>(index)].displayLabel = std::move(label);
    m_impl->NotifyData();
}

std::int64_t MemTable::NextAutoInc(int index) const
{
    m_impl->CheckField(index);
    return m_impl->autoIncNext[static_cast<std::size_t>(index)];
}

void MemTable::Reset()
{
    Impl& impl = *m_impl;
    ClearMasterLink();
    const std::vector<MemTable*> details = impl.details;
    for (MemTable* detail : details) {
        detail->ClearMasterLink();
    }
    impl.ClearRows();
    impl.defs.clear();
    impl.columns.clear();
    impl.autoIncNext.clear();
    impl.columnVersions.clear();
    impl.nameIndex.clear();
    impl.buffer.clear();
    impl.locateIndex = Impl::LocateIndex{};
    impl.sortField.clear();
    impl.sortIndex = -1;
    impl.sortOrder = SortOrder::Ascending;
    impl.filterText.clear();
    impl.filter = FilterExpression{};
    impl.filtered = false;
    impl.NotifyData();
}

void MemTable::EmptyTable()
{
    Impl& impl = *m_impl;
    impl.ClearRows();
    impl.viewStale = false;
    if (impl.master != nullptr) {
        impl.linkedKey = impl.MasterKey();
    }
    impl.NotifyData();
    impl.DetailsFollow();
}

// ---- MemTable: view and cursor ----------------------------------------------------------------

int MemTable::RecordCount() const
{
    return static_cast<int>(m_impl->View().size());
}

int MemTable::TotalRowCount() const
{
    return static_cast<int>(m_impl->slotCount - m_impl->deletedCount);
}

int MemTable::CurrentRow() const
{
    m_impl->EnsureView();
    return m_impl->pos;
}

void MemTable::MoveTo(int row)
{
    Impl& impl = *m_impl;
    impl.CheckBrowseMode();
    const auto& view = impl.View();
    if (view.empty()) {
        return;
    }
    impl.eof = false;
    impl.bof = false;
    impl.SetPosition(std::clamp(row, 0, static_cast<int>(view.size()) - 1));
}

void MemTable::First()
{
    Impl& impl = *m_impl;
    impl.CheckBrowseMode();
    const auto& view = impl.View();
    impl.bof = true;
    impl.eof = view.empty();
    impl.SetPosition(view.empty() ? -1 : 0);
}

void MemTable::Last()
{
    Impl& impl = *m_impl;
    impl.CheckBrowseMode();
    const auto& view = impl.View();
    impl.eof = true;
    impl.bof = view.empty();
    impl.SetPosition(static_cast<int>(view.size()) - 1);
}

void MemTable::Next()
{
    Impl& impl = *m_impl;
    impl.CheckBrowseMode();
    const auto& view = impl.View();
    impl.bof = view.empty();
    if (impl.pos + 1 < static_cast<int>(view.size())) {
        impl.eof = false;
        impl.SetPosition(impl.pos + 1);
    } else {
        impl.eof = true;
    }
}

void MemTable::Prior()
{
    Impl& impl = *m_impl;
    impl.CheckBrowseMode();
    const auto& view = impl.View();
    impl.eof = view.empty();
    if (impl.pos > 0) {
        impl.bof = false;
        impl.SetPosition(impl.pos - 1);
    } else {
        impl.bof = true;
    }
}

bool MemTable::Eof() const
{
    m_impl->EnsureView();
    return m_impl->eof;
}

bool MemTable::Bof() const
{
    m_impl->EnsureView();
    return m_impl->bof;
}

Bookmark MemTable::GetBookmark() const
{
    const std::optional<std::uint32_t> slot = m_impl->CurrentSlot();
    if (!slot) {
        return {};
    }
    return {*slot, m_impl->generation};
}

bool MemTable::BookmarkValid(const Bookmark& bookmark) const
{
    const Impl& impl = *m_impl;
    return bookmark.IsSet() && bookmark.generation == impl.generation && bookmark.slot < impl.slotCount &&
           !impl.IsDeleted(bookmark.slot);
}

bool MemTable::GotoBookmark(const Bookmark& bookmark)
{
    if (!BookmarkValid(bookmark)) {
        return false;
    }
    Impl& impl = *m_impl;
    impl.CheckBrowseMode();
    const auto& view = impl.View();
    const auto it = std::find(view.begin(), view.end(), bookmark.slot);
    if (it == view.end()) {
        return false;
    }
    impl.eof = false;
    impl.bof = false;
    impl.SetPosition(static_cast<int>(it - view.begin()));
    return true;
}

// ---- MemTable: editing ------------------------------------------------------------------------

TableState MemTable::State() const
{
    return m_impl->state;
}

void MemTable::Append()
{
    Impl& impl = *m_impl;
    impl.CheckBrowseMode();
    impl.ResetBuffer();
    for (std::size_t f = 0; f < impl.defs.size(); ++f) {
        if (impl.defs[f].type == FieldType::AutoInc) {
            impl.buffer[f].isNull = false;
            impl.buffer[f].integer = impl.autoIncNext[f]++;
        }
    }
    if (impl.master != nullptr) {
        Impl& m = *impl.master->m_impl;
        const std::optional<std::uint32_t> masterSlot =
            m.state == TableState::Insert ? std::nullopt : m.CurrentSlot();
        if (masterSlot) {
            for (std::size_t k = 0; k < impl.detailIndexes.size(); ++k) {
                const auto detailField = static_cast<std::size_t>(impl.detailIndexes[k]);
                if (impl.defs[detailField].type == FieldType::AutoInc) {
                    continue;
                }
                const CellValue value = m.Stored(*masterSlot, impl.masterIndexes[k]);
                BufferCell& cell = impl.buffer[detailField];
                cell.isNull = value.isNull;
                cell.integer = value.integer;
                cell.number = value.number;
                cell.text.assign(value.text);
            }
        }
    }
    impl.state = TableState::Insert;
    impl.modified = false;
}

void MemTable::Edit()
{
    Impl& impl = *m_impl;
    if (impl.state == TableState::Edit) {
        return;
    }
    impl.CheckBrowseMode();
    const std::optional<std::uint32_t> slot = impl.CurrentSlot();
    if (!slot) {
        Misuse("Edit on an empty view");
    }
    impl.ResetBuffer();
    for (std::size_t f = 0; f < impl.defs.size(); ++f) {
        const CellValue value = impl.Stored(*slot, static_cast<int>(f));
        BufferCell& cell = impl.buffer[f];
        cell.isNull = value.isNull;
        cell.integer = value.integer;
        cell.number = value.number;
        cell.text.assign(value.text);
    }
    impl.editSlot = *slot;
    impl.state = TableState::Edit;
    impl.modified = false;
}

void MemTable::Post()
{
    Impl& impl = *m_impl;
    if (impl.state == TableState::Browse) {
        return;
    }
    impl.EnsureView();
    if (impl.state == TableState::Insert) {
        const std::uint32_t slot = impl.AppendSlot();
        impl.WriteBuffer(slot);
        impl.state = TableState::Browse;
        impl.modified = false;
        if (impl.groupsValid) {
            if (std::optional<std::string> key = impl.KeyOf(slot, impl.detailIndexes)) {
                impl.groups[std::move(*key)].push_back(slot);
            }
        }
        if (impl.IsVisible(slot)) {
            const bool indexWasValid = impl.LocateIndexValid();
            impl.InsertIntoView(slot);
            ++impl.viewVersion;
            impl.eof = false;
            impl.bof = false;
            Impl::LocateIndex& index = impl.locateIndex;
            if (indexWasValid && impl.pos + 1 == static_cast<int>(impl.view.size())) {
                index.firstRow.emplace(impl.LocateKeyOf(slot, index.field, index.caseInsensitive), impl.pos);
                index.viewVersion = impl.viewVersion;
            }
        } else {
            impl.pos = std::min(impl.pos, static_cast<int>(impl.view.size()) - 1);
        }
        impl.NotifyData();
        impl.DetailsFollow();
        return;
    }

    const std::uint32_t slot = impl.editSlot;
    bool keyChanged = false;
    for (std::size_t f = 0; f < impl.defs.size(); ++f) {
        if (impl.BufferDiffers(slot, static_cast<int>(f))) {
            ++impl.columnVersions[f];
            keyChanged = keyChanged || std::find(impl.detailIndexes.begin(),
                                                 impl.detailIndexes.end(),
                                                 static_cast<int>(f)) != impl.detailIndexes.end();
        }
    }
    impl.WriteBuffer(slot);
    impl.state = TableState::Browse;
    impl.modified = false;
    if (keyChanged) {
        impl.groupsValid = false;
    }
    int oldPos = -1;
    if (impl.pos >= 0 && impl.pos < static_cast<int>(impl.view.size()) &&
        impl.view[static_cast<std::size_t>(impl.pos)] == slot) {
        oldPos = impl.pos;
    } else {
        const auto it = std::find(impl.view.begin(), impl.view.end(), slot);
        oldPos = it == impl.view.end() ? -1 : static_cast<int>(it - impl.view.begin());
    }
    const bool visible = impl.IsVisible(slot);
    if (oldPos >= 0 && visible && impl.InPlace(oldPos)) {
        // The common case (a flag or a sum changed): no reordering, the row is repainted.
        impl.pos = oldPos;
        impl.NotifyRow(oldPos);
    } else {
        if (oldPos >= 0) {
            impl.view.erase(impl.view.begin() + oldPos);
        }
        if (visible) {
            impl.InsertIntoView(slot);
        } else {
            impl.pos = std::min(oldPos >= 0 ? oldPos : impl.pos, static_cast<int>(impl.view.size()) - 1);
            impl.eof = impl.view.empty();
        }
        ++impl.viewVersion;
        impl.NotifyData();
    }
    impl.DetailsFollow();
}

void MemTable::Cancel()
{
    Impl& impl = *m_impl;
    impl.state = TableState::Browse;
    impl.modified = false;
}

void MemTable::Delete()
{
    Impl& impl = *m_impl;
    if (impl.state == TableState::Insert) {
        Cancel();
        return;
    }
    Cancel();
    const std::optional<std::uint32_t> slot = impl.CurrentSlot();
    if (!slot) {
        return;
    }
    impl.deletedBits[*slot >> 6] |= std::uint64_t{1} << (*slot & 63u);
    ++impl.deletedCount;
    for (MemColumn& column : impl.columns) {
        column.SetNull(*slot);
    }
    impl.view.erase(impl.view.begin() + impl.pos);
    ++impl.viewVersion;
    impl.pos = std::min(impl.pos, static_cast<int>(impl.view.size()) - 1);
    impl.eof = impl.view.empty();
    impl.bof = impl.view.empty();
    impl.NotifyData();
    impl.DetailsFollow();
}

// ---- MemTable: sort, filter, locate -----------------------------------------------------------

bool MemTable::SortBy(std::string_view fieldName, SortOrder order)
{
    Impl& impl = *m_impl;
    int index = -1;
    if (!fieldName.empty()) {
        index = impl.FieldIndexOf(fieldName);
        if (index < 0) {
            return false;
        }
    }
    impl.CheckBrowseMode();
    impl.EnsureView();
    impl.sortIndex = index;
    impl.sortField = index < 0 ? std::string() : std::string(fieldName);
    impl.sortOrder = order;
    impl.RebuildView(true);
    impl.NotifyData();
    impl.DetailsFollow();
    return true;
}

bool MemTable::SortBy(std::string_view fieldName)
{
    return SortBy(fieldName, m_impl->sortOrder);
}

void MemTable::SetSortOrder(SortOrder order)
{
    m_impl->sortOrder = order;
}

SortOrder MemTable::GetSortOrder() const
{
    return m_impl->sortOrder;
}

const std::string& MemTable::SortField() const
{
    return m_impl->sortField;
}

std::optional<TableError> MemTable::SetFilter(std::string_view text)
{
    Impl& impl = *m_impl;
    FilterParseResult parsed = impl.ParseFilterText(text);
    if (!parsed.Ok()) {
        return parsed.error;
    }
    impl.CheckBrowseMode();
    impl.EnsureView();
    impl.filterText = std::string(text);
    impl.filter = std::move(*parsed.expression);
    if (impl.filtered) {
        impl.RebuildView(true);
        impl.NotifyData();
        impl.DetailsFollow();
    }
    return std::nullopt;
}

const std::string& MemTable::Filter() const
{
    return m_impl->filterText;
}

void MemTable::SetFiltered(bool filtered)
{
    Impl& impl = *m_impl;
    if (impl.filtered == filtered) {
        return;
    }
    impl.CheckBrowseMode();
    impl.EnsureView();
    impl.filtered = filtered;
    impl.RebuildView(true);
    impl.NotifyData();
    impl.DetailsFollow();
}

bool MemTable::Filtered() const
{
    return m_impl->filtered;
}

namespace {

// Views this small are scanned: a map would not pay for itself.
constexpr std::size_t kLocateIndexMinRows = 64;

// A text as an exact locate compares it: unchanged, or in upper case ignoring letter case.
std::string FoldText(std::string_view text, bool caseInsensitive)
{
    if (!caseInsensitive) {
        return std::string(text);
    }
    if (!IsAscii(text)) {
        return UpperCaseCz(text);
    }
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return folded;
}

// Compares a text with a key by the locate options; `upperKey` is the key in upper case.
bool TextMatches(std::string_view text,
                 std::string_view key,
                 std::string_view upperKey,
                 bool asciiKey,
                 const LocateOptions& options)
{
    if (!options.caseInsensitive) {
        return options.partialKey ? text.starts_with(key) : text == key;
    }
    // Windows-1250 pairs an ASCII letter only with an ASCII letter, so an ASCII key needs no
    // conversion of the cell.
    if (asciiKey) {
        if (options.partialKey) {
            return text.size() >= key.size() && EqualsIgnoringAsciiCase(text.substr(0, key.size()), key);
        }
        return EqualsIgnoringAsciiCase(text, key);
    }
    const std::string upper = UpperCaseCz(text);
    return options.partialKey ? std::string_view(upper).starts_with(upperKey) : upper == upperKey;
}

// The first view row whose field matches by scanning.
std::optional<int>
ScanView(MemTable::Impl& impl, int field, std::string_view key, const LocateOptions& options)
{
    const auto& view = impl.View();
    const MemColumn& column = impl.columns[static_cast<std::size_t>(field)];
    const FieldType type = column.Type();
    const bool asciiKey = IsAscii(key);
    const std::string upperKey = options.caseInsensitive && !asciiKey ? UpperCaseCz(key) : std::string();
    for (std::size_t row = 0; row < view.size(); ++row) {
        const std::uint32_t slot = view[row];
        const bool match =
            IsTextType(type)
                ? TextMatches(column.Text(slot), key, upperKey, asciiKey, options)
                : TextMatches(AsStringOf(type, impl.Stored(slot, field)), key, upperKey, asciiKey, options);
        if (match) {
            return static_cast<int>(row);
        }
    }
    return std::nullopt;
}

bool MoveToFound(MemTable::Impl& impl, std::optional<int> row)
{
    if (!row) {
        return false;
    }
    impl.eof = false;
    impl.bof = false;
    impl.SetPosition(*row);
    return true;
}

} // namespace

std::string MemTable::Impl::LocateKeyOf(std::uint32_t slot, int field, bool caseInsensitive) const
{
    const MemColumn& column = columns[static_cast<std::size_t>(field)];
    if (IsTextType(column.Type())) {
        return FoldText(column.Text(slot), caseInsensitive);
    }
    return FoldText(AsStringOf(column.Type(), Stored(slot, field)), caseInsensitive);
}

bool MemTable::Impl::LocateIndexValid() const
{
    return locateIndex.built && !viewStale && locateIndex.viewVersion == viewVersion &&
           locateIndex.columnVersion == columnVersions[static_cast<std::size_t>(locateIndex.field)];
}

std::optional<int> MemTable::Impl::FindExact(int field, std::string_view key, bool caseInsensitive)
{
    EnsureView();
    LocateIndex& index = locateIndex;
    const bool sameIndex = index.built && index.field == field && index.caseInsensitive == caseInsensitive;
    const bool repeated = lastLocateField == field && lastLocateCaseInsensitive == caseInsensitive;
    lastLocateField = field;
    lastLocateCaseInsensitive = caseInsensitive;
    bool useIndex = sameIndex && LocateIndexValid();
    if (!useIndex && repeated && view.size() >= kLocateIndexMinRows) {
        if (sameIndex && index.uses <= 1) {
            // The last map went stale after a single use: the table changes between locates in
            // a way the map cannot follow, so scan instead of rebuilding every time.
            index.built = false;
        } else {
            index = LocateIndex{};
            index.field = field;
            index.caseInsensitive = caseInsensitive;
            index.firstRow.reserve(view.size());
            for (std::size_t row = 0; row < view.size(); ++row) {
                index.firstRow.emplace(LocateKeyOf(view[row], field, caseInsensitive), static_cast<int>(row));
            }
            index.viewVersion = viewVersion;
            index.columnVersion = columnVersions[static_cast<std::size_t>(field)];
            index.built = true;
            useIndex = true;
        }
    }
    if (!useIndex) {
        return ScanView(*this, field, key, LocateOptions{caseInsensitive, false});
    }
    ++index.uses;
    const auto it = index.firstRow.find(FoldText(key, caseInsensitive));
    if (it == index.firstRow.end()) {
        return std::nullopt;
    }
    return it->second;
}

bool MemTable::Locate(std::string_view fieldName, std::string_view key, LocateOptions options)
{
    Impl& impl = *m_impl;
    const int field = impl.FieldIndexOf(fieldName);
    if (field < 0) {
        return false;
    }
    impl.CheckBrowseMode();
    if (!options.partialKey) {
        return MoveToFound(impl, impl.FindExact(field, key, options.caseInsensitive));
    }
    return MoveToFound(impl, ScanView(impl, field, key, options));
}

bool MemTable::Locate(std::string_view fieldName, std::int64_t key)
{
    Impl& impl = *m_impl;
    const int field = impl.FieldIndexOf(fieldName);
    if (field < 0) {
        return false;
    }
    const FieldType type = impl.defs[static_cast<std::size_t>(field)].type;
    if (IsTextType(type) || IsIntStorage(type)) {
        // A whole number reads the same as the cell's text ("100" for 100.0000 of money).
        return Locate(fieldName, std::to_string(key));
    }
    impl.CheckBrowseMode();
    const auto& view = impl.View();
    const MemColumn& column = impl.columns[static_cast<std::size_t>(field)];
    for (std::size_t row = 0; row < view.size(); ++row) {
        const std::uint32_t slot = view[row];
        if (column.IsNull(slot)) {
            continue;
        }
        const bool match = type == FieldType::Boolean ? column.Bool(slot) == (key != 0)
                                                      : column.Double(slot) == static_cast<double>(key);
        if (match) {
            return MoveToFound(impl, static_cast<int>(row));
        }
    }
    return false;
}

// ---- MemTable: master/detail ------------------------------------------------------------------

namespace {

std::vector<std::string_view> SplitFieldList(std::string_view list)
{
    std::vector<std::string_view> names;
    while (true) {
        const std::size_t semicolon = list.find(';');
        names.push_back(Trim(list.substr(0, semicolon)));
        if (semicolon == std::string_view::npos) {
            break;
        }
        list.remove_prefix(semicolon + 1);
    }
    return names;
}

} // namespace

std::optional<TableError>
MemTable::SetMasterLink(MemTable& master, std::string_view masterFields, std::string_view detailFields)
{
    Impl& impl = *m_impl;
    for (const MemTable* table = &master; table != nullptr; table = table->m_impl->master) {
        if (table == this) {
            return TableError{"Master/detail: a table cannot be its own master, directly or through others",
                              0};
        }
    }
    const std::vector<std::string_view> masterNames = SplitFieldList(masterFields);
    const std::vector<std::string_view> detailNames = SplitFieldList(detailFields);
    if (masterNames.size() != detailNames.size()) {
        return TableError{"Master/detail: " + std::to_string(masterNames.size()) + " master fields but " +
                              std::to_string(detailNames.size()) + " detail fields",
                          0};
    }
    std::vector<int> masterIndexes;
    std::vector<int> detailIndexes;
    for (std::size_t k = 0; k < masterNames.size(); ++k) {
        const int m = master.FieldIndex(masterNames[k]);
        const int d = FieldIndex(detailNames[k]);
        if (m < 0) {
            return TableError{
                "Master/detail: the master has no field \"" + std::string(masterNames[k]) + "\"", k};
        }
        if (d < 0) {
            return TableError{
                "Master/detail: the detail has no field \"" + std::string(detailNames[k]) + "\"", k};
        }
        if (KeyClass(master.FieldDef(m).type) != KeyClass(FieldDef(d).type)) {
            return TableError{"Master/detail: field \"" + std::string(masterNames[k]) + "\" (" +
                                  FieldTypeName(master.FieldDef(m).type) + ") cannot match field \"" +
                                  std::string(detailNames[k]) + "\" (" + FieldTypeName(FieldDef(d).type) +
                                  ")",
                              k};
        }
        masterIndexes.push_back(m);
        detailIndexes.push_back(d);
    }
    impl.CheckBrowseMode();
    if (impl.master != nullptr) {
        auto& siblings = impl.master->m_impl->details;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    }
    impl.master = &master;
    master.m_impl->details.push_back(this);
    impl.masterIndexes = std::move(masterIndexes);
    impl.detailIndexes = std::move(detailIndexes);
    impl.masterFieldsText = std::string(masterFields);
    impl.detailFieldsText = std::string(detailFields);
    impl.groupsValid = false;
    impl.groups.clear();
    impl.RebuildView(false);
    impl.NotifyData();
    impl.DetailsFollow();
    return std::nullopt;
}

void MemTable::ClearMasterLink()
{
    Impl& impl = *m_impl;
    if (impl.master == nullptr) {
        return;
    }
    impl.CheckBrowseMode();
    auto& siblings = impl.master->m_impl->details;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    impl.master = nullptr;
    impl.masterIndexes.clear();
    impl.detailIndexes.clear();
    impl.masterFieldsText.clear();
    impl.detailFieldsText.clear();
    impl.linkedKey.reset();
    impl.groups.clear();
    impl.groupsValid = false;
    impl.viewStale = false;
    impl.RebuildView(false);
    impl.NotifyData();
    impl.DetailsFollow();
}

const MemTable* MemTable::Master() const
{
    return m_impl->master;
}

const std::string& MemTable::MasterFields() const
{
    return m_impl->masterFieldsText;
}

const std::string& MemTable::DetailFields() const
{
    return m_impl->detailFieldsText;
}

// ---- MemTable: notifications ------------------------------------------------------------------

void MemTable::AddListener(MemTableListener* listener)
{
    auto& listeners = m_impl->listeners;
    if (listener != nullptr && std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) {
        listeners.push_back(listener);
    }
}

void MemTable::RemoveListener(MemTableListener* listener)
{
    auto& listeners = m_impl->listeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

void MemTable::DisableControls()
{
    ++m_impl->disableCount;
}

void MemTable::EnableControls()
{
    Impl& impl = *m_impl;
    if (impl.disableCount == 0) {
        return;
    }
    if (--impl.disableCount == 0) {
        impl.NotifyData();
    }
}

bool MemTable::ControlsDisabled() const
{
    return m_impl->disableCount > 0;
}

// ---- MemTable: cells by view position ---------------------------------------------------------

namespace {

std::uint32_t SlotAt(MemTable::Impl& impl, int row, int field)
{
    impl.CheckField(field);
    const auto& view = impl.View();
    if (row < 0 || row >= static_cast<int>(view.size())) {
        Misuse("row " + std::to_string(row) + " outside the view of " + std::to_string(view.size()) +
               " rows");
    }
    return view[static_cast<std::size_t>(row)];
}

// Reads the cell at a view position through one of the converters above.
template <class Convert> auto ReadAt(MemTable::Impl& impl, int row, int field, Convert convert)
{
    const std::uint32_t slot = SlotAt(impl, row, field);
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
    return ReadAt(*m_impl, row, field, DisplayTextOf);
}

// ---- MemTable: storage accounting -------------------------------------------------------------

std::size_t MemTable::StorageBytes() const
{
    const Impl& impl = *m_impl;
    std::size_t bytes =
        impl.deletedBits.capacity() * sizeof(std::uint64_t) + impl.view.capacity() * sizeof(std::uint32_t);
    for (const MemColumn& column : impl.columns) {
        bytes += column.HeapBytes();
    }
    for (const auto& [key, slots] : impl.groups) {
        bytes += key.capacity() + slots.capacity() * sizeof(std::uint32_t) + 64;
    }
    return bytes;
}

} // namespace solvenda
