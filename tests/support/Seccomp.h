// Test-side system-call filters that make a file system or a process behave as a test needs, for
// real: the program under test is not changed, the kernel answers it differently. A filter binds
// the calling thread (and the threads it starts later) for the rest of its life.
#pragma once

#include <QByteArray>

#include <atomic>
#include <memory>
#include <sys/types.h>
#include <thread>

namespace seccompfilters {

// Makes the file at `path` shrink while it is being read: every read of the calling thread is held
// by the kernel until a supervisor thread has looked at it, and just before the second read of
// `path` runs, the file is cut to `size` bytes. The first read is the one that takes the headers;
// so whatever the reader checked against the size it found, the pixels it reads after that come up
// short.
class ShrinkOnSecondRead {
public:
    ShrinkOnSecondRead(QByteArray path, off_t size);
    // Stops the supervisor. The filter stays on the thread: a held read with no supervisor fails
    // with ENOSYS, so destroy this only once the thread has ended or reads nothing any more.
    ~ShrinkOnSecondRead();
    ShrinkOnSecondRead(const ShrinkOnSecondRead&) = delete;
    ShrinkOnSecondRead& operator=(const ShrinkOnSecondRead&) = delete;

    // False when the kernel refused the filter (seccomp missing or too old).
    bool installed() const { return listener_ >= 0; }
    // Reads of `path` seen so far, and whether it was cut.
    int reads() const { return reads_.load(); }
    bool shrunk() const { return shrunk_.load(); }

private:
    void supervise(int listener);

    QByteArray path_;
    off_t size_;
    int listener_ = -1;
    std::atomic<int> handoff_{-2};
    std::atomic<bool> stop_{false};
    std::atomic<int> reads_{0};
    std::atomic<bool> shrunk_{false};
    std::thread supervisor_;
};

// For the rest of the process: opening an unnamed file (O_TMPFILE) fails with EOPNOTSUPP, as on a
// file system that has none. False when the kernel refused the filter.
bool refuseUnnamedFiles();

// For the rest of the process: linkat with AT_EMPTY_PATH fails with ENOENT, as it does for an
// unprivileged process on kernels before 6.10. False when the kernel refused the filter.
bool refuseEmptyPathLinks();

// For the rest of the process: the first fsync or fdatasync writes "fsync\n" to standard output
// and never returns, so the process can be killed at exactly that moment, with the file it was
// about to flush written but not yet put in place. False when the kernel refused the filter.
bool stopAtFirstFsync();

} // namespace seccompfilters
