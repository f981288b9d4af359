// Restoring a save into the running game. A save file is outside input, so the work is
// done in two passes: the first reads the whole file, resolves every name and gathers
// what is to change without touching the world, and refuses the file if anything in it
// cannot be restored; only then does the second pass write the world, which cannot fail.
//
// Keys and entries that are absent leave the state as it is. A value of the wrong JSON
// type is skipped for its key. Keys that name nothing in this game are passed over; a
// value that names a room, item, person, creature or vehicle this game does not have
// makes the save one for another game.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <unordered_map>
#include <unordered_set>

#include "player/runtime/flags.h"
#include "player/runtime/runtime.h"
#include "player/save/json.h"
#include "player/save/save.h"
#include "player/world/engine.h"
#include "player/world/internal.h"

namespace {

using json::Ref;

// Whole numbers read from a file are kept within what a double holds exactly.
constexpr double kWholeLimit = 9007199254740992.0;  // 2^53

// A number where the file has one: a JSON number, or the object {"r": n} the writer uses
// for NaN; nothing otherwise.
bool numberIn(Ref r, double& x) {
    if (r.isNumber()) {
        x = r.num();
        return true;
    }
    if (r.isObject()) {
        Ref inner = r.get("r");
        if (inner.isNumber()) {
            x = inner.num();
            return true;
        }
        if (inner.isString() && inner.str() == "NaN") {
            x = std::nan("");
            return true;
        }
    }
    return false;
}

// A number truncated to a whole number that stays exact.
int64_t wholeOf(double x) {
    if (std::isnan(x)) return 0;
    x = std::trunc(x);
    if (x > kWholeLimit) x = kWholeLimit;
    if (x < -kWholeLimit) x = -kWholeLimit;
    return static_cast<int64_t>(x);
}

// The low 32 bits of a number truncated to a whole number.
uint32_t low32(double x) {
    if (!std::isfinite(x)) return 0;
    double r = std::fmod(std::trunc(x), 4294967296.0);
    if (r < 0) r += 4294967296.0;
    return static_cast<uint32_t>(r);
}

// A JSON value as a game value: null and anything unknown give 0, a number is real when
// its text had a fraction or an exponent (or it is not whole), an object gives the real
// number under "r" (NaN for "NaN"), or 0. `failed` is set when the memory limit of game
// values refused a text or a list.
Value toValue(Ref r, bool& failed) {
    switch (r.kind()) {
    case json::Kind::True: return vbool(1);
    case json::Kind::False: return vbool(0);
    case json::Kind::String: {
        Value v = vstr(r.str());
        if (v.str().size() != r.str().size()) failed = true;
        return v;
    }
    case json::Kind::Number: return Value::number(r.num(), r.real() || !valueIsWhole(r.num()));
    case json::Kind::Array: {
        std::vector<Value> items;
        items.reserve(r.size());
        r.forEach([&](Ref e) { items.push_back(toValue(e, failed)); });
        Value list = vlistOf(std::move(items));
        if (list.listSize() != r.size()) failed = true;
        return list;
    }
    case json::Kind::Object: {
        double x = 0;
        return numberIn(r, x) ? vreal(x) : Value();
    }
    default: return Value();
    }
}

// The title as the caller may show it: at most 255 bytes, not cut inside a character.
std::string cutTitle(std::string_view title) {
    size_t n = title.size();
    if (n > 255) {
        n = 255;
        while (n > 0 && (static_cast<unsigned char>(title[n]) & 0xC0) == 0x80) n--;
    }
    return std::string(title.substr(0, n));
}

// Everything a restore will change, gathered before the first change.
struct Plan {
    int32_t currentRoom = -1;
    bool hasCurrentRoom = false;
    bool hasAskedFrom = false;
    int32_t askedFrom = -1;
    bool hasVehicleAt = false;
    std::vector<int32_t> vehicleAt;  // per vehicle
    // Per vehicle, for each of the three kinds of thing (given: the key was an object).
    struct VehicleLists {
        bool given = false;
        std::vector<IdList> lists;
    } vehicleItems, vehicleNpcs, vehicleEnemies;
    int32_t inVehicle = -1;
    bool hasTurn = false, hasElapsed = false, hasRng = false, hasFinished = false;
    int64_t turn = 0, elapsed = 0;
    uint32_t rng = 0;
    bool finished = false;
    bool hasInventory = false;
    IdList inventory;
    bool hasTopics = false, hasHidden = false, hasShown = false;
    StrVec askedTopics, helpHidden, helpShown;
    bool hasPlayer[6] = {};
    double player[6] = {};
    bool hasWeapon = false, hasArmor = false;
    int32_t weapon = -1, armor = -1;
    std::vector<std::pair<int32_t, double>> stats, statMaxes;
    // A flag's new contents: slots [0, values.size()) are replaced; a growing flag is
    // rebuilt first (rebuilt: values holds every slot, slotCount and columns its shape).
    struct FlagSlots {
        int32_t flag;  // -1: a flag the game made while playing, to be made again
        bool rebuilt;
        int32_t slotCount, columns;
        std::vector<Value> values;
        std::string name;  // of a flag to be made
    };
    std::vector<FlagSlots> flags;
    bool valuesFailed = false;  // the memory limit of game values refused one
    std::vector<std::pair<int32_t, IdList>> roomItems, roomEnemies, roomNpcs, contents;
    std::vector<std::pair<int32_t, StrVec>> exitShut;
    bool hasExitAdded = false;
    std::vector<std::pair<int32_t, std::vector<AddedExit>>> exitAdded;
    std::vector<std::pair<int32_t, int64_t>> itemUses;
    struct Props {
        int32_t item;
        bool hasDamage, hasDefense;
        double damage, defense;
    };
    std::vector<Props> itemProps;
    struct Count {
        int where;
        int32_t place;
        int64_t n;
    };
    struct Counts {
        int32_t item;
        std::vector<Count> at;
    };
    std::vector<Counts> itemCounts;
    std::vector<std::pair<int32_t, bool>> openItems;
    struct Creature {
        int32_t enemy;
        bool has[4];
        double value[4];
        bool hasTitle;
        std::string title;
    };
    std::vector<Creature> enemies;
};

constexpr const char* kPlayerKeys[6] = {"hp", "maxHp", "attack", "defense", "score", "maxScore"};

// Reads a save into a plan. False when a name in it names nothing of its kind here.
class Reader {
public:
    explicit Reader(Plan& plan) : p_(plan) {}

