/*
 * Unit tests for three helpers: RoundValue, checked by mode against tables of inputs and expected
 * results; NumberMask, which builds a grouped display mask for a count of decimals; and QuoteText
 * with UnquoteText. Each table-driven loop wraps its check in SCOPED_TRACE, so a failure names the
 * input that caused it.
 */
#include "platform/Helpers.h"

#include <gtest/gtest.h>

namespace solvenda {
namespace {

TEST(RoundValueTest, ModeOneRoundsTheRemainderToOneDecimalFirst)
{
    struct Case
    {
        double value;
        double expected;
    };
    // Mode 1 with two decimals pairs 2.3446 with 2.35 but 2.3444 with 2.34, so the result is not
    // plain rounding of the double. Negative inputs mirror the positive ones, and -0.004 comes out
    // as zero.
    const Case cases[] = {
        {2.345, 2.35},
        {2.3446, 2.35},
        {2.344, 2.34},
        {-2.3446, -2.35},
        {-2.345, -2.35},
        {2.3449, 2.35},
        {2.3444, 2.34},
        {0.0, 0.0},
        {1.005, 1.01},
        {-0.004, 0.0},
        {1234567.8951, 1234567.9},
        {100.0, 100.0},
        {0.125, 0.13},
        {-0.125, -0.13},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_DOUBLE_EQ(RoundValue(1, 2, c.value), c.expected);
    }
}

TEST(RoundValueTest, OtherModes)
{
    // Mode 0 returns the value untouched, which is why exact equality is checked here. The lines
    // below show mode 2 moving away from zero (2.341 to 2.35) and mode 3 moving toward zero (2.349
    // to 2.34).
    EXPECT_EQ(RoundValue(0, 2, 2.3456), 2.3456);
    EXPECT_DOUBLE_EQ(RoundValue(2, 2, 2.341), 2.35);
    EXPECT_DOUBLE_EQ(RoundValue(2, 2, -2.341), -2.35);
    EXPECT_DOUBLE_EQ(RoundValue(2, 2, 2.34), 2.34);
    EXPECT_DOUBLE_EQ(RoundValue(3, 2, 2.349), 2.34);
    EXPECT_DOUBLE_EQ(RoundValue(3, 2, -2.349), -2.34);
    EXPECT_DOUBLE_EQ(RoundValue(1, 0, 2.5), 3.0);
    EXPECT_DOUBLE_EQ(RoundValue(1, 0, 2.44), 2.0);
}

TEST(NumberMaskTest, MasksByDecimals)
{
    // Counts outside 0 to 4, here 5 and -1, fall back to the two-decimal mask, the same text
    // kMoneyDisplayFormat holds.
    const std::pair<int, const char*> cases[] = {
        {0, "# ### ### ##0"},
        {1, "# ### ### ##0.0"},
        {2, "# ### ### ##0.00"},
        {3, "# ### ### ##0.000"},
        {4, "# ### ### ##0.0000"},
        {5, "# ### ### ##0.00"},
        {-1, "# ### ### ##0.00"},
    };
    for (const auto& [decimals, mask] : cases) {
        SCOPED_TRACE(decimals);
        EXPECT_EQ(NumberMask(decimals), mask);
    }
    EXPECT_EQ(kMoneyDisplayFormat, NumberMask(2));
}

TEST(QuoteTextTest, QuoteAndUnquote)
{
    EXPECT_EQ(QuoteText(" a b "), "\" a b \"");
    EXPECT_EQ(QuoteText(""), "\"\"");
    // UnquoteText strips one pair of quotes only when the text starts and ends with a quote and is
    // at least two characters long. A lone quote, or a quote on one side only, is returned as it
    // is.
    const std::pair<const char*, const char*> cases[] = {
        {"\"abc\"", "abc"},
        {"\"\"", ""},
        {"\"", "\""},
        {"abc", "abc"},
        {"\"abc", "\"abc"},
        {"abc\"", "abc\""},
        {"\"\"x\"\"", "\"x\""},
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(UnquoteText(text), expected);
    }
}

} // namespace
} // namespace solvenda
