// Test-side system-call filters (seccomp BPF).
#include "support/Seccomp.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace seccompfilters {

namespace {

#if defined(__x86_64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kArch = 0; // no filter is installed elsewhere
#endif

#ifndef __O_TMPFILE
#define __O_TMPFILE 020000000
#endif

long installFilter(sock_filter* code, unsigned short length, unsigned flags)
{
    // System-call numbers differ between architectures, so without a known one no filter could
    // test them.
    if (kArch == 0)
        return -1;
    // The kernel takes a filter from an unprivileged process only with this set; it cannot be
    // undone, and children inherit it.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return -1;
    sock_fprog program{length, code};
    // Success is 0, or the listener's descriptor when one was asked for. With TSYNC a positive
    // result is the id of a thread that could not be bound, so those callers test for 0 exactly.
    return ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, flags, &program);
}

// Loads one 32-bit word; of a 64-bit argument that is the low half on a little-endian machine.
#define KRELVO_LOAD(field) BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, field))

void onSigsys(int)
{
    // Only async-signal-safe calls are made in the handler. The loop is needed because pause()
    // returns after any handled signal, and leaving the handler would let the program go on past
    // its flush.
    static const char line[] = "fsync\n";
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, line, sizeof line - 1);
    for (;;)
        ::pause();
}

} // namespace

ShrinkOnSecondRead::ShrinkOnSecondRead(QByteArray path, off_t size) : path_(std::move(path)), size_(size)
{
    // Jump counts are relative to the next instruction. A call from another architecture is
    // allowed, since its numbers mean other calls. A match on read skips 3, on pread64 2 and on
    // readv 1, so all three land on USER_NOTIF; the rest fall into ALLOW.
    sock_filter code[] = {
        KRELVO_LOAD(arch),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        KRELVO_LOAD(nr),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_read, 3, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pread64, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_readv, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
    };
    // The supervisor is started first, so it is not bound by the filter itself; it learns the
    // listener once the filter is in place.
    supervisor_ = std::thread([this] {
        int fd;
        // -2 means the filter is not decided yet, -1 that it was refused; from 0 up it is the
        // listener.
        while ((fd = handoff_.load()) == -2)
            std::this_thread::yield();
        if (fd >= 0)
            supervise(fd);
    });
    const long fd = installFilter(code, sizeof code / sizeof code[0], SECCOMP_FILTER_FLAG_NEW_LISTENER);
    listener_ = fd >= 0 ? int(fd) : -1;
    handoff_.store(listener_);
    // On a refusal the supervisor reads -1 and ends, so it is joined here and the destructor finds
    // nothing to join.
    if (listener_ < 0)
        supervisor_.join();
}

ShrinkOnSecondRead::~ShrinkOnSecondRead()
{
    // The supervisor looks at the flag at least every 50 ms while it waits. The listener is closed
    // only after the join, as the supervisor uses it until then.
    stop_ = true;
    if (supervisor_.joinable())
        supervisor_.join();
    if (listener_ >= 0)
        ::close(listener_);
}

void ShrinkOnSecondRead::supervise(int listener)
{
    seccomp_notif_sizes sizes{};
    if (::syscall(SYS_seccomp, SECCOMP_GET_NOTIF_SIZES, 0, &sizes) != 0)
        return;
    // The kernel's structures may be larger than the ones this was built with.
    std::unique_ptr<char[]> reqBuf(new char[std::max<size_t>(sizes.seccomp_notif, sizeof(seccomp_notif))]);
    std::unique_ptr<char[]> respBuf(new char[std::max<size_t>(sizes.seccomp_notif_resp, sizeof(seccomp_notif_resp))]);
    auto* req = reinterpret_cast<seccomp_notif*>(reqBuf.get());
    auto* resp = reinterpret_cast<seccomp_notif_resp*>(respBuf.get());
    while (!stop_) {
        pollfd p{listener, POLLIN, 0};
        const int ready = ::poll(&p, 1, 50);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready <= 0)
            continue;
        if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) // the filtered thread has ended
            return;
        std::memset(req, 0, sizes.seccomp_notif);
        // A notification can vanish between poll and this call, when a signal interrupts or kills
        // the reader; then there is nothing to answer.
        if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, req) != 0)
            continue;
        // The first argument of all three held calls is the descriptor. Its link gives the
        // resolved absolute path, so path_ must be in that form or no read is counted.
        const QByteArray link
            = "/proc/" + QByteArray::number(req->pid) + "/fd/" + QByteArray::number(req->data.args[0]);
        char target[4096];
        const ssize_t n = ::readlink(link.constData(), target, sizeof target);
        if (n > 0 && QByteArray(target, n) == path_) {
            // The reader is still held here, so the cut is done before its second read runs.
            if (++reads_ == 2 && ::truncate(path_.constData(), size_) == 0)
                shrunk_ = true;
        }
        std::memset(resp, 0, sizes.seccomp_notif_resp);
        resp->id = req->id;
        // The kernel now runs the held call itself; this flag needs the reply's error and value to
        // be 0, as the memset left them.
        resp->flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, resp);
    }
}

bool refuseUnnamedFiles()
{
    // Only the one bit is tested: O_TMPFILE also contains O_DIRECTORY, and JSET matches on any
    // common bit, so the full flag would refuse plain directory opens too.
    sock_filter code[] = {
        KRELVO_LOAD(arch),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        KRELVO_LOAD(nr),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_openat, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        KRELVO_LOAD(args[2]), // the flags; their low half holds O_TMPFILE
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, __O_TMPFILE, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EOPNOTSUPP & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return installFilter(code, sizeof code / sizeof code[0], SECCOMP_FILTER_FLAG_TSYNC) == 0;
}

bool refuseEmptyPathLinks()
{
    // Only linkat calls that carry the flag are refused; linking through a /proc/self/fd path
    // still passes.
    sock_filter code[] = {
        KRELVO_LOAD(arch),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        KRELVO_LOAD(nr),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        KRELVO_LOAD(args[4]), // the flags
        BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, AT_EMPTY_PATH, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOENT & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return installFilter(code, sizeof code / sizeof code[0], SECCOMP_FILTER_FLAG_TSYNC) == 0;
}

bool stopAtFirstFsync()
{
    struct sigaction action {};
    // The handler goes in before the filter, because an unhandled SIGSYS ends the process.
    action.sa_handler = onSigsys;
    if (::sigaction(SIGSYS, &action, nullptr) != 0)
        return false;
    // fsync skips the next test and fdatasync falls through, both to TRAP, which raises SIGSYS
    // without running the call.
    sock_filter code[] = {
        KRELVO_LOAD(arch),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        KRELVO_LOAD(nr),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fsync, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fdatasync, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return installFilter(code, sizeof code / sizeof code[0], SECCOMP_FILTER_FLAG_TSYNC) == 0;
}

} // namespace seccompfilters
