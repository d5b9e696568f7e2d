/*
 * Tests the locale layer. FixDateFormat shortens a multi-character date separator.
 * LocaleFormatsFrom and DetectLocaleFormats turn a strftime-style date format and a radix
 * character into a date picture, a separator and a decimal separator. The date and number
 * conversions follow the program locale. The fixture pins today's date so that two-digit years
 * resolve the same way on every run, and TearDown restores the defaults and the real clock so that
 * later tests are not affected.
 */
#include "platform/Locale.h"

#include <gtest/gtest.h>

namespace solvenda {
namespace {

// Builds formats with only the three fields these tests vary; the decimal separator defaults to a
// comma.
LocaleFormats Formats(std::string picture, std::string separator, char decimal = ',')
{
    LocaleFormats formats;
    formats.shortDateFormat = std::move(picture);
    formats.dateSeparator = std::move(separator);
    formats.decimalSeparator = decimal;
    return formats;
}

class LocaleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetProgramLocale(LocaleFormats{});
        Clock::SetFixedToday(EncodeDate(2025, 3, 5));
    }
    void TearDown() override
    {
        SetProgramLocale(LocaleFormats{});
        Clock::SetFixedToday(std::nullopt);
    }
};

TEST_F(LocaleTest, FixDateFormatKeepsTheFirstCharacterOfALongSeparator)
{
    struct Case
    {
        LocaleFormats given;
        const char* picture;
        const char* separator;
    };
    // A non-blank character with blanks around it is cut down to that character, and the blanks
    // also go from the picture. A separator of one character, even a blank or a two-byte
    // character, or one made only of blanks, is kept as it is.
    const Case cases[] = {
        {Formats("d. M. yyyy", ". "), "d.M.yyyy", "."},
        {Formats("yyyy. MM. dd.", ". "), "yyyy.MM.dd.", "."},
        {Formats("dd - MM - yyyy", " - "), "dd-MM-yyyy", "-"},
        {Formats("d.M.yyyy", "."), "d.M.yyyy", "."},
        {Formats("dd/MM/yyyy", "/"), "dd/MM/yyyy", "/"},
        {Formats("d M yyyy", " "), "d M yyyy", " "},       // one character, even a blank
        {Formats("d  M  yyyy", "  "), "d  M  yyyy", "  "}, // blanks only: nothing to take
        {Formats("dMyyyy", ""), "dMyyyy", ""},
        {Formats("d·M·yyyy", "·"), "d·M·yyyy", "·"}, // one character of two bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.shortDateFormat + "|" + c.given.dateSeparator);
        const LocaleFormats fixed = FixDateFormat(c.given);
        EXPECT_EQ(fixed.shortDateFormat, c.picture);
        EXPECT_EQ(fixed.dateSeparator, c.separator);
        EXPECT_EQ(fixed.decimalSeparator, c.given.decimalSeparator);
    }
}

TEST_F(LocaleTest, FormatsFromTheMachineLocale)
{
    struct Case
    {
        const char* dateFormat;
        const char* radix;
        const char* picture;
        const char* separator;
        char decimal;
    };
    // %-d and %e map to d, %d to dd, %m to MM, %Y to yyyy and %y to yy, and %F and %D expand to
    // their full forms. The separator is the text between the first two fields, so "%Y. %m. %d."
    // gives ". ". An empty radix gives a comma.
    const Case cases[] = {
        {"%-d.%-m.%Y", ",", "d.M.yyyy", ".", ','},
        {"%d.%m.%Y", ",", "dd.MM.yyyy", ".", ','},
        {"%m/%d/%Y", ".", "MM/dd/yyyy", "/", '.'},
        {"%Y-%m-%d", ".", "yyyy-MM-dd", "-", '.'},
        {"%F", ".", "yyyy-MM-dd", "-", '.'},
        {"%D", ".", "MM/dd/yy", "/", '.'},
        {"%Y. %m. %d.", ",", "yyyy. MM. dd.", ". ", ','},
        {"%e.%m.%y", ",", "d.MM.yy", ".", ','},
        // Names of months or weekdays, or nothing at all: the Czech conventions.
        {"%a %d %b %Y", ".", "d.M.yyyy", ".", '.'},
        {"", "", "d.M.yyyy", ".", ','},
        {"%d%m%Y", "", "d.M.yyyy", ".", ','},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dateFormat);
        const LocaleFormats formats = LocaleFormatsFrom(c.dateFormat, c.radix);
        EXPECT_EQ(formats.shortDateFormat, c.picture);
        EXPECT_EQ(formats.dateSeparator, c.separator);
        EXPECT_EQ(formats.decimalSeparator, c.decimal);
    }
}

