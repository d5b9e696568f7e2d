/*
 * These tests cover the filter language that MemTable::SetFilter parses. Valid expressions are
 * checked by the rows they leave visible in the sample table. Malformed ones are checked by their
 * message and byte offset. The parser is also tested against deep nesting, very long OR chains and
 * random input. SetFilter returns an optional TableError that is empty on success. Because the
 * fixture turns filtering on before any filter is set, each SetFilter call changes the visible
 * rows at once.
 */
#include "memtable/FilterExpression.h"

#include <random>

#include <gtest/gtest.h>

#include "memtable/MemTable.h"
#include "memtable/MemTableTestTable.h"
#include "platform/DateSerial.h"

namespace solvenda {
namespace {

using testing::AppendDoc;
using testing::Column;
using Strings = std::vector<std::string>;

class FilterTable : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testing::UseCzechLocale();
        testing::DefineDocTable(table);
        testing::AppendSampleDocs(table);
        // Filtering is on from the start, so each filter set by a test applies at once. With no
        // filter text, all five rows show.
        table.SetFiltered(true);
    }

    MemTable table;
};

TEST_F(FilterTable, ValidExpressionsSelectTheirRows)
{
    struct Case
    {
        const char* filter;
        Strings rows;
    };
    const Strings all{"FV-1", "FV-2", "FV-3", "FV-4", "FV-5"};
    // Field names and keywords ignore case, but text comparison keeps it. AND binds tighter than
    // OR: the mixed case keeps FV-1 and FV-5 by IntFiltr = 0, and FV-4 by IntFiltr = 3 together
    // with False. "Firma < 'Č'" follows the Czech alphabet, so "Chrudim" (FV-4) sorts after Č and
    // is left out while "cukr" is kept. An Integer field compared with 1.5 is not rounded. A date
    // field also takes a plain serial number. A null text compares as '', so every row matches.
    const Case cases[] = {
        {"(IntFiltr = 0) OR (IntFiltr = 2)", {"FV-1", "FV-3", "FV-5"}},
        {"(IntFiltr = 0) OR (IntFiltr = 1) OR (IntFiltr = 2) OR (IntFiltr = 3)", all},
        {"IntFiltr = -1", {}},
        {"DiscardDoklad = False", {"FV-1", "FV-3", "FV-4"}},
        {"discarddoklad=TRUE", {"FV-2", "FV-5"}},
        {"", all},
        {"   ", all},
        {"IntFiltr=0 or IntFiltr=3 and DiscardDoklad=False", {"FV-1", "FV-4", "FV-5"}},
        {"Castka >= 100 AND IntFiltr <> 0", {"FV-2", "FV-3"}},
        {"Castka = 75.25", {"FV-4"}},
        {"Castka > 100.001", {"FV-2", "FV-5"}},
        {"Castka != 250.5", {"FV-1", "FV-3", "FV-4"}},
        {"NOT (IntFiltr = 0)", {"FV-2", "FV-3", "FV-4"}},
        {"NOT NOT IntFiltr = 0", {"FV-1", "FV-5"}},
        {"IntFiltr = 1.5", {}},
        {"IntFiltr < 1.5", {"FV-1", "FV-2", "FV-5"}},
        {"Splatno IS NULL", {"FV-2"}},
        {"Splatno is not null", {"FV-1", "FV-3", "FV-4", "FV-5"}},
        // A null cell compares as its empty value: the missing date counts as 0.
        {"Splatno < '1.2.2025'", {"FV-2", "FV-3", "FV-4"}},
        {"Splatno >= 45658", {"FV-1", "FV-3", "FV-5"}},
        {"Firma = 'Beta'", {"FV-1"}},
        {"Firma = \"alfa\"", {"FV-2"}},
        {"Firma = 'beta'", {}},
        {"Firma < 'Č'", {"FV-1", "FV-2", "FV-5"}},
        {"[Doklad] = 'FV-4'", {"FV-4"}},
        {"Doklad = 'It''s'", {}},
        {"Pozn = ''", all},
        {"ID >= 4", {"FV-4", "FV-5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // The message is streamed only when the assertion fails, that is, only when an error is
        // present.
        const std::optional<TableError> error = table.SetFilter(c.filter);
        ASSERT_FALSE(error) << error->message;
        EXPECT_EQ(Column(table, "Doklad"), c.rows);
    }
}

TEST_F(FilterTable, MalformedExpressionsAreNamedErrors)
{
    struct Case
    {
        const char* filter;
        const char* message;
        std::size_t offset;
    };
    // The offset is a zero-based byte position, while the message gives a one-based character
    // position. For "IntFiltr 0" the offset is 9 and the message says character 10. In "Firma =
    // 'Č' AND Č = 1" the first Č takes two bytes, so the second Č sits at byte 17 but is the 17th
    // character. At the end of the input, the offset equals the text length: 13 for "(IntFiltr =
    // 0".
    const Case cases[] = {
        {"IntFilt = 0", "unknown field \"IntFilt\" at character 1", 0},
        {"(IntFiltr = 0", "expected \")\" for the \"(\" at character 1 at the end at character 14", 13},
        {"IntFiltr = ", "expected a value at the end", 11},
        {"IntFiltr 0",
         "expected a comparison operator after \"IntFiltr\" instead of \"0\" at character 10",
         9},
        {"IntFiltr = 'x'", "field \"IntFiltr\" is Integer and takes a number", 11},
        {"DiscardDoklad = 0", "is Boolean and takes True or False", 16},
        {"Firma = 5", "is String and takes a text in quotes", 8},
        {"Firma = 'abc", "text in quotes not closed at character 9", 8},
        {"IntFiltr = 0 OR", "expected a field name at the end", 15},
        {"IntFiltr = 0)", "expected AND, OR or the end instead of \")\" at character 13", 12},
        {"IntFiltr = 1.2.3", "\"1.2.3\" is no number", 11},
        {"Splatno = '31.2.2025'", "\"31.2.2025\" is no date for field \"Splatno\"", 10},
        {"[Doklad = 'x'", "field name in brackets not closed", 0},
        {"IntFiltr == 0", "expected a value instead of \"=\"", 10},
        {"Firma = 'Č' AND Č = 1", "expected a field name instead of \"Č\" at character 17", 17},
        {"Splatno IS 0", "expected NULL after IS", 11},
        {"AND", "expected a field name instead of \"AND\"", 0},
        {"()", "expected a field name instead of \")\"", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter);
        // A known good filter is set before each case, so the checks below can show that a
        // rejected SetFilter keeps both the old text and its rows.
        ASSERT_FALSE(table.SetFilter("IntFiltr = 3"));
        const std::optional<TableError> error = table.SetFilter(c.filter);
        ASSERT_TRUE(error);
        EXPECT_NE(error->message.find(c.message), std::string::npos) << error->message;
        EXPECT_EQ(error->offset, c.offset);
        // The previous filter stays in force.
        EXPECT_EQ(table.Filter(), "IntFiltr = 3");
        EXPECT_EQ(Column(table, "Doklad"), (Strings{"FV-4"}));
    }
}

TEST_F(FilterTable, NestingAndLongChainsStayWithinBounds)
{
    // 300 levels of parentheses are refused by name, while 150 are accepted, so the depth limit
    // lies between the two.
    const std::string deep = std::string(300, '(') + "IntFiltr = 0" + std::string(300, ')');
    const std::optional<TableError> error = table.SetFilter(deep);
    ASSERT_TRUE(error);
    EXPECT_NE(error->message.find("nested too deeply"), std::string::npos);

    const std::string nested = std::string(150, '(') + "IntFiltr = 0" + std::string(150, ')');
    EXPECT_FALSE(table.SetFilter(nested));

    // The 20000-term OR chain has no nesting, so it must parse with no depth error. No row has
    // IntFiltr 9, so only FV-4 remains.
    std::string chain = "IntFiltr = 3";
    for (int i = 0; i < 20000; ++i) {
        chain += " OR IntFiltr = 9";
    }
    ASSERT_FALSE(table.SetFilter(chain));
    EXPECT_EQ(Column(table, "Doklad"), (Strings{"FV-4"}));
}

TEST(FilterParser, RandomTextsNeverBreakIt)
{
    // ParseFilter is called directly, with a lookup that knows just "I" as Integer and "T" as
    // String. Any other name is unknown.
    const FieldLookup lookup = [](std::string_view name) -> std::optional<FilterField> {
        if (name == "I") {
            return FilterField{0, FieldType::Integer};
        }
        if (name == "T") {
            return FilterField{1, FieldType::String};
        }
        return std::nullopt;
    };
    const char* pieces[] = {"I", "T",  "X", " ",   "=",   "<",    ">",    "<>", "(",    ")",
                            "'", "\"", "[", "]",   "AND", "OR",   "NOT",  "IS", "NULL", "True",
                            "1", "-",  ".", "5.5", "'a'", "\xC4", "\x8D", "!",  "\n"};
    // The fixed seed makes the 20000 texts the same on every run. Lengths run from 0 to 12 pieces,
    // so the empty text is included. Among the pieces are single high bytes that are not whole
    // characters.
    std::mt19937 random(12345);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 12);
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        for (int n = length(random); n > 0; --n) {
            text += pieces[pick(random)];
        }
        const FilterParseResult result = ParseFilter(text, lookup);
        // The test needs only that a failed parse names an offset no greater than the text's size
        // and a non-empty message. Successful parses are not checked.
        if (!result.Ok()) {
            EXPECT_LE(result.error.offset, text.size()) << text;
            EXPECT_FALSE(result.error.message.empty());
        }
    }
}

} // namespace
} // namespace solvenda
