// Field definitions of a MemTable and the error value its parsers return. Kept apart from MemTable.h
// so that the filter parser and the file reader can be used (and fuzzed) without a table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace solvenda {

enum class FieldType : std::uint8_t
{
    String = 1,  // text of at most `size` characters (UTF-8); longer texts are cut
    Integer = 2, // signed 64-bit integer
    AutoInc = 3, // signed 64-bit integer numbered by the table on Append, read-only for callers
    Boolean = 4,
    Float = 5,    // double
    Money = 6,    // Money, a 64-bit count of ten-thousandths
    DateTime = 7, // date serial (days since 30 December 1899, fraction = time of day)
    Memo = 8,     // text without a size limit (UTF-8)
};

// The name a field type has in messages and in the saved form ("String", "Integer", ...).
const char* FieldTypeName(FieldType type);
// True for the types whose cells hold text (String, Memo).
constexpr bool IsTextType(FieldType type)
{
    return type == FieldType::String || type == FieldType::Memo;
}

struct MemFieldDef
{
    std::string name; // unique in its table; names match ignoring letter case
    FieldType type = FieldType::String;
    int size = 0;                  // String: the most characters a value holds (at least 1); others: 0
    int displayWidth = 0;          // grid width in characters; 0 takes a default from type and size
    std::string displayFormat;     // money/float/integer: a "# ### ##0.00" mask (Money::Format);
                                   // date-time: a d/dd/M/MM/yy/yyyy/h/hh/nn/ss picture;
                                   // boolean: "yes text;no text"; empty gives the plain form
    std::string displayLabel;      // grid column title; empty shows the name
    std::int64_t autoIncFirst = 1; // AutoInc: the number the first appended row gets
};

// The outcome of reading outside input (a filter text, a saved table): what is wrong and where.
// `offset` is the 0-based byte offset in the input at which the fault was found; `message`
// already names the place ("at character 14", "at byte 208 of GF1.dat").
struct TableError
{
    std::string message;
    std::size_t offset = 0;
};

// Thrown on a programming error in the use of a MemTable: an unknown field name passed to a cell
// accessor, a value written outside Edit or Append, a value that does not convert to the field's
// type, writing an auto-increment field. Outside input never raises it: filters, locates, sort
// fields and files report failure by their return values.
class MemTableUsageError : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

} // namespace solvenda
