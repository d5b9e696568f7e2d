/*
 * Shows one document's internal remark in a modal multi-line editor and returns the edited text
 * only when the user confirms. EditRemarkText builds the dialog on the stack, runs it with exec
 * and reads Text from the edit before the dialog goes out of scope, so the caller can tell a
 * rejected edit (nullopt) from a confirmed empty remark (an empty string).
 */
#include "ui/TfrmRemarkBuilder.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Pictures.h"
#include "ui/QtUserInterface.h"

namespace solvenda {

TfrmRemarkBuilder::TfrmRemarkBuilder(std::string_view doklad, std::string_view text, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_edit(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("TfrmRemarkBuilder"));
    setWindowTitle(QStringLiteral("Editor"));
    auto* info = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(ProgramPicture(QStringLiteral("poznamka.png")));
    info->addWidget(icon);
    auto* caption = new QLabel(QStringLiteral("Interní poznámka k dokladu %1").arg(ToQString(doklad)), this);
    caption->setObjectName(QStringLiteral("lblInfo"));
    // The caption is the edit's buddy, which ties the label to the edit it describes.
    caption->setBuddy(m_edit);
    info->addWidget(caption, 1);
    m_edit->setObjectName(QStringLiteral("edtRemark"));
    m_edit->setAccessibleName(QStringLiteral("Poznámka"));
    // With no wrapping and both scroll bars always shown, long lines stay exactly as typed and are
    // scrolled, not broken on screen.
    m_edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_edit->setPlainText(ToQString(text));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    QPushButton* back = buttons->addButton(QStringLiteral("Zpět"), QDialogButtonBox::RejectRole);
    back->setObjectName(QStringLiteral("btnZpet"));
    // The button roles route OK to accept and Zpět to reject, and those are the results
    // EditRemarkText checks.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(info);
    layout->addWidget(m_edit, 1);
    layout->addWidget(buttons);
    resize(460, 300);
}

std::string TfrmRemarkBuilder::Text() const
{
    // QString::toStdString returns UTF-8, the same encoding ToQString is given on the way in.
    return m_edit->toPlainText().toStdString();
}

std::optional<std::string> EditRemarkText(std::string_view doklad, std::string_view text, QWidget* parent)
{
    TfrmRemarkBuilder editor(doklad, text, parent);
    // Any result other than Accepted counts as Zpět, including closing the window from the title
    // bar or pressing Esc.
    if (editor.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return editor.Text();
}

} // namespace solvenda
