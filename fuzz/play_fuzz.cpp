// libFuzzer target: typed lines played into a loaded game. The games are compiled once,
// at start-up, from sources in the repository (the example game and the small games of
// the world's golden tests); an input picks one with its first byte and holds the lines
// after it, one per line feed, played as -c commands would be. Nothing may crash, hang or
// read out of bounds, whatever the bytes, lengths and chains of the lines.
//
// Lines that could reach the save and restore commands are left out: they would write
// and read files wherever the fuzzer runs (the save file has its own target).
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "player/decode.h"
#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/world/command.h"
#include "player/world/world.h"
#include "tests/roundtrip/compile.h"

namespace {

// Game sources, relative to the repository; a file may name a second one to include,
// which is pasted in place of its include line.
const char* kGames[] = {
    "examples/lighthouse.quelta",
    "tests/golden/world/lines/game.quelta",
    "tests/golden/world/questions/game.quelta",
    "tests/golden/world/turns/game.quelta",
    "tests/golden/world/death/game.quelta",
    "tests/golden/world/look/game.quelta",
    "tests/golden/world/start/game.quelta",
    "tests/golden/world/look/hull.quelta",
    "tests/golden/world/death/pit.quelta",
    "tests/golden/combat/fight/game.quelta",
    "tests/golden/combat/equip/game.quelta",
    "tests/golden/vehicles/simple/game.quelta",
    "tests/golden/vehicles/hull/game.quelta",
    "tests/golden/help/help/game.quelta",
};

std::vector<std::vector<uint8_t>> g_games;

bool mentionsSaving(std::string_view line) {
    std::string folded = commandFold(line);
    for (const char* word : {"save", "restore", "load"})
        if (folded.find(word) != std::string::npos) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::FILE* sink = std::freopen("/dev/null", "w", stdout);
    (void)sink;
    for (const char* game : kGames) {
        qtest::Compiled c = qtest::compileSource(qtest::sourceWithIncludes(std::string(QUELTA_SOURCE_DIR) + "/" + game));
        if (c.bytes.empty()) {
            std::fprintf(stderr, "play_fuzz: %s does not compile:\n%s", game, c.diagnostics.c_str());
            std::abort();
        }
        g_games.push_back(std::move(c.bytes));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::vector<uint8_t>& bytes = g_games[data[0] % g_games.size()];
    bool capture = (data[0] / g_games.size()) % 2 == 1;
    GamePtr game(decodeGameOrNull(bytes.data(), bytes.size()));
    if (!game) std::abort();
    G = game.get();
    linkGame(*G);
    worldInit(G);
    if (capture) queltaCaptureBegin();
    worldStart();
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    int lines = 0;
    while (!rest.empty() && lines < 200) {
        size_t end = rest.find('\n');
        std::string line(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (mentionsSaving(line)) continue;
        worldHandleLine(line.c_str());
        lines++;
    }
    if (capture) queltaCaptureEnd();
    worldFree();
    game.reset();
    G = nullptr;
    return 0;
}
