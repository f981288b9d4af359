// Rooms and exits as they stand now, GO and the exits it takes, regions, and moveTo: the
// one routine through which every change of room passes.
#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/world/command.h"
#include "player/world/engine.h"
#include "player/world/internal.h"
#include "player/world/verbs.h"

int g_enterDepth = 0;
bool g_inExit = false;

namespace {

// More moves than this in progress at once (rooms whose "on enter" keeps sending the
// player on) and the next one is refused.
constexpr int kMaxEnterDepth = 15;

const AddedExit* addedExit(int32_t room, std::string_view direction) {
    if (!W || !validRoom(room)) return nullptr;
    for (const AddedExit& a : W->exitAdded[static_cast<size_t>(room)])
        if (a.direction == direction) return &a;
    return nullptr;
}

bool isDirection(const Exit& e, std::string_view direction) { return e.direction && direction == e.direction; }

bool hullRoom(int32_t room) {
    const char* hull = roomAt(room).hullOf;
    return hull && *hull;
}

// Runs an "on exit" block with g_inExit set (and put back as it was), so that a move the
// block makes runs no further "on exit" blocks.
void runExitBlock(const Block& block) {
    bool was = g_inExit;
    g_inExit = true;
    execBlock(block);
    g_inExit = was;
}

// Counts the arrivals of moveTo, so that a move can tell whether an event block moved the
// player on, even when it moved them back into the same room.
uint64_t g_arrivals = 0;

struct DepthGuard {
    DepthGuard() { g_enterDepth++; }
    ~DepthGuard() { g_enterDepth--; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

void cannotGo(std::string_view direction) {
    outLine("You can't go %.*s from here.", static_cast<int>(direction.size()), direction.data());
}

// The refusal of an exit: its block, else its text; false when it has neither.
bool refuseBy(const Exit& e) {
    if (e.refusalBlock.present) {
        execBlock(e.refusalBlock);
        return true;
    }
    if (e.refusal) {
        outText(e.refusal);
        return true;
    }
    return false;
}

// The name of the series a computed exit target picks a member of: the target argument's
// text, or the target itself when there is no argument or its text is empty.
std::string seriesOfTarget(const Exit& e) {
    std::string series = e.targetArg ? evalText(e.targetArg) : std::string();
    if (series.empty() && e.target) series = e.target;
    return series;
}

// Where a declared exit leads: a member of a series, a room named by an expression, or
// the room written. -1 (after the runtime-error line, for a computed target) when it
// names no room.
int32_t exitDestination(const Exit& e) {
    if (e.targetIndex) {
        std::string series = seriesOfTarget(e);
        std::string member;
        if (!seriesMember(series, evalNum(e.targetIndex), member)) return -1;
        int32_t room = roomId(member);
        if (room < 0) nameError("room", member);
        return room;
    }
    if (e.targetArg) {
        ThingRef ref = nameRef("room", e.targetArg);
        return ref.kind == ThingRef::ROOM && validRoom(ref.index) ? ref.index : -1;
    }
    return e.target ? roomId(e.target) : -1;
}

// The title of a hull vehicle's entry room, or the entry's name when it has none.
std::string entryTitle(int32_t vehicle) {
    const char* entry = vehicleAt(vehicle).entry ? vehicleAt(vehicle).entry : "";
    std::string title = roomTitleOf(roomId(entry));
    return title.empty() ? std::string(entry) : title;
}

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
    if (!W || !validRoom(room) || exitIsShut(room, direction) || addedExit(room, direction)) return nullptr;
    for (const Exit& e : roomAt(room).exits)
        if (isDirection(e, direction)) return &e;
    return nullptr;
}

bool roomOffersExit(int32_t room, std::string_view direction) {
    if (!W || !validRoom(room)) return false;
    if (addedExit(room, direction)) return true;
    for (const Exit& e : roomAt(room).exits)
        if (isDirection(e, direction)) return true;
    return false;
}

bool roomExitOpen(int32_t room, std::string_view direction) {
    if (!W || !validRoom(room)) return false;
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

Value roomExitTo(int32_t room, std::string_view direction) {
    if (!W || !validRoom(room)) return vstr("");
    if (const AddedExit* a = addedExit(room, direction)) {
        if (exitIsShut(room, direction) || !validRoom(a->target)) return vstr("");
        return vstr(roomAt(a->target).name ? roomAt(a->target).name : "");
    }
    const Exit* e = declaredExit(room, direction);
    if (!e) return vstr("");
    if (e->targetIndex) {
        std::string series = seriesOfTarget(*e);
        std::string member;
        return vstr(seriesMember(series, evalNum(e->targetIndex), member) ? member : "");
    }
    if (e->targetArg) return vstr(evalText(e->targetArg));
    return vstr(e->target ? e->target : "");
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
    StrVec& shut = W->exitShut[static_cast<size_t>(room)];
    if (!sv_has(shut, direction)) sv_push(shut, direction);
}

// ---- GO ---------------------------------------------------------------------------------------

std::string bareDirection(std::string_view text) {
    size_t space = text.find(' ');
    if (space != std::string_view::npos && space + 1 < text.size() && space <= 15 &&
        commandIsPreposition(text.substr(0, space)))
        text = text.substr(space + 1);
    size_t a = articleLength(text);
    if (a > 0 && a < text.size()) text = text.substr(a);
    return std::string(text);
}

void v_go(std::string_view text) {
    if (!W) return;
    if (text.empty()) {
        outRaw("Go where?");
        return;
    }
    std::string d = bareDirection(text);
    int32_t here = W->currentRoom;
    int32_t v = playerVehicle();
    if (v < 0) {
        goRoomExit(here, d, -1);
        return;
    }
    if (!vehicleHasRooms(v)) {
        goRoomExit(here, d, v);
        return;
    }
    // In a vehicle with rooms of its own: a way out of this room is walked; from the
    // controls of a vehicle without steer words, GO takes the vehicle out of the room it
    // stands in.
    int32_t outer = vehicleRoom(v);
    bool controls = validRoom(here) && roomAt(here).controls;
    bool noSteerWords = W->vehicleSteer[static_cast<size_t>(v)].items.empty();
    if (roomOffersExit(here, d)) {
        goRoomExit(here, d, -1);
    } else if (controls && validRoom(outer) && noSteerWords) {
        goRoomExit(outer, d, v);
    } else if (!controls && noSteerWords && roomOffersExit(outer, d)) {
        outLine("You would have to be in %s to take her that way.", entryTitle(v).c_str());
    } else {
        goRoomExit(here, d, v);
    }
}

void goRoomExit(int32_t room, std::string_view direction, int32_t vehicle) {
    if (!W) return;
    if (!validRoom(room)) {
        cannotGo(direction);
        return;
    }
    if (exitIsShut(room, direction)) {
        for (const Exit& e : roomAt(room).exits)
            if (isDirection(e, direction) && refuseBy(e)) return;
        cannotGo(direction);
        return;
    }
    if (const AddedExit* a = addedExit(room, direction)) {
        int32_t target = a->target;
        if (validRoom(target)) arriveBy(target, vehicle);
        else outRaw("That way is blocked.");
        return;
    }
    const Exit* e = declaredExit(room, direction);
    if (!e) {
        cannotGo(direction);
        return;
    }
    if (e->guard && !evalTruth(e->guard)) {
        if (!refuseBy(*e)) outRaw("That way is blocked.");
        return;
    }
    if (e->goBlock.present) {
        execBlock(e->goBlock);
        return;
    }
    int32_t destination = exitDestination(*e);
    if (destination >= 0) arriveBy(destination, vehicle);
    else outRaw("That way is blocked.");
}

void arriveBy(int32_t room, int32_t vehicle) {
    if (!W) return;
    if (!validVehicle(vehicle)) {
        moveTo(room, false, false);
        return;
    }
    const Vehicle& v = vehicleAt(vehicle);
    if (!v.movesIf || evalTruth(v.movesIf)) {
        vehicleGoesTo(vehicle, room);
    } else if (v.movesElse) {
        outText(v.movesElse);
    } else {
        outLine("%s will not move.", v.name ? v.name : "");
    }
}

// ---- Regions ----------------------------------------------------------------------------------

int32_t regionHere(int32_t room) {
    if (!G || !validRoom(room)) return -1;
    if (const char* name = regionOfRoom(G, roomAt(room).name)) return regionId(name);
    if (!hullRoom(room)) return -1;
    // A hull room that no region lists is in the region of the room its vehicle stands in.
    int32_t outer = vehicleRoom(roomOwnerVehicle(room));
    if (!validRoom(outer)) return -1;
    const char* name = regionOfRoom(G, roomAt(outer).name);
    return name ? regionId(name) : -1;
}

void settleRegion() {
    if (!W) return;
    int32_t now = regionHere(W->currentRoom);
    if (now == W->currentRegion) return;
    int32_t room = W->currentRoom;
    uint64_t arrivals = g_arrivals;
    if (!g_inExit && validRegion(W->currentRegion)) {
        runExitBlock(regionAt(W->currentRegion).onExit);
        if (W->finished || W->currentRoom != room || g_arrivals != arrivals) return;
    }
    W->currentRegion = now;
    if (validRegion(now)) execBlock(regionAt(now).onEnter);
}

// ---- Moving -------------------------------------------------------------------------------------

void moveTo(int32_t R, bool quiet, bool noAmbush) {
    if (!W || !validRoom(R)) return;
    bool Q = roomAt(R).isQuestion != 0;
    if (Q && !inQuestion()) g_askedFrom = W->currentRoom;
    if (g_enterDepth > kMaxEnterDepth) {
        outRaw("(runtime error: a room sent you somewhere too many times; stopping.)");
        return;
    }
    if (hullRoom(R)) W->inVehicle = roomOwnerVehicle(R);
    else if (playerInHullRoom()) W->inVehicle = -1;
    DepthGuard depth;

    // Leaving: the room's "on exit", then the region's when the region changes. Either
    // may end the story or send the player elsewhere, which abandons this move. "Sent
    // elsewhere" means any move made meanwhile, even one that ended where it began: that
    // move has done its own arriving and describing.
    int32_t from = W->currentRoom;
    uint64_t arrivals = g_arrivals;
    auto movedOrEnded = [&](int32_t room) { return W->finished || W->currentRoom != room || g_arrivals != arrivals; };
    if (!g_inExit && validRoom(from)) {
        if (R != from && roomAt(from).onExit.present) {
            runExitBlock(roomAt(from).onExit);
            if (movedOrEnded(from)) return;
        }
        int32_t old = W->currentRegion;
        if (regionHere(R) != old && validRegion(old) && regionAt(old).onExit.present) {
            runExitBlock(regionAt(old).onExit);
            if (movedOrEnded(from)) return;
        }
    }

    // Arriving: the new region's "on enter" (only when the region changes), then the
    // room's. Either may end the story or move the player on, which ends this move.
    auto leftOrEnded = [&] {
        if (!movedOrEnded(R)) return false;
        if (Q) g_questionPending = true;
        return true;
    };
    W->currentRoom = R;
    arrivals = ++g_arrivals;
    int32_t region = regionHere(R);
    if (region != W->currentRegion) {
        W->currentRegion = region;
        if (validRegion(region) && regionAt(region).onEnter.present) {
            execBlock(regionAt(region).onEnter);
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
