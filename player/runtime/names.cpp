// Names: the symbols of the loaded code, what each name denotes among the things of the
// game, name references (plain, computed, series member), places, and the shared texts of
// the game's names.
#include <unordered_map>

#include "player/runtime/internal.h"

namespace {

// Text to symbol. Keys view the interned texts themselves, which g_symNames holds; a symbol is its
// position there.
std::unordered_map<std::string_view, int32_t> g_symIndex;
std::vector<const char*> g_symNames;  // NUL-terminated, alive for the run
std::vector<Things> g_symThings;      // by symbol (filled by namesLink)
// Series index by symbol, or -1; filled by namesLink.
std::vector<int32_t> g_symGroup;
// Each series' members, resolved to things once in namesLink.
std::vector<std::vector<Things>> g_groupMembers;
std::unordered_map<std::string_view, int32_t> g_groupIndex;

// One shared text value per thing's name, by index, built by namesLink so the accessors below
// return references and not fresh texts.
std::vector<Value> g_roomNames, g_itemNames, g_npcNames, g_enemyNames, g_vehicleNames, g_regionNames;

int32_t lookup(const std::unordered_map<std::string_view, int>& map, std::string_view name) {
    auto it = map.find(name);
    return it == map.end() ? -1 : it->second;
}

// An index out of range gives a static empty text.
const Value& nameValue(const std::vector<Value>& names, int32_t i) {
    static const Value empty = vstr("");
    return i >= 0 && static_cast<size_t>(i) < names.size() ? names[static_cast<size_t>(i)] : empty;
}

const char* textOr(const char* s) { return s ? s : ""; }

}  // namespace

// Looks up only; unlike symInternText it adds nothing, and gives -1 for a name never interned.
int32_t symOf(std::string_view name) {
    auto it = g_symIndex.find(name);
    return it == g_symIndex.end() ? -1 : it->second;
}

// An out-of-range symbol gives "".
const char* symText(int32_t sym) {
    return sym >= 0 && static_cast<size_t>(sym) < g_symNames.size() ? g_symNames[static_cast<size_t>(sym)] : "";
}

std::string_view symName(int32_t sym) { return symText(sym); }

size_t symCount() { return g_symNames.size(); }

// Stores the pointer, not a copy, so the text must outlive the run. A repeated name returns its
// first symbol, and a null name is interned as "".
int32_t symInternText(const char* name) {
    if (!name) name = "";
    auto [it, added] = g_symIndex.emplace(std::string_view(name), static_cast<int32_t>(g_symNames.size()));
    if (added) g_symNames.push_back(name);
    return it->second;
}

// Looks the text up in each kind's index on its own, so one text can name both an item and a room.
// Kinds with no match stay -1, and all stay -1 when no game is set.
Things thingsOfText(std::string_view text) {
    Things t;
    if (!G) return t;
    t.item = lookup(G->itemIndex, text);
    t.npc = lookup(G->npcIndex, text);
    t.enemy = lookup(G->enemyIndex, text);
    t.vehicle = lookup(G->vehicleIndexOf, text);
    t.room = lookup(G->roomIndex, text);
    return t;
}

// Fills entries from the current size up to sym, so after linking 0..9 a new symbol 12 adds
// entries 10, 11 and 12. Growing can move the vector, so a reference returned earlier may not
// outlive a later call.
const Things& thingsOfSym(int32_t sym) {
    static const Things none;
    if (sym < 0 || static_cast<size_t>(sym) >= g_symNames.size()) return none;
    // Symbols made after linking (code linked where it first runs) are looked up now.
    while (g_symThings.size() <= static_cast<size_t>(sym)) {
        Things t = thingsOfText(g_symNames[g_symThings.size()]);
        t.name = g_symNames[g_symThings.size()];
        g_symThings.push_back(t);
    }
    return g_symThings[static_cast<size_t>(sym)];
}

// Symbols made after namesLink fall back to a lookup by name.
int32_t groupOfSym(int32_t sym) {
    if (sym >= 0 && static_cast<size_t>(sym) < g_symGroup.size()) return g_symGroup[static_cast<size_t>(sym)];
    return groupIndexOf(symName(sym));
}

int32_t groupIndexOf(std::string_view name) {
    auto it = g_groupIndex.find(name);
    return it == g_groupIndex.end() ? -1 : it->second;
}