    bool read(Ref top) {
        Ref r;
        if ((r = top.get("askedFrom")).isString()) {
            p_.hasAskedFrom = true;
            if (!room(r.str(), p_.askedFrom)) return false;
        }
        if ((r = top.get("vehicleAt")).isObject()) {
            p_.hasVehicleAt = true;
            p_.vehicleAt.assign(G->vehicles.size(), -1);
            bool ok = true;
            eachKnown(r, vehicleId, G->vehicles.size(), [&](int32_t v, Ref at) {
                if (at.isString() && !room(at.str(), p_.vehicleAt[static_cast<size_t>(v)])) ok = false;
            });
            if (!ok) return false;
        }
        if (!vehicleLists(top.get("vehicleItems"), p_.vehicleItems, itemId)) return false;
        if (!vehicleLists(top.get("vehicleNpcs"), p_.vehicleNpcs, npcId)) return false;
        if (!vehicleLists(top.get("vehicleEnemies"), p_.vehicleEnemies, enemyId)) return false;
        if ((r = top.get("inVehicle")).isString() && !r.str().empty()) p_.inVehicle = vehicleId(r.str());

        double x = 0;
        if (numberIn(top.get("turn"), x)) p_.hasTurn = true, p_.turn = wholeOf(x);
        if (numberIn(top.get("elapsed"), x) && x > 0) p_.hasElapsed = true, p_.elapsed = wholeOf(x);
        if (numberIn(top.get("rngState"), x)) p_.hasRng = true, p_.rng = low32(x);
        if ((r = top.get("finished")).isBool()) p_.hasFinished = true, p_.finished = r.kind() == json::Kind::True;

        if ((r = top.get("inventory")).isArray()) {
            p_.hasInventory = true;
            if (!names(r, itemId, p_.inventory)) return false;
        }
        strings(top.get("askedTopics"), p_.hasTopics, p_.askedTopics);
        strings(top.get("helpHidden"), p_.hasHidden, p_.helpHidden);
        strings(top.get("helpShown"), p_.hasShown, p_.helpShown);

        if ((r = top.get("player")).isObject())
            for (int k = 0; k < 6; k++) {
                Ref v = r.get(kPlayerKeys[k]);
                if (!v) continue;
                p_.hasPlayer[k] = true;
                if (!numberIn(v, p_.player[k])) p_.player[k] = 0;
            }
        if (!equipped(top.get("equippedWeapon"), p_.hasWeapon, p_.weapon)) return false;
        if (!equipped(top.get("equippedArmor"), p_.hasArmor, p_.armor)) return false;
        statNumbers(top.get("stats"), p_.stats);
        statNumbers(top.get("statMaxes"), p_.statMaxes);
        flags(top.get("flags"));

        if (!roomLists(top.get("roomItems"), p_.roomItems, itemId)) return false;
        if (!roomLists(top.get("roomEnemies"), p_.roomEnemies, enemyId)) return false;
        if (!roomLists(top.get("roomNpcs"), p_.roomNpcs, npcId)) return false;
        eachKnown(top.get("exitShut"), roomId, G->rooms.size(), [&](int32_t room, Ref list) {
            if (!list.isArray()) return;
            StrVec dirs;
            list.forEach([&](Ref d) {
                if (d.isString()) sv_push(dirs, d.str());
            });
            p_.exitShut.emplace_back(room, std::move(dirs));
        });
        if ((r = top.get("exitAdded"))) {
            p_.hasExitAdded = true;
            if (!exitsAdded(r)) return false;
        }

        eachKnown(top.get("itemUses"), itemId, G->items.size(), [&](int32_t item, Ref v) {
            double n = 0;
            if (itemAt(item).uses && numberIn(v, n)) p_.itemUses.emplace_back(item, wholeOf(n));
        });
        eachKnown(top.get("itemProps"), itemId, G->items.size(), [&](int32_t item, Ref v) {
            if (!v.isObject()) return;
            Plan::Props props{item, false, false, 0, 0};
            props.hasDamage = numberIn(v.get("damage"), props.damage);
            props.hasDefense = numberIn(v.get("defense"), props.defense);
            if (props.hasDamage || props.hasDefense) p_.itemProps.push_back(props);
        });
        counts(top.get("itemCounts"));
        eachKnown(top.get("openItems"), itemId, G->items.size(), [&](int32_t item, Ref v) {
            if (itemAt(item).openable && v.isBool()) p_.openItems.emplace_back(item, v.kind() == json::Kind::True);
        });
        bool ok = true;
        eachKnown(top.get("contents"), itemId, G->items.size(), [&](int32_t item, Ref list) {
            if (!ok || !itemAt(item).container || !list.isArray()) return;
            IdList ids;
            if (!names(list, itemId, ids)) ok = false;
            else p_.contents.emplace_back(item, std::move(ids));
        });
        if (!ok) return false;
        creatures(top.get("enemies"));
        return true;
    }

private:
    // A room named by a value: "" is none; a name that is no room fails.
    static bool room(std::string_view name, int32_t& id) {
        id = name.empty() ? -1 : roomId(name);
        return name.empty() || id >= 0;
    }

