// Test-side process limits that make file operations fail for real, even for root.
#pragma once

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace resourcelimits {

// Makes every write past `bytes` fail with EFBIG for as long as it lives. Root ignores file
// permissions, but not this limit, so it gives a real write failure in the middle of a file.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        ok_ = getrlimit(RLIMIT_FSIZE, &old_) == 0;
        if (ok_) {
            rlimit lowered = old_;
            lowered.rlim_cur = bytes;
            ok_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
        }
    }
    ~FileSizeLimit()
    {
        if (ok_)
            setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    bool ok_ = false;
    void (*oldHandler_)(int) = nullptr;
};

// Leaves no file handle to open for as long as it lives: the soft limit drops to the lowest free
// descriptor. Root can read any file, but it cannot open one without a descriptor.
class NoFreeFileHandles {
public:
    NoFreeFileHandles()
    {
        ok_ = getrlimit(RLIMIT_NOFILE, &old_) == 0;
        const int lowestFree = ::dup(0);
        if (lowestFree < 0) {
            ok_ = false;
            return;
        }
        ::close(lowestFree);
        if (ok_) {
            rlimit lowered = old_;
            lowered.rlim_cur = rlim_t(lowestFree);
            ok_ = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
        }
    }
    ~NoFreeFileHandles()
    {
        if (ok_)
            setrlimit(RLIMIT_NOFILE, &old_);
    }
    NoFreeFileHandles(const NoFreeFileHandles&) = delete;
    NoFreeFileHandles& operator=(const NoFreeFileHandles&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit old_{};
    bool ok_ = false;
};

} // namespace resourcelimits
