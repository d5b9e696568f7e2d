#include "platform/Money.h"

#include <limits>

#include <gtest/gtest.h>

#include "platform/Locale.h"

namespace solvenda {
namespace {

TEST(MoneyTest, FromDoubleRoundsToTenThousandthsHalfAwayFromZero)
{
    struct Case
    {
        double amount;
        std::int64_t units;
    };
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
    EXPECT_EQ(Money::FromUnits(std::numeric_limits<std::int64_t>::min()).Format("# ##0.00"),
              "-922 337 203 685 477,58");

    LocaleFormats english;
    english.decimalSeparator = '.';
    SetProgramLocale(english);
    EXPECT_EQ(Money::FromDouble(-1234.5).Format("# ### ### ##0.00"), "-1 234.50");
    SetProgramLocale(LocaleFormats{});
}

} // namespace
} // namespace solvenda
