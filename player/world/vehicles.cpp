// Vehicles: what the rest of the engine asks about them (which one the player is in,
// whether it is sealed, reaches or sees out, where it stands), boarding and leaving,
// steering, and a vehicle's journey from room to room.
#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/world/engine.h"
#include "player/world/internal.h"
#include "player/world/verbs.h"

// Answers questions about the vehicle the player rides and moves the player with it. W->inVehicle
// says which vehicle is being ridden, and the vehicle's own position is its parked room, kept by
// parkVehicle. There are two kinds of vehicle: one with an entry room, whose hull rooms the player
// walks through, and one without, where the player sits in the vehicle inside the outer room.
// Boarding sets inVehicle before onEnter runs, and leaving clears it before onExit runs. After
// each script runs, a finished game stops any further moving or describing. onArrive scripts may
// set off more arrivals, so their nesting is counted in g_arriveDepth and capped.
int32_t playerVehicle() { return W && validVehicle(W->inVehicle) ? W->inVehicle : -1; }

// True whenever the player rides something and the current room is marked as part of some hull. It
// does not check that the hull named is the vehicle being ridden.
bool playerInHullRoom() {
    if (playerVehicle() < 0 || !validRoom(W->currentRoom)) return false;
    const char* hull = roomAt(W->currentRoom).hullOf;
    return hull && *hull;
}

bool vehicleSealed() {
    int32_t v = playerVehicle();
    // sealedIf is evaluated afresh on every call; a vehicle without the condition is never sealed.
    return v >= 0 && vehicleAt(v).sealedIf && evalTruth(vehicleAt(v).sealedIf);
}

bool vehicleReachesOut() {
    int32_t v = playerVehicle();
    // A sealed vehicle never reaches out, whatever reachesOutIf says.
    if (v < 0 || vehicleSealed()) return false;
    return vehicleAt(v).reachesOutIf && evalTruth(vehicleAt(v).reachesOutIf);
}

bool hullRoomReachesOut() {
    if (!playerInHullRoom()) return false;
    const Room& r = roomAt(W->currentRoom);
    return r.reachesOutIf && evalTruth(r.reachesOutIf);
}

bool hullRoomSeesOut() {
    // A dark hull room never sees out. Reaching out also counts as seeing out.
    if (!playerInHullRoom() || currentRoomDark()) return false;
    const Room& r = roomAt(W->currentRoom);
    return (r.seesOutIf && evalTruth(r.seesOutIf)) || (r.reachesOutIf && evalTruth(r.reachesOutIf));
}

int32_t hullOuterRoom() { return playerInHullRoom() ? vehicleRoom(W->inVehicle) : -1; }

// Items ride along with the player only in a vehicle without hull rooms. Inside a hull the rooms
// hold the items, so this returns null.
const PlaceList* ridingItems() {
    int32_t v = playerVehicle();
    if (v < 0 || playerInHullRoom()) return nullptr;
    return itemListAt(AT_VEHICLE, v);
}

bool vehicleHasRooms(int32_t vehicle) {
    return G && validVehicle(vehicle) && vehicleAt(vehicle).entry && *vehicleAt(vehicle).entry;
}

int32_t roomOwnerVehicle(int32_t room) {
    if (!G || !validRoom(room)) return -1;
    const char* hull = roomAt(room).hullOf;
    return hull && *hull ? vehicleId(hull) : -1;
}

int32_t vehicleRoom(int32_t vehicle) { return W && validVehicle(vehicle) ? W->vehicleAt[static_cast<size_t>(vehicle)] : -1; }

void unparkVehicle(int32_t vehicle) {
    if (!W || !validVehicle(vehicle)) return;
    if (W->inVehicle == vehicle) {
        // The ridden vehicle is never unparked; a runtime error is printed instead.
        outLine("(runtime error: the player is in %s, so it cannot be removed.)", vehicleAt(vehicle).name);
        return;
    }
    parkVehicle(vehicle, -1);
}

PlaceRef hereOrHull() {
    if (W && W->inVehicle >= 0 && playerInHullRoom()) {
        std::string where = roomTitleOf(W->currentRoom);
        // The error names the room by its title, or by its name when it has no title.
        if (where.empty() && validRoom(W->currentRoom)) where = roomAt(W->currentRoom).name;
        outLine("(runtime error: \"in vehicle\" names the hull the player is sitting in, and they are standing in %s — "
                "name the room, or write \"in room\".)",
                where.c_str());
        // Both error paths return a default PlaceRef, which the list primitives treat as no place.
        return {};
    }
    if (W && W->inVehicle >= 0) return PlaceRef::vehicle(W->inVehicle);
    outRaw("(runtime error: \"in vehicle\" names the hull the player is sitting in, and they are on their own feet.)");
    return {};
}

// ---- Boarding, leaving and steering ---------------------------------------------------------

int g_arriveDepth = 0;

namespace {

// Arrivals run while g_arriveDepth is 0 through 15, so at most 16 onArrive scripts nest before the
// chain is cut off.
constexpr int kArriveLimit = 15;

// The title of a vehicle's entry room, or the entry's name when it has none.
std::string entryTitle(int32_t vehicle) {
    const char* entry = vehicleAt(vehicle).entry;
    std::string title = roomTitleOf(roomId(entry ? entry : ""));
    // An entry with no title falls back to its raw name. With no entry at all, the result is
    // whatever roomTitleOf gives for room -1.
    return title.empty() && entry ? std::string(entry) : title;
}

void describeAfresh() {
    outRaw("");
    look();
}

}  // namespace

