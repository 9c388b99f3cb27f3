#pragma once
// Real write failures for the tests of code that saves files: a small tmpfs that fills up (ENOSPC) and a
// file-size limit on the process (EFBIG). Both act on real system calls, so they catch what a fake
// writer cannot: buffered writes whose failure only shows when the buffer is flushed.
#include <QString>

#include <csignal>
#include <string>
#include <sys/resource.h>

namespace testsupport {

// A tmpfs of a few pages mounted over a folder, in a private mount namespace of the test process (the
// host's mount table never sees it). Needs root or CAP_SYS_ADMIN; reason() says why it is not there.
class SmallTmpfs {
public:
    SmallTmpfs(const QString& folder, int kilobytes);
    ~SmallTmpfs();
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return reason_.empty(); }
    const std::string& reason() const { return reason_; }
    // Fills every free byte with a file of the given name; true when the file system is full.
    bool fill(const QString& fillerName = QStringLiteral("filler"));

private:
    QString folder_;
    std::string reason_;
};

// Limits the size of every file this process writes (RLIMIT_FSIZE) while it lives; a write beyond the
// limit then fails with EFBIG (SIGXFSZ is ignored meanwhile, so the process is not killed).
class FileSizeLimit {
public:
    explicit FileSizeLimit(long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    bool active() const { return active_; }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
    bool active_ = false;
};

} // namespace testsupport
