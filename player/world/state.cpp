// The world state: building it from the loaded game, the list primitives with their
// reverse indexes, and releasing it.
#include <algorithm>
#include <cmath>
#include <ctime>

#include "player/runtime/flags.h"
#include "player/runtime/runtime.h"
#include "player/world/engine.h"
#include "player/world/internal.h"

// Holds the world state in W, built by worldInit from the loaded game G and torn down by
// worldFree, along with the per-command globals that worldFree resets to these same starting
// values. Each place (the inventory, a room, a container, a vehicle) keeps an ordered PlaceList of
// ids. Each item, NPC and enemy keeps a Holdings reverse index of (where, place, times) entries.
// The list primitives here change a list and the matching holdings together, so asking whether a
// place holds something is a scan of that thing's few holdings rather than of the place's list.
// worldReindex rebuilds the holdings from the lists alone, and worldInit sizes every per-room,
// per-item and per-vehicle array before it places anything, because the primitives index those
// arrays without bounds checks.
World* W = nullptr;
std::string g_lastCommand;
bool g_hasLastCommand = false;
bool g_chained = false, g_chainStop = false, g_endAnnounced = false;
int32_t g_askedFrom = -1;
bool g_gotoInAnswer = false, g_questionPending = false, g_beganInQuestion = false, g_inDeath = false;
const std::string* g_reply = nullptr;

// Gives the primitives in this file direct access to the storage behind PlaceList and
// VehicleSpots, so that each change to a list is made together with its reverse-index update.
struct PlaceListAccess {
    static IdList& ids(PlaceList& list) { return list.ids_; }
    static std::vector<int32_t>& vehicleRooms(VehicleSpots& spots) { return spots.at_; }
    static std::unordered_map<int32_t, IdList>& vehiclesIn(VehicleSpots& spots) { return spots.in_; }
};

