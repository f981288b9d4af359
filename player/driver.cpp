// queltaplay's entry: locale check, command line, loading the game.
#include "player/driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/format.h"
#include "common/locale.h"
#include "player/decode.h"
#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/runtime/value.h"
#include "player/terminal/completion.h"
#include "player/terminal/editor.h"
#include "player/world/world.h"

namespace {

struct PlayArgs {
    std::vector<std::string> commands;       // -c, in order
    std::optional<std::string> completeLine;  // the last -C
    std::optional<std::string> gamePath;
};

void printUsage(FILE* out, const char* argv0) {
    const char* prog = argv0 ? argv0 : "queltaplay";
    if (const char* slash = std::strrchr(prog, '/')) prog = slash + 1;
    std::fprintf(out,
                 "Usage: %s [options] <game.queltab>\n"
                 "\n"
                 "Play a compiled Quelta text adventure in a terminal.\n"
                 "\n"
                 "Options:\n"
                 "  -c, --command <text>  Play one command and carry on.  May be given many times;\n"
                 "                        they run in order and the program exits after the last.\n"
                 "  -C, --complete <text> Print what TAB would offer for that half-typed line,\n"
                 "                        one candidate per line, and exit.  Any -c runs first,\n"
                 "                        so the answer is for the game as those commands left it.\n"
                 "  -h, --help            Display this information and exit.\n"
                 "  -v, --version         Display version and licence information and exit.\n"
                 "\n"
                 "With no -c, commands are read from standard input until QUIT or end of input,\n"
                 "so a game can be played by hand or driven from a file.  Type HELP inside a game\n"
                 "for the commands that game understands.\n"
                 "\n"
                 "Report bugs at <%s>.\n",
                 prog, QUELTA_BUGS_URL);
}

void printVersion() {
    std::printf("queltaplay %s (reads bytecode format %d)\n", QUELTA_VERSION, qfmt::FORMAT_VERSION);
    std::printf(
        "Copyright (C) The Quelta developers.\n"
        "This program is free software: you may use, copy, change and share it under the\n"
        "terms of its licence, which comes with the source.  There is NO WARRANTY, to the\n"
        "extent permitted by law.\n");
}

// After -h or -v: the text must have reached standard output (not so on a full disk or a
// closed pipe). Returns the exit status.
int finishStdout() {
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    int err = errno;
    std::fprintf(stderr, "queltaplay: cannot write to standard output: %s\n", std::strerror(err ? err : EIO));
    return 1;
}

// Scans the arguments; returns an exit status when the run ends here.
std::optional<int> scanArgs(int argc, char** argv, PlayArgs& args) {
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (!std::strcmp(a, "-c") || !std::strcmp(a, "--command")) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "queltaplay: %s needs a command after it\n", a);
                return 1;
            }
            args.commands.emplace_back(argv[++i]);
        } else if (!std::strcmp(a, "-C") || !std::strcmp(a, "--complete")) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "queltaplay: %s needs a line after it\n", a);
                return 1;
            }
            args.completeLine = argv[++i];
        } else if (!std::strcmp(a, "-h") || !std::strcmp(a, "--help")) {
            printUsage(stdout, argv[0]);
            return finishStdout();
        } else if (!std::strcmp(a, "-v") || !std::strcmp(a, "--version")) {
            printVersion();
            return finishStdout();
        } else if (a[0] == '-' && a[1] != '\0') {
            std::fprintf(stderr, "queltaplay: unknown option \"%s\"\n", a);
            printUsage(stderr, argv[0]);
            return 1;
        } else if (!args.gamePath) {
            args.gamePath = a;
        } else {
            std::fprintf(stderr,
                         "queltaplay: one game at a time (already playing \"%s\", then given \"%s\")\n",
                         args.gamePath->c_str(), a);
            return 1;
        }
    }
    if (!args.gamePath) {
        std::fprintf(stderr, "queltaplay: no game to play\n");
        printUsage(stderr, argc > 0 ? argv[0] : nullptr);
        return 1;
    }
    return std::nullopt;
}