    // Calls fn(id, value) for the first member of each key that names something by
    // lookup (its position below count); other keys are passed over.
    template <class Lookup, class F> void eachKnown(Ref object, Lookup lookup, size_t count, F&& fn) {
        if (!object.isObject()) return;
        seen_.assign(count, 0);
        object.forEachMember([&](std::string_view key, Ref value) {
            int32_t id = lookup(key);
            if (id < 0 || static_cast<size_t>(id) >= count || seen_[static_cast<size_t>(id)]) return;
            seen_[static_cast<size_t>(id)] = 1;
            fn(id, value);
        });
    }

    // The string elements of an array as things of one kind; false when one names
    // nothing of that kind.
    template <class Lookup> static bool names(Ref list, Lookup lookup, IdList& out) {
        bool ok = true;
        out.reserve(list.size());
        list.forEach([&](Ref e) {
            if (!ok || !e.isString()) return;
            int32_t id = lookup(e.str());
            if (id < 0) ok = false;
            else out.push_back(id);
        });
        return ok;
    }

    static void strings(Ref list, bool& has, StrVec& out) {
        if (!list.isArray()) return;
        has = true;
        list.forEach([&](Ref e) {
            if (e.isString()) sv_push(out, e.str());
        });
    }

    template <class Lookup> bool vehicleLists(Ref object, Plan::VehicleLists& into, Lookup lookup) {
        if (!object.isObject()) return true;
        into.given = true;
        into.lists.assign(G->vehicles.size(), IdList());
        bool ok = true;
        eachKnown(object, vehicleId, G->vehicles.size(), [&](int32_t v, Ref list) {
            if (ok && list.isArray() && !names(list, lookup, into.lists[static_cast<size_t>(v)])) ok = false;
        });
        return ok;
    }

