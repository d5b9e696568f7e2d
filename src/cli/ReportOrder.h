// The report window's sort directions, shared by the commands that show or walk a report as the
// window first shows it: descending for the amounts and delays, else ascending.
#pragma once

#include <string>
#include <string_view>

#include "memtable/MemTable.h"
#include "platform/Encoding.h"

namespace solvenda {

inline SortOrder FirmSortOrder(std::string_view field)
{
    const std::string upper = UpperCaseCz(field);
    return upper == "NEJDNUPOSPL" || upper == "PRUMERDNUPOSPL" || upper == "ZBYVAUHRPOSPL"
               ? SortOrder::Descending
               : SortOrder::Ascending;
}

inline SortOrder DocumentSortOrder(std::string_view field)
{
    const std::string upper = UpperCaseCz(field);
    return upper == "DNUPOSPL" || upper == "ZBYVAUHR" || upper == "CENACELKEM" ? SortOrder::Descending
                                                                               : SortOrder::Ascending;
}

} // namespace solvenda
