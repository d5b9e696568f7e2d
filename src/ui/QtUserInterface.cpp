/*
 * Implements the core's user-interface and progress calls with Qt widgets. Message and input boxes
 * are modal and centred on the window set by SetParentWindow, or on the active window when none is
 * set. The busy window is owned here, and its interrupt link is routed into RequestInterrupt.
 * Progress calls go to the label and bar given to AttachProgress and are dropped while either is
 * missing.
 */
#include "ui/QtUserInterface.h"

#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include "platform/Shell.h"
#include "ui/TfrmWorking.h"

namespace solvenda {

namespace {

QMessageBox::Icon QtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Question:
        return QMessageBox::Question;
    }
    // Reached only for a value outside the four listed cases.
    return QMessageBox::NoIcon;
}

} // namespace

QtUserInterface::QtUserInterface()
    : m_busy(std::make_unique<TfrmWorking>())
{
    // The lambda captures this; the busy window, and with it the connection, is destroyed together
    // with this object.
    QObject::connect(m_busy.get(), &TfrmWorking::interruptRequested, [this] { RequestInterrupt(); });
}

QtUserInterface::~QtUserInterface() = default;

MessageAnswer QtUserInterface::ShowMessage(std::string_view text, MessageIcon icon, MessageButtons buttons)
{
    QWidget* parent = m_parent ? m_parent.data() : QApplication::activeWindow();
    QMessageBox box(
        QtIcon(icon), QApplication::applicationDisplayName(), ToQString(text), QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("MessageBox"));
    // Plain text keeps characters such as < in a message from being read as markup.
    box.setTextFormat(Qt::PlainText);
    if (buttons == MessageButtons::YesNo) {
        QPushButton* yes = box.addButton(QStringLiteral("Ano"), QMessageBox::YesRole);
        QPushButton* no = box.addButton(QStringLiteral("Ne"), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        box.exec();
        // Escape reports No as the clicked button, and any answer other than Yes counts as No.
        return box.clickedButton() == yes ? MessageAnswer::Yes : MessageAnswer::No;
    }
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
    box.exec();
    return MessageAnswer::Ok;
}

void QtUserInterface::ShowBusy(std::string_view text, bool withInterruptLink)
{
    // The first call handles pending events before the window changes; the second lets the new
    // text be painted before control goes back to the caller's work.
    QCoreApplication::processEvents();
    m_busy->ShowText(ToQString(text), withInterruptLink);
    QCoreApplication::processEvents();
}

void QtUserInterface::HideBusy()
{
    m_busy->hide();
}

void QtUserInterface::ProcessEvents()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::optional<std::string>
QtUserInterface::InputBox(std::string_view caption, std::string_view prompt, std::string_view defaultValue)
{
    QWidget* parent = m_parent ? m_parent.data() : QApplication::activeWindow();
    QInputDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("InputBox"));
    dialog.setWindowTitle(ToQString(caption));
    dialog.setLabelText(ToQString(prompt));
    dialog.setTextValue(ToQString(defaultValue));
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // toStdString gives UTF-8, the same encoding ToQString reads on the way in.
    return dialog.textValue().toStdString();
}

int QtUserInterface::OpenWithShell(std::string_view pathOrAddress)
{
    // The namespace qualification picks the free function; an unqualified call would resolve to
    // this member and recurse.
    return solvenda::OpenWithShell(std::string(pathOrAddress));
}

void QtUserInterface::SetStatusText(std::string_view text)
{
    // QPointer turns null when its widget is deleted, so a destroyed label or bar is skipped just
    // like one never attached.
    if (m_status) {
        m_status->setText(ToQString(text));
    }
}

void QtUserInterface::SetRange(int minimum, int maximum)
{
    if (m_bar) {
        m_bar->setRange(minimum, maximum);
    }
}

void QtUserInterface::SetPosition(int position)
{
    if (m_bar) {
        m_bar->setValue(position);
    }
}

void QtUserInterface::AttachProgress(QLabel* status, QProgressBar* bar)
{
    m_status = status;
    m_bar = bar;
}

} // namespace solvenda
