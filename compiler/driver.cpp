// queltac's command line and compile sequence: options, the locale check, loading,
// passes, checks, and the output file written safely beside its destination.
#include "compiler/driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "common/format.h"
#include "common/locale.h"
#include "compiler/check.h"
#include "compiler/diag.h"
#include "compiler/emit.h"
#include "compiler/passes.h"
#include "compiler/source.h"

namespace {

void printUsage(std::FILE* out, const char* prog) {
    std::fprintf(out,
                 "Usage: %s [options] <input.quelta>\n"
                 "\n"
                 "Compile a Quelta text adventure into a .queltab bytecode file that either\n"
                 "Quelta player can run.\n"
                 "\n"
                 "Options:\n"
                 "  -o, --output <file>  Write the bytecode to <file>.  Without this it is written\n"
                 "                       to the input path with its extension replaced by .queltab.\n"
                 "  -h, --help           Display this information and exit.\n"
                 "  -v, --version        Display version and licence information and exit.\n"
                 "\n"
                 "A game may be split across several files: compile the one that names the start\n"
                 "room, and `include` finds the rest.  Errors are reported as file:line:message,\n"
                 "all of them that one compile can see, in source order.\n"
                 "\n"
                 "The language is documented in the handbook, at\n"
                 "<%s>.\n"
                 "Report bugs at <%s>.\n",
                 prog, QUELTA_HANDBOOK_URL, QUELTA_BUGS_URL);
}

void printVersion() {
    std::printf(
        "queltac %s (writes bytecode format %d)\n"
        "Copyright (C) 2026 The Quelta developers.\n"
        "This is free software; see the source for copying conditions. There is NO\n"
        "warranty; not even for MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.\n"
        "Licensed under the MIT licence.\n",
        QUELTA_VERSION, qfmt::FORMAT_VERSION);
}

// After -h or -v: the text must have reached standard output (not so on a full disk or
// a closed pipe). Returns the exit status.
int finishStdout() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    int err = errno;
    std::fprintf(stderr, "queltac: cannot write to standard output: %s\n", std::strerror(err ? err : EIO));
    return 1;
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

// Makes a temporary file from a mkstemp template and holds the cleanup handlers for as
// long as it exists. The signals wait while the file is made, so none can leave it behind.
class TempFile {
  public:
    explicit TempFile(std::string& tmpl) {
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

// Writes all of `data` to `fd`; false with errno set on failure.
bool writeAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t put = ::write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) {
            errno = EIO;
            return false;
        }
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// Follows a chain of symbolic links to the path it ends at, which need not exist yet (a
// link to a file still to be made names that file). False with errno set on a loop.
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
        path = to[0] == '/' ? to : dirOf(path) + "/" + to;
    }
    errno = ELOOP;
    return false;
}

