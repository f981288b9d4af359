// Rooms and exits as they stand now, regions, and moveTo: the one routine through which
// every change of room passes.
#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/world/command.h"
#include "player/world/engine.h"
#include "player/world/internal.h"
#include "player/world/verbs.h"

int g_enterDepth = 0;
bool g_inExit = false;

namespace {

const AddedExit* addedExit(int32_t room, std::string_view direction) {
    if (!W || !validRoom(room)) return nullptr;
    for (const AddedExit& a : W->exitAdded[static_cast<size_t>(room)])
        if (a.direction == direction) return &a;
    return nullptr;
}

bool hullRoom(int32_t room) {
    const char* hull = roomAt(room).hullOf;
    return hull && *hull;
}

// Runs an exit block with g_inExit set (and put back as it was).
void runExitBlock(const Block& block) {
    bool was = g_inExit;
    g_inExit = true;
    execBlock(block);
    g_inExit = was;
}

struct DepthGuard {
    DepthGuard() { g_enterDepth++; }
    ~DepthGuard() { g_enterDepth--; }
};

}  // namespace

// ---- Exits ----------------------------------------------------------------------------------

int32_t addedExitTarget(int32_t room, std::string_view direction) {
    const AddedExit* a = addedExit(room, direction);
    return a ? a->target : -1;
}

bool exitIsShut(int32_t room, std::string_view direction) {
    return W && validRoom(room) && sv_has(W->exitShut[static_cast<size_t>(room)], direction);
}

const Exit* declaredExit(int32_t room, std::string_view direction) {
    if (!G || !validRoom(room) || exitIsShut(room, direction) || addedExit(room, direction)) return nullptr;
    for (const Exit& e : roomAt(room).exits)
        if (e.direction && direction == e.direction) return &e;
    return nullptr;
}

bool roomOffersExit(int32_t room, std::string_view direction) {
    if (!G || !validRoom(room)) return false;
    if (addedExit(room, direction)) return true;
    for (const Exit& e : roomAt(room).exits)
        if (e.direction && direction == e.direction) return true;
    return false;
}

bool roomExitOpen(int32_t room, std::string_view direction) {
    if (!G || !validRoom(room)) return false;
    if (addedExit(room, direction)) return !exitIsShut(room, direction);
    const Exit* e = declaredExit(room, direction);
    return e && (!e->guard || evalTruth(e->guard));
}

const char* exitAt(int32_t room, int n, int* count) {
    if (count) *count = 0;
    if (!W || !validRoom(room)) return nullptr;
    int k = 0;
    const char* found = nullptr;
    for (const AddedExit& a : W->exitAdded[static_cast<size_t>(room)]) {
        if (exitIsShut(room, a.direction)) continue;
        if (k == n) found = a.direction.c_str();
        k++;
    }
    for (const Exit& e : roomAt(room).exits) {
        if (!e.direction || exitIsShut(room, e.direction) || addedExit(room, e.direction)) continue;
        if (k == n) found = e.direction;
        k++;
    }
    if (count) *count = k;
    return found;
}

int roomExitCount(int32_t room) {
    int count = 0;
    exitAt(room, -1, &count);
    return count;
}

std::string roomExitName(int32_t room, int n) {
    if (n < 0) return "";
    const char* name = exitAt(room, n, nullptr);
    return name ? name : "";
}

void exitOpen(int32_t room, std::string_view direction, int32_t target) {
    if (!W || !validRoom(room) || direction.empty() || !validRoom(target)) return;
    auto& added = W->exitAdded[static_cast<size_t>(room)];
    std::erase_if(added, [&](const AddedExit& a) { return a.direction == direction; });
    sv_remove(W->exitShut[static_cast<size_t>(room)], direction);
    added.push_back(AddedExit{std::string(direction), target});
}

void exitClose(int32_t room, std::string_view direction) {
    if (!W || !validRoom(room)) return;
    auto& added = W->exitAdded[static_cast<size_t>(room)];
    std::erase_if(added, [&](const AddedExit& a) { return a.direction == direction; });
    if (!sv_has(W->exitShut[static_cast<size_t>(room)], direction)) sv_push(W->exitShut[static_cast<size_t>(room)], direction);
}

std::string bareDirection(std::string_view text) {
    size_t space = text.find(' ');
    if (space != std::string_view::npos && space + 1 < text.size() && space <= 15 &&
        commandIsPreposition(text.substr(0, space)))
        text = text.substr(space + 1);
    for (std::string_view a : {"the ", "a ", "an ", "some ", "my "})
        if (text.size() > a.size() && text.substr(0, a.size()) == a) {
            text = text.substr(a.size());
            break;
        }
    return std::string(text);
}

// ---- Regions ----------------------------------------------------------------------------------

int32_t regionHere(int32_t room) {
    if (!G || !validRoom(room)) return -1;
    const char* name = regionOfRoom(G, roomAt(room).name);
    if (!name && hullRoom(room)) {
        int32_t outer = vehicleRoom(roomOwnerVehicle(room));
        if (validRoom(outer)) name = regionOfRoom(G, roomAt(outer).name);
    }
    return name ? regionId(name) : -1;
}

void settleRegion() {
    if (!W) return;
    int32_t now = regionHere(W->currentRoom);
    if (now == W->currentRegion) return;
    int32_t room = W->currentRoom;
    if (!g_inExit && validRegion(W->currentRegion)) {
        runExitBlock(regionAt(W->currentRegion).onExit);
        if (W->finished || W->currentRoom != room) return;
    }
    W->currentRegion = now;
    if (validRegion(now)) execBlock(regionAt(now).onEnter);
}

// ---- Moving -------------------------------------------------------------------------------------

void moveTo(int32_t R, bool quiet, bool noAmbush) {
    if (!W || !validRoom(R)) return;
    bool Q = roomAt(R).isQuestion != 0;
    if (Q && !inQuestion()) g_askedFrom = W->currentRoom;
    if (g_enterDepth > 15) {
        outRaw("(runtime error: a room sent you somewhere too many times; stopping.)");
        return;
    }
    if (hullRoom(R)) W->inVehicle = roomOwnerVehicle(R);
    else if (playerInHullRoom()) W->inVehicle = -1;
    DepthGuard depth;

    int32_t from = W->currentRoom;
    if (!g_inExit && validRoom(from)) {
        if (R != from && roomAt(from).onExit.present) {
            runExitBlock(roomAt(from).onExit);
            if (W->finished || W->currentRoom != from) return;
        }
        if (regionHere(R) != W->currentRegion && validRegion(W->currentRegion) &&
            regionAt(W->currentRegion).onExit.present) {
            runExitBlock(regionAt(W->currentRegion).onExit);
            if (W->finished || W->currentRoom != from) return;
        }
    }

    auto leftOrEnded = [&] {
        if (!W->finished && W->currentRoom == R) return false;
        if (Q) g_questionPending = true;
        return true;
    };
    W->currentRoom = R;
    int32_t newRegion = regionHere(R);
    if (newRegion != W->currentRegion) {
        W->currentRegion = newRegion;
        if (validRegion(newRegion) && regionAt(newRegion).onEnter.present) {
            execBlock(regionAt(newRegion).onEnter);
            if (leftOrEnded()) return;
        }
    }
    if (roomAt(R).onEnter.present) {
        execBlock(roomAt(R).onEnter);
        if (leftOrEnded()) return;
    }
    if (!quiet) {
        outRaw("");
        look();
    }
    if (!noAmbush && !vehicleSealed()) runAmbushes();
    if (Q) g_questionPending = true;
}
