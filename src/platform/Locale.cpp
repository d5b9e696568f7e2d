/*
 * Keeps the program's date and number conventions in one process-wide LocaleFormats, detects them
 * from the environment's locale and formats and parses short dates and plain numbers with them.
 * Tokenize splits a Windows-style date picture into d/M/y fields and literal text, and both
 * FormatShortDate and ParseShortDate walk those tokens. Detection turns the locale's strftime date
 * format into such a picture and keeps the Czech defaults whenever it cannot. Numbers go through
 * to_chars/from_chars in their '.' form, with the decimal separator swapped in or out at the
 * edges.
 */
#include "platform/Locale.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <langinfo.h>
#include <locale.h>
#include <string>
#include <vector>

#include "platform/Encoding.h"

namespace solvenda {

namespace {

// A function-local static, so the formats exist before first use. It holds the struct's defaults
// until SetProgramLocale replaces it.
LocaleFormats& CurrentFormats()
{
    static LocaleFormats formats;
    return formats;
}

// The byte length of the UTF-8 character that starts at text[0] (1 for a stray byte).
std::size_t CharLength(std::string_view text)
{
    // A lead byte of the form 110xxxxx, 1110xxxx or 11110xxx gives 2, 3 or 4 bytes; for example,
    // 0xC4 gives 2. The length is clamped to what remains, so a sequence cut off at the end never
    // steps past the view.
    const auto lead = static_cast<unsigned char>(text.front());
    std::size_t length = 1;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
    }
    return std::min(length, text.size());
}

std::size_t CharCount(std::string_view text)
{
    std::size_t count = 0;
    while (!text.empty()) {
        text.remove_prefix(CharLength(text));
        ++count;
    }
    return count;
}

// The search resumes after the inserted text, so a replacement that contains `what` is not
// replaced again. `what` must be non-empty, which FixDateFormat ensures before calling.
void ReplaceAll(std::string& text, std::string_view what, std::string_view with)
{
    std::size_t pos = 0;
    while ((pos = text.find(what, pos)) != std::string::npos) {
        text.replace(pos, what.size(), with);
        pos += with.size();
    }
}

// A picture split into fields (runs of d, M or y) and literal text.
struct PictureToken
{
    char field = 0; // 'd', 'M', 'y', or 0 for literal text
    int count = 0;
    std::string literal;
};

// Example: "dd.MM.yyyy" gives d×2, ".", M×2, ".", y×4. Adjacent literal characters, quoted or not,
// merge into one literal token.
std::vector<PictureToken> Tokenize(std::string_view picture)
{
    std::vector<PictureToken> tokens;
    std::size_t i = 0;
    while (i < picture.size()) {
        const char c = picture[i];
        if (c == 'd' || c == 'M' || c == 'y') {
            std::size_t j = i;
            while (j < picture.size() && picture[j] == c) {
                ++j;
            }
            tokens.push_back({c, static_cast<int>(j - i), {}});
            i = j;
            continue;
        }
        std::string literal;
        if (c == '\'') {
            // Quoted literal text; "''" would be an empty quote and adds nothing.
            const std::size_t close = picture.find('\'', i + 1);
            const std::size_t end = close == std::string_view::npos ? picture.size() : close;
            literal.assign(picture.substr(i + 1, end - i - 1));
            i = close == std::string_view::npos ? picture.size() : close + 1;
        } else {
            literal.assign(1, c);
            ++i;
        }
        if (!tokens.empty() && tokens.back().field == 0) {
            tokens.back().literal += literal;
        } else {
            tokens.push_back({0, 0, literal});
        }
    }
    return tokens;
}

// Left-pads with zeros up to `width`. A number already that wide or wider is kept whole, so width
// 1 never pads.
void AppendNumber(std::string& out, int value, int width)
{
    std::string digits = std::to_string(value);
    while (static_cast<int>(digits.size()) < width) {
        digits.insert(digits.begin(), '0');
    }
    out += digits;
}

// The strftime date picture of a locale in the Windows form; empty when it uses something the
// program cannot show (month names, weekdays).
std::string PictureFromStrftime(std::string_view format)
{
    std::string picture;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        if (c != '%') {
            // Letters that Tokenize would read as fields are wrapped in quotes, so they stay
            // literal text in the picture.
            if (c == 'd' || c == 'M' || c == 'y' || c == '\'') {
                picture += '\'';
                picture += c;
                picture += '\'';
            } else {
                picture += c;
            }
            continue;
        }
        if (++i >= format.size()) {
            return {};
        }
        // Flags and the E/O modifiers are skipped, and only '-' asks for no padding. For example,
        // "%-d.%-m.%Y" gives "d.M.yyyy", while "%d.%m.%Y" gives "dd.MM.yyyy".
        bool unpadded = false;
        while (i < format.size() && (format[i] == '-' || format[i] == '_' || format[i] == '0' ||
                                     format[i] == 'E' || format[i] == 'O')) {
            unpadded = unpadded || format[i] == '-';
            ++i;
        }
        if (i >= format.size()) {
            return {};
        }
        switch (format[i]) {
        case 'd':
            picture += unpadded ? "d" : "dd";
            break;
        case 'e':
            picture += "d";
            break;
        case 'm':
            picture += unpadded ? "M" : "MM";
            break;
        case 'Y':
            picture += "yyyy";
            break;
        case 'y':
            picture += "yy";
            break;
        case 'D':
            picture += "MM/dd/yy";
            break;
        case 'F':
            picture += "yyyy-MM-dd";
            break;
        case '%':
            picture += '%';
            break;
        // Any other conversion, such as month or weekday names or a time field, empties the whole
        // picture, so the caller keeps its defaults.
        default:
            return {};
        }
    }
    return picture;
}

