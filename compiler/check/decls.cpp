// The declaration checks: every rule about declarations as a whole (names, duplicates,
// what may hold what, the player's and the stats' numbers, limits), and the values the
// emitter needs filled in (player hit points, stat starts, implicit counts, plurals).
// Reference, statement and expression checks follow through checkReferences.
#include <algorithm>
#include <climits>
#include <memory_resource>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiler/check.h"
#include "compiler/check/internal.h"

namespace {

// Total slots that all fixed-size flags together may hold; flags that grow are not counted toward
// it.
constexpr long long kSlotLimit = 250000;
// The largest number of members a creature or person series may ask for.
constexpr long long kSeriesLimit = 100;
// Byte cap handed to cutUtf8 for the list of largest flags quoted in the slot-limit message.
constexpr size_t kLargestListCap = 159;

// Shared empty attribute record, so that a node with no attributes reads as all defaults instead
// of getting a record made for it.
const Decl kNoDecl{};

// Reads a node's declaration attributes without creating them.
const Decl& dd(const Node* n) { return n && n->decl() ? *n->decl() : kNoDecl; }

// A Str counts as present only when it is non-empty, so an empty name and an absent one are
// treated alike.
bool has(Str s) { return !s.empty(); }

// Joins two Strs into an owned std::string, used to build names such as "max" + a stat's name and
// the shown name of a hull room.
std::string cat(Str a, Str b) {
    std::string s(a);
    s.append(b);
    return s;
}

// Every table of one run lives in one arena (Checker::pool) and is dropped with it.
using NodeMap = std::pmr::unordered_map<Str, Node*>;
using NameSet = std::pmr::unordered_set<Str>;

// Null when the name is absent, so callers can test the lookup directly in an if.
Node* lookup(const NodeMap& m, Str name) {
    auto it = m.find(name);
    return it == m.end() ? nullptr : it->second;
}

// Remembers the first declaration of each name.
void note(NodeMap& m, Node* n) { m.emplace(n->name, n); }

// The name tables of one validate call, built once over the declaration list.
struct Checker {
    // The program's top-level declarations; every rule walks them in declaration order, so
    // messages come out in that order too.
    NodeList& decls;
    // Backs every NodeMap and NameSet of the run, including those made inside single rules;
    // nothing is freed until the Checker goes away.
    std::pmr::monotonic_buffer_resource pool;

    // First top-level declaration of each name, per kind; later declarations of the same name are
    // reported by the rules, not stored.
    NodeMap rooms{&pool}, questions{&pool}, items{&pool}, vehicles{&pool}, flags{&pool}, stats{&pool},
        records{&pool};
    // These two also hold series declarations, so groups() can tell a group from a series of the
    // same name.
    NodeMap npcTop{&pool}, enemyTop{&pool};  // every top-level npc / enemy (series included)
    // Only the shaped (series) declarations: npcSeries lets peoplePlaced reject a series placed by
    // name, vehicleSeries lets seriesOfMember map "cab#2" back to "cab".
    NodeMap npcSeries{&pool}, vehicleSeries{&pool};
    // Filled by the second pass of buildTables from top level, rooms and vehicles; peoplePlaced
    // checks each name a holder places against it.
    NameSet peopleAnywhere{&pool};            // people declared anywhere, series excepted
    // All verb names, and separately every extra word of any verb; roomRules uses both to warn
    // about exits whose word a verb would take.
    NameSet verbNames{&pool}, verbAliases{&pool};
    // Only one start is kept, the last met; wholeGame reports a repeat through its own check of
    // N_START nodes, not through this field.
    Node* start = nullptr;                  // the last start:

    // Messages already recorded, so that what the clones of a series repeat is said once.
    std::unordered_set<std::string> said;

    // Only the declaration list is taken; the tables stay empty until buildTables runs.
    explicit Checker(NodeList& d) : decls(d) {}

    // Both format through strf, then go through say so that a repeat of the same text at the same
    // spot is dropped.
    template <class... A> void err(const Node* n, const char* fmt, const A&... a) { say(n, false, strf(fmt, a...)); }
    template <class... A> void warn(const Node* n, const char* fmt, const A&... a) { say(n, true, strf(fmt, a...)); }

    // The key is the position plus the formatted text, so one message at two places is said twice
    // but a clone repeating it at the same place is said once.
    void say(const Node* n, bool warning, std::string text) {
        // A node without a line (or no node at all) gets the bare ":" prefix, so such messages are
        // deduplicated by text alone.
        bool positioned = n && n->line > 0;
        std::string key = positioned ? strf("%s:%d:", n->file, n->line) : std::string(":");
        key += text;
        // insert fails when the key is already there, and then nothing is recorded.
        if (!said.insert(std::move(key)).second) return;
        if (warning)
            semWarn(n, "%s", text);
        else
            semErr(n, "%s", text);
    }

    // Rooms are tried before questions, so a name declared as both resolves to the room.
    Node* place(Str name) const {
        Node* r = lookup(rooms, name);
        return r ? r : lookup(questions, name);
    }

    // A member of a vehicle series ("cab#2") gives its series and number.
    Node* seriesOfMember(Str name, long long* index) const {
        // The last '#' splits the name; a name without one, or ending in '#' ("cab#"), is no
        // member.
        size_t hash = name.rfind('#');
        if (hash == Str::npos || hash + 1 >= name.size()) return nullptr;
        long long k = 0;
        for (size_t i = hash + 1; i < name.size(); i++) {
            char c = name[i];
            // Any non-digit after '#' means no member; the bound stops k from overflowing on a
            // long run of digits, returning null instead.
            if (c < '0' || c > '9' || k > LLONG_MAX / 10 - 10) return nullptr;
            k = k * 10 + (c - '0');
        }
        // For "cab#2": hash is 3, k is 2, and the series is looked up under "cab". The index is
        // written only when that series exists.
        Node* series = lookup(vehicleSeries, name.substr(0, hash));
        if (series && index) *index = k;
        return series;
    }

