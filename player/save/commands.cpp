// The SAVE and RESTORE (LOAD) commands and the files behind them.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "common/files.h"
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
    return qfile::replaceFile(path, text, {".quelta-save-XXXXXX"});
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
