/*
 * Converts between calendar dates, times of day and host date serials, and supplies the program's
 * clock. Dates become day counts since 1970 through DaysFromCivil and turn back into dates through
 * CivilFromDays, shifted by kSerialZero so that serial 0 is 30 December 1899. Clock keeps two
 * optional fixed values under one mutex: a fixed day that Now and Today return, and a fixed
 * machine time that RealNow returns. Passing nullopt clears either one.
 */
#include "platform/DateSerial.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/PlatformError.h"

namespace solvenda {

namespace {

// 24 * 60 * 60 * 1000; the time fraction of a serial is its milliseconds divided by this.
constexpr double kMsPerDay = 86400000.0;

// Days since 1 January 1970 of a proleptic Gregorian date (after H. Hinnant's civil calendar
// algorithms), valid for every year the program accepts.
constexpr long long DaysFromCivil(long long y, unsigned m, unsigned d)
{
    // Years are counted from March so the leap day ends the year, which puts January and February
    // in the previous year.
    y -= m <= 2 ? 1 : 0;
    // Eras are 400-year blocks of 146097 days. Subtracting 399 first makes the division round down
    // for negative years.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverse of DaysFromCivil: z is days since 1 January 1970, and the year is moved back from the
// March-based count.
CivilDate CivilFromDays(long long z)
{
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {static_cast<int>(y + (m <= 2 ? 1 : 0)), static_cast<int>(m), static_cast<int>(d)};
}

// Days from 1970 back to 30.12.1899, a negative number. Subtracting it turns a day count into a
// serial, so 1.1.1970 becomes 25569 and 1.1.1900 becomes 2.
constexpr long long kSerialZero = DaysFromCivil(1899, 12, 30);
// Serials of 1 January 0001 and 31 December 9999, the range the host's dates live in.
constexpr double kMinSerial = static_cast<double>(DaysFromCivil(1, 1, 1) - kSerialZero);
constexpr double kMaxSerial = static_cast<double>(DaysFromCivil(9999, 12, 31) - kSerialZero);

bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month must be 1..12; TryEncodeDate checks this before calling.
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

std::mutex g_clockMutex;
std::optional<DateSerial> g_fixedToday;
std::optional<DateSerial> g_fixedRealNow;

} // namespace

std::optional<DateSerial> TryEncodeDate(int year, int month, int day)
{
    // The day limit uses real month lengths, so 29.2.1900 fails and 29.2.2000 passes.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) {
        return std::nullopt;
    }
    return static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                               kSerialZero);
}

DateSerial EncodeDate(int year, int month, int day)
{
    if (auto serial = TryEncodeDate(year, month, day)) {
        return *serial;
    }
    throw PlatformError("Neplatné datum " + std::to_string(day) + "." + std::to_string(month) + "." +
                        std::to_string(year));
}

std::optional<double> TryEncodeTime(int hour, int minute, int second, int millisecond)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0 ||
        millisecond > 999) {
        return std::nullopt;
    }
    // Example: 12:00:00.000 gives 43200000 / 86400000 = 0.5.
    return (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + millisecond) / kMsPerDay;
}

CivilDate DecodeDate(DateSerial serial)
{
    // NaN, infinities and serials beyond the calendar would make the integer conversion undefined.
    const double days = std::trunc(serial);
    // The range test is negated so that NaN also returns here, since every comparison with NaN is
    // false.
    if (!(days >= kMinSerial && days <= kMaxSerial)) {
        return {};
    }
    return CivilFromDays(static_cast<long long>(days) + kSerialZero);
}

TimeOfDay DecodeTime(DateSerial serial)
{
    if (!std::isfinite(serial)) {
        return {};
    }
    // A negative serial counts its days back from 30.12.1899, but its fraction is still the time
    // of day forward from midnight.
    const double fraction = std::fabs(serial - std::trunc(serial));
    // Example: -1.25 has fraction 0.25, which is 21600000 ms, or 06:00:00.000.
    auto ms = static_cast<long long>(std::llround(fraction * kMsPerDay));
    // Rounding just below midnight must not give 24:00:00.
    if (ms >= static_cast<long long>(kMsPerDay)) {
        ms = static_cast<long long>(kMsPerDay) - 1;
    }
    TimeOfDay time;
    // Milliseconds, seconds and minutes are peeled off by remainders. After the clamp above, the
    // hours left are 0..23.
    time.millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    time.second = static_cast<int>(ms % 60);
    ms /= 60;
    time.minute = static_cast<int>(ms % 60);
    time.hour = static_cast<int>(ms / 60);
    return time;
}

double Trunc(double value)
{
    return std::trunc(value);
}

DateSerial Clock::Now()
{
    {
        // The lock is dropped before calling RealNow, because RealNow takes the same non-recursive
        // mutex again.
        std::lock_guard lock(g_clockMutex);
        if (g_fixedToday) {
            return *g_fixedToday;
        }
    }
    return RealNow();
}

DateSerial Clock::RealNow()
{
    {
        std::lock_guard lock(g_clockMutex);
        if (g_fixedRealNow) {
            return *g_fixedRealNow;
        }
    }
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The remainder of the epoch milliseconds is negative for a clock before 1970, hence the clamp
    // to 0 below.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    // POSIX localtime_r fills the caller's struct instead of a shared static one.
    localtime_r(&seconds, &local);
    // Throws PlatformError if the local year falls outside 1..9999.
    const DateSerial day = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    const int second = local.tm_sec > 59 ? 59 : local.tm_sec; // a leap second
    // value_or(0) keeps the midnight serial if a time part were out of range.
    return day +
           TryEncodeTime(local.tm_hour, local.tm_min, second, static_cast<int>(ms < 0 ? 0 : ms)).value_or(0);
}

DateSerial Clock::Today()
{
    // Truncating toward zero drops the time of day, giving that day's midnight for non-negative
    // serials.
    return Trunc(Now());
}

void Clock::SetFixedToday(std::optional<DateSerial> today)
{
    std::lock_guard lock(g_clockMutex);
    // Stored truncated, so Now returns the fixed day at midnight.
    g_fixedToday = today ? std::optional<DateSerial>(Trunc(*today)) : std::nullopt;
}

void Clock::SetFixedRealNow(std::optional<DateSerial> now)
{
    std::lock_guard lock(g_clockMutex);
    // Stored as given, time fraction included.
    g_fixedRealNow = now;
}

} // namespace solvenda
