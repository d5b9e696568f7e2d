// The remark editor "Editor": the internal remark of one document in a multi-line edit. The list
// itself is read and saved by TRemarkBuilder; the window only edits the text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <QDialog>

class QPlainTextEdit;

namespace solvenda {

class TfrmRemarkBuilder : public QDialog
{
    Q_OBJECT
public:
    TfrmRemarkBuilder(std::string_view doklad, std::string_view text, QWidget* parent = nullptr);
    std::string Text() const;
    QPlainTextEdit* edtRemark() const { return m_edit; }

private:
    QPlainTextEdit* m_edit;
};

// Shows the editor modally: the edited text on "OK", nullopt on "Zpět".
std::optional<std::string> EditRemarkText(std::string_view doklad, std::string_view text, QWidget* parent);

} // namespace solvenda
