// Money as the program holds it: a signed 64-bit count of ten-thousandths, so sums are exact.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/PlatformError.h"

namespace solvenda {

// The largest amount, in either sign, that the program takes from outside (host tables, settings):
// well inside the range of the units, so that adding a few of them cannot overflow unnoticed.
inline constexpr double kMoneyAmountLimit = 900'000'000'000'000.0;

class Money
{
public:
    constexpr Money() = default;
    static constexpr Money FromUnits(std::int64_t tenThousandths) { return Money(tenThousandths); }
    // Rounded to the nearest 0.0001, halves away from zero, taking the amount as the decimal it
    // shows with 15 significant digits (2.345 gives 23450 units, though the double lies below).
    // NaN gives zero; beyond ±9.2e14 the amount saturates at the range of the units.
    static Money FromDouble(double amount);

    constexpr std::int64_t Units() const { return m_units; }
    double ToDouble() const { return static_cast<double>(m_units) / 10000.0; }
    constexpr bool IsZero() const { return m_units == 0; }

    // Sums and differences are checked: a result beyond the range of the units throws
    // PlatformError instead of wrapping round.
    constexpr Money operator+(Money other) const
    {
        return Money(CheckedUnits(m_units, other.m_units, false));
    }
    constexpr Money operator-(Money other) const { return Money(CheckedUnits(m_units, other.m_units, true)); }
    constexpr Money operator-() const { return Money(CheckedUnits(0, m_units, true)); }
    constexpr Money& operator+=(Money other)
    {
        m_units = CheckedUnits(m_units, other.m_units, false);
        return *this;
    }
    constexpr Money& operator-=(Money other)
    {
        m_units = CheckedUnits(m_units, other.m_units, true);
        return *this;
    }
    constexpr auto operator<=>(const Money&) const = default;

    // Formats with a display mask of the "# ### ### ##0.00" family: the number of "0"/"#" after
    // the "." gives the decimals (rounded half away from zero), blanks in the integer part group
    // thousands with a blank, the decimal point shows as the program's decimal separator.
    // A mask without "." shows no decimals. "0" places are always shown, "#" places after the "."
    // only when not zero; no blanks are printed before the first digit; other characters are
    // ignored. An amount that rounds to zero shows no minus sign.
    std::string Format(std::string_view mask) const;

    // The amount as a plain number: "-" for a negative amount, the whole units, then, when there
    // are any, the decimal separator and the ten-thousandths without trailing zeros ("1234.5",
    // "-0.25", "0"). Exact: made from the units, never through a double.
    std::string PlainText(char decimalSeparator = '.') const;

private:
    static constexpr std::int64_t CheckedUnits(std::int64_t a, std::int64_t b, bool subtract)
    {
        std::int64_t result = 0;
        if (subtract ? __builtin_sub_overflow(a, b, &result) : __builtin_add_overflow(a, b, &result)) {
            throw PlatformError("Součet částek přesahuje rozsah peněžních hodnot.");
        }
        return result;
    }

    constexpr explicit Money(std::int64_t units)
        : m_units(units)
    {}

    std::int64_t m_units = 0;
};

} // namespace solvenda