    // Members past the first are clones of it: rules whose verdict only depends on the
    // cloned attributes are judged once, on the first member (and its hull rooms).
    bool laterMember(Str vehicleName) const {
        // Member numbers start at 0, so "cab#0" is the first member and is judged; "cab#1" and
        // later are skipped as clones.
        long long k = 0;
        return seriesOfMember(vehicleName, &k) && k > 0;
    }
    // A vehicle is judged by its own name; any other node by the vehicle whose hull it belongs to,
    // so hull rooms of later members count as clones too.
    bool laterClone(const Node* n) const {
        if (n->kind == N_VEHICLE) return laterMember(n->name);
        Str hull = dd(n).hullOf();
        return has(hull) && laterMember(hull);
    }

    // A vehicle as the author wrote it: a series member shows its series' name.
    Str shownVehicle(Str name) const {
        // Passing null for the index is allowed; only the series node matters here.
        Node* s = seriesOfMember(name, nullptr);
        return s ? Str(s->name) : name;
    }
    Str shown(const Node* v) const { return shownVehicle(v->name); }

    // A room as the author wrote it: a hull room of a series member shows the series'
    // name ("cab#0.seat" reads "cab.seat"), since what is said of it holds for every hull.
    std::string shownRoom(const Node* r) const {
        // The hull name is swapped for the series name only when the room's name starts with it,
        // so "cab#0.seat" with hull "cab#0" reads "cab.seat"; any other room keeps its full name.
        Str hull = dd(r).hullOf();
        Str full = r->name;
        if (!has(hull) || full.substr(0, hull.size()) != hull) return std::string(full);
        return cat(shownVehicle(hull), full.substr(hull.size()));
    }

    // A vehicle standing in a room of a hull.
    void standsInHull(const Node* v, Str vehicleName, const Node* room) {
        // Called both for vehicles declared inside a hull room and for vehicles parked in one; the
        // message names the series, not the member, for both vehicles.
        err(v, "vehicle \"%s\" stands in \"%s\", which is inside vehicle \"%s\" — a vehicle cannot hold another vehicle, and a car on a ferry is not this version's answer",
            vehicleName, shownRoom(room), shownVehicle(dd(room).hullOf()));
    }

