// The program's locale: short date format, date separator and decimal separator. On a machine
// whose locale is C or POSIX the program uses the host's Czech conventions (d.M.yyyy, ".", ",").
// Every date the program formats or parses (settings file, grids, messages) goes through here.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/DateSerial.h"

namespace solvenda {

struct LocaleFormats
{
    std::string shortDateFormat = "d.M.yyyy"; // Windows picture: d, dd, M, MM, yy, yyyy
    std::string dateSeparator = ".";
    char decimalSeparator = ',';
};

// The start-up fix of a locale whose date separator is longer than one character: its first
// character after trimming replaces the full separator in the short date format and becomes the
// separator. A one-character or empty separator, or one of blanks only, leaves both unchanged.
LocaleFormats FixDateFormat(LocaleFormats formats);

// The formats of the machine's locale (LC_TIME / LC_NUMERIC), Czech conventions for C and POSIX.
LocaleFormats DetectLocaleFormats();
// The formats a locale's strftime date format (D_FMT, e.g. "%d.%m.%Y") and radix character give.
// A date format with names of months or weekdays, or without a separator between its first two
// fields, keeps the Czech date conventions; an empty or multi-byte radix keeps ",".
LocaleFormats LocaleFormatsFrom(std::string_view strftimeDateFormat, std::string_view radix);

// The formats in force; set once at start-up, before any worker thread starts, and only read after
// that (reads are not synchronised). Tests set their own.
const LocaleFormats& ProgramLocale();
void SetProgramLocale(LocaleFormats formats);

// The fixed conventions of values the program stores in its own files (the settings' dates and
// amounts): the host's Czech ones, d.M.yyyy and ",", whatever the locale of the process that
// writes or reads them, so a file saved by the desktop program under cs_CZ reads the same in a
// scheduled run under en_US or C.
const LocaleFormats& StoredFormats();

// Short date text of a serial's day, e.g. "5.3.2025", in the program's formats or the given ones.
std::string FormatShortDate(DateSerial date);
std::string FormatShortDate(DateSerial date, const LocaleFormats& formats);
// Parses a short date text in the program's format (or the given one); nullopt when it is no valid
// date.
std::optional<DateSerial> ParseShortDate(std::string_view text);
std::optional<DateSerial> ParseShortDate(std::string_view text, const LocaleFormats& formats);

// A plain number with the decimal separator, without thousands separators and without trailing
// zeros ("10,09", "17,1", "3").
std::string FormatPlainNumber(double value);
// Parses a plain number written with "." or the decimal separator (of the program, or of the given
// formats); nullopt when it is none.
std::optional<double> ParsePlainNumber(std::string_view text);
std::optional<double> ParsePlainNumber(std::string_view text, const LocaleFormats& formats);

} // namespace solvenda