TEST_F(LocaleTest, PlainCLocaleGivesCzechConventions)
{
    // LC_ALL is saved and put back because it is process-wide and later tests share it.
    const char* saved = std::getenv("LC_ALL");
    const std::string savedValue = saved != nullptr ? saved : "";
    for (const char* name : {"C", "POSIX", "C.UTF-8"}) {
        SCOPED_TRACE(name);
        ::setenv("LC_ALL", name, 1);
        const LocaleFormats formats = DetectLocaleFormats();
        EXPECT_EQ(formats.shortDateFormat, "d.M.yyyy");
        EXPECT_EQ(formats.dateSeparator, ".");
        EXPECT_EQ(formats.decimalSeparator, ',');
    }
    if (saved != nullptr) {
        ::setenv("LC_ALL", savedValue.c_str(), 1);
    } else {
        ::unsetenv("LC_ALL");
    }
}

TEST_F(LocaleTest, ShortDatesByPicture)
{
    struct Case
    {
        const char* picture;
        int year;
        int month;
        int day;
        const char* text;
    };
    const Case cases[] = {
        {"d.M.yyyy", 2025, 3, 5, "5.3.2025"},
        {"dd.MM.yyyy", 2025, 3, 5, "05.03.2025"},
        {"d.M.yyyy", 2024, 12, 31, "31.12.2024"},
        {"MM/dd/yyyy", 2024, 2, 29, "02/29/2024"},
        {"yyyy-MM-dd", 1999, 1, 9, "1999-01-09"},
        {"d.M.yy", 2007, 6, 1, "1.6.07"},
        {"yyyy.MM.dd.", 2025, 3, 5, "2025.03.05."},
        {"d.M.yyyy", 1, 1, 1, "1.1.0001"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " " + c.text);
        SetProgramLocale(Formats(c.picture, "."));
        // EncodeDate gives a day serial, and the fraction added here is a time of day that must
        // not change the printed date.
        const double serial = EncodeDate(c.year, c.month, c.day);
        // A time of day does not change the date; before 1899 it counts from the day back.
        EXPECT_EQ(FormatShortDate(serial + (serial >= 0 ? 0.75 : -0.75)), c.text);
        // ParseShortDate returns exactly the whole-day serial, so the round trip holds for every
        // picture, including two-digit years.
        EXPECT_EQ(ParseShortDate(c.text), serial);
    }
    SetProgramLocale(LocaleFormats{});
    EXPECT_EQ(FormatShortDate(-1e9), ""); // outside the calendar
}

