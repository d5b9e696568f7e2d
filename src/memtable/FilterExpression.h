// Filter expressions of a MemTable, as the program writes them: "(IntFiltr = 0) OR (IntFiltr = 2)",
// "IntFiltr = -1", "DiscardDoklad = False". ParseFilter turns the text into a FilterExpression
// against a table's fields; the table evaluates it column by column. The parser is a pure function
// of its text and the field lookup, so it can be fuzzed on its own.
//
// Grammar (keywords and field names ignore letter case):
//   expression := or
//   or         := and { "OR" and }
//   and        := unary { "AND" unary }
//   unary      := "NOT" unary | "(" expression ")" | comparison
//   comparison := field op literal | field "IS" ["NOT"] "NULL"
//   field      := identifier (letters, digits, "_"; not starting with a digit) | "[" any text "]"
//   op         := "=" | "<>" | "!=" | "<" | ">" | "<=" | ">="
//   literal    := number ("-1", "2", "1500.50") | 'text' | "text" ('' or "" inside doubles the
//                 quote) | TRUE | FALSE
// A literal must suit the field: numbers for integer, auto-increment, float, money and date-time
// fields (dates as serials), quoted texts for string and memo fields and, parsed as short dates in
// the program's locale, for date-time fields; TRUE/FALSE for booleans.
// A null cell compares as its type's empty value (0, False, empty text, date 0), the way AsInteger,
// AsBoolean and AsString read it; "IS NULL" tells null cells apart. Texts compare "=" and "<>" by
// their exact characters and order by the table's sort order of texts.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memtable/MemFieldDef.h"

namespace solvenda {

struct FilterField
{
    int index = -1;
    FieldType type = FieldType::String;
};

// Finds a field by name (letter case ignored); nullopt when the table has none of that name.
using FieldLookup = std::function<std::optional<FilterField>(std::string_view name)>;

enum class FilterOp : std::uint8_t
{
    Equal,
    NotEqual,
    Less,
    Greater,
    LessOrEqual,
    GreaterOrEqual,
    IsNull,
    IsNotNull,
};

// A parsed filter: a tree of nodes in one vector, the root last. Comparison literals are already
// converted to the field's type (money to ten-thousandths, dates to serials).
struct FilterNode
{
    enum class Kind : std::uint8_t
    {
        Compare,
        And,
        Or,
        Not,
    };
    enum class Literal : std::uint8_t
    {
        None,    // IS NULL / IS NOT NULL
        Integer, // integer, auto-increment and boolean (0/1) fields, money in ten-thousandths
        Float,   // float and date-time fields, and an integer field compared with a fraction
        Text,
    };

    Kind kind = Kind::Compare;
    int left = -1;  // And, Or, Not: child node indexes
    int right = -1; // And, Or
    FilterField field;
    FilterOp op = FilterOp::Equal;
    Literal literal = Literal::None;
    std::int64_t integer = 0;
    double number = 0.0;
    std::string text;
};

class FilterExpression
{
public:
    // True for an empty or blank filter text: every row passes.
    bool IsEmpty() const { return m_nodes.empty(); }
    const std::vector<FilterNode>& Nodes() const { return m_nodes; }
    int Root() const { return static_cast<int>(m_nodes.size()) - 1; }

private:
    friend class FilterParser;
    std::vector<FilterNode> m_nodes;
};

struct FilterParseResult
{
    std::optional<FilterExpression> expression; // set on success
    TableError error;                           // on failure: what and at which character
    bool Ok() const { return expression.has_value(); }
};

// Parses a filter text. A malformed text, an unknown field or a literal that does not suit its
// field gives an error whose message names the character position (1-based) and the offending
// token, e.g. "Filter: unknown field \"IntFilt\" at character 2". Never throws on any input and
// never reads past `text`; nesting deeper than 200 levels is an error.
FilterParseResult ParseFilter(std::string_view text, const FieldLookup& lookup);

} // namespace solvenda