namespace {

// Returns -1 both when no game is loaded and when the name is unknown, so callers can treat -1 as
// "no such thing" either way.
int32_t lookup(const std::unordered_map<std::string_view, int>& index, std::string_view name) {
    if (!G) return -1;
    auto it = index.find(name);
    return it == index.end() ? -1 : static_cast<int32_t>(it->second);
}

// ---- Reverse index ------------------------------------------------------------------

void holdAdd(Holdings& held, uint8_t where, int32_t place, int32_t delta) {
    // Linear scan of the thing's own holdings, which stay short because there is one entry per
    // distinct place that holds it.
    for (size_t i = 0; i < held.size(); i++) {
        if (held[i].where == where && held[i].place == place) {
            held[i].times += delta;
            // An entry that reaches zero or below is removed by moving the last entry into its
            // slot, so the order of holdings is not kept. For example, times 2 with delta -2
            // removes the entry.
            if (held[i].times <= 0) {
                held[i] = held.back();
                held.pop_back();
            }
            return;
        }
    }
    // A negative delta for a place with no entry is ignored, so removing something that was never
    // counted leaves the index unchanged.
    if (delta > 0) held.push_back(Holding{where, place, delta});
}

int32_t holdTimes(const Holdings& held, uint8_t where, int32_t place) {
    for (const Holding& h : held)
        if (h.where == where && h.place == place) return h.times;
    return 0;
}

// The empty holdings returned for an invalid id, so that the lookup functions can always hand back
// a reference.
const Holdings kNoHoldings;

// ---- Item lists -----------------------------------------------------------------------

PlaceList* itemList(int where, int32_t& place) {
    // place is read and written. For the inventory it is forced to -1, so the inventory's holdings
    // are always keyed with place -1, whatever the caller passed. Null is returned for an unknown
    // where code or an invalid index.
    if (!W) return nullptr;
    switch (where) {
    case AT_INVENTORY: place = -1; return &W->inventory;
    case AT_ROOM: return validRoom(place) ? &W->roomItems[static_cast<size_t>(place)] : nullptr;
    case AT_CONTAINER: return validItem(place) ? &W->contents[static_cast<size_t>(place)] : nullptr;
    case AT_VEHICLE: return validVehicle(place) ? &W->vehicleItems[static_cast<size_t>(place)] : nullptr;
    default: return nullptr;
    }
}

// No bounds check; every caller has already checked the item with validItem.
Holdings& itemHeld(int32_t item) { return W->itemHeld[static_cast<size_t>(item)]; }

// ---- Cast lists -----------------------------------------------------------------------

PlaceList* castList(PlaceRef place, bool creatures) {
    if (!W) return nullptr;
    size_t i = static_cast<size_t>(place.index);
    if (place.kind == PlaceRef::ROOM && validRoom(place.index))
        return creatures ? &W->roomEnemies[i] : &W->roomNpcs[i];
    if (place.kind == PlaceRef::VEHICLE && validVehicle(place.index))
        return creatures ? &W->vehicleEnemies[i] : &W->vehicleNpcs[i];
    return nullptr;
}

bool validCast(bool creatures, int32_t who) { return creatures ? validEnemy(who) : validNpc(who); }

// No bounds check; callers check who with validCast first. NPCs and enemies have separate index
// arrays, so the same number can be both an NPC and an enemy without the two colliding.
Holdings& castHeld(bool creatures, int32_t who) {
    return creatures ? W->enemyHeld[static_cast<size_t>(who)] : W->npcHeld[static_cast<size_t>(who)];
}

// ---- Start-up helpers -------------------------------------------------------------------

// A number from the game as a whole count: rounded half up, at least 0, and kept far
// from the edges of the integer type so that sums and products stay exact.
int64_t wholeCount(double x) {
    // Worked values: 2.5 becomes floor(3.0) = 3, 2.4 becomes floor(2.9) = 2, -0.5 becomes 0, and
    // +infinity is clamped to kCountMax.
    if (std::isnan(x)) return 0;
    double r = std::floor(x + 0.5);
    if (r <= 0) return 0;
    return r >= static_cast<double>(kCountMax) ? kCountMax : static_cast<int64_t>(r);
}

uint32_t seedFrom(double seed) {
    // Infinities and NaN give seed 0. Otherwise the value is floored and wrapped modulo 2^32: 5.7
    // gives 5, and -1 gives fmod(-1, 2^32) = -1, plus 2^32, which is 4294967295.
    if (!std::isfinite(seed)) return 0;
    double r = std::fmod(std::floor(seed), 4294967296.0);
    if (r < 0) r += 4294967296.0;
    return static_cast<uint32_t>(r);
}

void appendAliases(StrVec& words, const std::vector<Expr*>& exprs) {
    // Each alias is an expression evaluated to text at this moment, so the stored words are fixed
    // at start-up.
    for (const Expr* e : exprs) sv_push(words, evalText(e));
}

}  // namespace

int32_t roomId(std::string_view name) { return G ? lookup(G->roomIndex, name) : -1; }
int32_t itemId(std::string_view name) { return G ? lookup(G->itemIndex, name) : -1; }
int32_t npcId(std::string_view name) { return G ? lookup(G->npcIndex, name) : -1; }
int32_t enemyId(std::string_view name) { return G ? lookup(G->enemyIndex, name) : -1; }
int32_t vehicleId(std::string_view name) { return G ? lookup(G->vehicleIndexOf, name) : -1; }
int32_t regionId(std::string_view name) { return G ? lookup(G->regionIndex, name) : -1; }

// The result views the caller's string and does not own it. An all-white or empty input gives an
// empty view.
std::string_view trimWhite(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isWhite(s[b])) b++;
    while (e > b && isWhite(s[e - 1])) e--;
    return s.substr(b, e - b);
}

int32_t statIndex(std::string_view name, bool* isMax) {
    // isMax is cleared first, so it is false on every path that fails.
    if (isMax) *isMax = false;
    if (!W) return -1;
    auto it = W->statByName.find(name);
    if (it != W->statByName.end()) return it->second;
    // An exact name is tried before the "max" prefix, so a stat whose own name starts with "max"
    // wins. For example, "maxhp" finds stat "hp" with isMax set only when no stat is called
    // "maxhp".
    if (name.substr(0, 3) == "max") {
        it = W->statByName.find(name.substr(3));
        if (it != W->statByName.end()) {
            if (isMax) *isMax = true;
            return it->second;
        }
    }
    return -1;
}

// ---- Item list primitives ----------------------------------------------------------------

const PlaceList* itemListAt(int where, int32_t place) { return itemList(where, place); }

