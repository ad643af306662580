// A fresh working directory for one test, with the chalk sound in it or not, given back on the way out.
#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

class WorkDir {
public:
    // The program reads start0.wav from its working directory: with it there start-up shows no box.
    explicit WorkDir(bool withSound = true)
    {
        if (withSound)
            QFile::copy(QStringLiteral(KRELVO_ASSET_DIR "/start0.wav"), dir_.filePath(QStringLiteral("start0.wav")));
        QDir::setCurrent(dir_.path());
    }
    ~WorkDir() { QDir::setCurrent(old_); }
    WorkDir(const WorkDir&) = delete;
    WorkDir& operator=(const WorkDir&) = delete;

    QString path() const { return dir_.path(); }

private:
    QString old_ = QDir::currentPath();
    QTemporaryDir dir_;
};
