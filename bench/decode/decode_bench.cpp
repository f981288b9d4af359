// Times loading one .queltab file in process (best of a few runs) and the lookups over
// every name of the loaded game. Built and run by run.sh against the player library of a
// build folder.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "player/decode.h"

namespace {

// Returns the seconds elapsed since t0 on the steady clock as a fraction, so a start taken 1.5 s
// earlier yields 1.5.
double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s game.queltab\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    // A file that cannot be opened is not reported here: bytes stays empty and is still handed to
    // the decoder.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Starts far above any real time so that the first run's time always wins the min.
    double best = 1e9;
    GamePtr game;
    for (int run = 0; run < 3; run++) {
        // Frees the previous run's game before the clock starts, so its teardown is not counted in
        // the decode time.
        game.reset();
        auto t0 = std::chrono::steady_clock::now();
        game.reset(decodeGameOrNull(bytes.data(), bytes.size()));
        best = std::min(best, since(t0));
        if (!game) {
            std::fprintf(stderr, "%s: %s\n", argv[1], decodeError());
            return 1;
        }
    }
    auto t0 = std::chrono::steady_clock::now();
    size_t found = 0;
    // Each hit adds 1 and each miss adds 0; rooms are looked up twice, so with 10 rooms, 5 items,
    // 2 people and 3 creatures all found, found is 30.
    for (const Room& r : game->rooms) found += findRoom(game.get(), r.name) != nullptr;
    for (const Item& i : game->items) found += findItem(game.get(), i.name) != nullptr;
    for (const Npc* n : game->npcs) found += findNpc(game.get(), n->name) != nullptr;
    for (const Enemy* e : game->enemies) found += findEnemy(game.get(), e->name) != nullptr;
    for (const Room& r : game->rooms) found += regionOfRoom(game.get(), r.name) != nullptr;
    double lookups = since(t0);
    std::printf("decode %.3f s  lookups %.3f s  (%zu bytes: %zu rooms, %zu items, %zu people, %zu creatures, "
                "%zu flags; %zu found)\n",
                best, lookups, bytes.size(), game->rooms.size(), game->items.size(), game->npcs.size(),
                game->enemies.size(), game->flags.size(), found);
    return 0;
}