TEST_F(LocaleTest, ParseShortDateIsLenientOnZerosAndStrictOnTheRest)
{
    struct Case
    {
        const char* picture;
        const char* text;
        std::optional<double> expected;
    };
    // Day and month may have one or two digits whatever the picture says, and blanks around the
    // text are trimmed. A four-digit year is taken as written even under yy. Days that do not
    // exist, trailing text, another separator, a missing field, a sign, an empty text or a
    // three-digit day all give nullopt.
    const Case cases[] = {
        {"d.M.yyyy", "05.03.2025", EncodeDate(2025, 3, 5)},
        {"dd.MM.yyyy", "5.3.2025", EncodeDate(2025, 3, 5)},
        {"d.M.yyyy", "  5.3.2025 ", EncodeDate(2025, 3, 5)},
        // Two-digit years fall within 50 years before and 49 after today (5.3.2025).
        {"d.M.yyyy", "5.3.25", EncodeDate(2025, 3, 5)},
        {"d.M.yy", "1.1.74", EncodeDate(2074, 1, 1)},
        {"d.M.yy", "1.1.75", EncodeDate(1975, 1, 1)},
        {"d.M.yy", "1.1.99", EncodeDate(1999, 1, 1)},
        {"d.M.yy", "1.1.2030", EncodeDate(2030, 1, 1)},
        {"d.M.yyyy", "29.2.2023", std::nullopt},
        {"d.M.yyyy", "31.4.2025", std::nullopt},
        {"d.M.yyyy", "1.13.2025", std::nullopt},
        {"d.M.yyyy", "0.1.2025", std::nullopt},
        {"d.M.yyyy", "5.3.2025x", std::nullopt},
        {"d.M.yyyy", "5.3.20251", std::nullopt},
        {"d.M.yyyy", "5/3/2025", std::nullopt},
        {"d.M.yyyy", "5.3.", std::nullopt},
        {"d.M.yyyy", "5..2025", std::nullopt},
        {"d.M.yyyy", "-5.3.2025", std::nullopt},
        {"d.M.yyyy", "", std::nullopt},
        {"d.M.yyyy", "123.3.2025", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.picture) + " '" + c.text + "'");
        // Each case sets its own picture; TearDown puts the defaults back.
        SetProgramLocale(Formats(c.picture, "."));
        EXPECT_EQ(ParseShortDate(c.text), c.expected);
    }
}

TEST_F(LocaleTest, PlainNumbers)
{
    // Formatting uses the comma and drops trailing zeros, prints -0.0 as 0, and switches to
    // exponent form for 1e20. Each text must parse back to its value.
    const std::pair<double, const char*> formatted[] = {
        {10.09, "10,09"},
        {17.1, "17,1"},
        {3, "3"},
        {-2.5, "-2,5"},
        {0.1 + 0.2, "0,3"},
        {-0.0, "0"},
        {1e20, "1e+20"},
        {123456789012.345, "123456789012,345"},
    };
    for (const auto& [value, text] : formatted) {
        SCOPED_TRACE(text);
        EXPECT_EQ(FormatPlainNumber(value), text);
        EXPECT_DOUBLE_EQ(ParsePlainNumber(text).value_or(-1), value);
    }
    // Parsing trims blanks and accepts a sign, one decimal separator of either kind with an empty
    // side, and an exponent. Grouping blanks, a second separator, trailing letters, a bare sign,
    // an incomplete exponent, inf, nan and out-of-range values give nullopt.
    const std::pair<const char*, std::optional<double>> parsed[] = {
        {"10.09", 10.09},
        {" 17,1 ", 17.1},
        {"+3", 3.0},
        {"-,5", -0.5},
        {"5.", 5.0},
        {"1E3", 1000.0},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1 234,5", std::nullopt},
        {"1,2,3", std::nullopt},
        {"1.2,3", std::nullopt},
        {"12a", std::nullopt},
        {"-", std::nullopt},
        {"1e", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e999", std::nullopt},
    };
    for (const auto& [text, expected] : parsed) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParsePlainNumber(text), expected);
    }
    // With a point as the decimal separator, a comma is no longer accepted, so the leniency shown
    // above works in one direction only.
    SetProgramLocale(Formats("d.M.yyyy", ".", '.'));
    EXPECT_EQ(FormatPlainNumber(10.09), "10.09");
    EXPECT_EQ(ParsePlainNumber("10,09"), std::nullopt);
}

} // namespace
} // namespace solvenda