// Refuses an item that this place already holds, so adding keeps at most one copy. Only a
// successful add notifies the turn watcher.
bool itemListAdd(int where, int32_t place, int32_t item) {
    PlaceList* list = itemList(where, place);
    if (!list || !validItem(item) || holdTimes(itemHeld(item), static_cast<uint8_t>(where), place) > 0) return false;
    PlaceListAccess::ids(*list).push_back(item);
    holdAdd(itemHeld(item), static_cast<uint8_t>(where), place, 1);
    turnWatchItemAdded(where, place, item);
    return true;
}

// Unlike itemListAdd, this does not check for a copy already present, so the same item can be
// listed more than once and its holding's times counts every copy. An invalid item, such as the -1
// from an unknown name, is silently dropped.
void itemListAppend(int where, int32_t place, int32_t item) {
    PlaceList* list = itemList(where, place);
    if (!list || !validItem(item)) return;
    PlaceListAccess::ids(*list).push_back(item);
    holdAdd(itemHeld(item), static_cast<uint8_t>(where), place, 1);
    turnWatchItemAdded(where, place, item);
}

bool itemListRemoveOne(int where, int32_t place, int32_t item) {
    PlaceList* list = itemList(where, place);
    // The reverse index is checked first, so a place that never held the item is rejected without
    // searching its list.
    if (!list || !validItem(item) || holdTimes(itemHeld(item), static_cast<uint8_t>(where), place) == 0) return false;
    IdList& ids = PlaceListAccess::ids(*list);
    auto it = std::find(ids.begin(), ids.end(), item);
    if (it == ids.end()) return false;
    // Only the first copy is erased, and times drops by exactly 1. No turn watcher is told of
    // removals.
    ids.erase(it);
    holdAdd(itemHeld(item), static_cast<uint8_t>(where), place, -1);
    return true;
}

int itemListRemoveAll(int where, int32_t place, int32_t item) {
    PlaceList* list = itemList(where, place);
    if (!list || !validItem(item)) return 0;
    int32_t times = holdTimes(itemHeld(item), static_cast<uint8_t>(where), place);
    if (times == 0) return 0;
    IdList& ids = PlaceListAccess::ids(*list);
    // Erases every copy and subtracts the count recorded in the reverse index. For example, list
    // [4, 7, 4] with item 4 becomes [7], and the call returns 2.
    ids.erase(std::remove(ids.begin(), ids.end(), item), ids.end());
    holdAdd(itemHeld(item), static_cast<uint8_t>(where), place, -times);
    return times;
}

void itemListClear(int where, int32_t place) {
    PlaceList* list = itemList(where, place);
    if (!list) return;
    IdList& ids = PlaceListAccess::ids(*list);
    // Subtracts 1 per list entry, so an item listed twice loses both counts and its holding for
    // this place disappears.
    for (int32_t item : ids) holdAdd(itemHeld(item), static_cast<uint8_t>(where), place, -1);
    ids.clear();
}

void itemListSet(int where, int32_t place, IdList items) {
    PlaceList* list = itemList(where, place);
    if (!list) return;
    // Built from the clear and the append primitives. Duplicates in items are therefore kept,
    // invalid ids are skipped, and the turn watcher is notified once per appended entry.
    itemListClear(where, place);
    for (int32_t item : items) itemListAppend(where, place, item);
}

int itemListTimes(int where, int32_t place, int32_t item) {
    if (!itemList(where, place) || !validItem(item)) return 0;
    return holdTimes(itemHeld(item), static_cast<uint8_t>(where), place);
}

bool itemListHas(int where, int32_t place, int32_t item) { return itemListTimes(where, place, item) > 0; }

// Returns the empty holdings when there is no world or the id is invalid, never a dangling
// reference.
const Holdings& itemHoldings(int32_t item) {
    if (!W || !validItem(item)) return kNoHoldings;
    return itemHeld(item);
}

// ---- Cast list primitives ------------------------------------------------------------------

const PlaceList* castListAt(PlaceRef place, bool creatures) { return castList(place, creatures); }

