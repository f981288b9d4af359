#include "compiler/source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
    std::string root;                        // the game's own directory; empty: no check
    std::vector<std::string> inProgress;     // files whose includes are being expanded
    std::unordered_map<std::string, size_t> inProgressAt;  // path -> index in inProgress
    std::vector<std::string> included;       // every file read so far, in order
    std::unordered_set<std::string> includedSet;
};

SourceState& st() {
    static SourceState s;
    return s;
}

void pushInProgress(const std::string& abs) {
    SourceState& s = st();
    s.inProgressAt.emplace(abs, s.inProgress.size());
    s.inProgress.push_back(abs);
}

void popInProgress() {
    SourceState& s = st();
    if (s.inProgress.empty()) return;
    s.inProgressAt.erase(s.inProgress.back());
    s.inProgress.pop_back();
}

void pushIncluded(const std::string& abs) {
    SourceState& s = st();
    if (s.includedSet.insert(abs).second) s.included.push_back(abs);
}

// The canonical absolute form of a path ("." and ".." resolved, symbolic links
// followed), with no limit on its length. Empty on failure, with errno set.
std::string absoluteOf(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::canonical(path.empty() ? std::string(".") : path, ec);
    if (ec) {
        errno = ec.value() ? ec.value() : ENOENT;
        return {};
    }
    return p.string();
}

// Whether a path names something that can be opened for reading as a file. A
// directory cannot: it would only fail later, when it is read. Opening does not wait
// (for a pipe without a writer, say). errno is set on failure.
bool openableFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat sb {};
    bool ok = ::fstat(fd, &sb) == 0;
    int err = errno;
    if (ok && S_ISDIR(sb.st_mode)) {
        ok = false;
        err = EISDIR;
    }
    ::close(fd);
    errno = err;
    return ok;
}

// Whether an absolute path is the game's directory or lies below it. The root
// directory "/" already ends with the separator.
bool insideRoot(std::string_view abs, std::string_view root) {
    if (abs.size() < root.size() || abs.compare(0, root.size(), root) != 0) return false;
    return abs.size() == root.size() || root.back() == '/' || abs[root.size()] == '/';
}

std::string_view baseName(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string dirOf(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    return std::string(path.substr(0, slash));
}

std::string readFile(Str path) {
    std::string p(cstr(path));
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat sb {};
    if (fd >= 0 && ::fstat(fd, &sb) == 0 && S_ISDIR(sb.st_mode)) {
        ::close(fd);
        fd = -1;
        errno = EISDIR;
    }
    if (fd < 0) fatal(strf("cannot open \"%s\": %s", p, std::strerror(errno)));

    std::string text;
    bool regular = S_ISREG(sb.st_mode);
    if (regular && sb.st_size > 0) text.reserve(static_cast<size_t>(sb.st_size));
    char buf[65536];
    bool failed = false;
    for (;;) {
        ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0) {
            if (errno == EINTR) continue;
            failed = true;
            break;
        }
        if (got == 0) break;
        text.append(buf, static_cast<size_t>(got));
    }
    ::close(fd);
    if (failed || (regular && text.size() < static_cast<size_t>(sb.st_size)))
        fatal(strf("failed to read \"%s\"", p));
    return text;
}

void checkUtf8(std::string_view bytes, Str path) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t n = bytes.size();
    int line = 1;
    const char* tail =
        " — a name, a string and a comment are all text, and the two runtimes have to read them the same way";
    for (size_t i = 0; i < n;) {
        unsigned char c = b[i];
        if (c < 0x80) {
            if (c == '\n') line++;
            i++;
            continue;
        }
        int len;
        unsigned long cp;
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
        for (int k = 1; k < len; k++) {
            if (i + k >= n || (b[i + k] & 0xC0) != 0x80) {
                diagAt(path, line, "this file is not valid UTF-8: the character beginning with 0x%02X stops after %d byte%s",
                       static_cast<unsigned>(c), k, k == 1 ? "" : "s");
                return;
            }
            cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        static const unsigned long least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < least[len]) {
            diagAt(path, line,
                   "this file is not valid UTF-8: U+%04lX is written in %d bytes where it takes fewer, and the two "
                   "runtimes need not agree about that",
                   cp, len);
            return;
        }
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

Node* loadTree(Str path) {
    diagFile(path);
    std::string text = readFile(path);
    checkUtf8(text, path);
    TokenList tokens = lex(text, path);
    Node* program = parseProgram(tokens);
    scopeFile(program, path);
    return program;
}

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

    std::string abs;
    if (openableFile(candidate)) abs = absoluteOf(candidate);
    if (abs.empty())
        fatalAt(includingPath, line, strf("cannot include \"%s\": %s", written, std::strerror(errno)));

    if (!s.root.empty() && !insideRoot(abs, s.root))
        fatalAt(includingPath, line,
                strf("cannot include \"%s\": it is outside the game's own directory (%s). An include names a file of "
                     "this game, so that compiling one cannot read anything else on the machine",
                     written, s.root));

    auto at = s.inProgressAt.find(abs);
    if (at != s.inProgressAt.end()) {
        if (at->second + 1 == s.inProgress.size())
            fatalAt(includingPath, line, strf("\"%s\" includes itself", std::string(baseName(abs))));
        std::string chain;
        for (size_t k = at->second; k < s.inProgress.size() && chain.size() <= 519; k++) {
            chain += baseName(s.inProgress[k]);
            chain += " -> ";
        }
        chain += baseName(abs);
        cutUtf8(chain, 519);
        fatalAt(includingPath, line, "circular include: " + chain);
    }

    if (s.includedSet.count(abs)) return std::nullopt;
    pushIncluded(abs);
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
        Node* decl = f.program->items[f.next++];
        if (!decl) continue;
        if (decl->kind != N_INCLUDE) {
            target->items.push_back(decl);
            continue;
        }
        Str including = f.path;
        std::optional<Str> path = shouldRead(including, decl->name, decl->line);
        if (!path) continue;
        Node* included = loadTree(*path);
        stack.push_back({included, *path, 0});
    }
}

Node* loadProgram(const std::string& path) {
    SourceState& s = st();
    s = SourceState();
    Str display = keep(path);

    std::string dir = dirOf(path);
    s.root = absoluteOf(dir.empty() ? "/" : dir);  // "/game.quelta" lies in "/"
    if (!s.root.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(s.root, ec) || ::access(s.root.c_str(), R_OK | X_OK) != 0) s.root.clear();
    }

    if (openableFile(path)) {
        std::string abs = absoluteOf(path);
        if (!abs.empty()) {
            pushIncluded(abs);
            pushInProgress(abs);
        }
    }

    Node* program = node_new(N_PROGRAM);
    mergeInto(program, loadTree(display), display);
    return program;
}

void sourceReset() { st() = SourceState(); }
