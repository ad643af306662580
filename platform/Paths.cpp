// The executable's folder and the board library folder.
#include "platform/Paths.h"

#include <QCoreApplication>

QString exeFolder()
{
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QString libraryFolder()
{
    return exeFolder() + QStringLiteral("users/");
}