bool castListAdd(PlaceRef place, bool creatures, int32_t who) {
    PlaceList* list = castList(place, creatures);
    // The holding's where is the PlaceRef kind, not an AT_ code; cast holdings live in their own
    // arrays, so the two code sets never meet.
    if (!list || !validCast(creatures, who) || holdTimes(castHeld(creatures, who), place.kind, place.index) > 0)
        return false;
    PlaceListAccess::ids(*list).push_back(who);
    holdAdd(castHeld(creatures, who), place.kind, place.index, 1);
    turnWatchCastAdded(place, creatures, who);
    return true;
}

// Works like itemListRemoveAll: it removes every copy of who from the list and returns how many
// there were, or 0 when the place never held who.
int castListRemoveAll(PlaceRef place, bool creatures, int32_t who) {
    PlaceList* list = castList(place, creatures);
    if (!list || !validCast(creatures, who)) return 0;
    int32_t times = holdTimes(castHeld(creatures, who), place.kind, place.index);
    if (times == 0) return 0;
    IdList& ids = PlaceListAccess::ids(*list);
    ids.erase(std::remove(ids.begin(), ids.end(), who), ids.end());
    holdAdd(castHeld(creatures, who), place.kind, place.index, -times);
    return times;
}

// Unlike itemListSet, this does not go through castListAdd. Duplicates in who are kept, and no
// turnWatchCastAdded fires for the new members; only invalid ids are skipped.
void castListSet(PlaceRef place, bool creatures, IdList who) {
    PlaceList* list = castList(place, creatures);
    if (!list) return;
    IdList& ids = PlaceListAccess::ids(*list);
    for (int32_t x : ids) holdAdd(castHeld(creatures, x), place.kind, place.index, -1);
    ids.clear();
    for (int32_t x : who) {
        if (!validCast(creatures, x)) continue;
        ids.push_back(x);
        holdAdd(castHeld(creatures, x), place.kind, place.index, 1);
    }
}

bool castListHas(PlaceRef place, bool creatures, int32_t who) {
    if (!castList(place, creatures) || !validCast(creatures, who)) return false;
    return holdTimes(castHeld(creatures, who), place.kind, place.index) > 0;
}

const Holdings& castHoldings(bool creatures, int32_t who) {
    if (!W || !validCast(creatures, who)) return kNoHoldings;
    return castHeld(creatures, who);
}

// An invalid room means "nowhere", stored as -1. Parking in the room a vehicle already stands in
// is a no-op.
void parkVehicle(int32_t vehicle, int32_t room) {
    if (!W || !validVehicle(vehicle)) return;
    if (!validRoom(room)) room = -1;
    std::vector<int32_t>& at = PlaceListAccess::vehicleRooms(W->vehicleAt);
    auto& in = PlaceListAccess::vehiclesIn(W->vehicleAt);
    int32_t old = at[static_cast<size_t>(vehicle)];
    if (old == room) return;
    // The per-room lists are kept sorted, so the vehicle is found with a binary search. A room's
    // entry is dropped once it empties, so the map holds only occupied rooms.
    if (old >= 0) {
        IdList& list = in[old];
        list.erase(std::lower_bound(list.begin(), list.end(), vehicle));
        if (list.empty()) in.erase(old);
    }
    at[static_cast<size_t>(vehicle)] = room;
    if (room >= 0) {
        IdList& list = in[room];
        // Inserts in sorted order. For example, a room holding [1, 4] that receives vehicle 2
        // becomes [1, 2, 4].
        list.insert(std::lower_bound(list.begin(), list.end(), vehicle), vehicle);
    }
}