// Writes the file image to `path`. Anything there that is not a file or a directory (a
// device, a pipe) is written directly. A file is written to a temporary file in the same
// directory and renamed into place, so that a failed write never leaves a partial file
// behind and an existing file stays untouched; a symbolic link keeps pointing at the
// file it names, and a file that is replaced keeps its permissions. Returns false with
// errno set on failure.
bool writeOutput(const std::string& path, const std::vector<uint8_t>& image) {
    struct stat sb {};
    if (::stat(path.c_str(), &sb) == 0 && !S_ISREG(sb.st_mode) && !S_ISDIR(sb.st_mode)) {
        int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0) return false;
        bool ok = writeAll(fd, image.data(), image.size());
        int err = errno;
        if (::close(fd) != 0 && ok) {
            ok = false;
            err = errno;
        }
        errno = err;
        return ok;
    }

    std::string target = path;
    if (!followLinks(target)) return false;
    mode_t mode;
    if (::stat(target.c_str(), &sb) == 0) {
        if (S_ISDIR(sb.st_mode)) {
            errno = EISDIR;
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
    std::string tmpl = dirOf(target) + "/.queltac-XXXXXX";
    TempFile temp(tmpl);
    int fd = temp.fd();
    if (fd < 0) return false;
    // mkstemp makes the file private; give it the mode the output file has or would get.
    bool ok = ::fchmod(fd, mode) == 0;
    ok = ok && writeAll(fd, image.data(), image.size());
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

// The file the game read that writing `path` would replace, if any: the same file
// reached through a link, a "./", another directory or a hard link is the same file.
const SourceRead* clobberedSource(const std::string& path) {
    std::string target = path;
    if (!followLinks(target)) return nullptr;
    struct stat out {};
    if (::stat(target.c_str(), &out) != 0) return nullptr;
    for (const SourceRead& src : sourcesRead()) {
        struct stat in {};
        if (::stat(src.absolute.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) return &src;
    }
    return nullptr;
}

int run(int argc, char** argv) {
    if (const char* point = qfmt::pinNumericLocale()) {
        std::fprintf(stderr,
                     "queltac: this machine's numeric locale writes \"%s\" for a decimal point, not \".\" -- number "
                     "literals would be read wrongly, so refusing to compile.\n",
                     point);
        return 1;
    }

    std::string progName = "queltac";
    if (argc > 0 && argv[0] && argv[0][0]) {
        const char* slash = std::strrchr(argv[0], '/');
        progName = slash ? slash + 1 : argv[0];
    }

    const char* input = nullptr;
    const char* output = nullptr;
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "-o") == 0 || std::strcmp(arg, "--output") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "queltac: %s needs a filename after it\n", arg);
                return 1;
            }
            if (output) {
                std::fprintf(stderr, "queltac: %s given twice (\"%s\", then \"%s\")\n", arg, output, argv[i + 1]);
                return 1;
            }
            output = argv[++i];
        } else if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            printUsage(stdout, progName.c_str());
            return finishStdout();
        } else if (std::strcmp(arg, "-v") == 0 || std::strcmp(arg, "--version") == 0) {
            printVersion();
            return finishStdout();
        } else if (arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, "queltac: unknown option \"%s\"\n", arg);
            printUsage(stderr, progName.c_str());
            return 1;
        } else if (!input) {
            input = arg;
        } else {
            std::fprintf(stderr,
                         "queltac: one game at a time (already compiling \"%s\", then given \"%s\")\n"
                         "         a game made of several files uses `include`; see the handbook\n",
                         input, arg);
            return 1;
        }
    }
    if (!input) {
        std::fprintf(stderr, "queltac: no input file\n");
        printUsage(stderr, progName.c_str());
        return 1;
    }
    std::string outPath = output ? std::string(output) : defaultOutputPath(input);

    Node* program = loadProgram(input);
    runWholeGamePasses(program);
    validate(program);
    if (diagFlush() != 0) return 1;

    if (const SourceRead* src = clobberedSource(outPath)) {
        std::fprintf(stderr,
                     "queltac: cannot write \"%s\": it is \"%s\", a source file of this game, and the bytecode would "
                     "replace it\n",
                     outPath.c_str(), src->display.c_str());
        return 1;
    }
    std::vector<uint8_t> image = compileToBytecode(program);
    // The writer reports what a player would refuse to load.
    if (image.empty()) {
        diagFlush();
        return 1;
    }
    if (image.size() > qfmt::MAX_FILE_BYTES) {
        std::fprintf(stderr, "queltac: the bytecode of this game would be %zu bytes, and a player loads at most %llu MB\n",
                     image.size(), static_cast<unsigned long long>(qfmt::MAX_FILE_BYTES >> 20));
        return 1;
    }
    if (!writeOutput(outPath, image)) {
        std::fprintf(stderr, "queltac: cannot write \"%s\": %s\n", outPath.c_str(), std::strerror(errno));
        return 1;
    }
    std::fprintf(stderr, "queltac: compiled \"%s\" -> \"%s\"\n", input, outPath.c_str());
    zcFreeAll();
    return 0;
}

}  // namespace

void runWholeGamePasses(Node* program) {
    checkEnums(program);
    expandRecords(program);
    foldLengths(program);
    placeVehicles(program);
    expandSeries(program);
    scopeHullRooms(program);
    hoistVehicleRooms(program);
}

std::string defaultOutputPath(std::string_view input) {
    std::string out(input);
    size_t dot = out.rfind('.');
    if (dot != std::string::npos && out.compare(dot, std::string::npos, ".quelta") == 0) out.resize(dot);
    return out + ".queltab";
}

int queltacMain(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const CompileExit& e) {
        return e.status;
    } catch (const std::bad_alloc&) {
        std::fflush(stdout);
        std::fputs("queltac: out of memory\n", stderr);
        return 1;
    }
}
