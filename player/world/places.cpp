// Where things are: stack counts, the item operations of the game's statements, people
// and creatures moving between rooms and vehicles, and the questions "is it here" and
// "which room is it in", all answered from the reverse indexes.
#include <algorithm>

#include "player/world/engine.h"
#include "player/world/internal.h"

namespace {

// Packs the place into the high 32 bits and the item into the low 32. Casting through uint32_t
// first stops a negative place such as -1 from sign-extending over the item bits. For example,
// place 3 and item 7 give 0x0000000300000007.
uint64_t countKey(int32_t place, int32_t item) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(place)) << 32) | static_cast<uint32_t>(item);
}

// An item is a stack only when its stackSize is nonzero. Other items exist only as entries in the
// id lists and never get a count.
bool stackable(int32_t item) { return validItem(item) && W->stackSize[static_cast<size_t>(item)] != 0; }

// Inventory counts sit in the per-item itemCounts array, so only rooms and containers have maps.
// Any other kind yields null, and callers reach this only after countPlaceValid has passed and
// AT_INVENTORY has been handled.
std::unordered_map<uint64_t, int64_t>* countMap(int where) {
    if (where == AT_ROOM) return &W->itemCountsInRoom;
    if (where == AT_CONTAINER) return &W->itemCountsInItem;
    return nullptr;
}

// Vehicles and unknown kinds are rejected, so counts are never kept for a vehicle.
bool countPlaceValid(int where, int32_t place) {
    if (where == AT_INVENTORY) return true;
    if (where == AT_ROOM) return validRoom(place);
    if (where == AT_CONTAINER) return validItem(place);
    return false;
}

// Every list of the inventory, rooms and containers that holds the item (vehicles are
// left alone by the game's "move").
std::vector<Holding> nonVehicleHoldings(int32_t item) {
    std::vector<Holding> out;
    for (const Holding& h : itemHoldings(item))
        if (h.where != AT_VEHICLE) out.push_back(h);
    return out;
}

}  // namespace

// ---- Counts ---------------------------------------------------------------------------------

int64_t itemCountAt(int where, int32_t place, int32_t item) {
    // The map is searched with find rather than operator[], so asking about an absent place
    // returns 0 without inserting an entry.
    if (!W || !validItem(item) || !countPlaceValid(where, place)) return 0;
    if (where == AT_INVENTORY) return W->itemCounts[static_cast<size_t>(item)];
    auto* map = countMap(where);
    auto it = map->find(countKey(place, item));
    return it == map->end() ? 0 : it->second;
}

int64_t itemCount(int32_t item) { return itemCountAt(AT_INVENTORY, -1, item); }

// Changes only the count and the countHeld index, never the id lists. n is clamped to
// 0..kCountMax. countHeld lists each room or container where the item has a nonzero count. At zero
// the map entry is erased and the holding is removed by moving the last one into its slot, so
// countHeld keeps no order.
void countSetQuiet(int where, int32_t place, int32_t item, int64_t n) {
    if (!W || !stackable(item) || !countPlaceValid(where, place)) return;
    n = std::clamp<int64_t>(n, 0, kCountMax);
    if (where == AT_INVENTORY) {
        W->itemCounts[static_cast<size_t>(item)] = n;
        return;
    }
    Holdings& held = W->countHeld[static_cast<size_t>(item)];
    auto known = std::find_if(held.begin(), held.end(), [&](const Holding& h) { return h.where == where && h.place == place; });
    if (n == 0) {
        countMap(where)->erase(countKey(place, item));
        if (known != held.end()) {
            *known = held.back();
            held.pop_back();
        }
    } else {
        (*countMap(where))[countKey(place, item)] = n;
        if (known == held.end()) held.push_back(Holding{static_cast<uint8_t>(where), place, 1});
    }
}

// An inventory place is forced to -1 so the count and the id list agree on the key. After the
// count is set, the list follows it: n of 0 or below removes every entry of the item, and anything
// higher adds one.
void countSetAt(int where, int32_t place, int32_t item, int64_t n) {
    if (!W || !stackable(item) || !countPlaceValid(where, place)) return;
    if (where == AT_INVENTORY) place = -1;
    countSetQuiet(where, place, item, n);
    if (n <= 0) itemListRemoveAll(where, place, item);
    else itemListAdd(where, place, item);
}

