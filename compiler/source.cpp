// Source files: reading them safely (regular files only, bounded size, never waiting),
// the UTF-8 check, include resolution confined to the game's directory, and splicing
// each file's declarations into the one program.
#include "compiler/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiler/diag.h"
#include "compiler/lexer.h"
#include "compiler/parser.h"
#include "compiler/passes.h"

namespace {

// The include state of one compile. Paths here are canonical absolute paths; the
// display paths (as the compiler formed them) live in the tree.
struct SourceState {
    // Null means the disk; files() falls back to diskFiles() then.
    SourceFiles* files = nullptr;
    std::string root;                        // the game's own directory
    bool rootKnown = false;                  // false: no include can be shown to lie inside it
    std::string rootWritten;                 // the directory as the command line gave it
    int rootErr = 0;                         // why it could not be resolved
    std::vector<std::string> inProgress;     // files whose includes are being expanded
    // Mirrors inProgress for constant-time cycle checks; the stored index is where shouldRead
    // starts the circular-include chain.
    std::unordered_map<std::string, size_t> inProgressAt;  // path -> index in inProgress
    std::vector<std::string> included;       // every file read so far, in order
    // Mirrors included, so pushIncluded can skip a path it already holds and `included` and
    // `reads` stay free of repeats.
    std::unordered_set<std::string> includedSet;
    std::vector<SourceRead> reads;           // the same files with their display paths
};

// One state per process; loadProgram and sourceReset clear it by assigning a fresh SourceState.
SourceState& st() {
    static SourceState s;
    return s;
}

// The index is taken before the push, so it equals the path's position in inProgress. shouldRead
// refuses a path that is already in progress before pushing it.
void pushInProgress(const std::string& abs) {
    SourceState& s = st();
    s.inProgressAt.emplace(abs, s.inProgress.size());
    s.inProgress.push_back(abs);
}

// mergeInto calls this once for each included file whose declarations are used up; the empty guard
// makes an unmatched call harmless.
void popInProgress() {
    SourceState& s = st();
    if (s.inProgress.empty()) return;
    s.inProgressAt.erase(s.inProgress.back());
    s.inProgress.pop_back();
}

// `reads` grows only with `included`, so both keep the same files in the same order.
void pushIncluded(const std::string& abs, const std::string& display) {
    SourceState& s = st();
    if (!s.includedSet.insert(abs).second) return;
    s.included.push_back(abs);
    s.reads.push_back({display, abs});
}

SourceFiles& files() {
    SourceState& s = st();
    return s.files ? *s.files : diskFiles();
}

// Whether an absolute path is the game's directory or lies below it. The root
// directory "/" already ends with the separator.
bool insideRoot(std::string_view abs, std::string_view root) {
    // The character after the prefix must be a separator: with root "/game", "/game/a" is inside
    // but "/gamex/a" is not, and "/game" itself is.
    if (abs.size() < root.size() || abs.compare(0, root.size(), root) != 0) return false;
    return abs.size() == root.size() || root.back() == '/' || abs[root.size()] == '/';
}

// "dir/rooms.q" gives "rooms.q"; a path without a slash is returned whole.
std::string_view baseName(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// What a file that is not a regular file is, for messages.
const char* whatKindOfFile(mode_t mode) {
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

class DiskFiles final : public SourceFiles {
  public:
    // Opens and closes again, so a probe reports exactly what read would refuse without reading
    // any text.
    Probe probe(const std::string& path) override {
        Probe p;
        int fd = openChecked(path, p);
        if (fd >= 0) ::close(fd);
        return p;
    }

    Probe read(const std::string& path, std::string& text) override {
        Probe p;
        int fd = openChecked(path, p);
        if (fd < 0) return p;
        // A regular file opened without waiting reads as any other; the size was
        // checked above, and a file that grows meanwhile is still cut at the limit.
        text.clear();
        // Reserving the size fstat reported avoids regrowing the string for a file that does not
        // change while it is read.
        if (p.size > 0) text.reserve(static_cast<size_t>(p.size));
        char buf[65536];
        for (;;) {
            ssize_t got = ::read(fd, buf, sizeof buf);
            if (got < 0) {
                // A read interrupted by a signal is retried rather than taken as a failure.
                if (errno == EINTR) continue;
                p.status = Probe::READ_FAILED;
                break;
            }
            if (got == 0) break;
            // Checked before appending, so text never exceeds kMaxSourceBytes; the size reported
            // is the bytes seen so far, which is past the limit.
            if (text.size() + static_cast<size_t>(got) > kMaxSourceBytes) {
                p.status = Probe::TOO_LARGE;
                p.size = text.size() + static_cast<size_t>(got);
                break;
            }
            text.append(buf, static_cast<size_t>(got));
        }
        ::close(fd);
        // A file that shrank after fstat (stat said 100 bytes, only 60 came) counts as a failed
        // read rather than a short source.
        if (p.status == Probe::OK && text.size() < p.size) p.status = Probe::READ_FAILED;
        return p;
    }

    // std::filesystem::canonical needs the path to exist and follows links; an empty path is taken
    // as the current directory. ENOENT stands in when the error code carries no value.
    std::optional<std::string> resolve(const std::string& path, int& err) override {
        std::error_code ec;
        std::filesystem::path p = std::filesystem::canonical(path.empty() ? std::string(".") : path, ec);
        if (ec) {
            err = ec.value() ? ec.value() : ENOENT;
            return std::nullopt;
        }
        return p.string();
    }

    // Any error, such as a missing path, answers false.
    bool isDirectory(const std::string& absolute) override {
        std::error_code ec;
        return std::filesystem::is_directory(absolute, ec);
    }

  private:
    // Opens a source without waiting (a pipe with no writer would block) and checks what
    // it is; -1 with the reason in p when it is not a readable regular file.
    static int openChecked(const std::string& path, Probe& p) {
        // O_CLOEXEC keeps the descriptor from leaking into any child process started meanwhile.
        int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            p.status = Probe::OPEN_FAILED;
            p.err = errno;
            return -1;
        }
        // fstat on the open descriptor, not stat on the path, so the checks describe the very file
        // that will be read.
        struct stat sb {};
        if (::fstat(fd, &sb) != 0) {
            p.status = Probe::OPEN_FAILED;
            p.err = errno;
        } else if (S_ISDIR(sb.st_mode)) {
            p.status = Probe::OPEN_FAILED;
            p.err = EISDIR;
        } else if (!S_ISREG(sb.st_mode)) {
            p.status = Probe::NOT_REGULAR;
            p.what = whatKindOfFile(sb.st_mode);
        } else if (static_cast<uint64_t>(sb.st_size) > kMaxSourceBytes) {
            p.status = Probe::TOO_LARGE;
            p.size = static_cast<uint64_t>(sb.st_size);
        } else {
            // Only this branch keeps the descriptor open; the caller closes it.
            p.size = static_cast<uint64_t>(sb.st_size);
            return fd;
        }
        ::close(fd);
        return -1;
    }
};

// "256 MB" for messages.
std::string sourceLimitText() { return strf("%llu MB", static_cast<unsigned long long>(kMaxSourceBytes >> 20)); }

}  // namespace

// "a/b.q" gives "a" and "b.q" gives "."; "/game.q" gives an empty string, which loadProgram turns
// into "/".
std::string dirOf(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    return std::string(path.substr(0, slash));
}

SourceFiles& diskFiles() {
    static DiskFiles disk;
    return disk;
}

// Resolves purely by name, with no links: with the current directory "/game", "../x/./y" becomes
// "/x/y". A ".." at the top stays at "/", and a path that reduces to nothing is "/".
std::string MemoryFiles::absolute(const std::string& path) const {
    std::string full = !path.empty() && path[0] == '/' ? path : cwd_ + "/" + path;
    std::vector<std::string_view> parts;
    std::string_view rest(full);
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string out;
    for (std::string_view part : parts) {
        out += '/';
        out += part;
    }
    return out.empty() ? "/" : out;
}

// Keys are normalised, so "a.q" and "/game/./a.q" name one file, and a second add replaces the
// first text.
void MemoryFiles::add(const std::string& path, std::string text) { files_[absolute(path)] = std::move(text); }

// Scans every file. The trailing slash keeps "/gam" from matching "/game/a.q"; "/" matches any
// file at all. With no file below it a path is not a directory, so empty directories do not exist
// here.
bool MemoryFiles::isDirectory(const std::string& abs) {
    std::string prefix = abs == "/" ? abs : abs + "/";
    for (const auto& [path, text] : files_)
        if (path.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

// Succeeds for a stored file or for a directory some file lies below.
std::optional<std::string> MemoryFiles::resolve(const std::string& path, int& err) {
    std::string abs = absolute(path);
    if (files_.count(abs) || isDirectory(abs)) return abs;
    err = ENOENT;
    return std::nullopt;
}

// Reuses read for its checks, copying the text only to drop it.
SourceFiles::Probe MemoryFiles::probe(const std::string& path) {
    std::string text;
    return read(path, text);
}

SourceFiles::Probe MemoryFiles::read(const std::string& path, std::string& text) {
    Probe p;
    std::string abs = absolute(path);
    auto it = files_.find(abs);
    if (it == files_.end()) {
        p.status = Probe::OPEN_FAILED;
        p.err = isDirectory(abs) ? EISDIR : ENOENT;
    } else if (it->second.size() > kMaxSourceBytes) {
        p.status = Probe::TOO_LARGE;
        p.size = it->second.size();
    } else {
        text = it->second;
        p.size = text.size();
    }
    return p;
}

// Every status but OK ends in fatal; with no break after those calls, the switch relies on fatal
// not returning.
std::string readFile(Str path) {
    std::string p(cstr(path));
    std::string text;
    SourceFiles::Probe got = files().read(p, text);
    switch (got.status) {
        case SourceFiles::Probe::OK:
            break;
        case SourceFiles::Probe::OPEN_FAILED:
            fatal(strf("cannot open \"%s\": %s", p, std::strerror(got.err)));
        case SourceFiles::Probe::NOT_REGULAR:
            fatal(strf("cannot open \"%s\": it is %s, not a file — a game is read from ordinary files", p, got.what));
        case SourceFiles::Probe::TOO_LARGE:
            fatal(strf("cannot read \"%s\": it is %llu bytes, and a source file may be at most %s", p,
                       static_cast<unsigned long long>(got.size), sourceLimitText()));
        case SourceFiles::Probe::READ_FAILED:
            fatal(strf("failed to read \"%s\"", p));
    }
    return text;
}

void checkUtf8(std::string_view bytes, Str path) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    int line = 1;
    const char* tail =
        " — a name, a string and a comment are all text, and the two runtimes have to read them the same way";
    // Lines are counted lazily, only when a non-ASCII byte is found, so ASCII stretches cost
    // nothing and the line number is exact whenever a diagnostic is made.
    size_t counted = 0;  // lines are counted up to here, when a character needs checking
    for (size_t i = 0; i < n;) {
        // Eight ASCII bytes at a time: most of a source is ASCII.
        if (i + 8 <= n) {
            uint64_t w;
            std::memcpy(&w, b + i, 8);
            if ((w & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        unsigned char c = b[i];
        if (c < 0x80) {
            i++;
            continue;
        }
        // Brings the line count up to the current byte.
        for (; counted < i; counted++)
            if (b[counted] == '\n') line++;
        int len;
        unsigned long cp;
        // The lead byte fixes the length: 110xxxxx two bytes, 1110xxxx three, 11110xxx four. A
        // continuation byte (10xxxxxx) or a byte from 0xF8 up starts no character. F5 to F7 pass
        // here and are caught by the upper bound below.
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            diagAt(path, line, "this file is not valid UTF-8: the byte 0x%02X is not the start of a character%s",
                   static_cast<unsigned>(c), tail);
            return;
        }
        // A missing continuation byte, including one cut off by the end of the file, stops the
        // check at the first such byte.
        for (int k = 1; k < len; k++) {
            size_t at = i + static_cast<size_t>(k);
            if (at >= n || (b[at] & 0xC0) != 0x80) {
                diagAt(path, line, "this file is not valid UTF-8: the character beginning with 0x%02X stops after %d byte%s",
                       static_cast<unsigned>(c), k, k == 1 ? "" : "s");
                return;
            }
            cp = (cp << 6) | (b[at] & 0x3F);
        }
        // The smallest code point each length may hold, indexed by length: C0 80 decodes to 0,
        // below 0x80, so it is refused as too long.
        static const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[len]) {
            diagAt(path, line,
                   "this file is not valid UTF-8: U+%04lX is written in %d bytes where it takes fewer, and the two "
                   "runtimes need not agree about that",
                   cp, len);
            return;
        }
        // Code points D800 to DFFF are only halves of surrogate pairs.
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            diagAt(path, line, "this file is not valid UTF-8: U+%04lX is half of a surrogate pair, which is not a character",
                   cp);
            return;
        }
        if (cp > 0x10FFFF) {
            diagAt(path, line, "this file is not valid UTF-8: U+%lX is past the last character there is", cp);
            return;
        }
        i += static_cast<size_t>(len);
    }
}

// diagFile comes first so that messages from reading, the UTF-8 check and parsing name this file.
// A UTF-8 problem is only recorded; parsing and scoping still run.
Node* loadTree(Str path) {
    diagFile(path);
    std::string text = readFile(path);
    checkUtf8(text, path);
    Node* program = parseProgram(text, path);
    scopeFile(program, path);
    return program;
}

// A relative include is taken from the including file's directory; when that directory is ".", the
// written name is kept bare, so display paths stay as the user would write them.
std::optional<Str> shouldRead(Str includingPath, Str name, int line) {
    SourceState& s = st();
    std::string written(cstr(name));
    std::string candidate;
    if (!written.empty() && written[0] == '/') {
        candidate = written;
    } else {
        std::string dir = dirOf(cstr(includingPath));
        candidate = dir == "." ? written : dir + "/" + written;
    }

    // The probe gives the precise reason for a refusal before any state changes. READ_FAILED
    // passes here; the later read in loadTree reports a failure of its own.
    SourceFiles::Probe probe = files().probe(candidate);
    switch (probe.status) {
        case SourceFiles::Probe::OK:
        case SourceFiles::Probe::READ_FAILED:
            break;
        case SourceFiles::Probe::OPEN_FAILED:
            fatalAt(includingPath, line, strf("cannot include \"%s\": %s", written, std::strerror(probe.err)));
        case SourceFiles::Probe::NOT_REGULAR:
            fatalAt(includingPath, line,
                    strf("cannot include \"%s\": it is %s, not a file — an include names a source file of this game",
                         written, probe.what));
        case SourceFiles::Probe::TOO_LARGE:
            fatalAt(includingPath, line,
                    strf("cannot include \"%s\": it is %llu bytes, and a source file may be at most %s", written,
                         static_cast<unsigned long long>(probe.size), sourceLimitText()));
    }
    // The canonical path has its links followed, so a link inside the game's directory that points
    // elsewhere is refused by the containment check.
    int err = 0;
    std::optional<std::string> resolved = files().resolve(candidate, err);
    if (!resolved) fatalAt(includingPath, line, strf("cannot include \"%s\": %s", written, std::strerror(err)));
    const std::string& abs = *resolved;

    // Fail closed: without the game's directory, nothing can be shown to lie inside it.
    if (!s.rootKnown)
        fatalAt(includingPath, line,
                strf("cannot include \"%s\": the game's own directory (%s) cannot be resolved (%s), so no file can "
                     "be shown to lie inside it",
                     written, s.rootWritten, std::strerror(s.rootErr)));
    // Containment is judged on the canonical path, so "../" in a written include cannot escape the
    // game's directory.
    if (!insideRoot(abs, s.root))
        fatalAt(includingPath, line,
                strf("cannot include \"%s\": it is outside the game's own directory (%s). An include names a file of "
                     "this game, so that compiling one cannot read anything else on the machine",
                     written, s.root));

    // A path still in progress is an ancestor of this include. Example: in progress [main, a, b]
    // and b includes a, index 1, so the message is "a -> b -> a"; when the path is the last one in
    // progress, the file includes itself.
    auto at = s.inProgressAt.find(abs);
    if (at != s.inProgressAt.end()) {
        if (at->second + 1 == s.inProgress.size())
            fatalAt(includingPath, line, strf("\"%s\" includes itself", std::string(baseName(abs))));
        std::string chain;
        // The chain stops growing once it passes 519 bytes and is then cut to 519, keeping the
        // message bounded for a very deep cycle.
        for (size_t k = at->second; k < s.inProgress.size() && chain.size() <= 519; k++) {
            chain += baseName(s.inProgress[k]);
            chain += " -> ";
        }
        chain += baseName(abs);
        cutUtf8(chain, 519);
        fatalAt(includingPath, line, "circular include: " + chain);
    }

    // A file that was read and finished is skipped: each file's declarations enter the program
    // once, at its first include.
    if (s.includedSet.count(abs)) return std::nullopt;
    // Entered in both lists here; mergeInto pops the in-progress entry when the included file's
    // declarations run out.
    pushIncluded(abs, candidate);
    pushInProgress(abs);
    return keep(candidate);
}

void mergeInto(Node* target, Node* fileProgram, Str displayPath) {
    // Depth-first over the include tree with an explicit stack, so that a long chain of
    // includes cannot exhaust the call stack.
    struct Frame {
        Node* program;
        Str path;
        size_t next;
    };
    std::vector<Frame> stack;
    stack.push_back({fileProgram, displayPath, 0});
    while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next >= f.program->items.size()) {
            // Every file but the outermost one was pushed by shouldRead.
            if (stack.size() > 1) popInProgress();
            stack.pop_back();
            continue;
        }
        // Advanced before the declaration is handled, so the frame resumes after the include once
        // the included file is done.
        Node* decl = f.program->items[f.next++];
        if (!decl) continue;
        if (decl->kind != N_INCLUDE) {
            // Declarations keep source order, with an included file's declarations standing where
            // its include was written.
            target->items.push_back(decl);
            continue;
        }
        // The path is copied before the push below, which can move the stack and leave the
        // reference f dangling.
        Str including = f.path;
        std::optional<Str> path = shouldRead(including, decl->name, decl->line);
        if (!path) continue;
        Node* included = loadTree(*path);
        stack.push_back({included, *path, 0});
    }
}

