/*
 * Keeps one memo remark per document number in a two-field list table, on top of TListBuilder's
 * locate, load and save. FindRemark makes the document's row current; SetRemark and RemarkText
 * then act on that current row, so they depend on it being called first. EditRemark loads the list
 * before searching, hands the stored text to the caller's editor, and writes the result back with
 * a save.
 */
#include "lists/RemarkBuilder.h"

namespace solvenda {

TRemarkBuilder::TRemarkBuilder(std::string folder, UserInterface* ui)
    : TListBuilder(std::move(folder), kRemarkFileName, ui)
{
    m_table.AddString(std::string(kDoklad), 255);
    m_table.AddField(std::string(kRemarkText), FieldType::Memo);
}

bool TRemarkBuilder::FindRemark(std::string_view doklad)
{
    return LocateValue(doklad);
}

std::string TRemarkBuilder::RemarkText()
{
    // The IsEmpty guard keeps RemarkText from reading a field when there is no row.
    return m_table.IsEmpty() ? std::string() : m_table.FieldByName(kRemarkText).AsString();
}

bool TRemarkBuilder::SetRemark(std::string_view doklad, std::string_view text, bool save)
{
    const bool found = FindRemark(doklad);
    if (!text.empty()) {
        if (found) {
            m_table.Edit();
        } else {
            m_table.Append();
            // Only a new row gets the number; an edited row keeps the number it was found by.
            m_table.FieldByName(kDoklad).SetString(doklad);
        }
        m_table.FieldByName(kRemarkText).SetString(text);
        m_table.Post();
    } else if (found) {
        m_table.Delete();
    }
    return save ? SaveList() : true;
}

bool TRemarkBuilder::EditRemark(
    std::string_view doklad,
    const std::function<std::optional<std::string>(std::string_view doklad, std::string_view text)>& editor)
{
    m_documentNumber = doklad;
    m_textInProgress.clear();
    if (!LoadList()) {
        return false;
    }
    if (FindRemark(doklad)) {
        m_textInProgress = RemarkText();
    }
    // The editor receives the member copies, which remain readable through DocumentNumber and
    // TextInProgress even when the editor cancels.
    auto edited = editor(m_documentNumber, m_textInProgress);
    if (!edited) {
        return false;
    }
    m_textInProgress = std::move(*edited);
    // An edited text that is empty makes SetRemark delete the document's row.
    return SetRemark(m_documentNumber, m_textInProgress, true);
}

} // namespace solvenda