void countSet(int32_t item, int64_t n) { countSetAt(AT_INVENTORY, -1, item, n); }

// A non-stackable item returns 1 without moving anything. n of zero or below, or more than is
// held, moves the whole stack. With 5 held, n=3 leaves 2 at the source, adds 3 at the destination
// and returns 3; n=0 moves all 5.
int64_t moveStack(int from, int32_t fromPlace, int to, int32_t toPlace, int32_t item, int64_t n) {
    if (!stackable(item)) return 1;
    int64_t have = itemCountAt(from, fromPlace, item);
    if (have <= 0) return 0;
    int64_t moved = n <= 0 || n > have ? have : n;
    countSetAt(from, fromPlace, item, have - moved);
    countSetAt(to, toPlace, item, countSum(itemCountAt(to, toPlace, item), moved));
    return moved;
}

// For a stack, all=false takes away one. When that brings the count to 0, countSetAt also drops
// the item from the place's list.
void removeItemAt(int where, int32_t place, int32_t item, bool all) {
    if (!W || !validItem(item)) return;
    if (!stackable(item)) {
        if (all) itemListRemoveAll(where, place, item);
        else itemListRemoveOne(where, place, item);
        return;
    }
    int64_t have = itemCountAt(where, place, item);
    if (have > 0) countSetAt(where, place, item, all ? 0 : have - 1);
}

// The ids are copied before the loop because zeroing a count removes that item from the very list
// being walked. The list is then cleared to drop the non-stackable entries.
void removeAllItemsAt(int where, int32_t place) {
    const PlaceList* list = itemListAt(where, place);
    if (!list) return;
    IdList listed = list->ids();
    for (int32_t item : listed)
        if (stackable(item)) countSetAt(where, place, item, 0);
    itemListClear(where, place);
}

// For a stack, the amount carried is added to the count at every place in countHeld, and all of
// those counts are then zeroed. countHeld is copied first because zeroing erases from it. With 2
// carried and 3 in a box, the room gains 5; if none was held anywhere it gains 1. inRoom=false
// sends the item to the inventory.
void moveItemTo(int32_t item, bool inRoom, int32_t room) {
    if (!W || !validItem(item)) return;
    if (inRoom && !validRoom(room)) return;
    int64_t moved = 0;
    if (stackable(item)) {
        moved = itemCount(item);
        Holdings counts = W->countHeld[static_cast<size_t>(item)];
        for (const Holding& h : counts) moved = countSum(moved, itemCountAt(h.where, h.place, item));
        countSetAt(AT_INVENTORY, -1, item, 0);
        for (const Holding& h : counts) countSetAt(h.where, h.place, item, 0);
    }
    // Only inventory, room and container lists are emptied; a copy left in a vehicle list stays
    // there.
    std::vector<Holding> lists = nonVehicleHoldings(item);
    if (!stackable(item) && !lists.empty()) moved = 1;
    for (const Holding& h : lists) itemListRemoveAll(h.where, h.place, item);

    int where = inRoom ? AT_ROOM : AT_INVENTORY;
    if (!stackable(item)) {
        itemListAdd(where, room, item);
    } else {
        countSetAt(where, room, item, countSum(itemCountAt(where, room, item), moved > 0 ? moved : 1));
    }
}

// A negative room means the inventory. A stack gains one full stackSize on top of what is already
// there: with stackSize 10 and 4 present, the count becomes 14 before clamping.
void placeItemAt(int32_t item, int32_t room) {
    if (!W || !validItem(item)) return;
    int where = room < 0 ? AT_INVENTORY : AT_ROOM;
    if (where == AT_ROOM && !validRoom(room)) return;
    if (stackable(item)) {
        countSetAt(where, room, item, countSum(itemCountAt(where, room, item), W->stackSize[static_cast<size_t>(item)]));
    } else {
        itemListAdd(where, room, item);
    }
}

// ---- Item places ------------------------------------------------------------------------------

bool isOpenableItem(int32_t item) { return validItem(item) && itemAt(item).openable; }

// A container that cannot be opened counts as always open. An openable one depends on its
// openItems flag. Any non-container returns false.
bool containerIsOpen(int32_t item) {
    if (!W || !validItem(item) || !itemAt(item).container) return false;
    if (itemAt(item).openable) return W->openItems[static_cast<size_t>(item)] != 0;
    return true;
}

bool carrying(int32_t item) { return itemListHas(AT_INVENTORY, -1, item); }

