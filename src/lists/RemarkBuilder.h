// Internal remarks on documents, qrplsv_r.tld in each year folder: at most one row per document
// number (letter case ignored) with a text of any length and several lines. Remarks are shown only
// in this program; the reminder write-back appends a line for every reminder sent. A document
// whose remark would be empty has no row.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "lists/ListBuilder.h"

namespace solvenda {

inline constexpr std::string_view kRemarkFileName = "qrplsv_r.tld";

class TRemarkBuilder : public TListBuilder
{
public:
    // Fields of the list: Doklad (string, 255 characters) and RemarkText (memo).
    static constexpr std::string_view kDoklad = "Doklad";
    static constexpr std::string_view kRemarkText = "RemarkText";

    // folder: the document's year folder. ui (optional) reports a refused save.
    explicit TRemarkBuilder(std::string folder, UserInterface* ui = nullptr);

    // True when the document has a remark (number compared ignoring letter case); its row is then
    // the current one and RemarkText() reads it.
    bool FindRemark(std::string_view doklad);
    // The remark of the current row; empty when the list is empty.
    std::string RemarkText();

    // Non-empty text: updates the document's row or appends one; empty text: deletes the
    // document's row if any. Then SaveList when save, else true.
    bool SetRemark(std::string_view doklad, std::string_view text, bool save);

    // The remark editor: remembers the number, clears the text in progress, LoadList (false:
    // return false, no window), takes the existing remark, then `editor` shows the window with the
    // number and the text and returns the edited text when the user confirmed with OK, nullopt
    // otherwise. On OK the text in progress becomes the edited text and the result is
    // SetRemark(number, text, save); otherwise false.
    bool EditRemark(std::string_view doklad,
                    const std::function<std::optional<std::string>(std::string_view doklad,
                                                                   std::string_view text)>& editor);
    // The document number and the text of the last EditRemark (empty text: the remark was removed).
    const std::string& DocumentNumber() const { return m_documentNumber; }
    const std::string& TextInProgress() const { return m_textInProgress; }

private:
    std::string m_documentNumber;
    std::string m_textInProgress;
};

} // namespace solvenda
