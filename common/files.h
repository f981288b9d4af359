// Writing a file so that a failure never costs what was there: the new contents go to a
// temporary file beside the destination, which is renamed over it once complete.
#pragma once

#include <string>
#include <string_view>

namespace qfile {

// Writes all of `data` to `fd`, going on after interrupted writes; false with errno set.
bool writeAll(int fd, std::string_view data);

// Follows a chain of symbolic links to the path it ends at, which need not exist yet (a
// link to a file still to be made names that file). False with errno set on a loop.
bool followLinks(std::string& path);

struct ReplaceOptions {
    // The temporary file's name in the destination's folder: a mkstemp template
    // (".name-XXXXXX").
    const char* tempName;
    // While the temporary file exists, the signals that end a program remove it first.
    bool removeOnSignal = false;
    // Opening a pipe or a device waits for its reader (else it fails at once when none).
    bool waitOnDevice = false;
};

// Writes `data` to `path`. Anything there that is not a file or a directory (a device, a
// pipe) is written directly. A file is written to a temporary file in the same folder,
// flushed to disk and renamed into place, so that a failed write never leaves a partial
// file and an earlier file stays whole; a symbolic link keeps pointing at the file it
// names, a replaced file keeps its permissions, and one that could not be opened for
// writing is refused. False with errno set on failure.
bool replaceFile(const std::string& path, std::string_view data, const ReplaceOptions& options);

}  // namespace qfile
