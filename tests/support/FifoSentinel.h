// A named pipe that tells whether anything opened it: a program that reads a path it should never
// touch blocks on the pipe, and the sentinel, seeing a reader, records it and lets the read end.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class FifoSentinel {
public:
    explicit FifoSentinel(const QString& path) : path_(QFile::encodeName(path))
    {
        made_ = ::mkfifo(path_.constData(), 0600) == 0;
        if (made_)
            watcher_ = std::thread([this] { watch(); });
    }
    ~FifoSentinel()
    {
        stop_ = true;
        if (watcher_.joinable())
            watcher_.join();
    }
    FifoSentinel(const FifoSentinel&) = delete;
    FifoSentinel& operator=(const FifoSentinel&) = delete;

    bool made() const { return made_; }
    // Something opened the pipe for reading since the sentinel was made.
    bool opened() const { return opened_; }

private:
    void watch()
    {
        // Opening a pipe for writing without blocking succeeds only while someone has it open for
        // reading; a reader that opened it waits in open() until this writer comes.
        while (!stop_) {
            const int fd = ::open(path_.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                opened_ = true;
                ::close(fd); // the reader sees the end of the data and goes on
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    QByteArray path_;
    bool made_ = false;
    std::atomic<bool> opened_{false};
    std::atomic<bool> stop_{false};
    std::thread watcher_;
};
