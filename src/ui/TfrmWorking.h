// The busy window "Pracuji...": a small borderless window in the middle of the screen with a text
// and, when an operation may be interrupted, the link "Přerušit". It is not modal; the program
// keeps working while it shows and processes pending events so its link can be used.
#pragma once

#include <QFrame>

class QLabel;

namespace solvenda {

class LinkButton;

class TfrmWorking : public QFrame
{
    Q_OBJECT
public:
    TfrmWorking();

    // Shows the window centred on the screen with the text ("\n" breaks a line).
    void ShowText(const QString& text, bool withInterruptLink);

    QLabel* lblInfo() const { return m_lblInfo; }
    LinkButton* lblPrerusit() const { return m_lblPrerusit; }

signals:
    void interruptRequested();

private:
    QLabel* m_lblInfo;
    LinkButton* m_lblPrerusit;
};

} // namespace solvenda
