// Small text helpers of the lists: e-mail fields split into addresses, values cut to a field's length.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace solvenda {

// Without any blank or control character anywhere.
std::string RemoveBlanks(std::string_view text);
// The pieces between ";" ("a;;b" gives "a", "", "b"); none for an empty text.
std::vector<std::string> SplitAtSemicolons(std::string_view text);
// At most `count` characters of a UTF-8 text, never cut inside a character.
std::string_view FirstCharacters(std::string_view text, size_t count);

} // namespace solvenda
