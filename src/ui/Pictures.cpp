/*
 * Keeps one folder in a function-local static; paths are the folder and the relative name joined
 * as text, so the folder must end in a separator.
 */
#include "ui/Pictures.h"

namespace solvenda {

namespace {

QString& Folder()
{
    static QString folder;
    return folder;
}

} // namespace

void SetPictureFolder(const QString& folder)
{
    Folder() = folder;
}

QPixmap ProgramPicture(const QString& name)
{
    return QPixmap(ProgramFilePath(QStringLiteral("icons/") + name));
}

QString ProgramFilePath(const QString& relative)
{
    return Folder() + relative;
}

} // namespace solvenda
