// The board library: titles, the list of boards, and loading and saving them without following links.
#include "files/logic/BoardFiles.h"

#include "files/logic/BmpWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace {

const QByteArray kExtension(".bmp");

} // namespace

BoardLibrary::BoardLibrary(const QString& folder) : folder_(folder)
{
    if (!folder_.endsWith(QLatin1Char('/')))
        folder_ += QLatin1Char('/');
}

QByteArray BoardLibrary::pathOf(const QByteArray& fileName) const
{
    return QFile::encodeName(folder_) + fileName;
}

bool BoardLibrary::create() const
{
    // A child's boards are nobody else's business: what is made here is the owner's alone.
    return makeFolders(QFile::encodeName(QDir::cleanPath(folder_)));
}

QList<BoardEntry> BoardLibrary::entries() const
{
    QList<BoardEntry> out;
    const QList<QByteArray> names = regularFileNames(QFile::encodeName(folder_));
    for (const QByteArray& name : names) {
        if (!name.endsWith(kExtension))
            continue;
        const QByteArray raw = name.chopped(kExtension.size());
        if (raw == "." || raw == "..")
            continue;
        out.append({QString::fromUtf8(raw), name});
    }
    return out;
}

BoardKind BoardLibrary::find(const QByteArray& fileName) const
{
    switch (entryKind(pathOf(fileName))) {
    case EntryKind::Missing:
        return BoardKind::Missing;
    case EntryKind::Regular:
        return BoardKind::Board;
    default:
        return BoardKind::Other;
    }
}

LoadedBoard BoardLibrary::load(const QByteArray& fileName, std::optional<QSize> boardSize) const
{
    LoadedBoard result;
    const OpenedFile opened = openRegularFile(pathOf(fileName), Links::Refuse);
    if (opened.outcome == OpenedFile::NotThere) {
        result.outcome = LoadedBoard::Missing;
        return result;
    }
    if (opened.outcome == OpenedFile::CannotOpen) {
        result.outcome = LoadedBoard::CannotOpen;
        return result;
    }
    BmpRead read = readBmp(opened.handle.fd(), boardSize);
    switch (read.result) {
    case BmpReadResult::Ok:
        result.outcome = LoadedBoard::Loaded;
        result.image = std::move(read.image);
        break;
    case BmpReadResult::CannotOpen:
        result.outcome = LoadedBoard::CannotOpen;
        break;
    case BmpReadResult::Invalid:
        result.outcome = LoadedBoard::Invalid;
        break;
    case BmpReadResult::WrongSize:
        result.outcome = LoadedBoard::WrongSize;
        break;
    }
    return result;
}

WriteOutcome BoardLibrary::save(const QByteArray& fileName, const QImage& board, Publish publish) const
{
    const QByteArray bytes = encodeBmp(board);
    if (bytes.isEmpty())
        return WriteOutcome::Failed;
    return writeFileAtomically(pathOf(fileName), bytes, publish);
}

bool titleIsSafe(const QString& title)
{
    if (title == QStringLiteral(".") || title == QStringLiteral(".."))
        return false;
    return !title.contains(QLatin1Char('/')) && !title.contains(QChar(0));
}

std::optional<QByteArray> boardFileName(const QString& title)
{
    if (!titleIsSafe(title))
        return std::nullopt;
    return QFile::encodeName(title) + kExtension;
}

QString titlePath(const QString& folder, const QString& title)
{
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + title + QStringLiteral(".bmp");
}

QString cannotOpenText(const QString& path)
{
    return QStringLiteral("ファイル ") + path + QStringLiteral(" は開けません");
}

QString invalidImageText()
{
    return QStringLiteral("ビットマップイメージが不正です");
}

QString cannotCreateText(const QString& path)
{
    return QStringLiteral("ファイル ") + path + QStringLiteral(" を作成できません");
}
