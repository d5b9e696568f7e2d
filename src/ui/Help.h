// The help: HTML pages in the "help" folder beside the program, opened in the user's browser.
// F1 in a window opens that window's topic.
#pragma once

#include <QString>

class QWidget;

namespace solvenda {

class UserInterface;

// Opens the topic ("index.html", "nastaveni.html", ...) with the system's browser.
void OpenHelp(UserInterface& ui, const QString& topic);
// F1 in the window opens the topic.
void AddHelpKey(QWidget& window, UserInterface& ui, const QString& topic);

} // namespace solvenda
