/*
 * Styles a push button as a left-aligned hyperlink: flat, underlined, with a hand cursor, a fixed
 * size and a dotted outline when focused.
 */
#include "ui/LinkButton.h"

namespace solvenda {

LinkButton::LinkButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // Keeps Enter in a dialog from triggering the link.
    setAutoDefault(false);
    // A disabled link greys out like any other control.
    setStyleSheet(QStringLiteral("QPushButton { color: #0000ff; text-decoration: underline; border: none;"
                                 " padding: 0px; text-align: left; background: transparent; }"
                                 "QPushButton:disabled { color: #808080; }"
                                 "QPushButton:focus { outline: 1px dotted #0000ff; }"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace solvenda
