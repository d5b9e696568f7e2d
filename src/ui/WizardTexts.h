// The texts the desktop program reads from outside that need no window: the host's build date in
// data.ini (the compatibility check of the wizard) and the code-list texts of the settings file
// (the list editor). Plain C++ without Qt, so the fuzz build, which has no Qt, compiles this file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace solvenda {

// True when the host build text (ProgBuild: YYYYMMDD and anything after it) names a valid date
// after the module's compatibility date, 30 September 2018. Shorter texts, texts whose first eight
// characters are not all digits and invalid dates give false.
bool IsBuildAfterCompatibilityDate(std::string_view progBuild);

// The codes of a code-list text: the pieces before each ";" (text after the last ";" is dropped;
// two ";" in a row give an empty code).
std::vector<std::string> SplitCodeList(std::string_view text);
// Each code followed by ";".
std::string JoinCodeList(const std::vector<std::string>& codes);

} // namespace solvenda