// Needs G set. g_symGroup is filled after g_groupIndex because it is looked up there. Member names
// point into the group's own strings.
void namesLink() {
    g_symThings.assign(g_symNames.size(), Things());
    for (size_t i = 0; i < g_symNames.size(); i++) {
        Things t = thingsOfText(g_symNames[i]);
        t.name = g_symNames[i];
        g_symThings[i] = t;
    }
    g_groupIndex.clear();
    g_groupMembers.assign(G->groups.size(), {});
    for (size_t g = 0; g < G->groups.size(); g++) {
        g_groupIndex.emplace(textOr(G->groups[g].name), static_cast<int32_t>(g));
        for (const std::string& m : G->groups[g].members.items) {
            Things t = thingsOfText(m);
            t.name = m.c_str();
            g_groupMembers[g].push_back(t);
        }
    }
    g_symGroup.assign(g_symNames.size(), -1);
    for (size_t i = 0; i < g_symNames.size(); i++) g_symGroup[i] = groupIndexOf(g_symNames[i]);
    // Builds one text value per thing from its name (an empty text for a null name).
    auto names = [](std::vector<Value>& out, size_t n, auto nameAt) {
        out.clear();
        out.reserve(n);
        for (size_t i = 0; i < n; i++) out.push_back(vstr(textOr(nameAt(i))));
    };
    names(g_roomNames, G->rooms.size(), [](size_t i) { return G->rooms[i].name; });
    names(g_itemNames, G->items.size(), [](size_t i) { return G->items[i].name; });
    names(g_npcNames, G->npcs.size(), [](size_t i) { return G->npcs[i]->name; });
    names(g_enemyNames, G->enemies.size(), [](size_t i) { return G->enemies[i]->name; });
    names(g_vehicleNames, G->vehicles.size(), [](size_t i) { return G->vehicles[i].name; });
    names(g_regionNames, G->regions.size(), [](size_t i) { return G->regions[i].name; });
}

void namesForget() {
    g_symIndex.clear();
    g_symNames.clear();
    g_symThings.clear();
    g_symGroup.clear();
    g_groupMembers.clear();
    g_groupIndex.clear();
    for (auto* v : {&g_roomNames, &g_itemNames, &g_npcNames, &g_enemyNames, &g_vehicleNames, &g_regionNames})
        v->clear();
}

const Value& roomNameValue(int32_t i) { return nameValue(g_roomNames, i); }
const Value& itemNameValue(int32_t i) { return nameValue(g_itemNames, i); }
const Value& npcNameValue(int32_t i) { return nameValue(g_npcNames, i); }
const Value& enemyNameValue(int32_t i) { return nameValue(g_enemyNames, i); }
const Value& vehicleNameValue(int32_t i) { return nameValue(g_vehicleNames, i); }
const Value& regionNameValue(int32_t i) { return nameValue(g_regionNames, i); }

// The kind's word for error messages; a value outside the listed kinds gives "thing".
const char* refKindWord(RefKind k) {
    switch (k) {
    case RK_ITEM: return "item";
    case RK_NPC: return "npc";
    case RK_ENEMY: return "enemy";
    case RK_ROOM: return "room";
    case RK_THING: return "item, person or creature";
    case RK_VEHICLE: return "vehicle";
    case RK_ROOM_OR_VEHICLE: return "room or vehicle";
    }
    return "thing";
}

namespace {

// Checks a computed name against the kind; the name comes from the record it names.
Things checked(std::string_view text, RefKind kind) {
    // For RK_THING an NPC wins over an enemy, and an enemy over an item; for RK_ROOM_OR_VEHICLE a
    // room wins over a vehicle. A failure reports the name and returns empty things.
    Things t = thingsOfText(text);
    const char* name = nullptr;
    switch (kind) {
    case RK_ITEM:
        if (t.item >= 0) name = G->items[static_cast<size_t>(t.item)].name;
        break;
    case RK_NPC:
        if (t.npc >= 0) name = G->npcs[static_cast<size_t>(t.npc)]->name;
        break;
    case RK_ENEMY:
        if (t.enemy >= 0) name = G->enemies[static_cast<size_t>(t.enemy)]->name;
        break;
    case RK_ROOM:
        if (t.room >= 0) name = G->rooms[static_cast<size_t>(t.room)].name;
        break;
    case RK_VEHICLE:
        if (t.vehicle >= 0) name = G->vehicles[static_cast<size_t>(t.vehicle)].name;
        break;
    case RK_THING:
    case RK_ROOM_OR_VEHICLE:
        if (kind == RK_THING) {
            if (t.npc >= 0) name = G->npcs[static_cast<size_t>(t.npc)]->name;
            else if (t.enemy >= 0) name = G->enemies[static_cast<size_t>(t.enemy)]->name;
            else if (t.item >= 0) name = G->items[static_cast<size_t>(t.item)].name;
        } else {
            if (t.room >= 0) name = G->rooms[static_cast<size_t>(t.room)].name;
            else if (t.vehicle >= 0) name = G->vehicles[static_cast<size_t>(t.vehicle)].name;
        }
        break;
    }
    if (!name) {
        nameError(refKindWord(kind), text);
        return Things();
    }
    t.name = name;
    return t;
}

}  // namespace

