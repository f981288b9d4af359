// queltac's command line and compile sequence: options, the locale check, loading,
// passes, checks, and the output file written safely beside its destination.
#include "compiler/driver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "common/files.h"
#include "common/format.h"
#include "common/locale.h"
#include "compiler/check.h"
#include "compiler/diag.h"
#include "compiler/emit.h"
#include "compiler/parser.h"
#include "compiler/passes.h"
#include "compiler/source.h"

namespace {

// Writes to the stream it is given: standard output for -h, standard error after an unknown option
// or a missing input. `prog` is the basename of argv[0] that run works out.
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
    // A flush that returns 0 while the stream's error flag is clear means every buffered byte of
    // the help or version text was taken by the system. A failure that shows up only here still
    // turns into exit status 1.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    int err = errno;
    // The error flag can be set with errno left at 0. In that case EIO is reported, so the message
    // always names an error.
    std::fprintf(stderr, "queltac: cannot write to standard output: %s\n", std::strerror(err ? err : EIO));
    return 1;
}

// Writes the file image to `path` (see qfile::replaceFile): a device or a pipe is written
// where it is, a file is replaced whole through a temporary file that a signal removes.
// Returns false with errno set on failure.
bool writeOutput(const std::string& path, const std::vector<uint8_t>& image) {
    std::string_view data(reinterpret_cast<const char*>(image.data()), image.size());
    // The image is viewed as bytes without being copied. errno is left as replaceFile set it, for
    // the caller's message.
    return qfile::replaceFile(path, data, {".queltac-XXXXXX", true, true});
}

// The file the game read that writing `path` would replace, if any: the same file
// reached through a link, a "./", another directory or a hard link is the same file.
const SourceRead* clobberedSource(const std::string& path) {
    // Links are followed on a copy, so messages still show the output path as the user gave it. If
    // the links cannot be followed, or the target does not exist yet, nothing can be overwritten
    // and the result is null.
    std::string target = path;
    if (!qfile::followLinks(target)) return nullptr;
    struct stat out {};
    if (::stat(target.c_str(), &out) != 0) return nullptr;
    for (const SourceRead& src : sourcesRead()) {
        struct stat in {};
        // Equal device and inode numbers identify one file whatever path reached it, so a hard
        // link is caught too. A source that can no longer be stat'ed is skipped.
        if (::stat(src.absolute.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino) return &src;
    }
    return nullptr;
}

int run(int argc, char** argv) {
    // This runs before anything is parsed. pinNumericLocale returns the locale's decimal point
    // when it is not ".", and null when numbers can be read.
    if (const char* point = qfmt::pinNumericLocale()) {
        std::fprintf(stderr,
                     "queltac: this machine's numeric locale writes \"%s\" for a decimal point, not \".\" -- number "
                     "literals would be read wrongly, so refusing to compile.\n",
                     point);
        return 1;
    }

    // "queltac" is kept when argv[0] is missing or empty. Otherwise the part after the last '/' is
    // used in the usage text.
    std::string progName = "queltac";
    if (argc > 0 && argv[0] && argv[0][0]) {
        const char* slash = std::strrchr(argv[0], '/');
        progName = slash ? slash + 1 : argv[0];
    }

    const char* input = nullptr;
    const char* output = nullptr;
    // Arguments are handled left to right and the first problem ends the run. So "-x -h" reports
    // the unknown option, while "-h -x" prints help and exits 0.
    for (int i = 1; i < argc; i++) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "-o") == 0 || std::strcmp(arg, "--output") == 0) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "queltac: %s needs a filename after it\n", arg);
                return 1;
            }
            // A second -o or --output is refused rather than replacing the first.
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

    // Loading, the passes and the checks record their errors as diagnostics. diagFlush prints them
    // all in source order and returns the error count, and any error stops the compile before an
    // output file is touched. Fatal errors throw CompileExit to queltacMain instead.
    Node* program = loadProgram(input);
    runWholeGamePasses(program);
    validate(program);
    if (diagFlush() != 0) return 1;

    // Runs only after a clean check, and it refuses before the bytecode is built. It applies only
    // when the output already exists and is one of the files this game read.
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
        // The writer recorded new diagnostics. Earlier ones are marked printed, so this flush
        // prints only the new ones.
        diagFlush();
        return 1;
    }
    if (image.size() > qfmt::MAX_FILE_BYTES) {
        // The limit is shown in MB by shifting right 20 bits, rounding down. For example, 64 << 20
        // bytes shows as 64.
        std::fprintf(stderr, "queltac: the bytecode of this game would be %zu bytes, and a player loads at most %llu MB\n",
                     image.size(), static_cast<unsigned long long>(qfmt::MAX_FILE_BYTES >> 20));
        return 1;
    }
    if (!writeOutput(outPath, image)) {
        std::fprintf(stderr, "queltac: cannot write \"%s\": %s\n", outPath.c_str(), std::strerror(errno));
        return 1;
    }
    // The success line also goes to standard error. compileReset then clears every phase's state,
    // so a later compile in the same process starts fresh.
    std::fprintf(stderr, "queltac: compiled \"%s\" -> \"%s\"\n", input, outPath.c_str());
    compileReset();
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

void compileReset() {
    diagReset();
    sourceReset();
    parserReset();
    passesReset();
    zcFreeAll();
}

// compare checks the whole tail after the last dot, so only an exact ".quelta" ending is dropped.
// "game.quelta" gives "game.queltab", "game.quelta.bak" gives "game.quelta.bak.queltab", and
// "v1.2/game" gives "v1.2/game.queltab".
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
        // Standard output is flushed first, so anything still buffered there is written before the
        // message.
        std::fflush(stdout);
        std::fputs("queltac: out of memory\n", stderr);
        return 1;
    }
}
