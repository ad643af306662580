// File operations that never follow a link unasked, never block on a pipe, and publish a written
// file only whole, under a temporary name of their own.
#pragma once

#include <QByteArray>

#include <optional>

// An open file descriptor, closed when the handle goes.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    int fd() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    // Closes now; false when the close reports an error (for a written file: the data may be lost).
    bool close();

private:
    int fd_ = -1;
};

// What the last component of a path names, looked at without following it.
enum class EntryKind {
    Missing,
    Regular,
    Link,
    Other,   // a folder, pipe, socket or device
    Unknown, // the look itself failed (no permission on the folder, a name too long, ...)
};
EntryKind entryKind(const QByteArray& path);

enum class Links { Follow, Refuse };

struct OpenedFile {
    enum Outcome {
        Opened,
        NotThere,   // missing, or not a regular file (with Links::Refuse, a link counts as not there)
        CannotOpen, // a regular file that could not be opened
    };
    Outcome outcome = NotThere;
    FileHandle handle;
};

// Opens a regular file for reading. Anything else (a pipe, a device, a folder) is never opened
// for good: at worst a descriptor that is checked and closed again, and never one that blocks.
OpenedFile openRegularFile(const QByteArray& path, Links links);

// Reads the regular file open on `fd` whole, from where it stands: no more than the size it has when
// the read begins, so a file that grows meanwhile is not followed, and a file that shrinks gives
// what was there. nullopt when that size is over `maxBytes` (nothing is read then) or a read fails.
std::optional<QByteArray> readWholeFile(int fd, qint64 maxBytes);

enum class Publish {
    Replace,   // the file takes the name, whatever regular file had it
    CreateNew, // the file takes the name only while nothing has it
};

enum class WriteOutcome { Written, Exists, Failed };

// Writes `bytes` into a new file of its own in the folder of `path`, flushes it to the disk, then
// puts it in place as `path`. Where the file system has unnamed files (O_TMPFILE) the file has no
// name while it is written: a new name is linked to it at once, and a board it replaces gets it
// through a hidden name that lives only between a link and a rename. Elsewhere it is written under
// a hidden name of its own (".krelvo-XXXXXX.tmp": short, never ending in ".bmp"), which a save
// killed midway leaves behind. Putting in place replaces a link at `path` and never writes
// through it. With Publish::Replace the name may hold nothing or a regular
// file that is writable (its permissions pass to the new file); anything else there is Failed.
// With Publish::CreateNew the name is taken exclusively: Exists when something has it by the time
// the file is published. Any failure removes the temporary file and leaves `path` as it was.
WriteOutcome writeFileAtomically(const QByteArray& path, const QByteArray& bytes, Publish publish);

// Makes the folder `path` and every missing folder above it, each readable by its owner alone
// (0700, less what the umask takes); folders that are there keep their modes. True when `path` is
// a folder (or a link to one) afterwards.
bool makeFolders(const QByteArray& path);

// Where the links at the end of `path` lead: the path itself when its last component is no link,
// else the path the chain of links ends at (which need not exist). nullopt for a loop.
std::optional<QByteArray> resolveLinks(const QByteArray& path);
