// Source files and includes: read each file whole, check UTF-8, lex, parse and scope
// it, and splice the declarations of every file into one program in include order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/tree.h"

// The largest source file the compiler reads: far above any real game, and small
// enough that a mistaken argument (a disk image, /dev/zero) is refused before reading.
inline constexpr uint64_t kMaxSourceBytes = uint64_t(256) << 20;

// How the loader reaches files. The disk is the default; a test or a fuzz target may
// serve files held in memory.
class SourceFiles {
  public:
    virtual ~SourceFiles() = default;

    struct Probe {
        enum Status { OK, OPEN_FAILED, NOT_REGULAR, TOO_LARGE, READ_FAILED } status = OK;
        int err = 0;        // OPEN_FAILED: the errno value
        uint64_t size = 0;  // TOO_LARGE: the size found
        const char* what = nullptr;  // NOT_REGULAR: "a pipe", "a device", ...
    };
    // Whether the path can be read as a source: a regular file of at most
    // kMaxSourceBytes (a directory is OPEN_FAILED with EISDIR). Opening never waits.
    virtual Probe probe(const std::string& path) = 0;
    // Reads a source file whole, with the checks of probe.
    virtual Probe read(const std::string& path, std::string& text) = 0;
    // The canonical absolute form of an existing path ("." and ".." resolved, links
    // followed); nothing on failure, with err set to the errno value.
    virtual std::optional<std::string> resolve(const std::string& path, int& err) = 0;
    virtual bool isDirectory(const std::string& absolute) = 0;
};

// The files on disk.
SourceFiles& diskFiles();

// Files held in memory, for tests and fuzzing: absolute paths to contents. A relative
// path is taken from the current directory given; "." and ".." are resolved by name.
// A directory is any path that some file lies below.
class MemoryFiles : public SourceFiles {
  public:
    explicit MemoryFiles(std::string currentDirectory = "/game") : cwd_(std::move(currentDirectory)) {}
    void add(const std::string& path, std::string text);

    Probe probe(const std::string& path) override;
    Probe read(const std::string& path, std::string& text) override;
    std::optional<std::string> resolve(const std::string& path, int& err) override;
    bool isDirectory(const std::string& absolute) override;

  private:
    std::string absolute(const std::string& path) const;
    std::string cwd_;
    std::unordered_map<std::string, std::string> files_;
};

// One file read by a compile: the path as the compiler formed it, and its canonical form.
struct SourceRead {
    std::string display;
    std::string absolute;
};

Node* loadProgram(const std::string& path);
Node* loadProgram(const std::string& path, SourceFiles& files);
Node* loadTree(Str path);
void mergeInto(Node* target, Node* fileProgram, Str displayPath);
// The display path of the file an include names, or nothing when it was read already.
std::optional<Str> shouldRead(Str includingPath, Str name, int line);
std::string readFile(Str path);
std::string dirOf(std::string_view path);
// Records one error diagnostic for the first UTF-8 problem in the file, if any.
void checkUtf8(std::string_view bytes, Str path);
// Every file the last loadProgram read, the main file first.
const std::vector<SourceRead>& sourcesRead();
// Forget the include state (tests and fuzzing run several compiles in one process).
void sourceReset();