    template <class Lookup> bool roomLists(Ref object, std::vector<std::pair<int32_t, IdList>>& into, Lookup lookup) {
        bool ok = true;
        eachKnown(object, roomId, G->rooms.size(), [&](int32_t room, Ref list) {
            if (!ok || !list.isArray()) return;
            IdList ids;
            if (!names(list, lookup, ids)) ok = false;
            else into.emplace_back(room, std::move(ids));
        });
        return ok;
    }

    static bool equipped(Ref r, bool& has, int32_t& item) {
        if (!r) return true;
        has = true;
        item = -1;
        if (!r.isString() || r.str().empty()) return true;
        item = itemId(r.str());
        return item >= 0;
    }

    void statNumbers(Ref object, std::vector<std::pair<int32_t, double>>& into) {
        if (!object.isObject()) return;
        seen_.assign(G->stats.size(), 0);
        object.forEachMember([&](std::string_view key, Ref value) {
            auto it = W->statByName.find(key);
            if (it == W->statByName.end() || seen_[static_cast<size_t>(it->second)]) return;
            seen_[static_cast<size_t>(it->second)] = 1;
            double x = 0;
            if (numberIn(value, x)) into.emplace_back(it->second, x);
        });
    }

    // Flags by name. A name that is no flag of the game is a flag the game made while
    // playing (by setting a name nothing had): it is made again, holding one value.
    void flags(Ref object) {
        if (!object.isObject()) return;
        std::unordered_map<std::string_view, int32_t> byName;
        byName.reserve(W->flags.size());
        for (size_t i = 0; i < W->flags.size(); i++)
            if (W->flags[i].name) byName.emplace(W->flags[i].name, static_cast<int32_t>(i));
        std::unordered_set<std::string_view> made;
        seen_.assign(W->flags.size(), 0);
        object.forEachMember([&](std::string_view key, Ref value) {
            auto it = byName.find(key);
            if (it != byName.end()) {
                if (seen_[static_cast<size_t>(it->second)]) return;
                seen_[static_cast<size_t>(it->second)] = 1;
                p_.flags.push_back(flagSlots(it->second, value));
                return;
            }
            if (key.empty() || key.find('\0') != std::string_view::npos || !made.insert(key).second) return;
            Plan::FlagSlots fresh{-1, false, 1, 0, {}, std::string(key)};
            fresh.values.push_back(toValue(value, p_.valuesFailed));
            p_.flags.push_back(std::move(fresh));
        });
    }

