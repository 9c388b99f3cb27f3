/*
 * Runs a private pcscd for tests. The process enters new mount and network namespaces once; each
 * instance then mounts a tmpfs over /run, optionally writes a vpcd reader configuration, forks and
 * execs pcscd with its output in a log file, and polls until the daemon's socket accepts
 * connections and, with a reader, until the PC/SC client lists it. stop() terminates the recorded
 * child and detaches /run. Failures come back as text for the test to skip on.
 */
#include "tests/support/PrivatePcscd.h"

#include <PCSC/winscard.h>

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

namespace testsupport {

namespace {

constexpr const char* kRun = "/run";
// Under /run, so it is created on the fresh tmpfs and disappears with it.
constexpr const char* kConfigDir = "/run/kelvo-test-readers";
constexpr const char* kLogFile = "/run/kelvo-test-pcscd.log";
// The socket that the PC/SC client library connects to; socketAnswers probes it directly.
constexpr const char* kSocket = "/run/pcscd/pcscd.comm";

std::string errnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

std::string bringLoopbackUp()
{
    // A new network namespace starts with loopback down; this datagram socket only serves as the
    // handle for the interface ioctls.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return errnoText("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::string error;
    if (::ioctl(fd, SIOCGIFFLAGS, &request) < 0)
        error = errnoText("SIOCGIFFLAGS lo");
    else {
        // The flags are read first and the up and running bits ORed in, so every other flag keeps
        // its value.
        request.ifr_flags = short(request.ifr_flags | IFF_UP | IFF_RUNNING);
        if (::ioctl(fd, SIOCSIFFLAGS, &request) < 0)
            error = errnoText("SIOCSIFFLAGS lo");
    }
    ::close(fd);
    return error;
}

bool socketAnswers()
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, kSocket, sizeof address.sun_path - 1);
    // Connect succeeds only once pcscd is listening on the socket; before that a missing or
    // refused socket gives false.
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

bool readerListed()
{
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return false;
    char* list = nullptr;
    // SCARD_AUTOALLOCATE makes SCardListReaders allocate the list and write its address through
    // the buffer argument, which is why &list is passed and SCardFreeMemory releases it.
    DWORD length = SCARD_AUTOALLOCATE;
    bool found = false;
    if (SCardListReaders(context, nullptr, reinterpret_cast<char*>(&list), &length) == SCARD_S_SUCCESS) {
        // The list holds NUL-separated names; searching its full length finds the reader at any
        // position.
        found = std::string(list, length).find(PrivatePcscd::kFirstReader) != std::string::npos;
        SCardFreeMemory(context, list);
    }
    SCardReleaseContext(context);
    return found;
}

} // namespace

std::string PrivatePcscd::enterPrivateNamespace()
{
    // call_once keeps the first outcome, so later calls return the same reason, failure included,
    // without trying again.
    static std::once_flag once;
    static std::string reason;
    std::call_once(once, [] {
        // The installs are checked before any namespace change, so a missing binary is reported as
        // such.
        if (::access(kPcscd, X_OK) != 0) {
            reason = std::string("pcscd is not installed (") + kPcscd + ")";
            return;
        }
        if (::access(kVpcdDriver, R_OK) != 0) {
            reason = std::string("the vpcd reader driver is not installed (") + kVpcdDriver + ", vsmartcard-vpcd)";
            return;
        }
        if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
            reason = errnoText("no private mount and network namespace (unshare; needs root or CAP_SYS_ADMIN)");
            return;
        }
        // Nothing mounted here may reach the host's mount table.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            reason = errnoText("cannot make the mounts private");
            return;
        }
        // The loopback step's text, empty on success, becomes the final reason.
        reason = bringLoopbackUp();
    });
    return reason;
}

PrivatePcscd::~PrivatePcscd()
{
    stop();
}

std::string PrivatePcscd::prepareRun()
{
    // Must follow enterPrivateNamespace(); only then does this tmpfs hide /run, including the
    // host's pcscd socket, for this namespace alone.
    if (::mount("tmpfs", kRun, "tmpfs", MS_NOSUID | MS_NODEV, "mode=0755") != 0)
        return errnoText("cannot mount a tmpfs over /run");
    runMounted_ = true;
    return {};
}