// A vehicle without an onArrive block does nothing here and does not touch the depth count.
void vehicleArrived(int32_t vehicle) {
    if (!W || !validVehicle(vehicle) || !vehicleAt(vehicle).onArrive.present) return;
    if (g_arriveDepth > kArriveLimit) {
        outRaw("(runtime error: a vehicle arrived somewhere too many times; stopping.)");
        return;
    }
    g_arriveDepth++;
    execBlock(vehicleAt(vehicle).onArrive);
    g_arriveDepth--;
}

void vehicleGoesTo(int32_t vehicle, int32_t room) {
    if (!W || !validVehicle(vehicle)) return;
    // The vehicle is parked first, so moveTo and settleRegion see its new position. In a vehicle
    // with rooms the player stays in the hull room and only the region is settled.
    parkVehicle(vehicle, room);
    if (W->inVehicle == vehicle) {
        if (vehicleHasRooms(vehicle)) settleRegion();
        else moveTo(room, true, false);
    }
    if (W->finished) return;
    vehicleArrived(vehicle);
    if (!W->finished) describeAfresh();
}

// In a vehicle with rooms only onArrive runs. In one without rooms the riding player is moved to
// wherever the vehicle now stands, unless they are already there.
void vehicleCarried(int32_t vehicle) {
    if (!W || !validVehicle(vehicle)) return;
    if (vehicleHasRooms(vehicle)) {
        vehicleArrived(vehicle);
        return;
    }
    int32_t room = vehicleRoom(vehicle);
    if (W->inVehicle != vehicle || !validRoom(room) || room == W->currentRoom) return;
    moveTo(room, true, false);
    if (!W->finished) vehicleArrived(vehicle);
}

void boardVehicle(int32_t vehicle) {
    if (!W || !validVehicle(vehicle)) return;
    // Checks run in order: already riding, vehicle not in this room, then the boardsIf condition.
    // Only after all three pass does boarding change any state.
    if (W->inVehicle >= 0) {
        outRaw(W->inVehicle == vehicle ? "You are already in it." : "You would have to get out first.");
        return;
    }
    if (vehicleRoom(vehicle) != W->currentRoom) {
        outRaw("That is not here.");
        return;
    }
    const Vehicle& v = vehicleAt(vehicle);
    if (v.boardsIf && !evalTruth(v.boardsIf)) {
        if (v.boardsElse) outText(v.boardsElse);
        else outLine("You cannot get into %s.", v.name ? v.name : "");
        return;
    }
    // inVehicle is set before onEnter runs, so the script already sees the player inside.
    W->inVehicle = vehicle;
    execBlock(v.onEnter);
    if (W->finished) return;
    if (vehicleHasRooms(vehicle)) {
        moveTo(roomId(v.entry), false, false);
    } else {
        describeAfresh();
        // Ambushes are checked only for a vehicle without rooms, and only when it is not sealed.
        if (!W->finished && !vehicleSealed()) runAmbushes();
    }
}

void leaveVehicle() {
    if (!W) return;
    int32_t vehicle = playerVehicle();
    if (vehicle < 0) {
        outRaw("You are not in anything.");
        return;
    }
    const Vehicle& v = vehicleAt(vehicle);
    if (vehicleHasRooms(vehicle)) {
        // A vehicle with rooms can be left only from its entry room, and only when it is parked
        // somewhere valid.
        if (W->currentRoom != roomId(v.entry)) {
            outLine("You would have to be in %s to get off.", entryTitle(vehicle).c_str());
            return;
        }
        int32_t outside = vehicleRoom(vehicle);
        if (!validRoom(outside)) {
            outRaw("There is nowhere to get off to.");
            return;
        }
        // inVehicle is cleared before onExit runs, so the script sees the player already out.
        W->inVehicle = -1;
        execBlock(v.onExit);
        if (!W->finished) moveTo(outside, false, false);
        return;
    }
    W->inVehicle = -1;
    execBlock(v.onExit);
    if (!W->finished) describeAfresh();
}

void v_steer(std::string_view phrase) {
    if (!W) return;
    int32_t vehicle = playerVehicle();
    if (vehicle < 0) {
        outRaw("You aren't in anything to steer.");
        return;
    }
    if (phrase.empty()) {
        outRaw("Steer where?");
        return;
    }
    std::string d = bareDirection(phrase);
    if (!vehicleHasRooms(vehicle)) {
        // A vehicle without rooms takes the exits of the player's own room, passing the vehicle to
        // goRoomExit.
        goRoomExit(W->currentRoom, d, vehicle);
        return;
    }
    int32_t outside = vehicleRoom(vehicle);
    if (!validRoom(outside) || !validRoom(W->currentRoom)) {
        outRaw("She is nowhere to be taken from.");
        return;
    }
    // A vehicle with rooms is steered only from a room marked with controls, and its exits are
    // checked from the outer room where it stands, not from the hull room.
    if (!roomAt(W->currentRoom).controls) {
        outLine("You would have to be in %s to take her that way.", entryTitle(vehicle).c_str());
    } else if (roomOffersExit(outside, d)) {
        goRoomExit(outside, d, vehicle);
    } else {
        outLine("%s cannot go %s from here.", vehicleTitle(vehicle).c_str(), d.c_str());
    }
}
