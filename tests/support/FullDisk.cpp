/*
 * Mounts a small tmpfs over a folder inside a process-wide private mount namespace and fills it to
 * the last byte. Separately, it lowers the process file-size limit for a scope while SIGXFSZ is
 * ignored. SmallTmpfs keeps in reason_ why mounting failed; fill and the destructor act only when
 * the mount exists. FileSizeLimit restores the old limit and handler only if it changed them.
 */
#include "tests/support/FullDisk.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

namespace {

std::string errnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Once per process: a mount namespace of its own whose mounts do not propagate to the host.
std::string enterPrivateMountNamespace()
{
    static std::once_flag once;
    static std::string reason;
    // The namespace is entered once per process and its outcome is kept, so later SmallTmpfs
    // objects get the same reason without calling unshare again.
    std::call_once(once, [] {
        if (::unshare(CLONE_NEWNS) != 0) {
            reason = errnoText("no private mount namespace (unshare; needs root or CAP_SYS_ADMIN)");
            return;
        }
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            reason = errnoText("cannot make the mounts private");
    });
    return reason;
}

} // namespace

SmallTmpfs::SmallTmpfs(const QString& folder, int kilobytes) : folder_(folder)
{
    reason_ = enterPrivateMountNamespace();
    if (!reason_.empty())
        return;
    // For 64 kilobytes the options read "size=64k,mode=0755".
    const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        reason_ = errnoText("cannot mount a tmpfs");
}

SmallTmpfs::~SmallTmpfs()
{
    if (mounted())
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

bool SmallTmpfs::fill(const QString& fillerName)
{
    if (!mounted())
        return false;
    const QByteArray path = QFile::encodeName(folder_ + QLatin1Char('/') + fillerName);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return false;
    char block[512] = {};
    bool full = false;
    // Writes 512-byte blocks until a write fails; only ENOSPC counts as full.
    for (;;) {
        const ssize_t n = ::write(fd, block, sizeof block);
        if (n < 0) {
            full = errno == ENOSPC;
            break;
        }
    }
    // Single bytes too, so that not even the rest of a page is left.
    while (full && ::write(fd, block, 1) == 1) {
    }
    ::close(fd);
    return full;
}

FileSizeLimit::FileSizeLimit(long bytes)
{
    if (::getrlimit(RLIMIT_FSIZE, &previous_) != 0)
        return;
    // SIGXFSZ is ignored before the limit drops, so a write past the limit fails with EFBIG
    // instead of ending the process.
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = previous_;
    limited.rlim_cur = static_cast<rlim_t>(bytes);
    active_ = ::setrlimit(RLIMIT_FSIZE, &limited) == 0;
    if (!active_)
        std::signal(SIGXFSZ, previousHandler_);
}

FileSizeLimit::~FileSizeLimit()
{
    if (!active_)
        return;
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
}

} // namespace testsupport
