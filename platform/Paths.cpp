// The executable's folder, the folder of the pictures and the board library folder.
#include "platform/Paths.h"

#include "platform/Assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <pwd.h>
#include <unistd.h>
#include <vector>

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
    for (const char* name : SheetNames)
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

QString homeFolder()
{
    const QByteArray home = qgetenv("HOME");
    if (home.startsWith('/'))
        return QFile::decodeName(home);
    // No usable HOME (a service, `env -i`, sudo with a scrubbed environment): the account's own
    // home. Qt would take "/" instead, and save the boards under /.local as root or not at all.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (size_t(1) << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error == 0 && found && found->pw_dir && found->pw_dir[0] == '/')
            return QFile::decodeName(found->pw_dir);
        // An account the password database does not know: Qt's rule is all that is left.
        return QDir::homePath();
    }
}

QString userDataFolder()
{
    // A relative XDG_DATA_HOME is to be ignored; it would put the boards wherever the program
    // happened to be started.
    if (qgetenv("XDG_DATA_HOME").startsWith('/')) {
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (!dir.isEmpty() && !QDir::isRelativePath(dir))
            return QDir::cleanPath(dir);
    }
    return QDir::cleanPath(homeFolder() + QStringLiteral("/.local/share/") + QCoreApplication::applicationName());
}

ProgramFolders runFolders()
{
    return programFolders(exeFolder(), userDataFolder());
}

QString assetFolder()
{
    return runFolders().assets;
}

namespace {
QString chosenLibrary;
}

QString libraryFolder()
{
    return chosenLibrary.isEmpty() ? runFolders().library : chosenLibrary;
}

void setLibraryFolder(const QString& folder)
{
    chosenLibrary = folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString userStateFolder()
{
    // As for the data folder, a relative XDG_STATE_HOME is to be ignored.
    const QByteArray state = qgetenv("XDG_STATE_HOME");
    const QString base
        = state.startsWith('/') ? QFile::decodeName(state) : homeFolder() + QStringLiteral("/.local/state");
    return withSlash(QDir::cleanPath(base + QStringLiteral("/krelvo")));
}
