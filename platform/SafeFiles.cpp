// File operations that never follow a link unasked, never block on a pipe, and publish a written
// file only whole, under a temporary name of their own.
#include "platform/SafeFiles.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A name that cannot exist (too long, under a file, or a loop of links) is simply not there.
bool notThere(int error)
{
    return error == ENOENT || error == ENOTDIR || error == ELOOP || error == ENAMETOOLONG;
}

// The kernel's own bound on links followed in one lookup.
constexpr int kMaxLinkHops = 40;
constexpr int kTempNameTries = 100;

// The folder part of a path ("." when there is none) and its last component.
void splitPath(const QByteArray& path, QByteArray& folder, QByteArray& name)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0) {
        folder = ".";
        name = path;
    } else {
        folder = slash == 0 ? QByteArray("/") : path.left(slash);
        name = path.mid(slash + 1);
    }
}

// A name of our own for a file on its way: ".krelvo-" and six random letters or digits, then
// ".tmp".
QByteArray tempName()
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray name(".krelvo-");
    for (int i = 0; i < 6; ++i)
        name.append(alphabet[QRandomGenerator::global()->bounded(int(sizeof(alphabet) - 1))]);
    name.append(".tmp");
    return name;
}

// Creates a new file in `folder` under a name of our own: hidden, of fixed length whatever the
// board's title, and never ending in ".bmp", so a save cut short never shows up as a board.
FileHandle createTempFile(const QByteArray& folder, QByteArray& tempPath)
{
    for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
        tempPath = folder + '/' + tempName();
        // 0666 so that the process's umask decides, as for any file the program creates.
        const int fd = ::open(tempPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0)
            return FileHandle(fd);
        if (errno != EEXIST)
            return {};
    }
    return {};
}

// Creates a file with no name at all in `folder`, where the file system has them (ext4, XFS,
// Btrfs, tmpfs): a save killed before the file is linked in leaves nothing behind. Not open when
// the file system or the kernel has no such files; the caller then makes a named one.
FileHandle createUnnamedFile(const QByteArray& folder)
{
#ifdef O_TMPFILE
    // 0666 so that the process's umask decides, as for any file the program creates.
    const int fd = ::open(folder.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd >= 0)
        return FileHandle(fd);
#endif
    return {};
}

