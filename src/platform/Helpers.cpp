/*
 * Rounding of amounts, display masks and quoting shared across the program; each function works
 * only on its arguments and keeps no state.
 */
#include "platform/Helpers.h"

#include <cmath>

namespace solvenda {

// Scales by 10^decimals, truncates toward zero, then adds one step away from zero when the mode's
// test on the fractional remainder passes. Example, mode 1 with 2 decimals: -2.3446 scales to
// -234.46, whole -234, remainder 0.46, which times ten rounds to 5, so whole becomes -235 and the
// result -2.35.
double RoundValue(int mode, int decimals, double value)
{
    if (mode == 0) {
        return value;
    }
    const double factor = std::pow(10.0, decimals);
    const double scaled = value * factor;
    double whole = std::trunc(scaled);
    const double remainder = std::fabs(scaled - whole);
    const double step = value >= 0 ? 1.0 : -1.0;
    if (mode == 1) {
        // The remainder to one decimal, ties to even (the default rounding mode of nearbyint).
        if (std::nearbyint(remainder * 10.0) >= 5.0) {
            whole += step;
        }
    } else if (mode == 2) {
        if (remainder > 0.0000001) {
            whole += step;
        }
    }
    return whole / factor;
}

std::string NumberMask(int decimals)
{
    switch (decimals) {
    case 0:
        return "# ### ### ##0";
    case 1:
        return "# ### ### ##0.0";
    case 3:
        return "# ### ### ##0.000";
    case 4:
        return "# ### ### ##0.0000";
    default:
        return "# ### ### ##0.00";
    }
}

std::string QuoteText(std::string_view text)
{
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    quoted += text;
    quoted += '"';
    return quoted;
}

std::string UnquoteText(std::string_view text)
{
    if (text.size() > 1 && text.front() == '"' && text.back() == '"') {
        return std::string(text.substr(1, text.size() - 2));
    }
    return std::string(text);
}

} // namespace solvenda
