#include "settings/AnalyzaNastaveni.h"

#include "platform/Encoding.h"

namespace solvenda {

bool IsInCodeList(std::string_view code, std::string_view list)
{
    if (code.empty() && list.empty()) {
        return true;
    }
    const std::string needle = ";" + UpperCaseCz(code) + ";";
    const std::string haystack = ";" + UpperCaseCz(list);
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