    // A flag's slots from a save: an array rebuilds a growing flag with that many slots
    // (as many as growing could give it, and a growing table square) and fills the slots
    // in order; any other value, or any value for a one-value flag, sets slot 0.
    Plan::FlagSlots flagSlots(int32_t flag, Ref value) {
        const FlagState& f = W->flags[static_cast<size_t>(flag)];
        Plan::FlagSlots out{flag, false, f.slotCount, f.columns, {}, {}};
        if (!value.isArray() || f.shape == 0) {
            out.values.push_back(toValue(value, p_.valuesFailed));
            return out;
        }
        int64_t n = value.size();
        if (f.shape == 3 || f.shape == 4) {
            int64_t per = f.initial.isList() ? std::max(1, vlist_count(f.initial)) : 1;
            n = std::min(n, int64_t{MAX_FLAG_VALUES_GROWN} / per);
            int64_t side = 0;
            if (f.shape == 4) {
                while ((side + 1) * (side + 1) <= n) side++;
                n = side * side;
            }
            out.rebuilt = true;
            out.slotCount = static_cast<int32_t>(n);
            out.columns = static_cast<int32_t>(side);
            out.values.reserve(static_cast<size_t>(n));
        }
        int64_t take = std::min<int64_t>(out.slotCount, value.size());
        value.forEach([&](Ref e) {
            if (static_cast<int64_t>(out.values.size()) < take) out.values.push_back(toValue(e, p_.valuesFailed));
        });
        while (out.rebuilt && static_cast<int64_t>(out.values.size()) < n) out.values.push_back(f.initial);
        return out;
    }

    // Direction and target alternately; a pair that is not two non-empty strings is
    // passed over, a target that is no room fails.
    bool exitsAdded(Ref object) {
        bool ok = true;
        eachKnown(object, roomId, G->rooms.size(), [&](int32_t room, Ref list) {
            if (!ok || !list.isArray()) return;
            std::vector<AddedExit> pairs;
            Ref direction;
            list.forEach([&](Ref e) {
                if (!direction) {
                    direction = e;
                    return;
                }
                if (direction.isString() && e.isString() && !direction.str().empty() && !e.str().empty()) {
                    int32_t to = roomId(e.str());
                    if (to < 0) ok = false;
                    else pairs.push_back(AddedExit{std::string(direction.str()), to});
                }
                direction = Ref();
            });
            p_.exitAdded.emplace_back(room, std::move(pairs));
        });
        return ok;
    }

    // Stack counts: "" is the carried count, then room names, then container names.
    void counts(Ref object) {
        eachKnown(object, itemId, G->items.size(), [&](int32_t item, Ref places) {
            if (W->stackSize[static_cast<size_t>(item)] == 0 || !places.isObject()) return;
            Plan::Counts c{item, {}};
            // Each place's first entry counts; the carried count is place -1.
            std::unordered_set<uint64_t> done;
            places.forEachMember([&](std::string_view key, Ref v) {
                int where = AT_INVENTORY;
                int32_t place = -1;
                if (!key.empty()) {
                    if ((place = roomId(key)) >= 0) where = AT_ROOM;
                    else if ((place = itemId(key)) >= 0) where = AT_CONTAINER;
                    else return;
                }
                uint64_t id = (static_cast<uint64_t>(where) << 32) | static_cast<uint32_t>(place);
                if (!done.insert(id).second) return;
                double x = 0;
                if (numberIn(v, x)) c.at.push_back(Plan::Count{where, place, wholeOf(x)});
            });
            p_.itemCounts.push_back(std::move(c));
        });
    }

