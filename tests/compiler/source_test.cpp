// Source files: safe reading, UTF-8 check, includes and their confinement, files held in
// memory.
#include "compiler/source.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "capture.h"
#include "compiler/diag.h"
#include "compiler/driver.h"

namespace fs = std::filesystem;

namespace {

// Runs `body` with diagnostics going to a temporary file; returns what was printed,
// including the line a fatal error prints before it throws.
template <class F> std::string printed(F body, int* status = nullptr) {
    int exitStatus = 0;
    std::string out = captureDiagnostics([&] {
        try {
            body();
            diagFlush();
        } catch (const CompileExit& e) {
            exitStatus = e.status;
        }
    });
    if (status) *status = exitStatus;
    return out;
}

class SourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        diagReset();
        sourceReset();
        // mkdtemp needs a writable array whose name ends in six X characters; it replaces them in
        // place and returns null on failure, which stops the test here.
        char tmpl[] = "/tmp/quelta-source-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        // The directory is made canonical so that every path the tests build from dir is already
        // in resolved absolute form, the same form the messages and checks compare against.
        dir = fs::canonical(tmpl).string();
    }
    // Each test starts and ends with empty diagnostic and source state, and its temporary tree is
    // deleted with everything written into it.
    void TearDown() override {
        diagReset();
        sourceReset();
        fs::remove_all(dir);
    }
    // Writes a file under dir in binary mode so the bytes are stored unchanged, creating any
    // missing parent directories, and returns its full path; with no content it makes an empty
    // file.
    std::string file(const std::string& rel, const std::string& content = "") {
        fs::path p = fs::path(dir) / rel;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    std::string dir;
};

// A name with no slash, and the empty string, give "."; a file directly under "/" gives "" rather
// than "/"; a trailing slash only drops that slash.
TEST(SourcePaths, DirOf) {
    const std::pair<const char*, const char*> cases[] = {
        {"game.quelta", "."}, {"sub/game.quelta", "sub"}, {"/abs/x/game.quelta", "/abs/x"},
        {"/game.quelta", ""}, {"a/b/", "a/b"},           {"", "."},
    };
    // Streaming the input names the failing case in the test output.
    for (auto [in, want] : cases) EXPECT_EQ(dirOf(in), want) << in;
}

// Only a final ".quelta", matched case-sensitively, is replaced by ".queltab"; otherwise
// ".queltab" is appended, and a dot in a directory name is ignored.
TEST(SourcePaths, DefaultOutputPath) {
    const std::pair<const char*, const char*> cases[] = {
        {"game.quelta", "game.queltab"},
        {"game", "game.queltab"},
        {"story.txt", "story.txt.queltab"},
        {"old.dir/game", "old.dir/game.queltab"},
        {"dir.quelta/game", "dir.quelta/game.queltab"},
        {"game.quelta.bak", "game.quelta.bak.queltab"},
        {"game.QUELTA", "game.QUELTA.queltab"},
        {".quelta", ".queltab"},
    };
    for (auto [in, want] : cases) EXPECT_EQ(defaultOutputPath(in), want) << in;
}

