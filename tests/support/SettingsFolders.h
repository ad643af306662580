// Settings folders of a test's own: a system folder and a user folder, each holding krelvo/krelvo.conf
// as XDG_CONFIG_DIRS and XDG_CONFIG_HOME name them, with the state folder beside them, and the
// environment that points the program there.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

struct SettingsFolders {
    QTemporaryDir dir;

    bool isValid() const { return dir.isValid(); }
    QString system() const { return dir.filePath(QStringLiteral("etc-xdg")); }
    QString user() const { return dir.filePath(QStringLiteral("config")); }
    QString state() const { return dir.filePath(QStringLiteral("state")); }

    // The settings file the program reads in settings folder `base`.
    static QString fileIn(const QString& base) { return base + QStringLiteral("/krelvo/krelvo.conf"); }
    // Writes `text`, whole, as the settings file in `base`, making its folder first.
    static bool write(const QString& base, const QByteArray& text)
    {
        if (!QDir().mkpath(base + QStringLiteral("/krelvo")))
            return false;
        QFile f(fileIn(base));
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    }

    // The variables naming these folders, as KEY=value lines for a child's environment.
    QStringList env() const
    {
        return {QStringLiteral("XDG_CONFIG_DIRS=") + system(), QStringLiteral("XDG_CONFIG_HOME=") + user(),
                QStringLiteral("XDG_STATE_HOME=") + state()};
    }
};
