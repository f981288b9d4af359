// libFuzzer target: save files restored into a running game. The games are compiled once,
// at start-up, from sources in the repository; an input picks one with its first byte
// and holds the save text after it. Whatever the bytes:
//   - nothing crashes, hangs or reads out of bounds, and the restored world can be looked
//     at (RESTORE looks around at once);
//   - a refused file (0 or -1) leaves the state exactly as it was;
//   - a restored file, saved again and restored into a fresh run, saves the same bytes.
// A broken rule aborts with the two texts on standard error.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "player/decode.h"
#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/save/save.h"
#include "player/world/verbs.h"
#include "player/world/world.h"
#include "tests/roundtrip/compile.h"

namespace {

const char* kGames[] = {
    "tests/golden/save/state/game.quelta",
    "examples/lighthouse.quelta",
};

std::vector<GamePtr> g_games;

// The save with its seconds of play set to 0: no two runs need agree on them.
std::string withoutElapsed(std::string text) {
    const std::string key = "\"elapsed\":";
    size_t at = text.find(key);
    if (at == std::string::npos) return text;
    size_t from = at + key.size(), to = from;
    while (to < text.size() && text[to] >= '0' && text[to] <= '9') to++;
    return text.replace(from, to - from, "0");
}

std::string savedNow() { return withoutElapsed(worldSaveJSON()); }

void freshRun() {
    if (W) worldFree();
    worldInit(G);
    worldStart();
}

[[noreturn]] void broken(const char* rule, const std::string& a, const std::string& b) {
    std::fprintf(stderr, "save_fuzz: %s\n--- before\n%s\n--- after\n%s\n", rule, a.c_str(), b.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (const char* game : kGames) {
        qtest::Compiled c = qtest::compileSource(qtest::sourceWithIncludes(std::string(QUELTA_SOURCE_DIR) + "/" + game));
        GamePtr loaded(c.bytes.empty() ? nullptr : decodeGameOrNull(c.bytes.data(), c.bytes.size()));
        if (!loaded) {
            std::fprintf(stderr, "save_fuzz: %s does not load:\n%s", game, c.diagnostics.c_str());
            std::abort();
        }
        linkGame(*loaded);
        g_games.push_back(std::move(loaded));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    G = g_games[data[0] % g_games.size()].get();
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    queltaCaptureBegin();
    freshRun();
    std::string before = savedNow();
    int result = worldLoadJSON(text);
    if (result != 1) {
        if (result != 0 && result != -1) std::abort();
        std::string after = savedNow();
        if (after != before) broken("a refused save changed the state", before, after);
    } else {
        stepsReset();
        look();
        std::string first = worldSaveJSON();
        freshRun();
        if (worldLoadJSON(first) != 1) broken("a save of a restored state was refused", first, "");
        std::string second = savedNow();
        if (second != withoutElapsed(first)) broken("a restored state saved differently", withoutElapsed(first), second);
    }
    worldFree();
    queltaCaptureEnd();
    G = nullptr;
    return 0;
}