// Gives the unnamed file open on `fd` the name `path`; fails with EEXIST when the name is taken,
// never replacing anything.
bool linkUnnamedFile(int fd, const QByteArray& path)
{
    // Allowed to anyone only by recent kernels (and to a privileged process by all of them).
    if (::linkat(fd, "", AT_FDCWD, path.constData(), AT_EMPTY_PATH) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    // Through /proc, which needs no privilege.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    return ::linkat(AT_FDCWD, self.constData(), AT_FDCWD, path.constData(), AT_SYMLINK_FOLLOW) == 0;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// Makes the rename itself last; a failure here loses nothing that was asked for.
void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Moves the written file to `path` only while nothing has that name.
WriteOutcome publishExclusively(const QByteArray& tempPath, const QByteArray& path)
{
    if (::renameat2(AT_FDCWD, tempPath.constData(), AT_FDCWD, path.constData(), RENAME_NOREPLACE) == 0)
        return WriteOutcome::Written;
    if (errno == EEXIST)
        return WriteOutcome::Exists;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
        return WriteOutcome::Failed;
    // A file system without an exclusive rename: a hard link is just as exclusive.
    if (::link(tempPath.constData(), path.constData()) == 0) {
        ::unlink(tempPath.constData());
        return WriteOutcome::Written;
    }
    if (errno == EEXIST)
        return WriteOutcome::Exists;
    if (errno != EPERM && errno != EOPNOTSUPP)
        return WriteOutcome::Failed;
    // Neither (some network and FAT file systems): the best left is to look just before renaming.
    struct stat st;
    if (::lstat(path.constData(), &st) == 0)
        return WriteOutcome::Exists;
    if (errno != ENOENT)
        return WriteOutcome::Failed;
    return ::rename(tempPath.constData(), path.constData()) == 0 ? WriteOutcome::Written : WriteOutcome::Failed;
}

// Puts the written, flushed and closed file at `tempPath` in place as `path`.
WriteOutcome publishTemp(const QByteArray& tempPath, const QByteArray& folder, const QByteArray& path, Publish publish)
{
    WriteOutcome outcome = WriteOutcome::Written;
    if (publish == Publish::Replace) {
        if (::rename(tempPath.constData(), path.constData()) != 0) {
            ::unlink(tempPath.constData());
            return WriteOutcome::Failed;
        }
    } else {
        outcome = publishExclusively(tempPath, path);
        if (outcome != WriteOutcome::Written) {
            ::unlink(tempPath.constData());
            return outcome;
        }
    }
    syncFolder(folder);
    return outcome;
}

// Writes and flushes the unnamed file, then names it. A new name is taken at once and exclusively;
// a board is replaced through a hidden name that exists only between the link and the rename,
// when the file is already whole on the disk. nullopt when the file cannot be named at all; nothing
// was published then.
std::optional<WriteOutcome> writeUnnamed(FileHandle& file, const QByteArray& folder, const QByteArray& path,
                                         const QByteArray& bytes, bool keepMode, mode_t mode, Publish publish)
{
    if (!writeAll(file.fd(), bytes))
        return WriteOutcome::Failed;
    if (keepMode)
        ::fchmod(file.fd(), mode);
    if (::fsync(file.fd()) != 0)
        return WriteOutcome::Failed;
    if (publish == Publish::CreateNew) {
        if (linkUnnamedFile(file.fd(), path)) {
            const bool closed = file.close();
            syncFolder(folder);
            if (!closed) {
                ::unlink(path.constData());
                return WriteOutcome::Failed;
            }
            return WriteOutcome::Written;
        }
        if (errno == EEXIST)
            return WriteOutcome::Exists;
        return std::nullopt;
    }
    for (int attempt = 0; attempt < kTempNameTries; ++attempt) {
        const QByteArray tempPath = folder + '/' + tempName();
        if (linkUnnamedFile(file.fd(), tempPath)) {
            if (!file.close()) {
                ::unlink(tempPath.constData());
                return WriteOutcome::Failed;
            }
            return publishTemp(tempPath, folder, path, publish);
        }
        if (errno != EEXIST)
            return std::nullopt;
    }
    return WriteOutcome::Failed;
}

} // namespace

FileHandle::~FileHandle()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool FileHandle::close()
{
    if (fd_ < 0)
        return true;
    const int r = ::close(fd_);
    fd_ = -1;
    return r == 0;
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

EntryKind entryKind(const QByteArray& path)
{
    struct stat st;
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG ? EntryKind::Missing : EntryKind::Unknown;
    if (S_ISREG(st.st_mode))
        return EntryKind::Regular;
    if (S_ISLNK(st.st_mode))
        return EntryKind::Link;
    return EntryKind::Other;
}

OpenedFile openRegularFile(const QByteArray& path, Links links)
{
    OpenedFile result;
    // Looked at first, so that a device or a pipe is not even opened.
    struct stat st;
    const int looked = links == Links::Follow ? ::stat(path.constData(), &st) : ::lstat(path.constData(), &st);
    if (looked != 0) {
        result.outcome = notThere(errno) ? OpenedFile::NotThere : OpenedFile::CannotOpen;
        return result;
    }
    if (!S_ISREG(st.st_mode))
        return result;
    // What was looked at may have been swapped since: no-follow and non-blocking keep a link or a
    // pipe swapped in from being followed or waited on, and the descriptor is checked again.
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    if (links == Links::Refuse)
        flags |= O_NOFOLLOW;
    const int fd = ::open(path.constData(), flags);
    if (fd < 0) {
        result.outcome = notThere(errno) ? OpenedFile::NotThere : OpenedFile::CannotOpen;
        return result;
    }
    FileHandle handle(fd);
    if (::fstat(fd, &st) != 0) {
        result.outcome = OpenedFile::CannotOpen;
        return result;
    }
    if (!S_ISREG(st.st_mode))
        return result;
    result.outcome = OpenedFile::Opened;
    result.handle = std::move(handle);
    return result;
}

std::optional<QByteArray> readWholeFile(int fd, qint64 maxBytes)
{
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size < 0 || st.st_size > maxBytes)
        return std::nullopt;
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

WriteOutcome writeFileAtomically(const QByteArray& path, const QByteArray& bytes, Publish publish)
{
    QByteArray folder, name;
    splitPath(path, folder, name);
    if (name.isEmpty() || name == "." || name == "..")
        return WriteOutcome::Failed;

    bool keepMode = false;
    mode_t mode = 0;
    if (publish == Publish::Replace) {
        struct stat st;
        if (::lstat(path.constData(), &st) == 0) {
            if (!S_ISREG(st.st_mode))
                return WriteOutcome::Failed;
            // A file its owner made read-only stays as it is.
            if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0)
                return WriteOutcome::Failed;
            keepMode = true;
            mode = st.st_mode & 0777;
        } else if (errno != ENOENT) {
            return WriteOutcome::Failed;
        }
    }

    FileHandle unnamed = createUnnamedFile(folder);
    if (unnamed.isOpen()) {
        const std::optional<WriteOutcome> outcome = writeUnnamed(unnamed, folder, path, bytes, keepMode, mode, publish);
        if (outcome)
            return *outcome;
        // The file could not be given a name (no /proc, an old kernel): write a named one.
    }

    QByteArray tempPath;
    FileHandle temp = createTempFile(folder, tempPath);
    if (!temp.isOpen())
        return WriteOutcome::Failed;
    auto fail = [&tempPath](WriteOutcome outcome) {
        ::unlink(tempPath.constData());
        return outcome;
    };
    if (!writeAll(temp.fd(), bytes))
        return fail(WriteOutcome::Failed);
    if (keepMode)
        ::fchmod(temp.fd(), mode);
    if (::fsync(temp.fd()) != 0)
        return fail(WriteOutcome::Failed);
    if (!temp.close())
        return fail(WriteOutcome::Failed);
    return publishTemp(tempPath, folder, path, publish);
}

bool makeFolders(const QByteArray& path)
{
    if (path.isEmpty())
        return false;
    // Each missing folder from the root down; one that is there already is left as it is.
    for (qsizetype end = 1; end <= path.size(); ++end) {
        if (end < path.size() && path[end] != '/')
            continue;
        if (path[end - 1] == '/')
            continue;
        ::mkdir(path.left(end).constData(), 0700);
    }
    struct stat st;
    // The folder itself may be a link: whoever set the program up chose where the boards live.
    return ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<QByteArray> resolveLinks(const QByteArray& path)
{
    QByteArray current = path;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st;
        if (::lstat(current.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return current;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t n = ::readlink(current.constData(), target.data(), size_t(target.size()));
        if (n <= 0 || n >= target.size())
            return std::nullopt;
        target.truncate(n);
        if (target.startsWith('/')) {
            current = target;
        } else {
            QByteArray folder, name;
            splitPath(current, folder, name);
            current = folder + '/' + target;
        }
    }
    return std::nullopt;
}
