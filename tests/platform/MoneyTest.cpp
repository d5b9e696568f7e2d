/*
 * Tests Money, a fixed-point amount held as a signed 64-bit count of ten-thousandths, read through
 * Units. The main test checks FromDouble against DecimalFromDouble, a slow reference that rounds
 * each double through its 15-significant-digit decimal form, on random amounts and edge amounts.
 * The other tests pin single rounding cases, exact sums, formatting by display mask under the
 * program locale, and PlainText built from the units.
 */
#include "platform/Money.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string_view>

#include <gtest/gtest.h>

#include "platform/Locale.h"

namespace solvenda {
namespace {

// FromDouble as it stood before its arithmetic fast path: every amount through its correctly
// rounded 15-digit decimal form, then rounded to 0.0001 half away from zero.
std::int64_t DecimalFromDouble(double amount)
{
    // A 128-bit integer leaves room for 15 digits scaled up by several powers of ten, which can
    // pass the int64 range before rounding.
    __extension__ typedef __int128 Int128;
    // NaN gives zero units, and magnitudes of 9.2e14 or more saturate to the int64 limits, as the
    // rounding test expects from Money itself.
    if (std::isnan(amount)) {
        return 0;
    }
    if (amount >= 9.2e14) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (amount <= -9.2e14) {
        return std::numeric_limits<std::int64_t>::min();
    }
    char buffer[64];
    // Scientific form with 14 digits after the point gives 15 significant digits; for example,
    // 2.345 becomes 2.34500000000000e+00.
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::scientific, 14);
    EXPECT_EQ(ec, std::errc());
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t e = text.find('e');
    Int128 digits = 0;
    // Collects only the digit characters, skipping the sign and the point, so digits holds the
    // mantissa times 10^14.
    for (const char c : text.substr(0, e)) {
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + (c - '0');
        }
    }
    int exponent = 0;
    const char* first = text.data() + e + 1;
    if (*first == '+') {
        ++first;
    }
    // from_chars does not accept a leading plus sign, hence the skip above.
    std::from_chars(first, text.data() + text.size(), exponent);
    Int128 units = digits;
    // The net effect is units = digits times 10^(exponent - 10). For 2.345 the exponent is 0, so
    // 234500000000000 drops 10 places and rounds to 23450.
    for (int shift = exponent - 14 + 4; shift > 0; --shift) {
        units *= 10;
    }
    if (const int drop = 14 - 4 - exponent; drop > 0) {
        Int128 divisor = 1;
        for (int i = 0; i < drop && i < 38; ++i) {
            divisor *= 10;
        }
        // Rounds half up on the unsigned magnitude, which is half away from zero once the sign
        // returns. A drop of more than 37 places, as for 5e-324, can only give zero, and it also
        // keeps the divisor within 128 bits.
        units = drop > 37 ? 0 : units / divisor + ((units % divisor) * 2 >= divisor ? 1 : 0);
    }
    // The sign is applied last, so -0.0 ends as 0.
    return static_cast<std::int64_t>(amount < 0 ? -units : units);
}

TEST(MoneyTest, FromDoubleMatchesTheDecimalRoundingOnRandomAmounts)
{
    // A fixed seed makes failures reproducible, and each failure prints the amount in hexfloat so
    // its exact bits can be replayed.
    std::mt19937_64 random(20261212);
    std::uniform_int_distribution<int> magnitude(-8, 14);
    std::uniform_int_distribution<std::int64_t> cents(-99999999999999, 99999999999999);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> decimals(0, 6);
    std::uniform_int_distribution<int> shift(0, 40);
    std::uniform_int_distribution<std::uint64_t> bits;
    const auto check = [](double amount) {
        const std::int64_t expected = DecimalFromDouble(amount);
        if (Money::FromDouble(amount).Units() != expected) {
            ADD_FAILURE() << std::hexfloat << amount << std::defaultfloat << " gives "
                          << Money::FromDouble(amount).Units() << ", not " << expected;
            return false;
        }
        return true;
    };
    for (int i = 0; i < 100000; ++i) {
        // Amounts with two decimals, as documents hold them, and the same amounts scaled down.
        const std::int64_t whole = cents(random) >> shift(random);
        ASSERT_TRUE(check(static_cast<double>(whole) / 100.0));
        // Halves of every place, the case the decimal form exists for, and their neighbours.
        const int places = decimals(random);
        // (whole * 10 + 5) / 10^(5 + places) ends in a 5 at the fifth decimal or beyond; whole 123
        // with places 0 gives 0.01235.
        const double half = static_cast<double>(whole * 10 + 5) / std::pow(10.0, 5 + places);
        ASSERT_TRUE(check(half));
        ASSERT_TRUE(check(std::nextafter(half, 0.0)));
        ASSERT_TRUE(check(std::nextafter(half, 1e300)));
        // Any amount of any size, and any bit pattern that is a number.
        ASSERT_TRUE(check(mantissa(random) * std::pow(10.0, magnitude(random)) * (whole < 0 ? -1.0 : 1.0)));
        // Random bits also produce infinities and NaNs, which the reference maps to the limits and
        // to zero.
        const double any = std::bit_cast<double>(bits(random));
        ASSERT_TRUE(check(any));
    }
    // Edge amounts include values near the 9.2e14 limit, values just below halves, the smallest
    // subnormal, infinity and negative zero. Each is walked 50 representable steps toward zero,
    // with both signs.
    for (const double edge : {4.0e11,
                              4.5e11,
                              9.2e10,
                              9.2e14,
                              -9.2e14,
                              1e11 + 0.00005,
                              1e10 + 0.00015,
                              0.49999999999999994,
                              0.00004999999999999999,
                              5e-324,
                              std::numeric_limits<double>::infinity(),
                              -0.0}) {
        SCOPED_TRACE(edge);
        for (double amount = edge, step = 0; step < 50; ++step, amount = std::nextafter(amount, 0.0)) {
            ASSERT_TRUE(check(amount));
            ASSERT_TRUE(check(-amount));
        }
    }
}