// Without an argument this is the symbol resolved at link time; with one, the argument's text is
// evaluated and checked on every call, before the game is tested.
Things refPlain(int32_t sym, const Expr* arg, RefKind kind) {
    if (!arg) return thingsOfSym(sym);
    std::string text = evalString(arg);
    if (!G) return Things();
    return checked(text, kind);
}

// The index is truncated toward zero, so 2.9 names member 2. -0.5 truncates to -0, which passes
// the test and names member 0. NaN fails it. Example: in a series of 3, index 3 prints an error
// and returns empty things.
Things refMember(int32_t group, const char* seriesName, const Expr* index) {
    double x = evalNumber(index);
    size_t n = group >= 0 && static_cast<size_t>(group) < g_groupMembers.size()
                   ? g_groupMembers[static_cast<size_t>(group)].size()
                   : 0;
    double i = std::trunc(x);
    if (!(i >= 0 && i < static_cast<double>(n))) {
        outLine("(runtime error: %s is a series of %d, so [%ld] names nothing.)", textOr(seriesName),
                static_cast<int>(n), static_cast<long>(toInt64(x)));
        return Things();
    }
    return g_groupMembers[static_cast<size_t>(group)][static_cast<size_t>(i)];
}

// With no argument the result is ok even when the symbol names no room. With one, a room wins over
// a vehicle of the same name, and an empty text fails without an error message.
PlaceName placeOf(int32_t sym, const Expr* arg, bool vehicles) {
    PlaceName p;
    if (!arg) {
        const Things& t = thingsOfSym(sym);
        p.room = t.room;
        p.vehicle = vehicles ? t.vehicle : -1;
        p.ok = true;
        return p;
    }
    std::string text = evalString(arg);
    Things t = thingsOfText(text);
    p.room = t.room;
    p.vehicle = vehicles && t.room < 0 ? t.vehicle : -1;
    if (p.room < 0 && p.vehicle < 0) {
        if (!text.empty()) nameError(vehicles ? "room or vehicle" : "room", text);
        return p;
    }
    p.ok = true;
    return p;
}

// ---- The runtime's name interface to the world engine -------------------------------------

ThingRef nameRef(std::string_view kind, const Expr* e) {
    std::string text = evalString(e);
    if (!G) return {};
    Things t = thingsOfText(text);
    ThingRef r;
    if (kind == "item") {
        if (t.item >= 0) r = {ThingRef::ITEM, t.item};
    } else if (kind == "room") {
        if (t.room >= 0) r = {ThingRef::ROOM, t.room};
    } else if (kind == "enemy") {
        if (t.enemy >= 0) r = {ThingRef::ENEMY, t.enemy};
    } else if (kind == "npc") {
        if (t.npc >= 0) r = {ThingRef::NPC, t.npc};
    } else if (kind == "vehicle") {
        if (t.vehicle >= 0) r = {ThingRef::VEHICLE, t.vehicle};
    } else {
        if (t.item >= 0) r = {ThingRef::ITEM, t.item};
        else if (t.npc >= 0) r = {ThingRef::NPC, t.npc};
        else if (t.enemy >= 0) r = {ThingRef::ENEMY, t.enemy};
    }
    if (!r) nameError(kind, text);
    return r;
}

// An unknown series has length 0.
int seriesLength(std::string_view name) {
    int32_t g = groupIndexOf(name);
    return g < 0 ? 0 : static_cast<int>(g_groupMembers[static_cast<size_t>(g)].size());
}

// The index follows refMember's rule; on success member receives the member's name.
bool seriesMember(std::string_view series, double index, std::string& member) {
    int32_t g = groupIndexOf(series);
    size_t n = g < 0 ? 0 : g_groupMembers[static_cast<size_t>(g)].size();
    double i = std::trunc(index);
    if (!(i >= 0 && i < static_cast<double>(n))) {
        outLine("(runtime error: %.*s is a series of %d, so [%ld] names nothing.)", static_cast<int>(series.size()),
                series.data(), static_cast<int>(n), static_cast<long>(toInt64(index)));
        return false;
    }
    member = g_groupMembers[static_cast<size_t>(g)][static_cast<size_t>(i)].name;
    return true;
}
