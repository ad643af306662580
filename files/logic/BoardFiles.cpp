// The board library: titles, the list of boards, and loading and saving them without following links.
#include "files/logic/BoardFiles.h"

#include "platform/BmpReader.h"
#include "platform/BmpWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cstring>
#include <dirent.h>
#include <fcntl.h>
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

QByteArray BoardNames::fileName(int i) const
{
    const qsizetype begin = i == 0 ? 0 : ends_[std::size_t(i) - 1];
    return names_.mid(begin, ends_[std::size_t(i)] - begin);
}

QString BoardNames::title(int i) const
{
    const qsizetype begin = i == 0 ? 0 : ends_[std::size_t(i) - 1];
    return QString::fromUtf8(names_.constData() + begin, ends_[std::size_t(i)] - begin - kExtension.size());
}

void BoardNames::release()
{
    names_ = QByteArray();
    std::vector<qsizetype>().swap(ends_);
}

void BoardNames::append(const char* name, qsizetype length)
{
    names_.append(name, length);
    ends_.push_back(names_.size());
}

BoardNames BoardLibrary::names() const
{
    BoardNames out;
    DIR* dir = ::opendir(QFile::encodeName(folder_).constData());
    if (!dir)
        return out;
    while (const dirent* entry = ::readdir(dir)) {
        const qsizetype length = qsizetype(std::strlen(entry->d_name));
        // "..bmp" and "...bmp" would be the titles "." and "..", which are refused.
        if (length < kExtension.size() || std::memcmp(entry->d_name + length - kExtension.size(), ".bmp", 4) != 0
            || std::strcmp(entry->d_name, "..bmp") == 0 || std::strcmp(entry->d_name, "...bmp") == 0)
            continue;
        bool regular = entry->d_type == DT_REG;
        if (entry->d_type == DT_UNKNOWN) {
            // Some file systems do not say; ask without following.
            struct stat st;
            regular = ::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode);
        }
        if (regular)
            out.append(entry->d_name, length);
    }
    ::closedir(dir);
    return out;
}

QList<BoardEntry> BoardLibrary::entries() const
{
    const BoardNames listed = names();
    QList<BoardEntry> out;
    out.reserve(listed.size());
    for (int i = 0; i < listed.size(); ++i)
        out.append({listed.title(i), listed.fileName(i)});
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

QString isolated(const QString& text)
{
    return QChar(0x2068) + text + QChar(0x2069);
}

QString shownTitlePath(const QString& folder, const QString& title)
{
    return isolated(titlePath(folder, isolated(title)));
}

QString cannotOpenText(const QString& path)
{
    return QCoreApplication::translate("BoardFiles", "ファイル %1 は開けません").arg(path);
}

QString invalidImageText()
{
    return QCoreApplication::translate("BoardFiles", "ビットマップイメージが不正です");
}

QString cannotCreateText(const QString& path)
{
    return QCoreApplication::translate("BoardFiles", "ファイル %1 を作成できません").arg(path);
}
