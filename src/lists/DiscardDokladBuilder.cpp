/*
 * Keeps the document exclusion list on the shared list builder: one string field, Value, matched
 * ignoring case by LocateValue.
 */
#include "lists/DiscardDokladBuilder.h"

namespace solvenda {

TDiscardDokladBuilder::TDiscardDokladBuilder(std::string folder, UserInterface* ui)
    : TListBuilder(std::move(folder), kDiscardDokladFileName, ui)
{
    m_table.AddString(std::string(kValue), 255);
}

bool TDiscardDokladBuilder::IsExcluded(std::string_view doklad)
{
    return LocateValue(doklad);
}

bool TDiscardDokladBuilder::SetEntry(std::string_view doklad, bool exclude, bool save)
{
    const bool found = LocateValue(doklad);
    if (exclude && !found) {
        m_table.Append();
        m_table.FieldByName(kValue).SetString(doklad);
        m_table.Post();
    } else if (!exclude && found) {
        // LocateValue left the cursor on the matching row, so Delete removes that entry.
        m_table.Delete();
    }
    return save ? SaveList() : true;
}

} // namespace solvenda
