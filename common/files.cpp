// Safe replacement of files, shared by the compiler's output and the player's saves.
#include "common/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

namespace qfile {

namespace {

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash);
}

// The temporary file being written, removed if a signal ends the run before it is
// renamed into place. Only async-signal-safe calls touch it from the handler.
char g_tempPath[4096];
volatile std::sig_atomic_t g_tempActive = 0;
constexpr int kCleanupSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGXFSZ, SIGXCPU, SIGALRM, SIGUSR1, SIGUSR2};

extern "C" void removeTempAndDie(int sig) {
    if (g_tempActive) ::unlink(g_tempPath);
    g_tempActive = 0;
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

// Makes a temporary file from a mkstemp template and, when asked, holds the cleanup
// handlers for as long as it exists. The signals wait while the file is made, so none
// can leave it behind.
class TempFile {
  public:
    TempFile(std::string& tmpl, bool removeOnSignal) {
        if (!removeOnSignal) {
            fd_ = ::mkstemp(tmpl.data());
            return;
        }
        sigset_t block, saved;
        sigemptyset(&block);
        for (int sig : kCleanupSignals) sigaddset(&block, sig);
        ::sigprocmask(SIG_BLOCK, &block, &saved);
        fd_ = ::mkstemp(tmpl.data());
        int err = errno;
        if (fd_ >= 0 && tmpl.size() < sizeof g_tempPath) {
            std::memcpy(g_tempPath, tmpl.c_str(), tmpl.size() + 1);
            g_tempActive = 1;
            struct sigaction sa {};
            sa.sa_handler = removeTempAndDie;
            sigemptyset(&sa.sa_mask);
            for (size_t i = 0; i < std::size(kCleanupSignals); i++) {
                ::sigaction(kCleanupSignals[i], nullptr, &old_[i]);
                // A signal the caller chose to ignore stays ignored.
                if (old_[i].sa_handler != SIG_IGN) ::sigaction(kCleanupSignals[i], &sa, nullptr);
            }
            armed_ = true;
        }
        ::sigprocmask(SIG_SETMASK, &saved, nullptr);
        errno = err;
    }
    ~TempFile() {
        if (!armed_) return;
        g_tempActive = 0;
        for (size_t i = 0; i < std::size(kCleanupSignals); i++) ::sigaction(kCleanupSignals[i], &old_[i], nullptr);
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_ = -1;
    struct sigaction old_[std::size(kCleanupSignals)] {};
    bool armed_ = false;
};

bool writeInPlace(const std::string& path, std::string_view data, bool waitOnDevice) {
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | (waitOnDevice ? 0 : O_NONBLOCK));
    if (fd < 0) return false;
    bool ok = true;
    if (!waitOnDevice) {
        int flags = ::fcntl(fd, F_GETFL);
        ok = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    }
    ok = ok && writeAll(fd, data);
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    errno = err;
    return ok;
}

}  // namespace

bool writeAll(int fd, std::string_view data) {
    const char* at = data.data();
    size_t size = data.size();
    while (size > 0) {
        ssize_t put = ::write(fd, at, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) {
            errno = EIO;
            return false;
        }
        at += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

bool followLinks(std::string& path) {
    for (int hops = 0; hops < 40; hops++) {
        struct stat sb {};
        if (::lstat(path.c_str(), &sb) != 0 || !S_ISLNK(sb.st_mode)) return true;
        std::string to(static_cast<size_t>(sb.st_size > 0 ? sb.st_size : 0) + 256, '\0');
        ssize_t got;
        while ((got = ::readlink(path.c_str(), to.data(), to.size())) == static_cast<ssize_t>(to.size()))
            to.resize(to.size() * 2);
        if (got < 0) return false;
        to.resize(static_cast<size_t>(got));
        path = to[0] == '/' ? to : folderOf(path) + "/" + to;
    }
    errno = ELOOP;
    return false;
}

bool replaceFile(const std::string& path, std::string_view data, const ReplaceOptions& options) {
    struct stat sb {};
    if (::stat(path.c_str(), &sb) == 0 && !S_ISREG(sb.st_mode) && !S_ISDIR(sb.st_mode))
        return writeInPlace(path, data, options.waitOnDevice);

    std::string target = path;
    if (!followLinks(target)) return false;
    mode_t mode;
    if (::stat(target.c_str(), &sb) == 0) {
        if (S_ISDIR(sb.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (!S_ISREG(sb.st_mode)) {
            errno = EINVAL;
            return false;
        }
        // The file is replaced, not written, but one that could not be opened for
        // writing is still refused.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
        mode = sb.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    std::string tmpl = folderOf(target) + "/" + options.tempName;
    TempFile temp(tmpl, options.removeOnSignal);
    int fd = temp.fd();
    if (fd < 0) return false;
    // mkstemp makes the file private; give it the mode the file has or would get.
    bool ok = ::fchmod(fd, mode) == 0;
    ok = ok && writeAll(fd, data);
    ok = ok && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmpl.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) ::unlink(tmpl.c_str());
    errno = err;
    return ok;
}

}  // namespace qfile