    void creatures(Ref object) {
        static constexpr const char* kKeys[4] = {"hp", "maxHp", "attack", "defense"};
        eachKnown(object, enemyId, G->enemies.size(), [&](int32_t enemy, Ref v) {
            if (!v.isObject()) return;
            Plan::Creature c{enemy, {}, {}, false, {}};
            for (int k = 0; k < 4; k++) {
                Ref n = v.get(kKeys[k]);
                if (!n) continue;
                c.has[k] = true;
                if (!numberIn(n, c.value[k])) c.value[k] = 0;
            }
            Ref title = v.get("title");
            if (title.isString()) c.hasTitle = true, c.title = title.str();
            p_.enemies.push_back(std::move(c));
        });
    }

    Plan& p_;
    std::vector<uint8_t> seen_;
};

void apply(Plan& p) {
    World& w = *W;
    if (p.hasCurrentRoom) w.currentRoom = p.currentRoom;
    if (p.hasAskedFrom) g_askedFrom = p.askedFrom;
    if (p.hasVehicleAt)
        for (size_t v = 0; v < p.vehicleAt.size(); v++) parkVehicle(static_cast<int32_t>(v), p.vehicleAt[v]);
    if (p.vehicleItems.given)
        for (size_t v = 0; v < p.vehicleItems.lists.size(); v++)
            itemListSet(AT_VEHICLE, static_cast<int32_t>(v), p.vehicleItems.lists[v]);
    if (p.vehicleNpcs.given)
        for (size_t v = 0; v < p.vehicleNpcs.lists.size(); v++)
            castListSet(PlaceRef::vehicle(static_cast<int32_t>(v)), false, p.vehicleNpcs.lists[v]);
    if (p.vehicleEnemies.given)
        for (size_t v = 0; v < p.vehicleEnemies.lists.size(); v++)
            castListSet(PlaceRef::vehicle(static_cast<int32_t>(v)), true, p.vehicleEnemies.lists[v]);
    w.inVehicle = p.inVehicle;

    if (p.hasTurn) w.turn = p.turn;
    worldResetElapsed();
    if (p.hasElapsed) w.elapsedBase = p.elapsed;
    if (p.hasRng) w.rngState = p.rng;
    if (p.hasFinished) w.finished = p.finished;

    if (p.hasInventory) itemListSet(AT_INVENTORY, -1, p.inventory);
    if (p.hasTopics) w.askedTopics = p.askedTopics;
    if (p.hasHidden) w.helpHidden = p.helpHidden;
    if (p.hasShown) w.helpShown = p.helpShown;
    double* player[6] = {&w.hp, &w.maxHp, &w.attack, &w.defense, &w.score, &w.maxScore};
    for (int k = 0; k < 6; k++)
        if (p.hasPlayer[k]) *player[k] = p.player[k];
    if (p.hasWeapon) w.equippedWeapon = p.weapon;
    if (p.hasArmor) w.equippedArmor = p.armor;
    for (const auto& [stat, x] : p.stats) w.stats[static_cast<size_t>(stat)] = x;
    for (const auto& [stat, x] : p.statMaxes) w.statMaxes[static_cast<size_t>(stat)] = x;
    bool madeFlags = false;
    for (Plan::FlagSlots& fs : p.flags) {
        if (fs.flag < 0) {
            FlagState f;
            f.ownedName = std::make_unique<char[]>(fs.name.size() + 1);
            std::memcpy(f.ownedName.get(), fs.name.c_str(), fs.name.size() + 1);
            f.name = f.ownedName.get();
            f.slotCount = 1;
            f.slots = std::move(fs.values);
            w.flags.push_back(std::move(f));
            madeFlags = true;
            continue;
        }
        FlagState& f = w.flags[static_cast<size_t>(fs.flag)];
        if (fs.rebuilt) {
            f.slotCount = fs.slotCount;
            f.columns = fs.columns;
            f.slots = std::move(fs.values);
            if (f.slots.empty()) f.slots.emplace_back();
            continue;
        }
        if (f.slots.empty()) f.slots.emplace_back();
        for (size_t i = 0; i < fs.values.size() && i < f.slots.size(); i++) f.slots[i] = std::move(fs.values[i]);
    }
    if (madeFlags) flagIndexInvalidate();

    for (auto& [room, ids] : p.roomItems) itemListSet(AT_ROOM, room, std::move(ids));
    for (auto& [room, ids] : p.roomEnemies) castListSet(PlaceRef::room(room), true, std::move(ids));
    for (auto& [room, ids] : p.roomNpcs) castListSet(PlaceRef::room(room), false, std::move(ids));
    for (auto& [room, dirs] : p.exitShut) w.exitShut[static_cast<size_t>(room)] = std::move(dirs);
    if (p.hasExitAdded) {
        for (auto& added : w.exitAdded) added.clear();
        for (const auto& [room, pairs] : p.exitAdded)
            for (const AddedExit& a : pairs) exitOpen(room, a.direction, a.target);
    }

    for (const auto& [item, n] : p.itemUses) w.itemUses[static_cast<size_t>(item)] = n;
    std::fill(w.damageOverridden.begin(), w.damageOverridden.end(), 0);
    std::fill(w.defenseOverridden.begin(), w.defenseOverridden.end(), 0);
    for (const Plan::Props& props : p.itemProps) {
        size_t i = static_cast<size_t>(props.item);
        if (props.hasDamage) w.damageOverride[i] = props.damage, w.damageOverridden[i] = 1;
        if (props.hasDefense) w.defenseOverride[i] = props.defense, w.defenseOverridden[i] = 1;
    }
    for (const Plan::Counts& c : p.itemCounts) {
        countSetQuiet(AT_INVENTORY, -1, c.item, 0);
        Holdings old = w.countHeld[static_cast<size_t>(c.item)];
        for (const Holding& h : old) countSetQuiet(h.where, h.place, c.item, 0);
        for (const Plan::Count& at : c.at) countSetQuiet(at.where, at.place, c.item, at.n);
    }
    for (const auto& [item, open] : p.openItems) w.openItems[static_cast<size_t>(item)] = open ? 1 : 0;
    for (auto& [item, ids] : p.contents) itemListSet(AT_CONTAINER, item, std::move(ids));

    for (const Plan::Creature& c : p.enemies) {
        EnemyState& s = w.enemies[static_cast<size_t>(c.enemy)];
        double* field[4] = {&s.hp, &s.maxHp, &s.attack, &s.defense};
        for (int k = 0; k < 4; k++)
            if (c.has[k]) *field[k] = c.value[k];
        if (c.hasTitle) s.title = c.title, s.hasTitle = true;
    }

    w.currentRegion = regionHere(w.currentRoom);
    // A story restored to before its end has not had its end announced.
    if (!w.finished) g_endAnnounced = false;
}

}  // namespace

