// Writing the save file: the world state as one JSON object, in a fixed key order, with
// every room, item, flag and creature in declaration order so that the same state always
// gives the same bytes.
#include "player/save/save.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "player/save/json.h"
#include "player/world/engine.h"
#include "player/world/internal.h"

namespace {

// Turns the loaded game G and the world state W into one JSON text. Every reference to a room,
// item, NPC, enemy or vehicle is written as its name, never its index. The name helpers here turn
// an id that fails its valid check, or a null name, into "". Writer gathers the text and places
// commas with one flag, writeWorld walks the state in its fixed order, and worldSaveJSON is the
// entry point that falls back to "{}".
const char* orEmpty(const char* s) { return s ? s : ""; }
const char* roomName(int32_t r) { return validRoom(r) ? orEmpty(roomAt(r).name) : ""; }
const char* itemName(int32_t i) { return validItem(i) ? orEmpty(itemAt(i).name) : ""; }
const char* npcName(int32_t p) { return validNpc(p) ? orEmpty(npcAt(p).name) : ""; }
const char* enemyNameOf(int32_t e) { return validEnemy(e) ? orEmpty(enemyAt(e).name) : ""; }
const char* vehicleName(int32_t v) { return validVehicle(v) ? orEmpty(vehicleAt(v).name) : ""; }

// Builds the text. Every put* appends one value; key() opens a member of the object being
// written and puts the comma between members.
class Writer {
public:
    // The text built so far; worldSaveJSON moves it out when writing ends.
    std::string out;

    // Resetting first_ means the first member or element inside this bracket gets no comma.
    void open(char c) {
        out.push_back(c);
        first_ = true;
    }
    // Setting first_ to false marks the closed container as a value written in its parent, so the
    // parent's next key or element gets a comma. One flag is enough because a closed container
    // always makes its parent non-empty.
    void close(char c) {
        out.push_back(c);
        first_ = false;
    }
    void key(std::string_view k) {
        if (!first_) out.push_back(',');
        first_ = false;
        json::putString(out, k);
        out.push_back(':');
    }
    // An element of an array: the comma before every one but the first.
    void element() {
        if (!first_) out.push_back(',');
        first_ = false;
    }
    void str(std::string_view s) { json::putString(out, s); }
    void num(double x) { json::putNumber(out, x); }
    void boolean(bool b) { out += b ? "true" : "false"; }

    // Writes a JSON array of names, one per id. An id that fails its check still takes a slot,
    // written as "".
    template <class Name> void names(const IdList& ids, Name name) {
        open('[');
        for (int32_t id : ids) {
            element();
            str(name(id));
        }
        close(']');
    }
    void strings(const StrVec& v) {
        open('[');
        for (const std::string& s : v.items) {
            element();
            str(s);
        }
        close(']');
    }

