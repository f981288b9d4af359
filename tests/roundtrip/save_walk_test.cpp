// The round trip over every state a walkthrough reaches, in process: after each command
// of a generated game's walkthrough the state is saved, and a child process restores the
// save into a fresh run of the game and saves again, which must give the same file
// (apart from the seconds of play). Games come from the benchmark generator; without
// python3 the test is skipped.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>

#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/save/save.h"
#include "player/world/world.h"
#include "tests/roundtrip/compile.h"

using namespace qtest;

namespace {

std::string withoutElapsed(const std::string& text) {
    static const std::regex elapsed("\"elapsed\":[0-9]+");
    return std::regex_replace(text, elapsed, "\"elapsed\":0");
}

// Where two files part, with some text of each around it.
std::string firstDifference(const std::string& a, const std::string& b) {
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) i++;
    size_t from = i > 80 ? i - 80 : 0;
    return "at byte " + std::to_string(i) + ":\n  saved:    ..." + a.substr(from, 200) + "\n  restored: ..." +
           b.substr(from, 200);
}

// Restores the save with RESTORE into a fresh run in a child process; "" when that run
// saves the same file, else where the files differ.
std::string roundTripInChild(const std::string& text, const std::string& scratch) {
    pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
        std::ofstream(scratch, std::ios::binary) << text;
        worldFree();
        worldInit(G);
        worldStart();
        std::string restore = "restore " + scratch;
        queltaCaptureBegin();
        worldHandleLine(restore.c_str());
        std::string said = queltaCaptureEnd();
        std::string again = withoutElapsed(worldSaveJSON());
        if (said.rfind("Restored from", 0) == 0 && again == withoutElapsed(text)) ::_exit(0);
        std::ofstream(scratch, std::ios::binary) << "RESTORE said \"" << said.substr(0, said.find('\n'))
                                                 << "\", and the file saved after it differs "
                                                 << firstDifference(withoutElapsed(text), again);
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
    return readText(scratch);
}

struct Walk {
    const char* name;
    const char* options;
};

// Test listings show the walk's name rather than its bytes.
void PrintTo(const Walk& walk, std::ostream* os) { *os << walk.name; }

class SaveWalk : public ::testing::TestWithParam<Walk> {};

TEST_P(SaveWalk, EveryStateRoundTrips) {
    const Walk& walk = GetParam();
    if (std::system("python3 -c 1 >/dev/null 2>&1") != 0) GTEST_SKIP() << "no python3 to generate the game";
    char tmpl[] = "/tmp/quelta-save-walk-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    std::string dir = tmpl;
    std::string gen = std::string(QUELTA_TEST_DATA) + "/../bench/gen/gen_game.py";
    std::string cmd = "python3 '" + gen + "' " + walk.options + " --out '" + dir + "/game.quelta' --walk '" + dir +
                      "/game.walk' >/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Compiled compiled = compileSource(readText(dir + "/game.quelta"));
    ASSERT_FALSE(compiled.bytes.empty()) << compiled.diagnostics;
    GamePtr game(decodeGameOrNull(compiled.bytes.data(), compiled.bytes.size()));
    ASSERT_TRUE(game) << decodeError();

    // The walkthrough saves and restores files of its own: it plays in the scratch folder.
    char here[4096];
    ASSERT_NE(::getcwd(here, sizeof here), nullptr);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    G = game.get();
    linkGame(*G);
    queltaCaptureBegin();
    worldInit(G);
    worldStart();
    std::istringstream lines(readText("game.walk"));
    std::string line;
    int played = 0, failed = 0;
    std::string first = roundTripInChild(worldSaveJSON(), dir + "/differ");
    EXPECT_EQ(first, "") << "the opening state";
    while (std::getline(lines, line) && failed < 3) {
        worldHandleLine(line.c_str());
        played++;
        std::string text = worldSaveJSON();
        std::string differ = roundTripInChild(text, dir + "/differ");
        if (!differ.empty()) {
            failed++;
            ADD_FAILURE() << walk.name << ": after command " << played << " (" << line << "), " << differ;
        }
    }
    worldFree();
    queltaCaptureEnd();
    G = nullptr;
    EXPECT_EQ(::chdir(here), 0);
    EXPECT_GE(played, 100);  // the whole walk was played
    std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(Generated, SaveWalk,
                         ::testing::Values(Walk{"tiny", "--rooms 16"},
                                           Walk{"busy", "--rooms 30 --seed 4 --items-per-room 4 --npc-every 2 "
                                                        "--enemy-every 2 --question-every 3 --cart-every 4 "
                                                        "--ferry-every 5 --walk-rooms 12"},
                                           Walk{"wide", "--rooms 60 --seed 9 --items-per-room 2 --flags 20 "
                                                        "--verbs 12 --procs 12 --walk-rooms 12"}),
                         [](const ::testing::TestParamInfo<Walk>& p) { return std::string(p.param.name); });

}  // namespace
