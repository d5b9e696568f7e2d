// Dates as the host stores them: date serials, days since 30 December 1899 as a floating-point
// number whose fraction is the time of day. 0 means "no date" in host tables.
#pragma once

#include <optional>

namespace solvenda {

using DateSerial = double;

struct CivilDate
{
    int year = 0;
    int month = 0; // 1..12
    int day = 0;   // 1..31
    auto operator<=>(const CivilDate&) const = default;
};

struct TimeOfDay
{
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    auto operator<=>(const TimeOfDay&) const = default;
};

// The serial of a calendar date; nullopt for a date that does not exist (31 February, month 13).
std::optional<DateSerial> TryEncodeDate(int year, int month, int day);
// As TryEncodeDate for dates the caller knows to be valid; throws PlatformError otherwise.
DateSerial EncodeDate(int year, int month, int day);
// The fraction of a day; nullopt when a part is out of range.
std::optional<double> TryEncodeTime(int hour, int minute, int second, int millisecond = 0);

// The calendar date of the serial's whole days (truncated toward zero, so -1.5 is 29.12.1899);
// all zeros for a serial outside the years 1 to 9999 or not a number.
CivilDate DecodeDate(DateSerial serial);
// The time of day, rounded to the nearest millisecond.
TimeOfDay DecodeTime(DateSerial serial);

// The whole days of a serial, truncated toward zero.
double Trunc(double value);

// The current day and time. Tests and the command line fix the day with SetFixedToday (once, before
// any worker thread starts); Now() then gives that day at midnight. The fixed day is the day
// reports and analyses count from; stamps of shared files (the firm cache, the send journal) take
// RealNow(), so a run with a fixed day never dates another user's files into the past or future.
class Clock
{
public:
    static DateSerial Now();
    static DateSerial Today();
    // The machine's clock, whatever day is fixed; tests fix it apart with SetFixedRealNow.
    static DateSerial RealNow();
    static void SetFixedRealNow(std::optional<DateSerial> now);
    static void SetFixedToday(std::optional<DateSerial> today);
};

} // namespace solvenda
