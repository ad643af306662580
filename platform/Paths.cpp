// The executable's folder, the folder of the pictures and the board library folder.
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef KRELVO_DATA_FROM_BIN
#define KRELVO_DATA_FROM_BIN "../share/krelvo"
#endif

namespace {

QString withSlash(QString dir)
{
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

// A folder holds the program's pictures when any of the six sheets lies in it as a regular file;
// one missing sheet among them is then reported by name rather than sending the program elsewhere.
bool holdsSheets(const QString& dir)
{
    static const char* const sheets[]
        = {"Ukezara.bmp", "Chalk.bmp", "Erase.bmp", "MotiChalk.bmp", "Hand.bmp", "Moji.bmp"};
    for (const char* name : sheets)
        if (QFileInfo(dir + QLatin1String(name)).isFile())
            return true;
    return false;
}

} // namespace

QString exeFolder()
{
    return withSlash(QCoreApplication::applicationDirPath());
}

ProgramFolders programFolders(const QString& exeDir, const QString& userData)
{
    const QString exe = withSlash(exeDir);
    ProgramFolders f;
    f.assets = exe;
    f.library = exe + QStringLiteral("users/");
    if (holdsSheets(exe))
        return f;
    const QString data = QDir::cleanPath(exe + QStringLiteral(KRELVO_DATA_FROM_BIN));
    if (!QFileInfo(data).isDir())
        return f;
    f.installed = true;
    f.assets = withSlash(data);
    f.library = withSlash(userData) + QStringLiteral("users/");
    return f;
}

QString userDataFolder()
{
    // A relative XDG_DATA_HOME is to be ignored; it would put the boards wherever the program
    // happened to be started.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty() || QDir::isRelativePath(dir))
        dir = QDir::homePath() + QStringLiteral("/.local/share/") + QCoreApplication::applicationName();
    return QDir::cleanPath(dir);
}

ProgramFolders runFolders()
{
    return programFolders(exeFolder(), userDataFolder());
}

QString assetFolder()
{
    return runFolders().assets;
}

QString libraryFolder()
{
    return runFolders().library;
}
