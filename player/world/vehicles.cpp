// What the rest of the engine asks about vehicles: which one the player is in, whether
// it is sealed, reaches or sees out, and where it stands.
#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/world/engine.h"
#include "player/world/internal.h"

int32_t playerVehicle() { return W && validVehicle(W->inVehicle) ? W->inVehicle : -1; }

bool playerInHullRoom() {
    if (playerVehicle() < 0 || !validRoom(W->currentRoom)) return false;
    const char* hull = roomAt(W->currentRoom).hullOf;
    return hull && *hull;
}

bool vehicleSealed() {
    int32_t v = playerVehicle();
    return v >= 0 && vehicleAt(v).sealedIf && evalTruth(vehicleAt(v).sealedIf);
}

bool vehicleReachesOut() {
    int32_t v = playerVehicle();
    if (v < 0 || vehicleSealed()) return false;
    return vehicleAt(v).reachesOutIf && evalTruth(vehicleAt(v).reachesOutIf);
}

bool hullRoomReachesOut() {
    if (!playerInHullRoom()) return false;
    const Room& r = roomAt(W->currentRoom);
    return r.reachesOutIf && evalTruth(r.reachesOutIf);
}

bool hullRoomSeesOut() {
    if (!playerInHullRoom() || currentRoomDark()) return false;
    const Room& r = roomAt(W->currentRoom);
    return (r.seesOutIf && evalTruth(r.seesOutIf)) || (r.reachesOutIf && evalTruth(r.reachesOutIf));
}

int32_t hullOuterRoom() { return playerInHullRoom() ? vehicleRoom(W->inVehicle) : -1; }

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
        outLine("(runtime error: the player is in %s, so it cannot be removed.)", vehicleAt(vehicle).name);
        return;
    }
    parkVehicle(vehicle, -1);
}

PlaceRef hereOrHull() {
    if (W && W->inVehicle >= 0 && playerInHullRoom()) {
        std::string where = roomTitleOf(W->currentRoom);
        if (where.empty() && validRoom(W->currentRoom)) where = roomAt(W->currentRoom).name;
        outLine("(runtime error: \"in vehicle\" names the hull the player is sitting in, and they are standing in %s — "
                "name the room, or write \"in room\".)",
                where.c_str());
        return {};
    }
    if (W && W->inVehicle >= 0) return PlaceRef::vehicle(W->inVehicle);
    outRaw("(runtime error: \"in vehicle\" names the hull the player is sitting in, and they are on their own feet.)");
    return {};
}
