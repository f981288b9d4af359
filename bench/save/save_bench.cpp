// Times saving and restoring a whole world in process: worldSaveJSON and worldLoadJSON
// (best of a few runs each), at the start of the game and, given a walkthrough, after
// playing it. Built and run by run.sh against the player library of a build folder.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/decode.h"
#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/save/save.h"
#include "player/world/world.h"

namespace {

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void timeSaveAndRestore(const char* label) {
    double save = 1e9, restore = 1e9;
    std::string text;
    for (int run = 0; run < 3; run++) {
        auto t0 = std::chrono::steady_clock::now();
        text = worldSaveJSON();
        save = std::min(save, since(t0));
    }
    for (int run = 0; run < 3; run++) {
        auto t0 = std::chrono::steady_clock::now();
        int result = worldLoadJSON(text);
        restore = std::min(restore, since(t0));
        if (result != 1) {
            std::fprintf(stderr, "%s: the save was refused (%d)\n", label, result);
            return;
        }
    }
    bool same = worldSaveJSON().size() == text.size();
    std::printf("%-10s save %.3f s  restore %.3f s  (%zu bytes%s)\n", label, save, restore, text.size(),
                same ? "" : ", saved differently after the restore");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s game.queltab [walkthrough]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GamePtr game(decodeGameOrNull(bytes.data(), bytes.size()));
    if (!game) {
        std::fprintf(stderr, "%s: %s\n", argv[1], decodeError());
        return 1;
    }
    G = game.get();
    linkGame(*G);
    queltaCaptureBegin();
    worldInit(G);
    worldStart();
    queltaCaptureEnd();
    std::printf("%zu rooms, %zu items, %zu people, %zu creatures, %zu flags\n", G->rooms.size(), G->items.size(),
                G->npcs.size(), G->enemies.size(), G->flags.size());
    timeSaveAndRestore("start");
    if (argc > 2) {
        std::ifstream walk(argv[2]);
        std::string line;
        int played = 0;
        queltaCaptureBegin();
        while (std::getline(walk, line)) {
            // The walkthrough's own saves would write files here.
            if (line.rfind("save", 0) == 0 || line.rfind("restore", 0) == 0) continue;
            worldHandleLine(line.c_str());
            played++;
        }
        queltaCaptureEnd();
        char label[32];
        std::snprintf(label, sizeof label, "after %d", played);
        timeSaveAndRestore(label);
    }
    worldFree();
    return 0;
}