    void buildTables();
    void wholeGame();
    void slotLimit();
    void groups();
    void regions();
    void vehicleRules();
    void namespaces();
    void declaredAnywhere(NodeKind kind, const char* word);
    void playerBlocks();
    void statRules();
    void procRules();
    void seriesAndFlags();
    void roomRules();
    void peoplePlaced();
    void itemRules();
    void verbRules();
};

// Must run before every other rule: they all read these tables, and wholeGame reads start.
void Checker::buildTables() {
    // Null entries can appear in the declaration list, so every loop over it skips them.
    for (Node* d : decls) {
        if (!d) continue;
        switch (d->kind) {
        case N_ROOM: note(rooms, d); break;
        case N_QUESTION: note(questions, d); break;
        case N_ITEM: note(items, d); break;
        case N_VEHICLE:
            note(vehicles, d);
            // A shaped vehicle goes into both tables, so it counts as a vehicle name for
            // namespaces and the rest, and as a series for member lookups.
            if (d->shaped) note(vehicleSeries, d);
            break;
        case N_FLAG: note(flags, d); break;
        case N_STAT: note(stats, d); break;
        case N_RECORD: note(records, d); break;
        case N_NPC:
            note(npcTop, d);
            if (d->shaped) note(npcSeries, d);
            break;
        case N_ENEMY: note(enemyTop, d); break;
        case N_VERB:
            verbNames.insert(d->name);
            // Aliases are pooled across all verbs; which verb an alias belongs to is not kept.
            for (Str w : dd(d).words()) verbAliases.insert(w);
            break;
        // Each start overwrites the last, so the start checked by wholeGame and roomRules is the
        // final one in the file.
        case N_START: start = d; break;
        default: break;
        }
    }
    // People declared anywhere: at top level, inside rooms and inside vehicles.
    for (Node* d : decls) {
        // A second pass, since people inside rooms and vehicles are reached through their holders;
        // series are left out at every level.
        if (!d) continue;
        if (d->kind == N_NPC && !d->shaped) peopleAnywhere.insert(d->name);
        if (d->kind == N_ROOM || d->kind == N_VEHICLE)
            for (Node* p : dd(d).npcs())
                if (p && !p->shaped) peopleAnywhere.insert(p->name);
    }
}

// ---- Whole game ----

void Checker::wholeGame() {
    // With no start the message has no node; otherwise the start may name a room, a question or a
    // vehicle.
    if (!start)
        err(nullptr, "no \"start:\" room was declared");
    else if (!place(start->name) && !lookup(vehicles, start->name))
        err(start, "start room \"%s\" was never declared", start->name);

    // One entry per kOnce line; k picks the entry from the node's kind, -1 for kinds that may
    // repeat.
    bool seen[5] = {};
    static const char* const kOnce[5] = {"\"player { ... }\"", "\"on death { ... }\"", "\"on turn { ... }\"",
                                         "\"seed:\"", "\"intro:\""};
    for (Node* d : decls) {
        if (!d) continue;
        int k = d->kind == N_PLAYER ? 0 : d->kind == N_ON_DEATH ? 1 : d->kind == N_ON_TURN ? 2
              : d->kind == N_SEED   ? 3 : d->kind == N_INTRO    ? 4 : -1;
        if (k < 0) continue;
        // Every occurrence after the first is reported, each at its own node.
        if (seen[k]) err(d, "%s is declared more than once", kOnce[k]);
        seen[k] = true;
    }
    // The slot total is a whole-game rule, so it runs as part of this one.
    slotLimit();
}

// Saturating multiply: an overflowing product becomes LLONG_MAX, so a huge declared size still
// exceeds kSlotLimit rather than wrapping to something small.
long long satMul(long long a, long long b) {
    long long r;
    return __builtin_mul_overflow(a, b, &r) ? LLONG_MAX : r;
}

// Saturating add, for the same reason as satMul: the running total never wraps below the limit.
long long satAdd(long long a, long long b) {
    long long r;
    return __builtin_add_overflow(a, b, &r) ? LLONG_MAX : r;
}

// Every slot is written into every save file, so the game's flags are held to a total.
void Checker::slotLimit() {
    // A flag with the slots it was counted for, kept for naming the largest in the message.
    struct Big {
        Node* flag;
        long long slots;
    };
    // Kept sorted by inserting each flag before the first entry it strictly beats, then trimming
    // to three. Slots 5, 9, 9, 2 give [5], [9,5], [9,9,5], and 2 beats nothing in a full list, so
    // it is dropped.
    std::vector<Big> top;  // the three largest, largest first; earlier flags win ties
    long long total = 0;
    for (Node* d : decls) {
        if (!d || d->kind != N_FLAG) continue;
        // A growing flag has no fixed size, so it adds nothing to the total.
        if (d->shaped && d->grows) continue;
        // A scalar flag is one slot; a shaped one is its length, times its columns when
        // two-dimensional.
        long long slots = 1;
        if (d->shaped) {
            // Negative lengths and column counts count as 0 here; seriesAndFlags reports them.
            slots = std::max<long long>(d->len(), 0);
            if (d->twoD) slots = satMul(slots, std::max<long long>(d->cols(), 0));
        }
        // A flag of a record holds one slot per field of that record for each of its slots; an
        // unknown record leaves the count as it is.
        if (has(d->ofRecord()))
            if (Node* rec = lookup(records, d->ofRecord()))
                slots = satMul(slots, static_cast<long long>(rec->items.size()));
        total = satAdd(total, slots);
        auto at = std::find_if(top.begin(), top.end(), [&](const Big& b) { return slots > b.slots; });
        // Inserted when it beats an entry or the list is not yet full; a full list then drops its
        // smallest.
        if (at != top.end() || top.size() < 3) {
            top.insert(at, Big{d, slots});
            if (top.size() > 3) top.pop_back();
        }
    }
    // Over the limit means at least one flag was counted, so top is not empty below.
    if (total <= kSlotLimit) return;
    std::string largest;
    for (size_t i = 0; i < top.size(); i++) {
        if (i) largest += ", ";
        largest += strf("%s %lld", top[i].flag->name, top[i].slots);
    }
    // The joined list reads like "grid 200000, marks 40000, seen 10000" and is passed through
    // cutUtf8 with kLargestListCap.
    cutUtf8(largest, kLargestListCap);
    // Below 1048576 slots the size is given in KB, from there on in MB.
    const char* fmt =
        total < 1048576
            ? "this game declares %lld slots, and the limit is %d — every slot is written into every save file, which would be about %lld KB. The largest are: %s"
            : "this game declares %lld slots, and the limit is %d — every slot is written into every save file, which would be about %lld MB. The largest are: %s";
    // total / 512 is total × 2 / 1024, so both figures reckon two bytes per slot: 300000 slots
    // read as 585 KB.
    long long size = total < 1048576 ? total / 512 : total / 524288;
    // The message is placed at the largest flag.
    err(top.front().flag, fmt, total, static_cast<int>(kSlotLimit), size, largest);
}

// ---- Groups and regions ----

void Checker::groups() {
    // Groups of earlier declarations, for the duplicate check; only the first of each name is
    // noted.
    NodeMap seen(&pool);
    for (Node* g : decls) {
        if (!g || g->kind != N_GROUP) continue;
        // A group shares the name space of places, items and top-level people and creatures,
        // series included; each clash is reported along with any duplicate check below.
        if (place(g->name) || lookup(items, g->name) || lookup(npcTop, g->name) || lookup(enemyTop, g->name))
            err(g, "\"%s\" is already the name of something else, and a group is named the same way its members are",
                g->name);
        if (lookup(seen, g->name))
            err(g, "group \"%s\" is declared more than once", g->name);
        else
            note(seen, g);
    }
}

void Checker::regions() {
    NodeMap seen(&pool);
    // Only rooms that passed every check get an entry, so a bad member never blocks a later
    // region.
    NodeMap regionOf(&pool);  // room -> the first region that names it
    for (Node* r : decls) {
        if (!r || r->kind != N_REGION) continue;
        if (lookup(seen, r->name))
            err(r, "region \"%s\" is declared more than once", r->name);
        else
            note(seen, r);
        // Rooms already named by this region, so a room listed twice in one region gets the "named
        // twice" message rather than "already in region".
        NameSet here(&pool);
        for (Node* m : r->items) {
            if (!m) continue;
            Str n = m->name;
            // place() accepts rooms and questions, so a question may be a region member too.
            if (!place(n)) {
                // A room and a vehicle may share a name; the region then means the room.
                if (lookup(vehicles, n))
                    err(m, "\"%s\" is a vehicle, and a region names rooms — a vehicle's region is wherever it is parked, which \"regionof(roomof(%s))\" answers",
                        n, n);
                else
                    err(m, "refers to undeclared %s \"%s\"", "room", n);
                continue;
            }
            // A repeat within the region is reported and then left out of the cross-region check.
            if (!here.insert(n).second) {
                err(m, "room \"%s\" is named twice in region \"%s\"", n, r->name);
                continue;
            }
            // The first region to name a room owns it; each later region naming it is reported.
            if (Node* earlier = lookup(regionOf, n))
                err(m, "room \"%s\" is already in region \"%s\" — a room belongs to one region at most", n,
                    earlier->name);
            else
                regionOf.emplace(n, r);
        }
    }
}

// ---- Vehicles ----

void Checker::vehicleRules() {
    for (Node* v : decls) {
        if (!v) continue;
        // Hull rooms of a later series member are skipped, so the first member's hull rooms carry
        // the message for the whole series.
        if (v->kind == N_ROOM && has(dd(v).hullOf()) && !laterClone(v)) {
            // A vehicle declared inside a hull room stays there: it has no room to stand in.
            for (Node* inner : dd(v).vehicles())
                if (inner) standsInHull(inner, inner->name, v);
            continue;
        }
        if (v->kind != N_VEHICLE) continue;
        // A series of vehicles is only checked for having at least one member; its rules are
        // judged on the first member.
        if (v->shaped) {
            // The series itself is no vehicle of the game; its members are checked instead.
            if (v->len() < 1) err(v, "vehicle \"%s\" has no members — a series needs at least one", v->name);
            continue;
        }
        // Later members are clones of the first: their verdicts would repeat its own.
        if (laterClone(v)) continue;
        const Decl& a = dd(v);
        Str name = shown(v);
        // Each guard that tells the player no needs its else text; the three pairs are checked
        // independently.
        if (a.boardsIf() && !a.boardsElse())
            err(v, "vehicle \"%s\" has \"boards if\" and no \"else\" — say what the player is told when they cannot get in", name);
        if (a.movesIf() && !a.movesElse())
            err(v, "vehicle \"%s\" has \"moves if\" and no \"else\" — say what the player is told when it will not go", name);
        if (a.reachesOutIf() && !a.reachesOutElse())
            err(v, "vehicle \"%s\" has \"reaches out if\" and no \"else\" — say what the player is told when they cannot reach out of it", name);
        if (a.reachesOutIf() && a.sealedIf())
            err(v, "vehicle \"%s\" is both \"sealed if\" and \"reaches out if\" — a hull nobody can see out of is one nobody can reach out of either", name);
        // A vehicle with an entry room declares rooms of its own, so the checks after the entry
        // lookup apply whether or not that room resolved.
        if (has(a.entry())) {
            Node* room = place(a.entry());
            if (!room)
                err(v, "vehicle \"%s\" has `entry: %s`, and no room of that name is declared", name, a.entry());
            else if (room->kind != N_ROOM || dd(room).hullOf() != v->name)
                err(v, "vehicle \"%s\" has `entry: %s`, and that room is not one of its own — boarding lands in a room the hull declares",
                    name, a.entry());
            // These hold-things rules are reported even when the entry itself was bad, so one
            // vehicle can get several messages.
            if (a.sealedIf())
                err(v, "vehicle \"%s\" declares rooms of its own, so \"sealed if\" has nothing to seal — a room that cannot be seen out of is \"dark if\", written on that room", name);
            if (a.reachesOutIf())
                err(v, "vehicle \"%s\" declares rooms of its own, so \"reaches out if\" is a fact about one of them — the player is standing in a room of the hull, not sitting in the hull, so write it on the room that can reach out", name);
            // Any people declared in it, placed in it by name, or creatures declared in it count.
            if (!a.npcs().empty() || !a.npcNames().empty() || !a.enemies().empty())
                err(v, "vehicle \"%s\" declares rooms of its own, so somebody \"in the ship\" is in no particular part of her — put them in one of its rooms", name);
            if (!a.itemNames().empty())
                err(v, "vehicle \"%s\" declares rooms of its own, so an item \"in the ship\" is in no particular part of her — put it in one of its rooms", name);
        }
        // Only a parked-in room that is itself a hull room is reported; an unknown room name is
        // left alone here.
        if (has(a.parkedIn()))
            if (Node* room = lookup(rooms, a.parkedIn()); room && has(dd(room).hullOf())) standsInHull(v, name, room);
    }
}

// ---- Namespaces ----

const char* kindWord(NodeKind k) {
    // Singular noun for duplicate messages; "?" for any kind namespaces never sends here.
    switch (k) {
    case N_ROOM: return "room";
    case N_QUESTION: return "question";
    case N_ITEM: return "item";
    case N_VEHICLE: return "vehicle";
    case N_FLAG: return "flag";
    case N_PROC: return "proc";
    default: return "?";
    }
}

// Only places and things reach this: flags and procs each have a space of their own, so an earlier
// declaration there is always of the same kind. Anything not a room, question or item is therefore
// a vehicle.
const char* kindArticle(NodeKind k) {
    switch (k) {
    case N_ROOM: return "a room";
    case N_QUESTION: return "a question";
    case N_ITEM: return "an item";
    default: return "a vehicle";
    }
}

// Places, things, flags, procs and scenes each get a name space; a clash inside one space is a
// duplicate when kinds match and a shared-namespace error when they differ.
void Checker::namespaces() {
    NodeMap placeNames(&pool), thingNames(&pool), flagNames(&pool), procNames(&pool), sceneNames(&pool);
    for (Node* d : decls) {
        if (!d) continue;
        // space stays null for kinds with no name space here, and those are skipped by the default
        // branch.
        NodeMap* space = nullptr;
        const char* shared = nullptr;
        switch (d->kind) {
        case N_ROOM:
        case N_QUESTION:
            space = &placeNames;
            // The second half of a sentence that ends "share one namespace", used only when the
            // two kinds differ.
            shared = "a room and a question are one kind of place and";
            break;
        case N_ITEM:
        case N_VEHICLE:
            space = &thingNames;
            shared = "an item and a vehicle are both things in a room and";
            break;
        case N_FLAG: space = &flagNames; break;
        case N_PROC: space = &procNames; break;
        // Scenes are only checked against other scenes, not against any other kind.
        case N_SCENE:
            if (lookup(sceneNames, d->name))
                err(d, "scene \"%s\" is declared more than once", d->name);
            else
                note(sceneNames, d);
            continue;
        default: continue;
        }
        // Only the first declaration of a name is noted, so each later one is compared with that
        // first.
        Node* earlier = lookup(*space, d->name);
        if (!earlier) {
            note(*space, d);
        } else if (earlier->kind == d->kind) {
            // Duplicates within one kind (two rooms, two flags) land here.
            err(d, "%s \"%s\" is declared more than once", kindWord(d->kind), d->name);
        } else {
            // For example an item named like an earlier vehicle: "is already a vehicle, and an
            // item and a vehicle are both things in a room and share one namespace".
            err(d, "\"%s\" is already %s, and %s share one namespace", d->name, kindArticle(earlier->kind), shared);
        }
    }
    // Creatures and people are checked across top level, rooms and vehicles, not per declaration
    // list.
    declaredAnywhere(N_ENEMY, "enemy");
    declaredAnywhere(N_NPC, "npc");
}

// Creatures or people declared anywhere, series members included and series themselves not.
void Checker::declaredAnywhere(NodeKind kind, const char* word) {
    // First node met for each name, for this kind only.
    std::pmr::unordered_map<Str, const Node*> first(&pool);
    auto visit = [&](const Node* n) {
        // Series are skipped; null entries in the holders' lists are too.
        if (!n || n->shaped) return;
        auto [it, fresh] = first.emplace(n->name, n);
        // A node met a second time is not a duplicate of itself; only a different node with the
        // same name is reported.
        if (!fresh && it->second != n) err(n, "%s \"%s\" is declared more than once", word, n->name);
    };
    for (Node* d : decls) {
        if (!d) continue;
        if (d->kind == kind) {
            visit(d);
        } else if (d->kind == N_ROOM || (d->kind == N_VEHICLE && !d->shaped)) {
            // Series vehicles are not walked: the people and creatures of their members are met
            // through the members.
            for (Node* n : kind == N_NPC ? dd(d).npcs() : dd(d).enemies()) visit(n);
        }
    }
}

// ---- Player, stats, procs ----

void Checker::playerBlocks() {
    for (Node* p : decls) {
        if (!p || p->kind != N_PLAYER) continue;
        // D() gives a writable record, since this rule fills the hit points in.
        Decl& a = p->D();
        // A maxscore of 0 or less is not compared with the score.
        if (a.hasScore() && a.maxscoreNum() > 0 && a.maxscoreNum() < a.scoreNum())
            err(p, "the player starts on %g points with a maxscore of %g — a score is held to its target, so it could never be that",
                a.scoreNum(), a.maxscoreNum());
        // Both are checked before filling, so only numbers the author wrote are compared.
        if (a.hasHp() && a.hasMaxhp() && a.maxhpNum() < a.hpNum())
            err(p, "the player starts on %g hit points with a maxhp of %g — health is held to its maximum, so it could never be that",
                a.hpNum(), a.maxhpNum());
        // The missing one of hp and maxhp is copied from the other; with neither, both become 20.
        if (a.hasHp() && !a.hasMaxhp())
            a.maxhpNum() = a.hpNum();
        else if (!a.hasHp() && a.hasMaxhp())
            a.hpNum() = a.maxhpNum();
        else if (!a.hasHp() && !a.hasMaxhp())
            a.hpNum() = a.maxhpNum() = 20;
    }
}

void Checker::statRules() {
    // Engine name → its position in engineNameList, so clashes are reported in the engine's order.
    std::unordered_map<std::string, int> enginePos;
    {
        int i = 0;
        // Positions follow the list order, starting at 0.
        for (Str e : engineNameList()) enginePos.emplace(std::string(e), i++);
    }
    NodeMap seen(&pool);
    for (Node* s : decls) {
        if (!s || s->kind != N_STAT) continue;
        Decl& a = s->D();
        Str name = s->name;
        std::string maxName = cat("max", name);
        // A start above the max is only judged when the max itself is positive, so a bad max gets
        // one message.
        if (a.hasMax() && a.maxNum() <= 0) err(s, "stat \"%s\" needs a positive max", name);
        if (a.hasMax() && a.maxNum() > 0 && a.startNum() > a.maxNum()) err(s, "stat \"%s\" starts above its own max", name);

        // The engine names it would take, in the engine's order.
        int hits[2];
        // A stat takes two names: its own and "max" + its own, and either may be an engine name.
        int n = 0;
        if (auto it = enginePos.find(std::string(name)); it != enginePos.end()) hits[n++] = it->second;
        if (auto it = enginePos.find(maxName); it != enginePos.end()) hits[n++] = it->second;
        // Sorted so that the messages follow the engine's order; equal positions are said once.
        std::sort(hits, hits + n);
        for (int i = 0; i < n; i++)
            if (i == 0 || hits[i] != hits[i - 1])
                err(s, "stat \"%s\" collides with the built-in \"%s\"", name, engineNameList()[static_cast<size_t>(hits[i])]);

        // The same two names are checked against declared flags.
        if (lookup(flags, name)) err(s, "stat \"%s\" collides with flag \"%s\"", name, name);
        if (lookup(flags, maxName)) err(s, "stat \"%s\" collides with flag \"%s\"", name, maxName);

        if (lookup(seen, name)) err(s, "stat \"%s\" is declared more than once", name);
        // A stat "maxhp" after a stat "hp": the earlier stat's max name is "maxhp", the very name
        // of this one.
        if (name.size() > 3 && name.substr(0, 3) == "max")
            if (Node* earlier = lookup(seen, name.substr(3)))
                err(s, "stats \"%s\" and \"%s\" would share the name \"%s\"", name, earlier->name, name);
        // The reverse: a stat "hp" after a stat "maxhp" would take the name the earlier one
        // already has.
        if (Node* earlier = lookup(seen, maxName))
            err(s, "stats \"%s\" and \"%s\" would share the name \"max%s\"", name, earlier->name, name);
        // Filling: a negative start is taken as none given. With a positive max it starts full
        // (max 10 → start 10), without a max at 0; a stat with a non-positive max keeps its start.
        note(seen, s);

        // Filling: a positive max with no start starts full; without a max, at 0.
        if (a.hasMax() && a.maxNum() > 0 && a.startNum() < 0)
            a.startNum() = a.maxNum();
        else if (!a.hasMax() && a.startNum() < 0)
            a.startNum() = 0;
    }
}

void Checker::procRules() {
    for (Node* p : decls) {
        if (!p || p->kind != N_PROC) continue;
        // New sets per proc: seen holds the parameters so far, twice the names already reported.
        NameSet seen(&pool), twice(&pool);
        for (Str param : dd(p).params()) {
            // Each of the three checks can fire for the same parameter.
            if (isEngineName(param))
                err(p, "\"%s\" is a reserved identifier and cannot be a parameter of \"%s\"", param, p->name);
            if (lookup(stats, param))
                err(p, "\"%s\" is a stat, and a stat cannot be shadowed by a parameter — every \"%s\" in \"%s\" would read the stat",
                    param, param, p->name);
            // A name used three times gets one message, since twice only accepts it once.
            if (!seen.insert(param).second && twice.insert(param).second)
                err(p, "\"%s\" names two parameters of \"%s\"", param, p->name);
        }
    }
}

// ---- Series and flags ----

void Checker::seriesAndFlags() {
    for (Node* d : decls) {
        if (!d) continue;
        switch (d->kind) {
        case N_ROOM:
        case N_VEHICLE:
            // A series declared inside a room or a vehicle is reported for each such node;
            // creatures first, then people.
            for (const NodeList* inner : {&dd(d).enemies(), &dd(d).npcs()})
                for (Node* n : *inner)
                    if (n && n->shaped)
                        err(n, "\"%s\" is a series, so it belongs at top level and is placed with `spawn`", n->name);
            break;
        case N_ENEMY:
        case N_NPC:
            if (!d->shaped) break;
            // Only shaped people and creatures are series; a length below 1 and above kSeriesLimit
            // are the two cases.
            if (d->len() < 1)
                err(d, "series \"%s\" needs at least one %s", d->name, d->kind == N_ENEMY ? "creature" : "person");
            else if (d->len() > kSeriesLimit)
                err(d, "series \"%s\" asks for %lld; the limit is 100", d->name, d->len());
            break;
        case N_FLAG:
            // Growing flags have no fixed size to check; fixed ones need a positive length, and a
            // positive column count when two-dimensional.
            if (d->shaped && !d->grows) {
                if (d->twoD && (d->len() < 1 || d->cols() < 1))
                    err(d, "flag \"%s\" needs at least one row and one column", d->name);
                else if (!d->twoD && d->len() < 1)
                    err(d, "flag \"%s\" needs at least one slot", d->name);
            }
            // Reserved names are checked for every flag, growing or not.
            if (isReservedFlagName(d->name))
                err(d, "\"%s\" is a reserved identifier and cannot be used as a flag name", d->name);
            break;
        default: break;
        }
    }
}

// ---- Rooms and exits ----

bool plainTarget(const Node* exit) { return has(exit->place()) && !exit->dynPlace() && !exit->placeIndex() && !exit->d(); }

void Checker::roomRules() {
    // Empty when no start was declared, which turns the start-in-hull check off.
    Str startName = start ? Str(start->name) : Str();
    for (Node* r : decls) {
        if (!r || r->kind != N_ROOM) continue;
        const Decl& a = dd(r);
        Str hull = a.hullOf();
        // Later hull clones skip the exit and item checks below, but still get the start check.
        bool clone = laterClone(r);
        std::string shownName = shownRoom(r);
        // The message texts use shownName, so a series' hull room reads under the series' name.
        if (!clone) {
            for (Node* e : r->items) {
                if (!e || e->kind != N_EXIT) continue;
                Str way = e->name;
                // Exits without a word are not checked against verbs or commands.
                if (has(way)) {
                    // A verb's own name is tested before its aliases, and both before the engine's
                    // commands, so each exit gets at most one warning.
                    const char* verb = verbNames.count(way)     ? "a verb this game declares"
                                     : verbAliases.count(way) ? "an alias of a verb this game declares"
                                                              : nullptr;
                    if (verb)
                        warn(e, "room \"%s\" has a way out called \"%s\", and \"%s\" is %s — the word runs the verb, so the way out is listed and cannot be walked by name; \"go %s\" still walks it",
                             shownName, way, way, verb, way);
                    else if (isEngineCommand(way))
                        warn(e, "room \"%s\" has a way out called \"%s\", and \"%s\" is one of the engine's own commands — the word runs the command, so the way out is listed and cannot be walked by name; \"go %s\" still walks it, and a verb of your own called \"%s\" would take the word back",
                             shownName, way, way, way, way);
                }
                // Only exits with a fixed target are resolved; dynamic or indexed targets are left
                // to the later reference checks.
                if (plainTarget(e) && !place(e->place())) {
                    // A room and a vehicle may share a name; the exit then leads to the room.
                    if (lookup(vehicles, e->place()))
                        err(e, "room \"%s\" has an exit to \"%s\", which is a vehicle — a vehicle is a thing standing in a room rather than a place to go to, so write `board %s` instead",
                            shownName, e->place(), e->place());
                    else
                        err(e, "room \"%s\" has an exit to undeclared room \"%s\"", shownName, e->place());
                }
            }
            // An undeclared item named twice in one room is reported once.
            NameSet listed(&pool);
            for (Str it : a.itemNames())
                if (!lookup(items, it) && listed.insert(it).second)
                    err(r, "room \"%s\" references undeclared item \"%s\"", shownName, it);
            // controls, sees out if and reaches out if belong only to hull rooms; a room without a
            // hull gets a message for each one it has.
            if (a.controls() && !has(hull))
                err(r, "room \"%s\" is not inside a vehicle, so there is nothing for it to steer — \"controls:\" belongs to a room a hull declares", shownName);
            if (a.seesOutIf() && !has(hull))
                err(r, "room \"%s\" is not inside a vehicle, so there is nothing for it to see out of — \"sees out if\" belongs to a room a hull declares", shownName);
            if (a.reachesOutIf() && !has(hull))
                err(r, "room \"%s\" is not inside a vehicle, so there is nothing for it to reach out of — \"reaches out if\" belongs to a room a hull declares", shownName);
            if (a.reachesOutIf() && !a.reachesOutElse())
                err(r, "room \"%s\" has \"reaches out if\" and no \"else\" — say what the player is told when they cannot reach out of it", shownName);
        }
        // Compared by the room's full name, so the first member's hull rooms and any clone's are
        // all caught.
        if (has(hull) && has(startName) && r->name == startName)
            err(r, "room \"%s\" is inside vehicle \"%s\", so it cannot be where the game starts — a game begins on the world map",
                r->name, hull);
        // Clones would repeat the first member's exit messages, so they stop here.
        if (clone) continue;
        for (Node* e : r->items) {
            if (!e || e->kind != N_EXIT || !plainTarget(e)) continue;
            Node* to = place(e->place());
            if (!to) continue;
            // A room outside any hull has an empty hull; an exit may only join rooms with the same
            // hull, and never cross into or out of one.
            Str toHull = dd(to).hullOf();
            // Inside a hull leading to a room of another hull or none; below, from the world map
            // into a hull.
            if (has(hull) && toHull != hull)
                err(e, "room \"%s\" is inside vehicle \"%s\" and \"%s\" is not, so no way out leads from one to the other — the way off a hull is DISEMBARK",
                    shownName, shownVehicle(hull), e->place());
            else if (!has(hull) && has(toHull))
                err(e, "\"%s\" is inside vehicle \"%s\", so no way out of \"%s\" leads to it — the way aboard a hull is BOARD",
                    e->place(), shownVehicle(toHull), shownName);
        }
    }
}

// ---- People placed by name ----

void Checker::peoplePlaced() {
    // Person → the first room or vehicle that places them by name.
    std::pmr::unordered_map<Str, const Node*> placedBy(&pool);
    auto visit = [&](const Node* holder, const char* word, Str holderName) {
        // Clones only skip the series and undeclared messages; the placed-twice check still runs
        // for them.
        bool clone = laterClone(holder);
        for (Str n : dd(holder).npcNames()) {
            // A series placed by name is reported and never recorded as placed.
            if (Node* series = lookup(npcSeries, n)) {
                if (!clone)
                    err(holder, "\"%s\" is a series of %lld, so it is placed one member at a time with `spawn %s[i] in <room>`",
                        n, series->len(), n);
                continue;
            }
            // peopleAnywhere leaves series out, so names reaching here are checked against plain
            // people only.
            if (!peopleAnywhere.count(n)) {
                if (!clone) err(holder, "%s \"%s\" places npc \"%s\", which is not declared", word, holderName, n);
                continue;
            }
            // The same holder naming a person twice is not reported; a second holder is.
            auto [it, fresh] = placedBy.emplace(n, holder);
            if (!fresh && it->second != holder) err(holder, "npc \"%s\" is placed in more than one place", n);
        }
    };
    // Rooms are walked before vehicles, so a person placed in both is reported at the vehicle.
    for (Node* d : decls)
        if (d && d->kind == N_ROOM) visit(d, "room", shownRoom(d));
    // Series vehicles are skipped: their members are walked under their own names.
    for (Node* d : decls)
        if (d && d->kind == N_VEHICLE && !d->shaped) visit(d, "vehicle", shown(d));
}

// ---- Items ----

bool wearable(const Decl& a) { return a.weapon() || a.armor(); }

void Checker::itemRules() {
    // How often each item is named in the rooms' item lists and the containers' contains:
    // lists together, and the first room that names it.
    std::pmr::unordered_map<Str, long long> placed(&pool);
    // Item → the first room that lists it; containers are not recorded here.
    NodeMap firstRoom(&pool);
    for (Node* d : decls) {
        if (!d) continue;
        // A name listed twice in one room counts twice.
        if (d->kind == N_ROOM) {
            for (Str n : dd(d).itemNames()) {
                placed[n]++;
                firstRoom.emplace(n, d);
            }
        } else if (d->kind == N_ITEM) {
            // Contents of every item count toward the same total as room lists.
            for (Str n : dd(d).contents()) placed[n]++;
        }
    }
    // Item → the first container that names it, to catch an item held by two containers.
    NodeMap firstContainer(&pool);
    // Content sets, built only for containers whose membership is asked about.
    std::pmr::unordered_map<const Node*, NameSet> contentSets(&pool);
    // Builds a container's set on the first question and reuses it for every later one.
    auto holdsName = [&](const Node* container, Str name) {
        auto [it, fresh] = contentSets.try_emplace(container);
        if (fresh)
            for (Str n : dd(container).contents()) it->second.insert(n);
        return it->second.count(name) > 0;
    };

    for (Node* i : decls) {
        if (!i || i->kind != N_ITEM) continue;
        Decl& a = i->D();
        Str name = i->name;
        auto at = placed.find(name);
        // An item nobody places counts as 0.
        long long times = at == placed.end() ? 0 : at->second;
        // holds: it lists contents; separate from the container flag tested further down.
        bool holds = !a.contents().empty();
        // A container placed in two spots, or counted, would need its contents twice, so both are
        // reported.
        if (times > 1 && holds)
            err(i, "item \"%s\" is placed %lld times and is a container — a second one would have to hold the same things the first does",
                name, times);
        // A count node of any kind counts here; only a literal number is tested for being negative
        // below.
        if (holds && a.count())
            err(i, "item \"%s\" is a container and declares \"count:\" — a second one would have to hold the same things the first does",
                name);
        if (a.count() && a.count()->kind == N_NUMBER && a.count()->number < 0)
            err(i, "item \"%s\" cannot start with %g of it", name, a.count()->number);
        // Only one of the two guards is reported per item: equips if wins over unequips if.
        if (!wearable(a) && a.equipsIf())
            err(i, "item \"%s\" has \"%s if\" but is neither a weapon nor armor, so it can never be equipped", name, "equips");
        else if (!wearable(a) && a.unequipsIf())
            err(i, "item \"%s\" has \"%s if\" but is neither a weapon nor armor, so it can never be equipped", name, "unequips");
        // takes if is useless on a fixed item.
        if (a.fixed() && a.takesIf())
            err(i, "item \"%s\" is fixed, so it can never be taken and \"takes if\" can never be asked — take the \"fixed:\" off, or the guard",
                name);
        // As with the guards, on equip wins over on unequip.
        if (!wearable(a) && a.onEquip())
            err(i, "item \"%s\" has \"on %s\" but is neither a weapon nor armor, so it can never be equipped", name, "equip");
        else if (!wearable(a) && a.onUnequip())
            err(i, "item \"%s\" has \"on %s\" but is neither a weapon nor armor, so it can never be equipped", name, "unequip");

        // Named in several places: several of it exist, so it is counted.
        if (times > 1 && !a.container() && !a.count()) {
            // An item placed twice or more, not a container and without count: gets a literal
            // count of 1, placed at the item so later messages point there.
            Node* one = node_new(N_NUMBER);
            one->number = 1;
            one->line = i->line;
            one->file = i->file;
            a.count() = one;
        }
        // Any counted item, given or made just above, gets a plural worked from a literal title; a
        // title that is an expression is reported instead.
        if (a.count() && !a.plural() && a.title()) {
            if (a.title()->kind == N_STRING) {
                std::string plural;
                // makePlural fails only when the title is empty or just an article, and then no
                // plural is set.
                if (makePlural(a.title()->text, plural)) {
                    Node* text = node_new(N_STRING);
                    text->text = keep(plural);
                    text->line = a.title()->line;
                    text->file = a.title()->file;
                    a.plural() = text;
                }
            } else {
                // A counted item with no plural and no title gets neither message.
                err(i, "item \"%s\" can be several and its title is worked out while the game runs, so the plural cannot be — give it a \"plural:\"",
                    name);
            }
        }

        // A name repeated in one container's contents is checked once.
        NameSet listed(&pool);
        for (Str c : a.contents()) {
            // The checks go in order, and an undeclared or self-containing entry stops the checks
            // for that entry.
            if (!listed.insert(c).second) continue;
            Node* inner = lookup(items, c);
            if (!inner) {
                err(i, "item \"%s\" contains undeclared item \"%s\"", name, c);
                continue;
            }
            // Named as its own content.
            if (c == name) {
                err(i, "item \"%s\" contains itself", name);
                continue;
            }
            // Reported at each later container; the first one is remembered.
            auto [it, fresh] = firstContainer.emplace(c, i);
            if (!fresh && it->second != i)
                err(i, "item \"%s\" is inside both \"%s\" and \"%s\"", c, it->second->name, name);
            // Only its first room is named in the message.
            if (Node* room = lookup(firstRoom, c))
                err(i, "item \"%s\" starts both in room \"%s\" and inside \"%s\"", c, shownRoom(room), name);
            // The name ordering lets only one of the pair run the check: A contains B and B
            // contains A is said once, at A when "A" < "B".
            if (name < c && holdsName(inner, name)) err(i, "items \"%s\" and \"%s\" contain each other", name, c);
        }
    }
}

// Folds only ASCII capitals, so a lowercase target matches both cases and an uppercase target
// matches only itself.
bool lowerIs(char c, char lower) { return (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == lower; }

// The prefix must be lowercase; s may have any case.
bool startsNoCase(Str s, Str prefix) {
    if (s.size() < prefix.size()) return false;
    for (size_t k = 0; k < prefix.size(); k++)
        if (!lowerIs(s[k], prefix[k])) return false;
    return true;
}

// Compares the tail of s the same way, so the suffix must be lowercase as well.
bool endsNoCase(Str s, Str suffix) {
    return s.size() >= suffix.size() && startsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

// ---- Verbs ----

void Checker::verbRules() {
    // Every word of every verb, names and aliases together, so a word shared by two verbs is
    // caught whatever role it has in each.
    NameSet words(&pool);
    for (Node* v : decls) {
        if (!v || v->kind != N_VERB) continue;
        // A verb's own name comes first, then its words.
        std::vector<Str> own{v->name};
        for (Str w : dd(v).words()) own.push_back(w);
        for (Str w : own) {
            // Checked for every word, so an alias quit gets the same message as a verb of that
            // name.
            if (w == "quit" || w == "exit")
                err(v, "\"%s\" leaves the program rather than the story, so a verb of that name would never run — there is always a way to stop playing", w);
            // A word repeated within one verb is reported as well.
            if (!words.insert(w).second) err(v, "\"%s\" is defined by more than one verb", w);
        }
    }
}

}  // namespace

// Plural of a title: leading spaces and one leading article are dropped, and only the last word
// before " of " changes. "a box of matches" gives "boxes of matches"; "The Berry" gives "Berries";
// "knife" gives "knives"; "coins" stays.
bool makePlural(Str title, std::string& out) {
    // Only spaces are skipped, not other blanks.
    size_t lead = 0;
    while (lead < title.size() && title[lead] == ' ') lead++;
    Str rest = title.substr(lead);
    // The articles are matched case-blind and need their trailing space, so "another lamp" keeps
    // its "an".
    for (Str article : {Str("a "), Str("an "), Str("the ")})
        if (startsNoCase(rest, article)) {
            rest.remove_prefix(article.size());
            break;
        }
    // Empty after the article: nothing to pluralise, and out is left as it was.
    if (rest.empty()) return false;
    // Only the first " of " splits, so "a cup of tea of mint" changes "cup".
    size_t of = rest.find(" of ");
    Str head = of == Str::npos ? rest : rest.substr(0, of);
    Str tail = of == Str::npos ? Str() : rest.substr(of);
    // The last space of the head picks the word; a head without spaces is one word.
    size_t space = head.rfind(' ');
    Str word = space == Str::npos ? head : head.substr(space + 1);
    std::string changed(word);
    // Endings in ss, x, z, ch and sh take es; a single s is left as already plural.
    if (endsNoCase(word, "ss") || endsNoCase(word, "x") || endsNoCase(word, "z") || endsNoCase(word, "ch") ||
        endsNoCase(word, "sh")) {
        changed += "es";
    } else if (endsNoCase(word, "s")) {
        // already a plural
    } else if (word.size() >= 2 && (word.back() == 'y' || word.back() == 'Y') &&
               Str("aeiouAEIOU").find(word[word.size() - 2]) == Str::npos) {
        // A y after a consonant becomes ies ("berry" → "berries"); after a vowel it takes s ("key"
        // → "keys").
        changed.pop_back();
        changed += "ies";
    } else if (endsNoCase(word, "fe")) {
        // Only fe becomes ves; a word ending in a single f takes s.
        changed.resize(changed.size() - 2);
        changed += "ves";
    } else {
        // Every other word takes a plain s.
        changed += "s";
    }
    // The words before the last one and the " of ..." tail are kept as written.
    out.assign(head.substr(0, space == Str::npos ? 0 : space + 1));
    out += changed;
    out += tail;
    return true;
}

// Runs every declaration rule in a fixed order; the rules only record messages and fill in values,
// so a failing rule never stops the later ones.
void checkDeclarations(Node* program) {
    NodeList none;
    // A null program is checked as an empty declaration list, which yields just the missing-start
    // message.
    Checker c(program ? program->items : none);
    // First, because every rule after it reads the tables.
    c.buildTables();
    c.wholeGame();
    c.groups();
    c.regions();
    c.vehicleRules();
    c.namespaces();
    c.playerBlocks();
    c.statRules();
    c.procRules();
    c.seriesAndFlags();
    c.roomRules();
    c.peoplePlaced();
    c.itemRules();
    c.verbRules();
}

// The declaration checks run first, so the counts, plurals and hit points they fill in are there
// for the reference checks; the returned count is whatever checkReferences returns.
int validate(Node* program) {
    checkDeclarations(program);
    // checkReferences is declared in the internal check header.
    return checkReferences(program);
}
