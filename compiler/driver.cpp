#include "compiler/driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "common/format.h"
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
    int fd = ::mkstemp(tmpl.data());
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

int run(int argc, char** argv) {
    std::setlocale(LC_NUMERIC, "C");
    const std::lconv* lc = std::localeconv();
    const char* point = lc && lc->decimal_point ? lc->decimal_point : "";
    if (std::strcmp(point, ".") != 0) {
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
            return 0;
        } else if (std::strcmp(arg, "-v") == 0 || std::strcmp(arg, "--version") == 0) {
            printVersion();
            return 0;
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

    std::vector<uint8_t> image = compileToBytecode(program);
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
