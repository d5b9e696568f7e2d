// The core's UserInterface and ProgressSink for the desktop program: message boxes with the icon
// and buttons each message asks for, the busy window, input boxes, pending-event processing and
// the progress shown on the wizard (its status label and progress bar, when attached).
//
// Message boxes: an OK box closes with Enter or Escape; a Yes/No box answers Yes on Enter (Yes is
// the default button) and No on Escape.
#pragma once

#include <memory>

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QWidget>

#include "app/ProgressSink.h"
#include "app/UserInterface.h"

namespace solvenda {

class TfrmWorking;

inline QString ToQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

class QtUserInterface final : public UserInterface, public ProgressSink
{
public:
    QtUserInterface();
    ~QtUserInterface() override;

    MessageAnswer ShowMessage(std::string_view text, MessageIcon icon, MessageButtons buttons) override;
    void ShowBusy(std::string_view text, bool withInterruptLink) override;
    void HideBusy() override;
    void ProcessEvents() override;
    std::optional<std::string>
    InputBox(std::string_view caption, std::string_view prompt, std::string_view defaultValue) override;
    int OpenWithShell(std::string_view pathOrAddress) override;

    void SetStatusText(std::string_view text) override;
    void SetRange(int minimum, int maximum) override;
    void SetPosition(int position) override;

    // Where progress goes; either may be null (then that part is not shown).
    void AttachProgress(QLabel* status, QProgressBar* bar);
    // The window message boxes are centred on; null: the active window.
    void SetParentWindow(QWidget* parent) { m_parent = parent; }

    TfrmWorking& BusyWindow() { return *m_busy; }

private:
    std::unique_ptr<TfrmWorking> m_busy;
    QPointer<QLabel> m_status;
    QPointer<QProgressBar> m_bar;
    QPointer<QWidget> m_parent;
};

} // namespace solvenda
