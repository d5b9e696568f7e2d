/*
 * Checks the day-serial calendar, in which a date is a count of days from serial 0 and the time of
 * day is the fraction of that day, across the years 1 to 9999. EncodeDate throws PlatformError on
 * an invalid date, while TryEncodeDate and TryEncodeTime give an empty result. DecodeDate and
 * DecodeTime split a serial back into its parts. Clock can be pinned to a fixed day so that tests
 * do not depend on the real time.
 */
#include "platform/DateSerial.h"

#include <gtest/gtest.h>

#include "platform/PlatformError.h"

namespace solvenda {
namespace {

TEST(DateSerialTest, KnownSerials)
{
    struct Case
    {
        int year;
        int month;
        int day;
        double serial;
    };
    // The serials follow the day count. Serial 1 is the last day of 1899, January 1900 adds 31
    // days and February 1900 adds 28, so the first of March 1900 is 61. That year has no 29th of
    // February, as the invalid list below also requires.
    const Case cases[] = {
        {1899, 12, 30, 0},
        {1899, 12, 31, 1},
        {1900, 1, 1, 2},
        {1900, 3, 1, 61},
        {2000, 1, 1, 36526},
        {2024, 2, 29, 45351},
        {2025, 3, 5, 45721},
        {1899, 12, 29, -1},
        {1, 1, 1, -693593},
        {9999, 12, 31, 2958465},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.day) + "." + std::to_string(c.month) + "." + std::to_string(c.year));
        EXPECT_EQ(EncodeDate(c.year, c.month, c.day), c.serial);
        EXPECT_EQ(DecodeDate(c.serial), (CivilDate{c.year, c.month, c.day}));
    }
}

TEST(DateSerialTest, InvalidDates)
{
    const CivilDate invalid[] = {{2023, 2, 29},
                                 {1900, 2, 29},
                                 {2024, 4, 31},
                                 {2024, 13, 1},
                                 {2024, 0, 1},
                                 {2024, 1, 0},
                                 {2024, 1, 32},
                                 {0, 1, 1},
                                 {10000, 1, 1}};
    for (const auto& d : invalid) {
        SCOPED_TRACE(std::to_string(d.day) + "." + std::to_string(d.month) + "." + std::to_string(d.year));
        EXPECT_FALSE(TryEncodeDate(d.year, d.month, d.day));
        EXPECT_THROW(EncodeDate(d.year, d.month, d.day), PlatformError);
    }
    EXPECT_TRUE(TryEncodeDate(2000, 2, 29));
}

TEST(DateSerialTest, DecodeIsTheInverseOfEncodeOverTheWholeRange)
{
    // Stepping by 97 samples about 37 600 serials across the whole range from year 1 to 9999.
    // ASSERT stops the loop at the first serial that fails to round-trip.
    for (double serial = -693593; serial <= 2958465; serial += 97) {
        const CivilDate d = DecodeDate(serial);
        ASSERT_EQ(TryEncodeDate(d.year, d.month, d.day), serial);
    }
    // Outside the calendar, and not a number: no date, and no undefined conversion.
    EXPECT_EQ(DecodeDate(2958466), CivilDate{});
    EXPECT_EQ(DecodeDate(-1e300), CivilDate{});
    EXPECT_EQ(DecodeDate(std::numeric_limits<double>::quiet_NaN()), CivilDate{});
}

TEST(DateSerialTest, TimeOfDay)
{
    EXPECT_EQ(TryEncodeTime(12, 0, 0), 0.5);
    EXPECT_EQ(TryEncodeTime(6, 0, 0), 0.25);
    EXPECT_FALSE(TryEncodeTime(24, 0, 0));
    EXPECT_FALSE(TryEncodeTime(0, 60, 0));
    EXPECT_FALSE(TryEncodeTime(0, 0, 60));
    // A millisecond value of 1000 is out of range, in the same way as 60 seconds.
    EXPECT_FALSE(TryEncodeTime(0, 0, 0, 1000));
    EXPECT_FALSE(TryEncodeTime(-1, 0, 0));

    // The date and the time fraction simply add. 13:45:30.250 is 49 530.25 seconds, about 0.5733
    // of a day added to serial 45351.
    const double serial = EncodeDate(2024, 2, 29) + *TryEncodeTime(13, 45, 30, 250);
    EXPECT_EQ(DecodeTime(serial), (TimeOfDay{13, 45, 30, 250}));
    EXPECT_EQ(DecodeDate(serial), (CivilDate{2024, 2, 29}));
    // Before 30.12.1899 the days count back but the fraction still runs forward from midnight.
    EXPECT_EQ(DecodeDate(-1.25), (CivilDate{1899, 12, 29}));
    EXPECT_EQ(DecodeTime(-1.25), (TimeOfDay{6, 0, 0, 0}));
    // Just below midnight rounds to the last millisecond of the day, not to 24:00.
    EXPECT_EQ(DecodeTime(45351.9999999999), (TimeOfDay{23, 59, 59, 999}));
    // Trunc cuts toward zero, so -1.75 gives -1. This is the same day number that DecodeDate uses
    // for -1.25 above.
    EXPECT_EQ(Trunc(-1.75), -1);
    EXPECT_EQ(Trunc(45351.99), 45351);
}

TEST(DateSerialTest, ClockCanBeFixed)
{
    // The 0.75 fraction is dropped: with a fixed day, both Today and Now return the whole-day
    // serial.
    Clock::SetFixedToday(EncodeDate(2025, 3, 5) + 0.75);
    EXPECT_EQ(Clock::Today(), EncodeDate(2025, 3, 5));
    EXPECT_EQ(Clock::Now(), EncodeDate(2025, 3, 5));
    // Passing nullopt returns Clock to the system time, so later tests see real time. After that
    // the test only checks that Today equals Now without its fraction.
    Clock::SetFixedToday(std::nullopt);
    const double now = Clock::Now();
    EXPECT_GT(now, EncodeDate(2024, 1, 1));
    EXPECT_EQ(Clock::Today(), Trunc(Clock::Now()));
}

} // namespace
} // namespace solvenda
