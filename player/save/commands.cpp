// The SAVE and RESTORE (LOAD) commands and the files behind them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "player/driver/output.h"
#include "player/save/save.h"
#include "player/world/internal.h"
#include "player/world/world.h"
#include "player/world/verbs.h"

namespace {

// The file a command names: the rest of the command trimmed, at most 1023 bytes, or the
// default name. Used exactly as typed.
std::string fileName(std::string_view rest) {
    std::string_view name = trimWhite(rest);
    if (name.size() > 1023) name = name.substr(0, 1023);
    return name.empty() ? std::string(kDefaultSaveName) : std::string(name);
}

void echo(std::string_view command) {
    if (!g_chained && !outCapturing()) outEcho(command);
}

std::string quoted(const std::string& name) { return "\"" + name + "\""; }

std::string dirOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool writeAll(int fd, std::string_view text) {
    const char* data = text.data();
    size_t size = text.size();
    while (size > 0) {
        ssize_t put = ::write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) return false;
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// Follows a chain of symbolic links to the path it ends at, which need not exist yet.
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
    return false;
}

// A device or a pipe is written where it is. Opening does not wait for a pipe's reader.
bool writeInPlace(const std::string& path, std::string_view text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = ::fcntl(fd, F_GETFL);
    bool ok = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    ok = ok && writeAll(fd, text);
    if (::close(fd) != 0) ok = false;
    return ok;
}

enum class ReadResult { Ok, Unreadable, TooLarge };

// Reads a whole regular file without waiting on a pipe or a device.
ReadResult readSaveFile(const std::string& path, std::string& text) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return ReadResult::Unreadable;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat sb {};
    if (::fstat(fd, &sb) != 0 || !S_ISREG(sb.st_mode)) return ReadResult::Unreadable;
    if (static_cast<uint64_t>(sb.st_size) > kMaxSaveBytes) return ReadResult::TooLarge;
    try {
        text.resize(static_cast<size_t>(sb.st_size));
    } catch (const std::bad_alloc&) {
        return ReadResult::TooLarge;
    }
    size_t got = 0;
    while (got < text.size()) {
        ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return ReadResult::Unreadable;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    text.resize(got);
    return ReadResult::Ok;
}

}  // namespace

bool saveWriteFile(const std::string& path, std::string_view text) {
    struct stat sb {};
    if (::stat(path.c_str(), &sb) == 0 && !S_ISREG(sb.st_mode)) {
        if (S_ISDIR(sb.st_mode)) return false;
        return writeInPlace(path, text);
    }
    std::string target = path;
    if (!followLinks(target)) return false;
    mode_t mode;
    if (::stat(target.c_str(), &sb) == 0) {
        if (!S_ISREG(sb.st_mode)) return false;
        // The file is replaced rather than written, but one that could not be opened
        // for writing is still refused.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) return false;
        mode = sb.st_mode & 07777;
    } else {
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    std::string temp = dirOf(target) + "/.quelta-save-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, mode) == 0;
    ok = ok && writeAll(fd, text);
    ok = ok && ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

void v_save(std::string_view command, std::string_view rest) {
    echo(command);
    std::string name = fileName(rest);
    if (saveWriteFile(name, worldSaveJSON())) outRaw("Saved to " + quoted(name) + ".");
    else outRaw("Could not write " + quoted(name) + ".");
}

void v_restore(std::string_view command, std::string_view rest) {
    echo(command);
    std::string name = fileName(rest);
    std::string text;
    switch (readSaveFile(name, text)) {
    case ReadResult::Unreadable: outRaw("Could not read " + quoted(name) + "."); return;
    case ReadResult::TooLarge: outRaw(quoted(name) + " doesn't look like a valid Quelta save."); return;
    case ReadResult::Ok: break;
    }
    std::optional<std::string> savedTitle;
    int result = worldLoadJSON(text, &savedTitle);
    std::string game = G && G->title && *G->title ? G->title : "this game";
    if (result < 0) {
        if (savedTitle) outRaw("That is a save for " + quoted(*savedTitle) + ", not for " + quoted(game) + ".");
        else outRaw("That save is not for " + quoted(game) + ".");
    } else if (result == 0) {
        outRaw(quoted(name) + " doesn't look like a valid Quelta save.");
    } else {
        outRaw("Restored from " + quoted(name) + ".");
        outRaw("");
        // Describing the room may draw random numbers; the story goes on from the
        // generator's state in the file, as the saved story would have.
        uint32_t rng = W->rngState;
        look();
        W->rngState = rng;
    }
}