std::string PrivatePcscd::start(bool withReader)
{
    if (std::string error = prepareRun(); !error.empty())
        return error;
    // The directory is made even without a reader, so pcscd reads an empty configuration and lists
    // no reader.
    if (::mkdir(kConfigDir, 0755) != 0)
        return errnoText("mkdir reader configuration");
    if (withReader) {
        std::ofstream config(std::string(kConfigDir) + "/vpcd");
        config << "FRIENDLYNAME \"Virtual PCD\"\n"
               << "DEVICENAME /dev/null:0x8C7B\n"
               << "LIBPATH " << kVpcdDriver << "\n"
               << "CHANNELID 0x8C7B\n";
        if (!config)
            return "cannot write the reader configuration";
    }

    // O_CLOEXEC is not carried over by dup2, so the child's stdout and stderr copies survive exec
    // while this descriptor does not.
    const int logFd = ::open(kLogFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (logFd < 0)
        return errnoText("open pcscd log");
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(logFd);
        return errnoText("fork");
    }
    // The child redirects its output and execs pcscd; _exit(127) ends it on exec failure without
    // running the parent's destructors or flushing its buffers.
    if (child == 0) {
        ::dup2(logFd, STDOUT_FILENO);
        ::dup2(logFd, STDERR_FILENO);
        const int null = ::open("/dev/null", O_RDONLY);
        if (null >= 0)
            ::dup2(null, STDIN_FILENO);
        ::execl(kPcscd, "pcscd", "--foreground", "--apdu", "--config", kConfigDir, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(logFd);
    pid_ = child;

    // Wait for the daemon to answer, unless it ends first.
    bool ended = false;
    // Reaps the child without blocking and latches: once collected, later calls return true
    // without calling waitpid again.
    const auto exited = [&] {
        int status = 0;
        ended = ended || ::waitpid(pid_, &status, WNOHANG) == pid_;
        return ended;
    };
    // A daemon that ended counts as a failure even if its socket answered; pid_ is cleared so
    // stop() does not signal a reaped id.
    if (!waitFor([&] { return exited() || socketAnswers(); }) || ended) {
        if (ended)
            pid_ = -1;
        return "pcscd did not start: " + log();
    }
    // If the daemon exits during this wait the condition holds, and the check below reports the
    // exit.
    if (withReader && !waitFor([&] { return exited() || readerListed(); }))
        return "pcscd did not list the vpcd reader: " + log();
    if (ended) {
        pid_ = -1;
        return "pcscd ended: " + log();
    }
    return {};
}

void PrivatePcscd::stop()
{
    // Up to 5000 ms for pcscd to exit on SIGTERM, then SIGKILL and a blocking wait, so the child
    // is reaped either way.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        const bool ended = waitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, 5000);
        if (!ended) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    // MNT_DETACH unmounts even while the log or socket is still open.
    if (runMounted_) {
        ::umount2(kRun, MNT_DETACH);
        runMounted_ = false;
    }
}

std::string PrivatePcscd::log() const
{
    // An unreadable file gives an empty string.
    std::ifstream in(kLogFile);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

unsigned long PrivatePcscd::readerWord()
{
    SCARDCONTEXT context = 0;
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS)
        return 0;
    SCARD_READERSTATE state{};
    state.szReader = kFirstReader;
    // UNAWARE with a zero timeout returns the present state at once; the result is not checked, so
    // a failed call leaves the zero-initialized event state.
    state.dwCurrentState = SCARD_STATE_UNAWARE;
    SCardGetStatusChange(context, 0, &state, 1);
    SCardReleaseContext(context);
    return state.dwEventState;
}

bool PrivatePcscd::readerShows(unsigned long flag, int timeoutMs)
{
    // Polls every 5 ms, with a fresh context each time, until any bit of flag shows.
    return waitFor([flag] { return (readerWord() & flag) != 0; }, timeoutMs);
}

} // namespace testsupport