TEST(SourceUtf8, ReportsTheFirstProblemOnItsLine) {
    // The tail that follows the "is not the start of a character" message, so the expected texts
    // below can append it.
    const char* notStart = " — a name, a string and a comment are all text, and the two runtimes have to read them the "
                           "same way";
    // Each pair holds the bytes and the expected message after "f.quelta:", beginning with the
    // line number; an empty message means the bytes pass, as the first case does.
    const std::pair<std::string, std::string> cases[] = {
        {"ok \xC3\xA9 \xE2\x80\x94 \xF0\x9F\x99\x82 \xF4\x8F\xBF\xBF", ""},
        {"\xC3\x28", "1: this file is not valid UTF-8: the character beginning with 0xC3 stops after 1 byte"},
        {"a\n\n\xE2\x82", "3: this file is not valid UTF-8: the character beginning with 0xE2 stops after 2 bytes"},
        {"x\xE2", "1: this file is not valid UTF-8: the character beginning with 0xE2 stops after 1 byte"},
        {"\xF0\x9F\x99\n", "1: this file is not valid UTF-8: the character beginning with 0xF0 stops after 3 bytes"},
        {"\n\x80", std::string("2: this file is not valid UTF-8: the byte 0x80 is not the start of a character") +
                       notStart},
        {"\xF8\x80", std::string("1: this file is not valid UTF-8: the byte 0xF8 is not the start of a character") +
                         notStart},
        {std::string("\xC0\x80", 2),
         "1: this file is not valid UTF-8: U+0000 is written in 2 bytes where it takes fewer, and the two runtimes "
         "need not agree about that"},
        {"\xE0\x9F\xBF", "1: this file is not valid UTF-8: U+07FF is written in 3 bytes where it takes fewer, and the "
                         "two runtimes need not agree about that"},
        {"\xF0\x8F\xBF\xBF", "1: this file is not valid UTF-8: U+FFFF is written in 4 bytes where it takes fewer, and "
                             "the two runtimes need not agree about that"},
        {"\xED\xA0\x80", "1: this file is not valid UTF-8: U+D800 is half of a surrogate pair, which is not a character"},
        {"\xED\xBF\xBF", "1: this file is not valid UTF-8: U+DFFF is half of a surrogate pair, which is not a character"},
        {"\xF4\x90\x80\x80", "1: this file is not valid UTF-8: U+110000 is past the last character there is"},
        // Long ASCII stretches (read eight bytes at a time) still count their lines.
        {std::string(40, 'x') + "\n" + std::string(23, 'y') + "\n\xC3\xA9" + std::string(17, 'z') + "\n\x80",
         std::string("4: this file is not valid UTF-8: the byte 0x80 is not the start of a character") + notStart},
        // Only the first problem of a file is reported.
        {"\xC3\x28\n\x80", "1: this file is not valid UTF-8: the character beginning with 0xC3 stops after 1 byte"},
        // A NUL byte is an ordinary byte here: the check goes on past it.
        {std::string("a\0\n\x80", 4),
         std::string("2: this file is not valid UTF-8: the byte 0x80 is not the start of a character") + notStart},
    };
    for (const auto& [bytes, want] : cases) {
        // Reset before every case so one case's reported problem cannot affect the next.
        diagReset();
        std::string out = printed([&] { checkUtf8(bytes, "f.quelta"); });
        EXPECT_EQ(out, want.empty() ? "" : "queltac: f.quelta:" + want + "\n") << bytes;
    }
}

TEST_F(SourceTest, ReadFileReadsEveryByteAndRefusesWhatItCannotRead) {
    // The NUL and 0xFF bytes show that readFile returns raw bytes and does no UTF-8 check of its
    // own.
    std::string bytes("a\0b\xFF\n", 5);
    std::string path = file("data.quelta", bytes);
    EXPECT_EQ(readFile(keep(path)), bytes);

    int status = 0;
    std::string missing = dir + "/missing.quelta";
    // Failing to open is fatal: the message carries the system's error text and the thrown exit
    // status is 1.
    EXPECT_EQ(printed([&] { readFile(keep(missing)); }, &status),
              "queltac: cannot open \"" + missing + "\": No such file or directory\n");
    EXPECT_EQ(status, 1);
    // A directory opens as a path but cannot be read, so it is refused the same way, with "Is a
    // directory".
    EXPECT_EQ(printed([&] { readFile(keep(dir)); }, &status), "queltac: cannot open \"" + dir + "\": Is a directory\n");
    EXPECT_EQ(status, 1);
}