// Reads from the disk.
Node* loadProgram(const std::string& path) { return loadProgram(path, diskFiles()); }

// Starts from empty include state, so one process can run several compiles in a row.
Node* loadProgram(const std::string& path, SourceFiles& from) {
    SourceState& s = st();
    s = SourceState();
    s.files = &from;
    Str display = keep(path);

    // The game's own directory. Reading it is not needed, only its canonical form; when
    // even that cannot be found, includes are refused (shouldRead).
    std::string dir = dirOf(path);
    s.rootWritten = dir.empty() ? "/" : dir;  // "/game.quelta" lies in "/"
    int err = 0;
    std::optional<std::string> root = from.resolve(s.rootWritten, err);
    // A root that resolves but is not a directory is recorded as ENOTDIR; either way rootKnown
    // stays false and every include is refused.
    if (root && from.isDirectory(*root)) {
        s.root = *root;
        s.rootKnown = true;
    } else {
        s.rootErr = root ? ENOTDIR : err;
    }

    // Registering the main file lets an include of it be caught as circular and kept out of a
    // second read. When it cannot be probed or resolved, loadTree reports the problem through
    // readFile.
    if (from.probe(path).status == SourceFiles::Probe::OK) {
        if (std::optional<std::string> abs = from.resolve(path, err)) {
            pushIncluded(*abs, path);
            pushInProgress(*abs);
        }
    }

    Node* program = node_new(N_PROGRAM);
    mergeInto(program, loadTree(display), display);
    keepSharedDone();
    return program;
}

// Ordered as files were first read; the main file leads only when loadProgram could register it.
const std::vector<SourceRead>& sourcesRead() { return st().reads; }

// Leaves the source list empty and drops any MemoryFiles pointer, so later file access goes to the
// disk.
void sourceReset() { st() = SourceState(); }