TEST(MoneyTest, FromDoubleRoundsToTenThousandthsHalfAwayFromZero)
{
    struct Case
    {
        double amount;
        std::int64_t units;
    };
    // Units are ten-thousandths, so 2.345 gives 23450. Results follow the decimal digits rather
    // than the exact binary value, and magnitudes outside the range saturate.
    const Case cases[] = {
        {2.345, 23450},
        {-2.345, -23450},
        {0.1 + 0.2, 3000},
        {1.00005, 10001}, // a decimal half, stored just below it
        {-1.00005, -10001},
        {1.00004999, 10000},
        {0.00005, 1},
        {0.00004, 0},
        {1234567.89, 12345678900},
        {99999999999.9999, 999999999999999},
        {0.0, 0},
        {-0.0, 0},
        {1e-20, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {1e300, std::numeric_limits<std::int64_t>::max()},
        {-1e300, std::numeric_limits<std::int64_t>::min()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        EXPECT_EQ(Money::FromDouble(c.amount).Units(), c.units);
    }
}

TEST(MoneyTest, SumsAreExact)
{
    Money sum;
    // 0.1 converts to exactly 1000 units, so ten additions give exactly 10000, with none of the
    // drift a sum of doubles carries.
    for (int i = 0; i < 10; ++i) {
        sum += Money::FromDouble(0.1);
    }
    EXPECT_EQ(sum, Money::FromDouble(1.0));
    EXPECT_EQ((Money::FromDouble(5) - Money::FromDouble(7.25)).Units(), -22500);
    EXPECT_EQ((-Money::FromUnits(3)).Units(), -3);
    EXPECT_TRUE(Money::FromUnits(1) > Money());
    EXPECT_DOUBLE_EQ(Money::FromUnits(23450).ToDouble(), 2.345);
}

TEST(MoneyTest, FormatByMask)
{
    SetProgramLocale(LocaleFormats{});
    struct Case
    {
        double amount;
        const char* mask;
        const char* expected;
    };
    // Format rounds to the mask's decimals half away from zero and groups digits where the mask
    // has blanks. A minus appears only when the rounded value is nonzero, so -0.004 shows as 0,00
    // but -0.005 as -0,01. # places drop zeros: 0.0# gives 1234,5, and #.## leaves no leading
    // zero.
    const Case cases[] = {
        {0, "# ### ### ##0.00", "0,00"},
        {1234.5, "# ### ### ##0.00", "1 234,50"},
        {-1234.5, "# ### ### ##0.00", "-1 234,50"},
        {999.995, "# ### ### ##0.00", "1 000,00"},
        {-0.004, "# ### ### ##0.00", "0,00"},
        {-0.005, "# ### ### ##0.00", "-0,01"},
        {0.5, "# ### ### ##0.00", "0,50"},
        {123456789012.3456, "# ### ### ##0.00", "123 456 789 012,35"},
        {1234567.5, "# ### ### ##0", "1 234 568"},
        {1234567.25, "# ### ### ##0.0", "1 234 567,3"},
        {12.3456, "# ### ### ##0.0000", "12,3456"},
        {1234.5, "0.00", "1234,50"},
        {1234.5, "0.0#", "1234,5"},
        {1234.567, "0.0#", "1234,57"},
        {0.25, "#.##", ",25"},
        {1.5, "0.000000", "1,500000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mask) + " " + std::to_string(c.amount));
        EXPECT_EQ(Money::FromDouble(c.amount).Format(c.mask), c.expected);
    }
    // The most negative units have no positive counterpart in int64, yet they format with all
    // their digits, rounded at the second decimal.
    EXPECT_EQ(Money::FromUnits(std::numeric_limits<std::int64_t>::min()).Format("# ##0.00"),
              "-922 337 203 685 477,58");

    LocaleFormats english;
    english.decimalSeparator = '.';
    // Only the decimal separator follows the locale; the group separator stays a blank.
    SetProgramLocale(english);
    EXPECT_EQ(Money::FromDouble(-1234.5).Format("# ### ### ##0.00"), "-1 234.50");
    SetProgramLocale(LocaleFormats{});
}

TEST(MoneyTest, PlainTextIsExactFromTheUnits)
{
    struct Case
    {
        std::int64_t units;
        const char* text;
    };
    // PlainText drops trailing zeros and a bare point, and uses a point as the decimal separator:
    // 12345000 gives 1234.5 and 100000 gives 10.
    const Case cases[] = {
        {0, "0"},
        {12345000, "1234.5"},
        {12344999, "1234.4999"},
        {-2500, "-0.25"},
        {1, "0.0001"},
        {-10, "-0.001"},
        {100000, "10"},
        // 18 significant digits: no double holds them.
        {INT64_MAX, "922337203685477.5807"},
        {INT64_MIN, "-922337203685477.5808"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        EXPECT_EQ(Money::FromUnits(c.units).PlainText(), c.text);
    }
}

} // namespace
} // namespace solvenda