// Includes are resolved against the including file's directory; the display path keeps
// the shape the compiler formed, and the absolute form is used for the checks.
TEST_F(SourceTest, ShouldReadResolvesNamesNextToTheIncludingFile) {
    std::string mainPath = file("main.quelta");
    file("b.quelta");
    file("sub/c.quelta");
    file("sub/d.quelta");
    file("shared.quelta");
    // Loading the empty main file fixes the game's directory, dir, against which every later
    // include is resolved and confined.
    loadProgram(mainPath);

    Str m = keep(mainPath);
    EXPECT_EQ(shouldRead(m, "b.quelta", 1), std::optional<Str>(dir + "/b.quelta"));
    // The result is kept because it becomes the including file for the next lookup.
    std::optional<Str> c = shouldRead(m, "sub/c.quelta", 2);
    EXPECT_EQ(c, std::optional<Str>(dir + "/sub/c.quelta"));
    // A plain name in sub/c.quelta is looked for in sub/, not next to the main file.
    EXPECT_EQ(shouldRead(*c, "d.quelta", 1), std::optional<Str>(dir + "/sub/d.quelta"));
    // An absolute name inside the game's directory is accepted as written.
    std::string abs = dir + "/shared.quelta";
    // An absolute name comes back exactly as written rather than being joined to the including
    // file's directory.
    EXPECT_EQ(shouldRead(m, keep(abs), 3), std::optional<Str>(abs));
}

TEST_F(SourceTest, ShouldReadUsesTheNameUnchangedForAFileInTheCurrentDirectory) {
    file("main.quelta");
    file("b.quelta");
    std::string old = fs::current_path().string();
    // Running from dir lets the main file be named by a bare relative name.
    fs::current_path(dir);
    loadProgram("main.quelta");
    std::optional<Str> got = shouldRead("main.quelta", "b.quelta", 1);
    // The working directory is restored before any expectation, so later tests run where they
    // began.
    fs::current_path(old);
    // The including file's directory is "." here, and the result is the bare name with no "./"
    // prefix and no absolute path.
    EXPECT_EQ(got, std::optional<Str>("b.quelta"));
}

TEST_F(SourceTest, IncludeErrorsAreFatalAtTheIncludeLine) {
    std::string mainPath = file("game/main.quelta");
    file("game/a.quelta");
    file("game/b.quelta");
    file("game/sub/c.quelta");
    file("outside.quelta");
    // The game's own directory, which every include must stay inside.
    std::string root = dir + "/game";
    struct Case {
        std::vector<std::pair<std::string, std::string>> before;  // includes that succeed first
        std::string including, name, want;
    };
    // "./main.quelta" is still recognised as main.quelta, and the last case shows that a circular
    // message lists only the loop, from a.quelta back to itself, by final name components.
    const Case cases[] = {
        {{}, mainPath, "nothere.quelta",
         "queltac: " + mainPath + ":7: cannot include \"nothere.quelta\": No such file or directory\n"},
        {{}, mainPath, "sub", "queltac: " + mainPath + ":7: cannot include \"sub\": Is a directory\n"},
        {{}, mainPath, "../outside.quelta",
         "queltac: " + mainPath + ":7: cannot include \"../outside.quelta\": it is outside the game's own directory (" +
             root + "). An include names a file of this game, so that compiling one cannot read anything else on the "
                    "machine\n"},
        {{}, mainPath, "main.quelta", "queltac: " + mainPath + ":7: \"main.quelta\" includes itself\n"},
        {{{mainPath, "a.quelta"}}, root + "/a.quelta", "a.quelta",
         "queltac: " + root + "/a.quelta:7: \"a.quelta\" includes itself\n"},
        {{{mainPath, "a.quelta"}, {root + "/a.quelta", "b.quelta"}}, root + "/b.quelta", "./main.quelta",
         "queltac: " + root + "/b.quelta:7: circular include: main.quelta -> a.quelta -> b.quelta -> main.quelta\n"},
        {{{mainPath, "a.quelta"}, {root + "/a.quelta", "sub/c.quelta"}}, root + "/sub/c.quelta", "../a.quelta",
         "queltac: " + root + "/sub/c.quelta:7: circular include: a.quelta -> c.quelta -> a.quelta\n"},
    };
    for (const Case& c : cases) {
        diagReset();
        // Reloading the program clears the include chain left by the previous case.
        loadProgram(mainPath);
        // ASSERT_TRUE on the optional checks that a path came back, so the chain is really in
        // place before the failing include.
        for (const auto& [from, name] : c.before) ASSERT_TRUE(shouldRead(keep(from), keep(name), 1)) << name;
        int status = 0;
        EXPECT_EQ(printed([&] { shouldRead(keep(c.including), keep(c.name), 7); }, &status), c.want);
        EXPECT_EQ(status, 1);
    }
}