bool itemLooseIn(int32_t item, int32_t room) { return itemListHas(AT_ROOM, room, item); }

// True when the item lies loose in the current room, or inside an open container that lies loose
// there. Only one level of nesting is checked, and carried items do not count.
bool itemHere(int32_t item) {
    if (!W || !validItem(item)) return false;
    int32_t here = W->currentRoom;
    for (const Holding& h : itemHoldings(item)) {
        if (h.where == AT_ROOM && h.place == here) return true;
        if (h.where == AT_CONTAINER && containerIsOpen(h.place) && itemLooseIn(h.place, here)) return true;
    }
    return false;
}

// Picks the lowest-numbered room among the rooms that hold the item directly and the rooms that
// hold an open container of it, so an item listed in several places gives a fixed answer. Returns
// -1 when there is none.
int32_t itemRoom(int32_t item) {
    int32_t best = -1;
    auto consider = [&](int32_t room) {
        if (best < 0 || room < best) best = room;
    };
    for (const Holding& h : itemHoldings(item)) {
        if (h.where == AT_ROOM) consider(h.place);
        if (h.where == AT_CONTAINER && containerIsOpen(h.place))
            for (const Holding& c : itemHoldings(h.place))
                if (c.where == AT_ROOM) consider(c.place);
    }
    return best;
}

// The lowest-numbered container that holds the item, or -1 if it is in none.
int32_t holderOf(int32_t item) {
    int32_t best = -1;
    for (const Holding& h : itemHoldings(item))
        if (h.where == AT_CONTAINER && (best < 0 || h.place < best)) best = h.place;
    return best;
}

// Items without uses report 0 and ignore any value stored for them.
int64_t itemUses(int32_t item) { return W && validItem(item) && itemAt(item).uses ? W->itemUses[static_cast<size_t>(item)] : 0; }

void itemUsesSet(int32_t item, int64_t n) {
    if (!W || !validItem(item) || !itemAt(item).uses) return;
    // The stored value is clamped to 0..useLimit for the item, so a negative or too-large n lands
    // on a bound.
    W->itemUses[static_cast<size_t>(item)] = std::clamp<int64_t>(n, 0, W->useLimit[static_cast<size_t>(item)]);
}

// ---- People and creatures -------------------------------------------------------------------

namespace {

// The holdings are copied because each removal changes the index being walked. A Holding's where
// is reused directly as a PlaceRef kind.
void castLeaveEverywhere(bool creatures, int32_t who) {
    Holdings held = castHoldings(creatures, who);
    for (const Holding& h : held)
        castListRemoveAll(PlaceRef{static_cast<PlaceRef::Kind>(h.where), h.place}, creatures, who);
}

// Only room holdings count, so a person or creature placed only in a vehicle gives -1.
int32_t firstRoomOf(bool creatures, int32_t who) {
    int32_t best = -1;
    for (const Holding& h : castHoldings(creatures, who))
        if (h.where == PlaceRef::ROOM && (best < 0 || h.place < best)) best = h.place;
    return best;
}

}  // namespace

// Leaving every place first means the person ends up listed only at the new place.
void moveNpc(int32_t npc, PlaceRef place) {
    if (!W || !validNpc(npc)) return;
    castLeaveEverywhere(false, npc);
    castListAdd(place, false, npc);
}

void moveEnemy(int32_t enemy, PlaceRef place) {
    if (!W || !validEnemy(enemy)) return;
    castLeaveEverywhere(true, enemy);
    castListAdd(place, true, enemy);
}

// An empty (false) PlaceRef means every place the person or creature is listed in.
void removeFromCast(PlaceRef place, bool creatures, int32_t who) {
    if (!W) return;
    if (place) castListRemoveAll(place, creatures, who);
    else castLeaveEverywhere(creatures, who);
}

bool npcIsIn(int32_t npc, PlaceRef place) { return castListHas(place, false, npc); }
bool enemyIsIn(int32_t enemy, PlaceRef place) { return castListHas(place, true, enemy); }

int32_t npcRoom(int32_t npc) { return firstRoomOf(false, npc); }

// A missing or dead creature gives -1 even if it is still listed in a room.
int32_t enemyRoom(int32_t enemy) {
    EnemyState* s = enemyInst(enemy);
    if (!s || s->hp <= 0) return -1;
    return firstRoomOf(true, enemy);
}