// Clears and recounts every item, NPC and enemy holding from the lists. Duplicate list entries
// become times above 1, exactly as itemListAppend would have left them.
void worldReindex() {
    if (!W) return;
    for (Holdings& h : W->itemHeld) h.clear();
    for (Holdings& h : W->npcHeld) h.clear();
    for (Holdings& h : W->enemyHeld) h.clear();
    // Counts are indexed by countSetAt, the one place that writes them.
    auto items = [](const PlaceList& list, int where, int32_t place) {
        for (int32_t i : list) holdAdd(itemHeld(i), static_cast<uint8_t>(where), place, 1);
    };
    auto cast = [](const PlaceList& list, bool creatures, PlaceRef place) {
        for (int32_t x : list) holdAdd(castHeld(creatures, x), place.kind, place.index, 1);
    };
    items(W->inventory, AT_INVENTORY, -1);
    // The room loop uses roomItems' size to index roomNpcs and roomEnemies as well, which relies
    // on worldInit resizing all three to the room count. The vehicle loop below relies on the same
    // thing.
    for (size_t r = 0; r < W->roomItems.size(); r++) {
        int32_t room = static_cast<int32_t>(r);
        items(W->roomItems[r], AT_ROOM, room);
        cast(W->roomNpcs[r], false, PlaceRef::room(room));
        cast(W->roomEnemies[r], true, PlaceRef::room(room));
    }
    for (size_t c = 0; c < W->contents.size(); c++) items(W->contents[c], AT_CONTAINER, static_cast<int32_t>(c));
    for (size_t v = 0; v < W->vehicleItems.size(); v++) {
        int32_t veh = static_cast<int32_t>(v);
        items(W->vehicleItems[v], AT_VEHICLE, veh);
        cast(W->vehicleNpcs[v], false, PlaceRef::vehicle(veh));
        cast(W->vehicleEnemies[v], true, PlaceRef::vehicle(veh));
    }
}

// ---- Start-up ---------------------------------------------------------------------------------

