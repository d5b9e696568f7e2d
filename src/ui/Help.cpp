/*
 * Opens help pages by handing a path under the program's help folder to the shell, and binds a
 * window's help key to that.
 */
#include "ui/Help.h"

#include <QShortcut>
#include <QWidget>

#include "app/UserInterface.h"
#include "ui/Pictures.h"

namespace solvenda {

void OpenHelp(UserInterface& ui, const QString& topic)
{
    ui.OpenWithShell(ProgramFilePath(QStringLiteral("help/") + topic).toStdString());
}

void AddHelpKey(QWidget& window, UserInterface& ui, const QString& topic)
{
    auto* shortcut = new QShortcut(QKeySequence::HelpContents, &window);
    // ui is captured by reference, so it must outlive the window.
    QObject::connect(shortcut, &QShortcut::activated, &window, [&ui, topic] { OpenHelp(ui, topic); });
}

} // namespace solvenda