// Each of the nine files in the loop has a 97-byte name except main.quelta, so the whole chain
// would be 11 + 8 × 101 + 15 = 834 bytes; the message must cut it to 519.
TEST_F(SourceTest, CircularChainIsCutAt519Bytes) {
    std::string mainPath = file("main.quelta");
    std::string prev = mainPath;
    loadProgram(mainPath);
    for (int i = 0; i < 8; i++) {
        std::string name = std::string(90, static_cast<char>('a' + i)) + ".quelta";
        file(name);
        ASSERT_TRUE(shouldRead(keep(prev), keep(name), 1));
        // The file just included becomes the including file of the next step, making a straight
        // chain main -> a -> ... -> h.
        prev = dir + "/" + name;
    }
    std::string out = printed([&] { shouldRead(keep(prev), "main.quelta", 4); });
    std::string head = "queltac: " + prev + ":4: circular include: ";
    ASSERT_EQ(out.compare(0, head.size(), head), 0) << out;
    // Drops the fixed head and the final newline, leaving only the chain text.
    std::string chain = out.substr(head.size(), out.size() - head.size() - 1);
    EXPECT_EQ(chain.size(), 519u);
    EXPECT_EQ(chain.compare(0, 16, "main.quelta -> a"), 0) << chain;
}

// The own-directory rule must hold however long the game's directory path is.
TEST_F(SourceTest, OwnDirectoryRuleHoldsForVeryLongPaths) {
    std::string deep;
    // Forty levels of 61 bytes each make a path of 2440 bytes before the file name.
    for (int i = 0; i < 40; i++) deep += std::string(60, static_cast<char>('a' + i % 26)) + "/";
    std::string mainPath = file(deep + "main.quelta");
    file(deep + "inc.quelta");
    ASSERT_GT(mainPath.size(), 2400u);
    loadProgram(mainPath);
    EXPECT_TRUE(shouldRead(keep(mainPath), "inc.quelta", 1));
    file("outside.quelta");
    std::string up;
    // Forty "../" steps climb out of the deep tree back to dir, where outside.quelta lies.
    for (int i = 0; i < 40; i++) up += "../";
    int status = 0;
    std::string out = printed([&] { shouldRead(keep(mainPath), keep(up + "outside.quelta"), 3); }, &status);
    // The game's directory is shown in full, without its trailing slash, even at this length.
    EXPECT_NE(out.find("it is outside the game's own directory (" + dir + "/" + deep.substr(0, deep.size() - 1) + ")"),
              std::string::npos)
        << out;
    EXPECT_EQ(status, 1);
}