int worldLoadJSON(std::string_view text, std::optional<std::string>* savedTitle) {
    if (savedTitle) savedTitle->reset();
    if (!G || !W) return 0;
    Plan plan;
    try {
        json::Document doc;
        if (!doc.parse(text)) return 0;
        Ref top = doc.root();
        if (!top.isObject()) return 0;

        Ref title = top.get("gameTitle");
        if (title.isString() && G->title && title.str() != G->title) {
            if (savedTitle) *savedTitle = cutTitle(title.str());
            return -1;
        }
        if (Ref room = top.get("currentRoom")) {
            if (!room.isString()) return -1;
            plan.hasCurrentRoom = true;
            plan.currentRoom = roomId(room.str());
            if (plan.currentRoom < 0) return -1;
        }
        // A value the memory limit refuses makes the file one that cannot be restored; the
        // limit's own message is kept back, since nothing is left half made.
        struct Quiet {
            bool was = g_valueMemoryReported;
            Quiet() { g_valueMemoryReported = true; }
            ~Quiet() { g_valueMemoryReported = was; }
        } quiet;
        Reader reader(plan);
        if (!reader.read(top)) return -1;
        if (plan.valuesFailed) return 0;
    } catch (const std::bad_alloc&) {
        // Reading is where a large file takes memory; one too large to take in is
        // refused before anything changed.
        return 0;
    }
    apply(plan);
    return 1;
}
