/*
 * Keeps the excluded-address list in a single Value field on the shared list builder. Lookups go
 * through LocateValue, and edits change the table and are written by SaveList. The field-level
 * methods split an e-mail field into pieces and call the single-entry methods on each.
 */
#include "lists/DiscardEmailBuilder.h"

#include "lists/ListText.h"
#include "platform/Encoding.h"

namespace solvenda {

TDiscardEmailBuilder::TDiscardEmailBuilder(std::string folder, UserInterface* ui)
    : TListBuilder(std::move(folder), kDiscardEmailFileName, ui)
{
    m_table.AddString(std::string(kValue), 255);
}

bool TDiscardEmailBuilder::IsExcluded(std::string_view address)
{
    const std::string_view trimmed = TrimText(address);
    const size_t at = trimmed.find('@');
    // substr(at) keeps the "@", so an address is first compared with a domain entry and only then
    // with a whole-address entry.
    if (at != std::string_view::npos && LocateValue(FirstCharacters(trimmed.substr(at), 255))) {
        return true;
    }
    return LocateValue(trimmed);
}

bool TDiscardEmailBuilder::SetEntry(std::string_view value, bool exclude, bool save)
{
    const std::string_view trimmed = TrimText(value);
    const bool found = LocateValue(trimmed);
    // A value that is empty after trimming is never stored; deletion uses the row LocateValue made
    // current.
    if (exclude && !found && !trimmed.empty()) {
        m_table.Append();
        m_table.FieldByName(kValue).SetString(trimmed);
        m_table.Post();
    } else if (!exclude && found) {
        m_table.Delete();
    }
    return save ? SaveList() : true;
}

bool TDiscardEmailBuilder::SetEntries(std::string_view emailField, bool exclude, bool save)
{
    const auto pieces = SplitAtSemicolons(RemoveBlanks(emailField));
    if (pieces.empty()) {
        return false;
    }
    for (const auto& piece : pieces) {
        if (piece.find('@') != std::string::npos) {
            // save is false here, so the list is written at most once, after the loop; pieces
            // without "@" are skipped.
            SetEntry(piece, exclude, false);
        }
    }
    return save ? SaveList() : true;
}

bool TDiscardEmailBuilder::IsAnyExcluded(std::string_view emailField)
{
    for (const auto& piece : SplitAtSemicolons(RemoveBlanks(emailField))) {
        if (!piece.empty() && IsExcluded(piece)) {
            return true;
        }
    }
    return false;
}

bool TDiscardEmailBuilder::ShowEditor(const std::function<bool(TDiscardEmailBuilder&)>& editor)
{
    if (!LoadList()) {
        return false;
    }
    return editor(*this) ? SaveList() : false;
}

} // namespace solvenda