void worldInit(Game* game) {
    // The previous world, if any, is deleted, so worldInit can be called again for a fresh start.
    // G is replaced without being freed here.
    G = game;
    delete W;
    W = new World();
    World& w = *W;
    // An absent start room, or one whose name is unknown, leaves the player in room -1.
    w.currentRoom = G->startRoom ? roomId(G->startRoom) : -1;

    w.hp = G->hp, w.maxHp = G->maxHp, w.attack = G->attack, w.defense = G->defense;
    w.score = G->score, w.maxScore = G->maxScore;
    for (const Stat& s : G->stats) {
        w.stats.push_back(s.start);
        w.statMaxes.push_back(s.max);
    }

    w.turn = 0;
    w.elapsedBase = 0;
    w.startTime = static_cast<int64_t>(std::time(nullptr));
    if (G->hasSeed) {
        w.rngState = seedFrom(G->seed);
    } else {
        // Without a seed, the wall clock in milliseconds plus the processor clock is truncated to
        // 32 bits, so runs differ. With a seed, the same seed always gives the same rngState.
        uint64_t t = static_cast<uint64_t>(std::time(nullptr)) * 1000u + static_cast<uint64_t>(std::clock());
        w.rngState = static_cast<uint32_t>(t);
    }

    // The flag index is invalidated before the flags are rebuilt, so no stale lookup can point
    // into the old world's flag list.
    flagIndexInvalidate();
    for (const Flag& f : G->flags) {
        FlagState s;
        s.name = f.name;
        s.slotCount = f.slotCount;
        s.columns = f.columns;
        s.shape = f.shape;
        s.initial = f.initial;
        s.slots = f.slots;
        // Every flag gets at least one slot, even when the game declares none.
        if (s.slots.empty()) s.slots.emplace_back();
        w.flags.push_back(std::move(s));
    }

    // Every per-room, per-item and per-vehicle array is sized here, before the first list
    // primitive runs below, because those primitives index these arrays directly.
    size_t rooms = G->rooms.size(), items = G->items.size(), vehicles = G->vehicles.size();
    w.roomItems.resize(rooms), w.roomEnemies.resize(rooms), w.roomNpcs.resize(rooms);
    w.exitAdded.resize(rooms), w.exitShut.resize(rooms);
    PlaceListAccess::vehicleRooms(w.vehicleAt).assign(vehicles, -1);
    w.vehicleItems.resize(vehicles), w.vehicleNpcs.resize(vehicles), w.vehicleEnemies.resize(vehicles);
    w.contents.resize(items), w.openItems.assign(items, 0), w.itemCounts.assign(items, 0);
    w.itemUses.assign(items, 0), w.damageOverride.assign(items, 0), w.defenseOverride.assign(items, 0);
    w.damageOverridden.assign(items, 0), w.defenseOverridden.assign(items, 0);
    w.stackSize.assign(items, 0), w.useLimit.assign(items, 0);
    w.itemAliases.resize(items), w.npcAliases.resize(G->npcs.size()), w.enemyAliases.resize(G->enemies.size());
    w.vehicleAliases.resize(vehicles), w.vehicleDisembark.resize(vehicles), w.vehicleSteer.resize(vehicles);
    w.itemHeld.resize(items), w.countHeld.resize(items), w.npcHeld.resize(G->npcs.size()), w.enemyHeld.resize(G->enemies.size());
    w.enemies.resize(G->enemies.size());
    w.hullRooms.resize(vehicles);
    for (size_t r = 0; r < rooms; r++) {
        // Groups each hull room under the vehicle it names. A room whose hull name matches no
        // vehicle is left out of every group.
        const char* hull = G->rooms[r].hullOf;
        int32_t v = hull && *hull ? vehicleId(hull) : -1;
        if (v >= 0) w.hullRooms[static_cast<size_t>(v)].push_back(static_cast<int32_t>(r));
    }

    for (size_t i = 0; i < G->verbs.size(); i++) {
        const Verb& verb = G->verbs[i];
        if (verb.name) w.verbByWord.emplace(verb.name, static_cast<int32_t>(i));
        for (const std::string& word : verb.words.items) w.verbByWord.emplace(word, static_cast<int32_t>(i));
    }
    for (size_t i = 0; i < G->scenes.size(); i++)
        if (G->scenes[i].name) w.sceneByName.emplace(G->scenes[i].name, static_cast<int32_t>(i));
    for (size_t i = 0; i < G->stats.size(); i++)
        if (G->stats[i].name) w.statByName.emplace(G->stats[i].name, static_cast<int32_t>(i));
    // Counts only the NPCs declared in full inside rooms; the names listed in npcNames are not
    // included.
    for (const Room& room : G->rooms) w.roomNpcCount += static_cast<int32_t>(room.npcs.size());

    // Where things stand at the start. Each name is looked up once; the positions found
    // serve the stack counts and the rolls below.
    IdList roomItemIds, containerItemIds, roomFoes, vehicleFoes;
    // Vehicles are placed before rooms. An unknown parkedIn name turns into room -1, which leaves
    // the vehicle unparked.
    for (size_t v = 0; v < vehicles; v++) {
        const Vehicle& veh = G->vehicles[v];
        int32_t id = static_cast<int32_t>(v);
        if (veh.parkedIn && *veh.parkedIn) parkVehicle(id, roomId(veh.parkedIn));
        for (const std::string& name : veh.itemNames.items) itemListAppend(AT_VEHICLE, id, itemId(name));
        // castListAdd refuses duplicates, so an NPC given both in full and by name lands once.
        for (const Npc& p : veh.npcs) castListAdd(PlaceRef::vehicle(id), false, npcId(p.name ? p.name : ""));
        for (const std::string& name : veh.npcNames.items) castListAdd(PlaceRef::vehicle(id), false, npcId(name));
        for (const Enemy& e : veh.enemies) {
            // The enemy id is recorded even when it is -1 or a duplicate, so each declared
            // creature keeps one entry for the rolls at the end.
            vehicleFoes.push_back(enemyId(e.name ? e.name : ""));
            castListAdd(PlaceRef::vehicle(id), true, vehicleFoes.back());
        }
    }
    for (size_t r = 0; r < rooms; r++) {
        const Room& room = G->rooms[r];
        int32_t id = static_cast<int32_t>(r);
        for (const std::string& name : room.itemNames.items) {
            // The id is recorded even when the name is unknown (-1), so roomItemIds stays aligned
            // one-for-one with each room's itemNames. The stack-count pass walks both together.
            roomItemIds.push_back(itemId(name));
            itemListAppend(AT_ROOM, id, roomItemIds.back());
        }
        for (const Enemy& e : room.enemies) {
            roomFoes.push_back(enemyId(e.name ? e.name : ""));
            castListAdd(PlaceRef::room(id), true, roomFoes.back());
        }
        for (const Npc& p : room.npcs) castListAdd(PlaceRef::room(id), false, npcId(p.name ? p.name : ""));
        for (const std::string& name : room.npcNames.items) castListAdd(PlaceRef::room(id), false, npcId(name));
    }

    // Items: open states, contents, then each item's evaluated numbers and words.
    for (size_t i = 0; i < items; i++) {
        const Item& it = G->items[i];
        // Only openable items get an open state; all others keep the 0 given when the array was
        // sized.
        if (it.openable) w.openItems[i] = it.open ? 1 : 0;
        // Contents are read only for containers. The container count pass below skips
        // non-containers in the same way, which keeps its cursor aligned with containerItemIds.
        if (it.container)
            for (const std::string& name : it.contents.items) {
                containerItemIds.push_back(itemId(name));
                itemListAppend(AT_CONTAINER, static_cast<int32_t>(i), containerItemIds.back());
            }
    }
    for (size_t i = 0; i < items; i++) {
        const Item& it = G->items[i];
        if (it.count) w.stackSize[i] = wholeCount(evalNum(it.count));
        // Both the remaining uses and the limit start at the evaluated value. For example, uses
        // 2.6 gives 3 for both.
        if (it.uses) w.itemUses[i] = w.useLimit[i] = wholeCount(evalNum(it.uses));
        appendAliases(w.itemAliases[i], it.aliases);
    }
    for (size_t v = 0; v < vehicles; v++) {
        const Vehicle& veh = G->vehicles[v];
        appendAliases(w.vehicleAliases[v], veh.aliases);
        appendAliases(w.vehicleDisembark[v], veh.disembarkWords);
        appendAliases(w.vehicleSteer[v], veh.steerWords);
    }
    for (size_t p = 0; p < G->npcs.size(); p++) appendAliases(w.npcAliases[p], G->npcs[p]->aliases);
    for (size_t e = 0; e < G->enemies.size(); e++) appendAliases(w.enemyAliases[e], G->enemies[e]->aliases);

    // Stack counts of the stackable items that rooms and containers hold at the start.
    auto stackOf = [&](int32_t item) { return item >= 0 ? w.stackSize[static_cast<size_t>(item)] : 0; };
    // at is a cursor into roomItemIds that advances once per declared name, in the same
    // room-by-room order used when the items were placed.
    size_t at = 0;
    for (size_t r = 0; r < rooms; r++) {
        const Room& room = G->rooms[r];
        for (size_t k = 0; k < room.itemNames.items.size(); k++, at++) {
            int32_t item = roomItemIds[at];
            int64_t size = stackOf(item);
            // continue still advances at, because the increment is in the loop header, so skipped
            // entries keep the cursor in step.
            if (size == 0) continue;
            // A declared count above 1 multiplies the stack; a missing count, or one of 1 or less,
            // means one stack. For example, stack 5 with count 3 gives 15. The division test
            // clamps the result to kCountMax before the product could overflow.
            int64_t lines = k < room.itemCounts.size() && room.itemCounts[k] > 1 ? room.itemCounts[k] : 1;
            countSetAt(AT_ROOM, static_cast<int32_t>(r), item, size > kCountMax / lines ? kCountMax : size * lines);
        }
    }
    // Container contents have no per-entry count, so each stackable one gets exactly its stack
    // size.
    at = 0;
    for (size_t c = 0; c < items; c++) {
        if (!G->items[c].container) continue;
        for (size_t k = 0; k < G->items[c].contents.items.size(); k++, at++)
            if (int64_t size = stackOf(containerItemIds[at]); size != 0)
                countSetAt(AT_CONTAINER, static_cast<int32_t>(c), containerItemIds[at], size);
    }

    // Creatures declared in rooms, then those declared in vehicles, get their numbers;
    // the order matters because a roll may draw random numbers.
    for (int32_t e : roomFoes) rollEnemy(e);
    // Vehicle creatures are rolled after room creatures, even though vehicles were placed first,
    // so the random draws follow this order.
    for (int32_t e : vehicleFoes) rollEnemy(e);
}

void worldFree() {
    // The runtime is released before the world it may refer to is deleted.
    runtimeFree();
    delete W;
    W = nullptr;
    // Resets every per-command global to the value it had when it was declared, so a later
    // worldInit starts clean.
    g_lastCommand.clear();
    g_hasLastCommand = false;
    g_chained = g_chainStop = g_endAnnounced = false;
    g_askedFrom = -1;
    g_gotoInAnswer = g_questionPending = g_beganInQuestion = g_inDeath = false;
    g_reply = nullptr;
}