// The literal text between the first two fields of a picture.
std::string SeparatorOf(std::string_view picture)
{
    // Example: "yyyy-MM-dd" gives "-", while "yyyyMMdd" tokenizes to three adjacent fields and
    // gives empty text.
    const auto tokens = Tokenize(picture);
    for (std::size_t i = 0; i + 2 < tokens.size(); ++i) {
        if (tokens[i].field != 0 && tokens[i + 1].field == 0 && tokens[i + 2].field != 0) {
            return tokens[i + 1].literal;
        }
    }
    return {};
}

// The locale name in force for a category, by the POSIX precedence of the environment.
std::string EnvironmentLocale(const char* category)
{
    for (const char* name : {"LC_ALL", category, "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

bool IsPlainCLocale(const std::string& name)
{
    // Names starting "C.", such as "C.UTF-8", count as well, so such a process keeps the Czech
    // defaults.
    return name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0;
}

int WindowTwoDigitYear(int year)
{
    // The host's century window: a two-digit year lands within 50 years before and 49 after now.
    const int currentYear = DecodeDate(Clock::Today()).year;
    const int pivot = currentYear - 50;
    // Example: with a pivot of 1975, the year 30 first becomes 1930, which is below the pivot, so
    // it becomes 2030. The year 80 becomes 1980 and stays there.
    int full = year + pivot / 100 * 100;
    if (full < pivot) {
        full += 100;
    }
    return full;
}

} // namespace

LocaleFormats FixDateFormat(LocaleFormats formats)
{
    const std::string separator = formats.dateSeparator;
    // Separator length is counted in UTF-8 characters, not bytes, so a single multi-byte character
    // needs no fix.
    if (separator.empty() || CharCount(separator) == 1) {
        return formats;
    }
    const std::string_view trimmed = TrimText(separator);
    if (trimmed.empty()) {
        return formats;
    }
    // Example: the separator ". " in "d. M. yyyy" trims to ".". Every ". " is replaced by "." and
    // the format becomes "d.M.yyyy".
    const std::string first(trimmed.substr(0, CharLength(trimmed)));
    ReplaceAll(formats.shortDateFormat, separator, first);
    formats.dateSeparator = first;
    return formats;
}

LocaleFormats LocaleFormatsFrom(std::string_view strftimeDateFormat, std::string_view radix)
{
    LocaleFormats formats;
    const std::string picture = PictureFromStrftime(strftimeDateFormat);
    const std::string separator = SeparatorOf(picture);
    // Picture and separator are taken only as a pair. A picture without a separator between its
    // first fields leaves the Czech picture and separator both in place.
    if (!picture.empty() && !separator.empty()) {
        formats.shortDateFormat = picture;
        formats.dateSeparator = separator;
    }
    if (radix.size() == 1) {
        formats.decimalSeparator = radix.front();
    }
    return formats;
}

LocaleFormats DetectLocaleFormats()
{
    std::string dateFormat;
    std::string radix;
    const std::string timeName = EnvironmentLocale("LC_TIME");
    if (!IsPlainCLocale(timeName)) {
        // newlocale builds a locale for this one category from the name, without changing the
        // process locale. An unknown name gives null and leaves the text empty, which keeps the
        // defaults.
        if (locale_t loc = newlocale(LC_TIME_MASK, timeName.c_str(), static_cast<locale_t>(nullptr))) {
            const char* text = nl_langinfo_l(D_FMT, loc);
            dateFormat = text != nullptr ? text : "";
            freelocale(loc);
        }
    }
    const std::string numericName = EnvironmentLocale("LC_NUMERIC");
    if (!IsPlainCLocale(numericName)) {
        if (locale_t loc = newlocale(LC_NUMERIC_MASK, numericName.c_str(), static_cast<locale_t>(nullptr))) {
            const char* text = nl_langinfo_l(RADIXCHAR, loc);
            radix = text != nullptr ? text : "";
            freelocale(loc);
        }
    }
    return LocaleFormatsFrom(dateFormat, radix);
}

const LocaleFormats& ProgramLocale()
{
    return CurrentFormats();
}

void SetProgramLocale(LocaleFormats formats)
{
    CurrentFormats() = std::move(formats);
}

// Never assigned, so it always holds the struct defaults, whatever SetProgramLocale was given.
const LocaleFormats& StoredFormats()
{
    static const LocaleFormats formats;
    return formats;
}

std::string FormatShortDate(DateSerial date)
{
    return FormatShortDate(date, ProgramLocale());
}

std::string FormatShortDate(DateSerial date, const LocaleFormats& formats)
{
    const CivilDate civil = DecodeDate(date);
    // A decoded year of 0 gives empty text instead of a date.
    if (civil.year == 0) {
        return {};
    }
    std::string out;
    for (const PictureToken& token : Tokenize(formats.shortDateFormat)) {
        switch (token.field) {
        case 'd':
            AppendNumber(out, civil.day, token.count >= 2 ? 2 : 1);
            break;
        case 'M':
            AppendNumber(out, civil.month, token.count >= 2 ? 2 : 1);
            break;
        // "yy" gives the last two digits padded to two, "y" gives them unpadded, and three or more
        // letters give the year padded to four.
        case 'y':
            if (token.count <= 2) {
                AppendNumber(out, civil.year % 100, token.count);
            } else {
                AppendNumber(out, civil.year, 4);
            }
            break;
        default:
            out += token.literal;
            break;
        }
    }
    return out;
}

std::optional<DateSerial> ParseShortDate(std::string_view text)
{
    return ParseShortDate(text, ProgramLocale());
}

std::optional<DateSerial> ParseShortDate(std::string_view text, const LocaleFormats& formats)
{
    text = TrimText(text);
    int day = -1;
    int month = -1;
    int year = -1;
    std::size_t pos = 0;
    for (const PictureToken& token : Tokenize(formats.shortDateFormat)) {
        if (token.field == 0) {
            for (const char c : token.literal) {
                // A space in the picture matches any run of spaces in the text, including none.
                // Every other literal character must match exactly.
                if (c == ' ') {
                    while (pos < text.size() && text[pos] == ' ') {
                        ++pos;
                    }
                } else if (pos < text.size() && text[pos] == c) {
                    ++pos;
                } else {
                    return std::nullopt;
                }
            }
            continue;
        }
        // Fields read at most 2 digits, or 4 for the year, so a picture without separators such as
        // "ddMMyyyy" still splits at the right places.
        const std::size_t maxDigits = token.field == 'y' ? 4 : 2;
        std::size_t digits = 0;
        int value = 0;
        while (pos < text.size() && digits < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
            value = value * 10 + (text[pos] - '0');
            ++pos;
            ++digits;
        }
        if (digits == 0) {
            return std::nullopt;
        }
        if (token.field == 'd') {
            day = value;
        } else if (token.field == 'M') {
            month = value;
        } else {
            // A year of one or two digits is placed by the century window. Three or four digits
            // are taken as written.
            year = digits <= 2 ? WindowTwoDigitYear(value) : value;
        }
    }
    // Trailing text is refused, and the day and the month must both come from the picture.
    if (pos != text.size() || day < 0 || month < 0) {
        return std::nullopt;
    }
    // A picture without a year field gives the current year.
    if (year < 0) {
        year = DecodeDate(Clock::Today()).year;
    }
    return TryEncodeDate(year, month, day);
}

// Gives up to 15 significant digits in general format, which drops trailing zeros: 10.09 becomes
// "10,09" under the default separator. Very large or very small values come out in exponent form,
// such as "1e+20", with the separator swapped in the same way.
std::string FormatPlainNumber(double value)
{
    if (std::isnan(value)) {
        return "NAN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "INF" : "-INF";
    }
    if (value == 0) {
        return "0"; // also for -0
    }
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    std::string out(buffer, ec == std::errc() ? end : buffer);
    for (char& c : out) {
        if (c == '.') {
            c = ProgramLocale().decimalSeparator;
        }
    }
    return out;
}

std::optional<double> ParsePlainNumber(std::string_view text)
{
    return ParsePlainNumber(text, ProgramLocale());
}

std::optional<double> ParsePlainNumber(std::string_view text, const LocaleFormats& formats)
{
    text = TrimText(text);
    const char separator = formats.decimalSeparator;
    std::string normalized;
    normalized.reserve(text.size());
    std::size_t pos = 0;
    // A '+' is dropped because from_chars does not accept a leading plus sign.
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        if (text[pos] == '-') {
            normalized += '-';
        }
        ++pos;
    }
    std::size_t mantissaDigits = 0;
    bool pointSeen = false;
    // Only the first '.' or separator counts as the decimal point. A second one ends the mantissa
    // and then fails the whole-text check, so "1.234,5" is refused.
    for (; pos < text.size(); ++pos) {
        const char c = text[pos];
        if (c >= '0' && c <= '9') {
            normalized += c;
            ++mantissaDigits;
        } else if ((c == '.' || c == separator) && !pointSeen) {
            normalized += '.';
            pointSeen = true;
        } else {
            break;
        }
    }
    if (mantissaDigits == 0) {
        return std::nullopt;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        normalized += 'e';
        ++pos;
        if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
            normalized += text[pos];
            ++pos;
        }
        std::size_t exponentDigits = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            normalized += text[pos];
            ++pos;
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return std::nullopt;
        }
    }
    if (pos != text.size()) {
        return std::nullopt;
    }
    double value = 0;
    // from_chars always reads '.', whatever the process locale, which is why the text was
    // normalized first. Out-of-range input such as "1e999" fails here. Example: "-1,5e3" with ','
    // becomes "-1.5e3" and gives -1500.
    const auto [end, ec] = std::from_chars(normalized.data(), normalized.data() + normalized.size(), value);
    if (ec != std::errc() || end != normalized.data() + normalized.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace solvenda
