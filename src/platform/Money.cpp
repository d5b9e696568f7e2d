#include "platform/Money.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/Locale.h"

namespace solvenda {

namespace {

__extension__ typedef __int128 Int128;

constexpr Int128 Pow10(int exponent)
{
    Int128 result = 1;
    for (int i = 0; i < exponent; ++i) {
        result *= 10;
    }
    return result;
}

// Divides by 10^exponent, halves away from zero.
Int128 DivideRounded(Int128 value, int exponent)
{
    if (exponent <= 0) {
        return value;
    }
    if (exponent > 36) {
        return 0;
    }
    const Int128 divisor = Pow10(exponent);
    const bool negative = value < 0;
    const Int128 magnitude = negative ? -value : value;
    Int128 quotient = magnitude / divisor;
    if ((magnitude % divisor) * 2 >= divisor) {
        ++quotient;
    }
    return negative ? -quotient : quotient;
}

struct Mask
{
    int minIntegerDigits = 0;
    bool grouped = false;
    int requiredDecimals = 0;
    int optionalDecimals = 0;
};

Mask ParseMask(std::string_view mask)
{
    Mask parsed;
    const std::size_t point = mask.find('.');
    const std::string_view integerPart = mask.substr(0, point);
    for (const char c : integerPart) {
        if (c == '0') {
            ++parsed.minIntegerDigits;
        } else if (c == ' ' || c == ',') {
            parsed.grouped = true;
        }
    }
    if (point != std::string_view::npos) {
        for (const char c : mask.substr(point + 1)) {
            if (c == '0') {
                parsed.requiredDecimals = parsed.requiredDecimals + parsed.optionalDecimals + 1;
                parsed.optionalDecimals = 0;
            } else if (c == '#') {
                ++parsed.optionalDecimals;
            }
        }
    }
    return parsed;
}

} // namespace

Money Money::FromDouble(double amount)
{
    if (std::isnan(amount)) {
        return Money();
    }
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    if (amount >= 9.2e14) {
        return Money(kMax);
    }
    if (amount <= -9.2e14) {
        return Money(kMin);
    }
    // Fast path: the 15-digit decimal lies within 5e-15 of the amount, relatively, and the product
    // below within 1.2e-16 of the exact one; so unless the units fall that close to a half, the
    // nearest whole number of units is the answer. Exact below 2^52, where floor and the
    // difference are exact; halves and large amounts go the decimal way.
    const double magnitude = std::fabs(amount) * 10000.0;
    if (magnitude < 4.0e15) {
        const double whole = std::floor(magnitude);
        const double fraction = magnitude - whole;
        if (std::fabs(fraction - 0.5) > magnitude * 2e-14) {
            const auto units = static_cast<std::int64_t>(whole) + (fraction > 0.5 ? 1 : 0);
            return Money(amount < 0 ? -units : units);
        }
    }
    // The shortest decimals of the binary value are misleading at the halves (2.345 is stored as
    // 2.34499999...), so the value goes through its correctly rounded 15-digit decimal form, which
    // gives back the decimal the amount was written as, before it is rounded to 0.0001.
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, amount, std::chars_format::scientific, 14);
    if (ec != std::errc()) {
        return Money();
    }
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t e = text.find('e');
    Int128 digits = 0;
    bool negative = false;
    for (const char c : text.substr(0, e)) {
        if (c == '-') {
            negative = true;
        } else if (c >= '0' && c <= '9') {
            digits = digits * 10 + (c - '0');
        }
    }
    int exponent = 0;
    const std::string_view exponentText = text.substr(e + 1);
    const char* first = exponentText.data();
    if (*first == '+') {
        ++first;
    }
    std::from_chars(first, exponentText.data() + exponentText.size(), exponent);
    // digits is the amount × 10^(14 - exponent); units are the amount × 10^4.
    const int shift = exponent - 14 + 4;
    Int128 units = shift >= 0 ? digits * Pow10(shift) : DivideRounded(digits, -shift);
    if (negative) {
        units = -units;
    }
    return Money(static_cast<std::int64_t>(units));
}

std::string Money::Format(std::string_view mask) const
{
    const Mask parsed = ParseMask(mask);
    // More places than units carry only add zeros; the cap keeps the scaling within 128 bits.
    const int decimals = std::min(parsed.requiredDecimals + parsed.optionalDecimals, 20);
    // The value in units of the last shown decimal place.
    Int128 scaled =
        decimals <= 4 ? DivideRounded(m_units, 4 - decimals) : Int128(m_units) * Pow10(decimals - 4);
    const bool negative = scaled < 0;
    if (negative) {
        scaled = -scaled;
    }
    std::string fraction;
    for (int i = 0; i < decimals; ++i) {
        fraction.insert(fraction.begin(), static_cast<char>('0' + static_cast<int>(scaled % 10)));
        scaled /= 10;
    }
    while (static_cast<int>(fraction.size()) > parsed.requiredDecimals && fraction.back() == '0') {
        fraction.pop_back();
    }
    std::string integer;
    while (scaled > 0) {
        integer.insert(integer.begin(), static_cast<char>('0' + static_cast<int>(scaled % 10)));
        scaled /= 10;
    }
    while (static_cast<int>(integer.size()) < parsed.minIntegerDigits) {
        integer.insert(integer.begin(), '0');
    }
    std::string out;
    if (negative) {
        out += '-';
    }
    for (std::size_t i = 0; i < integer.size(); ++i) {
        if (parsed.grouped && i > 0 && (integer.size() - i) % 3 == 0) {
            out += ' ';
        }
        out += integer[i];
    }
    if (!fraction.empty()) {
        out += ProgramLocale().decimalSeparator;
        out += fraction;
    }
    return out;
}

std::string Money::PlainText(char decimalSeparator) const
{
    // The magnitude as unsigned, so the most negative amount has one too.
    const std::uint64_t magnitude =
        m_units < 0 ? 0 - static_cast<std::uint64_t>(m_units) : static_cast<std::uint64_t>(m_units);
    std::string text = m_units < 0 ? "-" : "";
    text += std::to_string(magnitude / 10000);
    std::string decimals = std::to_string(10000 + magnitude % 10000).substr(1);
    while (!decimals.empty() && decimals.back() == '0') {
        decimals.pop_back();
    }
    if (!decimals.empty()) {
        text += decimalSeparator;
        text += decimals;
    }
    return text;
}

} // namespace solvenda