    // A game value. A real number that happens to be whole is written {"r":n} so that it
    // reads back as real; a whole number too large for the integer form is written in
    // full digits, because the exponent form would read back as real. `room` is how many
    // levels of arrays the reader still allows here: lists nested deeper than that leave
    // out their innermost lists, so that the file can always be read back.
    void value(const Value& v, int room) {
        // Kinds other than bool, string and list all fall to the default branch and are written as
        // numbers.
        switch (v.kind()) {
        case V_BOOL: boolean(v.truth() != 0); break;
        case V_STR: str(v.str()); break;
        case V_LIST:
            open('[');
            for (const Value& e : v.items()) {
                // Only nested lists are dropped, not their scalar siblings. For example, with room
                // 2, [1,[2,[3]]] recurses into [2,[3]] with room 1, skips [3], and writes [1,[2]].
                if (e.isList() && room <= 1) continue;
                element();
                value(e, room - 1);
            }
            close(']');
            break;
        default: {
            double x = v.num();
            // A real 3.0 is written as {"r":3}. An integer 3 is written bare as 3.
            if (v.isReal() && valueIsWhole(x)) {
                out += "{\"r\":";
                num(x);
                out.push_back('}');
            } else if (!v.isReal() && valueIsWhole(x) && std::fabs(x) >= 1e15) {
                json::putWholeDigits(out, x);
            } else {
                num(x);
            }
            break;
        }
        }
        // Marks a scalar as written, so the next element at this level gets its comma.
        first_ = false;
    }

private:
    bool first_ = true;
};

// The non-zero stack counts of an item away from the inventory: rooms in room order,
// then containers in item order.
std::vector<Holding> countPlaces(int32_t item) {
    // Only holdings whose count is still non-zero are kept. Sorting by where and then place gives
    // rooms before containers, each in index order, whatever order countHeld lists them in.
    std::vector<Holding> places;
    for (const Holding& h : W->countHeld[static_cast<size_t>(item)])
        if (itemCountAt(h.where, h.place, item) != 0) places.push_back(h);
    std::sort(places.begin(), places.end(), [](const Holding& a, const Holding& b) {
        return a.where != b.where ? a.where < b.where : a.place < b.place;
    });
    return places;
}

// Writes the whole world as one object. The key order here is the file's layout, so moving a line
// changes the bytes that a given state produces.
void writeWorld(Writer& w) {
    const World& s = *W;
    size_t rooms = G->rooms.size(), items = G->items.size(), vehicles = G->vehicles.size();
    auto item = [](int32_t i) { return itemName(i); };
    auto npc = [](int32_t p) { return npcName(p); };
    auto enemy = [](int32_t e) { return enemyNameOf(e); };

    w.open('{');
    w.key("gameTitle"), w.str(orEmpty(G->title));
    w.key("currentRoom"), w.str(roomName(s.currentRoom));
    // The key is left out entirely when g_askedFrom is negative.
    if (g_askedFrom >= 0) w.key("askedFrom"), w.str(roomName(g_askedFrom));
    w.key("turn"), w.num(static_cast<double>(s.turn));
    w.key("elapsed"), w.num(static_cast<double>(worldElapsed()));
    w.key("rngState"), w.num(static_cast<double>(s.rngState));
    w.key("finished"), w.boolean(s.finished);

    w.key("vehicleAt"), w.open('{');
    // A vehicle with a negative location gets no key. Vehicles with empty lists are left out the
    // same way below.
    for (size_t v = 0; v < vehicles; v++)
        if (s.vehicleAt[v] >= 0) w.key(vehicleName(static_cast<int32_t>(v))), w.str(roomName(s.vehicleAt[v]));
    w.close('}');
    auto vehicleLists = [&](const char* key, const std::vector<PlaceList>& lists, auto name) {
        w.key(key), w.open('{');
        for (size_t v = 0; v < vehicles; v++)
            if (!lists[v].empty()) w.key(vehicleName(static_cast<int32_t>(v))), w.names(lists[v], name);
        w.close('}');
    };
    vehicleLists("vehicleItems", s.vehicleItems, item);
    vehicleLists("vehicleNpcs", s.vehicleNpcs, npc);
    vehicleLists("vehicleEnemies", s.vehicleEnemies, enemy);
    // When the player is in no vehicle, an empty string is written rather than a missing key.
    w.key("inVehicle"), w.str(s.inVehicle >= 0 ? vehicleName(s.inVehicle) : "");

    w.key("inventory"), w.names(s.inventory, item);
    w.key("askedTopics"), w.strings(s.askedTopics);
    w.key("helpHidden"), w.strings(s.helpHidden);
    w.key("helpShown"), w.strings(s.helpShown);

    w.key("player"), w.open('{');
    w.key("hp"), w.num(s.hp);
    w.key("maxHp"), w.num(s.maxHp);
    w.key("attack"), w.num(s.attack);
    w.key("defense"), w.num(s.defense);
    w.key("score"), w.num(s.score);
    w.key("maxScore"), w.num(s.maxScore);
    w.close('}');
    w.key("equippedWeapon");
    if (validItem(s.equippedWeapon)) w.str(itemName(s.equippedWeapon));
    else w.out += "null";
    w.key("equippedArmor");
    if (validItem(s.equippedArmor)) w.str(itemName(s.equippedArmor));
    else w.out += "null";

    // Both arrays share one loop. Each one writes only as many entries as both G->stats and the
    // array have, so a short array is never overrun.
    for (const auto* field : {&s.stats, &s.statMaxes}) {
        w.key(field == &s.stats ? "stats" : "statMaxes"), w.open('{');
        for (size_t i = 0; i < G->stats.size() && i < field->size(); i++)
            w.key(orEmpty(G->stats[i].name)), w.num((*field)[i]);
        w.close('}');
    }

    w.key("flags"), w.open('{');
    for (const FlagState& f : s.flags) {
        w.key(orEmpty(f.name));
        // The object and "flags" take two levels, a flag's array of slots a third.
        if (f.shape == 0) {
            // A shape-0 flag is written as one bare value. With no slots, a default-built Value is
            // written in its place.
            w.value(f.slots.empty() ? Value() : f.slots[0], json::kMaxDepth - 2);
            continue;
        }
        w.open('[');
        // A negative slotCount writes an empty array. For example, a slotCount of 5 with 3 slots
        // writes 3.
        size_t n = std::min(static_cast<size_t>(std::max(f.slotCount, 0)), f.slots.size());
        for (size_t i = 0; i < n; i++) {
            w.element();
            w.value(f.slots[i], json::kMaxDepth - 3);
        }
        w.close(']');
    }
    w.close('}');

    auto roomLists = [&](const char* key, const std::vector<PlaceList>& lists, auto name) {
        w.key(key), w.open('{');
        // Unlike the vehicle maps, every room gets a key, even when its list is empty.
        for (size_t r = 0; r < rooms; r++) w.key(roomName(static_cast<int32_t>(r))), w.names(lists[r], name);
        w.close('}');
    };
    roomLists("roomItems", s.roomItems, item);
    roomLists("roomEnemies", s.roomEnemies, enemy);
    roomLists("roomNpcs", s.roomNpcs, npc);
    w.key("exitAdded"), w.open('{');
    for (size_t r = 0; r < rooms; r++) {
        w.key(roomName(static_cast<int32_t>(r))), w.open('[');
        // Each added exit becomes two flat strings, direction then target, e.g. ["north","Hall"].
        for (const AddedExit& a : s.exitAdded[r]) {
            w.element(), w.str(a.direction);
            w.element(), w.str(roomName(a.target));
        }
        w.close(']');
    }
    w.close('}');
    w.key("exitShut"), w.open('{');
    for (size_t r = 0; r < rooms; r++) w.key(roomName(static_cast<int32_t>(r))), w.strings(s.exitShut[r]);
    w.close('}');

    w.key("openItems"), w.open('{');
    for (size_t i = 0; i < items; i++)
        if (G->items[i].openable) w.key(itemName(static_cast<int32_t>(i))), w.boolean(s.openItems[i] != 0);
    w.close('}');
    w.key("itemCounts"), w.open('{');
    for (size_t i = 0; i < items; i++) {
        // Items whose stackSize is zero are not written in itemCounts.
        if (s.stackSize[i] == 0) continue;
        int32_t id = static_cast<int32_t>(i);
        w.key(itemName(id)), w.open('{');
        // The empty key holds the item's count outside any place. It is left out when that count
        // is zero.
        if (s.itemCounts[i] != 0) w.key(""), w.num(static_cast<double>(s.itemCounts[i]));
        // A stack held in a room is keyed by the room's name, and one held in a container by the
        // container's name.
        for (const Holding& h : countPlaces(id))
            w.key(h.where == AT_ROOM ? roomName(h.place) : itemName(h.place)),
                w.num(static_cast<double>(itemCountAt(h.where, h.place, id)));
        w.close('}');
    }
    w.close('}');
    w.key("itemProps"), w.open('{');
    for (size_t i = 0; i < items; i++) {
        // An item appears only if at least one of its two values is overridden, and only the
        // overridden ones are written.
        if (!s.damageOverridden[i] && !s.defenseOverridden[i]) continue;
        w.key(itemName(static_cast<int32_t>(i))), w.open('{');
        if (s.damageOverridden[i]) w.key("damage"), w.num(s.damageOverride[i]);
        if (s.defenseOverridden[i]) w.key("defense"), w.num(s.defenseOverride[i]);
        w.close('}');
    }
    w.close('}');
    w.key("itemUses"), w.open('{');
    for (size_t i = 0; i < items; i++)
        if (G->items[i].uses) w.key(itemName(static_cast<int32_t>(i))), w.num(static_cast<double>(s.itemUses[i]));
    w.close('}');
    w.key("contents"), w.open('{');
    for (size_t i = 0; i < items; i++)
        if (G->items[i].container) w.key(itemName(static_cast<int32_t>(i))), w.names(s.contents[i], item);
    w.close('}');

    w.key("enemies"), w.open('{');
    // The loop stops at the shorter of the state and definition arrays.
    for (size_t e = 0; e < s.enemies.size() && e < G->enemies.size(); e++) {
        const EnemyState& st = s.enemies[e];
        // Enemies without hasTitle are left out entirely, stats included.
        if (!st.hasTitle) continue;
        w.key(enemyNameOf(static_cast<int32_t>(e))), w.open('{');
        w.key("hp"), w.num(st.hp);
        w.key("maxHp"), w.num(st.maxHp);
        w.key("attack"), w.num(st.attack);
        w.key("defense"), w.num(st.defense);
        w.key("title"), w.str(st.title);
        w.close('}');
    }
    w.close('}');
    w.close('}');
}

}  // namespace

std::string worldSaveJSON() {
    // With no game or no world loaded, the result is the empty object.
    if (!G || !W) return "{}";
    try {
        Writer w;
        writeWorld(w);
        // The text is moved out of the writer, so the finished string is not copied.
        return std::move(w.out);
    } catch (const std::bad_alloc&) {
        return "{}";
    }
}
