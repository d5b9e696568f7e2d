// Small helpers that every part of the program shares: rounding of amounts as the host rounds
// them, the display masks of numbers, and the quoting of text values in settings files.
#pragma once

#include <string>
#include <string_view>

namespace solvenda {

// The display format of money everywhere: digit groups of three parted by a blank, two decimals.
inline constexpr std::string_view kMoneyDisplayFormat = "# ### ### ##0.00";

// Rounds `value` to `decimals` places. Mode 0 returns the value unchanged; mode 1 rounds away from
// zero when the remainder beyond the last kept place, itself rounded to one decimal (ties to even),
// is at least one half, so 2.345 and 2.3446 give 2.35 with two places; mode 2 rounds away from zero
// when anything but a tiny remainder (1e-7 of the last place) is left; any other mode truncates.
double RoundValue(int mode, int decimals, double value);

// The display mask with the number of decimals: 0 -> "# ### ### ##0", 2 -> "# ### ### ##0.00";
// a number outside 0..4 gives the two-decimal mask.
std::string NumberMask(int decimals);

// The text in double quotes, so that blanks at its ends survive the trimming of INI values.
std::string QuoteText(std::string_view text);
// Without one pair of enclosing double quotes when the text is longer than one character and
// begins and ends with one; any other text unchanged (a lone double quote stays).
std::string UnquoteText(std::string_view text);

} // namespace solvenda
