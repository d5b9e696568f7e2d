// The cell conversions shared by the parts of a MemTable (internal to the module): a stored or
// pending cell as each field type reads it, texts parsed into cells, display texts by format.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "memtable/MemTableImpl.h"
#include "platform/DateSerial.h"
#include "platform/Money.h"

namespace solvenda::memtable_detail {

[[noreturn]] void Misuse(const std::string& message);
bool IsIntegerFamily(FieldType type);
bool IsIntStorage(FieldType type);
bool IsDoubleStorage(FieldType type);
char KeyClass(FieldType type);
std::uint64_t OrderedBits(double value);
std::uint64_t OrderedBits(std::int64_t value);
std::string_view Trim(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
bool IsAscii(std::string_view text);
std::string TwoDigits(int value);
std::string PlainDate(double serial);
std::string PictureDate(double serial, std::string_view picture);
std::string AsStringOf(FieldType type, const CellValue& value);
std::string DisplayTextOf(const MemFieldDef& def, const CellValue& value);
BufferCell IntegerCell(std::int64_t value);
BufferCell NumberCell(double value);
std::int64_t MoneyUnitsOf(double value, const MemFieldDef& def);
std::optional<BufferCell> ParseCell(FieldType type, const MemFieldDef& def, std::string_view text);
BufferCell TextAs(const MemFieldDef& def, const CellValue& value, FieldType type);
std::int64_t RoundToInt64(double value, const MemFieldDef& def);
std::int64_t AsIntegerOf(const MemFieldDef& def, const CellValue& value);
double AsFloatOf(const MemFieldDef& def, const CellValue& value);
Money AsMoneyOf(const MemFieldDef& def, const CellValue& value);
DateSerial AsDateOf(const MemFieldDef& def, const CellValue& value);
bool AsBooleanOf(const MemFieldDef& def, const CellValue& value);
int DefaultDisplayWidth(const MemFieldDef& def);

} // namespace solvenda::memtable_detail