// What a file that is not a regular file is, for messages; null for a directory, which
// keeps the plain "cannot read" message.
const char* notAFile(mode_t mode) {
    if (S_ISDIR(mode)) return nullptr;
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

// Reads up to n bytes at the current position; the number read, or -1 on an error.
ssize_t readUpTo(int fd, uint8_t* into, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::read(fd, into + got, n - got);
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        got += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(got);
}

// Reads the whole game file; on failure prints the message and returns false. Only a
// regular file is read, opening never waits (a pipe without a writer would), and the
// header is checked from the first bytes before the rest is read, so that a huge file
// that is not a game is refused at once.
bool readGameFile(const std::string& path, std::vector<uint8_t>& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        std::fprintf(stderr, "queltaplay: cannot open \"%s\"\n", path.c_str());
        return false;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    bool known = ::fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        const char* what = known ? notAFile(info.st_mode) : nullptr;
        if (what)
            std::fprintf(stderr, "queltaplay: cannot read \"%s\": it is %s, not a game file\n", path.c_str(), what);
        else
            std::fprintf(stderr, "queltaplay: cannot read \"%s\"\n", path.c_str());
        return false;
    }
    uint64_t length = static_cast<uint64_t>(info.st_size);
    uint8_t head[5];
    ssize_t headGot = readUpTo(fd, head, static_cast<size_t>(std::min<uint64_t>(length, sizeof head)));
    if (headGot < 0 || static_cast<uint64_t>(headGot) < std::min<uint64_t>(length, sizeof head)) {
        std::fprintf(stderr, "queltaplay: cannot read \"%s\"\n", path.c_str());
        return false;
    }
    decodeCheckHeader(head, static_cast<size_t>(std::min<uint64_t>(length, SIZE_MAX)));
    if (length > qfmt::MAX_FILE_BYTES) {
        std::fprintf(stderr, "queltaplay: cannot read \"%s\": it is %llu bytes, and a game file is at most %llu MB\n",
                     path.c_str(), static_cast<unsigned long long>(length),
                     static_cast<unsigned long long>(qfmt::MAX_FILE_BYTES >> 20));
        return false;
    }
    bool ok = true;
    try {
        bytes.resize(static_cast<size_t>(length));
    } catch (const std::exception&) {
        ok = false;
    }
    if (ok) {
        std::memcpy(bytes.data(), head, static_cast<size_t>(headGot));
        size_t rest = bytes.size() - static_cast<size_t>(headGot);
        ok = readUpTo(fd, bytes.data() + headGot, rest) == static_cast<ssize_t>(rest);
    }
    if (!ok) {
        std::fprintf(stderr, "queltaplay: cannot read \"%s\"\n", path.c_str());
        return false;
    }
    return true;
}

bool equalsNoCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; i++)
        if (std::tolower(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

int run(int argc, char** argv) {
    if (qfmt::pinNumericLocale()) {
        std::fprintf(stderr,
                     "queltaplay: this machine's numeric locale does not write \".\" for a decimal "
                     "point, so numbers would be read and written wrongly. Refusing to run.\n");
        return 1;
    }
    PlayArgs args;
    try {
        args.commands.reserve(static_cast<size_t>(argc > 0 ? argc : 0));
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "queltaplay: out of memory\n");
        return 1;
    }
    if (std::optional<int> status = scanArgs(argc, argv, args)) return *status;

    std::vector<uint8_t> bytes;
    if (!readGameFile(*args.gamePath, bytes)) return 1;
    G = decodeGameInPlace(bytes.data(), bytes.size());
    std::vector<uint8_t>().swap(bytes);
    linkGame(*G);
    worldInit(G);

    if (args.completeLine) {
        // Replay the commands silently, then answer for the line as they left the game.
        queltaCaptureBegin();
        worldStart();
        for (const std::string& c : args.commands) worldHandleLine(c.c_str());
        queltaCaptureEnd();
        size_t start = 0;
        StrVec candidates = completionsFor(*args.completeLine, args.completeLine->size(), start);
        for (const std::string& c : candidates.items) {
            std::fwrite(c.data(), 1, c.size(), stdout);
            std::fputc('\n', stdout);
        }
    } else if (!args.commands.empty()) {
        worldStart();
        for (const std::string& c : args.commands) worldHandleLine(c.c_str());
    } else {
        worldStart();
        std::string line;
        while (true) {
            if (!W->finished) {
                std::fputc('\n', stdout);
                std::fflush(stdout);
            }
            if (!readCommandLine(line, COMMAND_LINE_SIZE)) break;
            if (equalsNoCase(line, "quit") || equalsNoCase(line, "exit")) break;
            worldHandleLine(line.c_str());
        }
    }
    std::fflush(stdout);
    // The game and the world stay allocated: the process ends here, and handing a large
    // world's millions of blocks back one by one costs a sixth of its start-up.
    return 0;
}

}  // namespace

int queltaplayMain(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const PlayerExit& e) {
        return e.status;
    }
}
