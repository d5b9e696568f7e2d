#include "settings/AnalyzaNastaveni.h"

#include "platform/Encoding.h"

namespace solvenda {

namespace {

// ";" + text (+ ";"), built by appending: GCC 12 warns (-Wrestrict) about the inlined copy of
// operator+ on a temporary in release builds.
std::string Separated(std::string_view text, bool closing)
{
    std::string result;
    result.reserve(text.size() + 2);
    result += ';';
    result += text;
    if (closing) {
        result += ';';
    }
    return result;
}

} // namespace

bool IsInCodeList(std::string_view code, std::string_view list)
{
    if (code.empty() && list.empty()) {
        return true;
    }
    const std::string needle = Separated(UpperCaseCz(code), true);
    const std::string haystack = Separated(UpperCaseCz(list), false);
    return haystack.find(needle) != std::string::npos;
}

bool PassesCodeFilter(bool filterOn, bool negation, std::string_view list, std::string_view code)
{
    if (!filterOn) {
        return true;
    }
    return IsInCodeList(code, list) != negation;
}

} // namespace solvenda
