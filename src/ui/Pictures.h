// The program's own pictures (the welcome strip, the option icons, the grids' icons): PNG files in
// the "icons" folder beside the program. A missing file gives an empty picture, never an error.
#pragma once

#include <QPixmap>
#include <QString>

namespace solvenda {

class SessionContext;

// The folder the pictures and help pages are read from; set once by the front end (the program's
// folder), so windows need no session to draw their icons.
void SetPictureFolder(const QString& folder);
QPixmap ProgramPicture(const QString& name);
// A file of the program's own beside the program ("help/index.html").
QString ProgramFilePath(const QString& relative);

} // namespace solvenda