// A game in the root directory: its directory is "/", which holds every file.
TEST_F(SourceTest, AGameInTheRootDirectoryIncludesItsNeighbours) {
    // The process id keeps these names apart from other runs that write to "/" at the same time.
    std::string stem = "/quelta-source-" + std::to_string(::getpid());
    std::string mainPath = stem + "-main.quelta", incPath = stem + "-inc.quelta";
    // Opening for writing creates both files; where "/" cannot be written the test is skipped
    // instead of failing.
    if (!std::ofstream(mainPath) || !std::ofstream(incPath)) GTEST_SKIP() << "/ is not writable";
    // The include drops the leading slash, so it is resolved relative to "/", the main file's
    // directory.
    std::ofstream(mainPath) << "include \"" << incPath.substr(1) << "\"\n";
    std::ofstream(incPath) << "flag f = 1\n";
    int status = 0;
    Node* program = nullptr;
    std::string out = printed([&] { program = loadProgram(mainPath); }, &status);
    // The files are removed before any expectation, so a failing check does not leave them behind
    // in "/".
    fs::remove(mainPath);
    fs::remove(incPath);
    EXPECT_EQ(out, "");
    EXPECT_EQ(status, 0);
    ASSERT_NE(program, nullptr);
    ASSERT_EQ(program->items.size(), 1u);
    // The included file's item reports its display path, which here equals its absolute path.
    EXPECT_EQ(program->items[0]->file, incPath);
}

}  // namespace

namespace {

// Files in memory whose game directory cannot be resolved (as for a directory the user
// may not search).
class UnresolvableRoot : public MemoryFiles {
  public:
    // Only the game's directory fails to resolve, with EACCES; every other path resolves as
    // MemoryFiles does.
    std::optional<std::string> resolve(const std::string& path, int& err) override {
        if (path == "/game") {
            err = EACCES;
            return std::nullopt;
        }
        return MemoryFiles::resolve(path, err);
    }
};

TEST(SourceMemory, AGameHeldInMemoryLoadsWithItsIncludes) {
    MemoryFiles files("/game");
    files.add("main.quelta", "include \"parts/a.quelta\"\nflag m = 1\n");
    files.add("parts/a.quelta", "include \"../b.quelta\"\nflag a = 1\n");
    files.add("b.quelta", "flag b = 1\n");
    diagReset();
    sourceReset();
    Node* program = nullptr;
    // The names are relative, so each is taken as lying under "/game".
    std::string out = printed([&] { program = loadProgram("main.quelta", files); });
    EXPECT_EQ(out, "");
    ASSERT_NE(program, nullptr);
    std::string names;
    for (const Node* d : program->items) names += std::string(d->name) + "@" + std::string(d->file) + " ";
    // An include's items come before the including file's own, depth first, and the display path
    // keeps "parts/../b.quelta" as formed rather than normalising it.
    EXPECT_EQ(names, "b@parts/../b.quelta a@parts/a.quelta m@main.quelta ");
    // Files are recorded in the order read, main, then a, then b, each with its resolved absolute
    // path.
    ASSERT_EQ(sourcesRead().size(), 3u);
    EXPECT_EQ(sourcesRead()[2].absolute, "/game/b.quelta");
    // This test has no fixture, so it clears the shared source state itself.
    sourceReset();
}

// When the game's directory cannot be resolved, no include can be shown to lie inside
// it, so every include is refused rather than every one allowed.
TEST(SourceMemory, AnUnresolvableGameDirectoryRefusesEveryInclude) {
    UnresolvableRoot files;
    files.add("/game/main.quelta", "include \"inside.quelta\"\n");
    files.add("/game/inside.quelta", "flag f = 1\n");
    files.add("/etc/passwd", "root:x:0:0\n");
    // An inside name and an outside absolute path must both get the same refusal.
    for (const char* name : {"inside.quelta", "/etc/passwd"}) {
        // Re-adding main.quelta gives it an include of the current name before each load.
        files.add("/game/main.quelta", std::string("include \"") + name + "\"\n");
        diagReset();
        int status = 0;
        std::string out = printed([&] { loadProgram("/game/main.quelta", files); }, &status);
        // The message carries the system text for EACCES and the unresolvable directory, and the
        // status is 1.
        EXPECT_EQ(out, std::string("queltac: /game/main.quelta:1: cannot include \"") + name +
                           "\": the game's own directory (/game) cannot be resolved (Permission denied), so no file "
                           "can be shown to lie inside it\n");
        EXPECT_EQ(status, 1);
    }
    sourceReset();
}

}  // namespace
