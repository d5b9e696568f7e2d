// The order in which MemTable sorts texts: the Czech alphabet (a á b c č d ď e é ě f g h ch i í j
// ... r ř s š t ť u ú ů v w x y ý z ž). Letters first decide by their base letter, with č, ř, š, ž
// and "ch" as letters of their own; only between texts equal so far do accents decide, and then
// letter case (lower before upper). Blanks and punctuation come before digits, digits before
// letters, other characters after the letters by code point.
#pragma once

#include <string>
#include <string_view>

namespace solvenda {

// Appends the sort key of a UTF-8 text to `key`: two texts order as their keys compare bytewise
// (std::string_view comparison). Malformed UTF-8 bytes sort as characters of their own.
void AppendCollationKey(std::string_view text, std::string& key);

// <0, 0 or >0 as `a` sorts before, equal to or after `b`. Equal only for equal texts.
int CompareCollated(std::string_view a, std::string_view b);

} // namespace solvenda
