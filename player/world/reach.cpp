// Names and reach: which item, person, creature or vehicle a typed phrase means, what the
// player can touch, and who is present. Every list walked here is one place's list, so
// the cost follows what is around the player, not the size of the world.
#include <algorithm>

#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/world/command.h"
#include "player/world/engine.h"
#include "player/world/internal.h"

// The item "it" stands for. It is set by each unique match in resolveIn and used there only while
// it is still in the pool.
int32_t g_lastNoun = -1;
// Set by resolveIn when a phrase matches several items, and cleared at the start of each resolveIn
// call.
bool g_ambiguous = false;
// The titles of the matching items from the last ambiguous resolve, in pool order, for
// reportAmbiguity.
std::vector<std::string> g_ambiguousWith;

namespace {

// Each article ends with a space, so a bare "the" or a word such as "anvil" is not taken as an
// article.
constexpr std::string_view kArticles[] = {"the ", "a ", "an ", "some ", "my "};

// Aliases are folded before the comparison; the phrase is expected to be folded already.
bool hasAlias(const StrVec& aliases, std::string_view phrase) {
    for (const std::string& a : aliases.items)
        if (commandFold(a) == phrase) return true;
    return false;
}

// The phrase equals the folded title, whole or without its leading article.
bool titleAnswers(std::string_view title, std::string_view phrase) {
    std::string t = commandFold(title);
    if (t == phrase) return true;
    size_t a = articleLength(t);
    return a > 0 && std::string_view(t).substr(a) == phrase;
}

// One pass of resolveIn: the distinct matching names, in list order.
IdList matchesAmong(std::string_view phrase, const IdList& names) {
    IdList found;
    for (int32_t id : names) {
        if (std::find(found.begin(), found.end(), id) != found.end()) continue;
        if (matchesItem(id, phrase)) found.push_back(id);
    }
    return found;
}

// n is fixed before the loop, so contents appended here are not opened in turn; only one level of
// containers is added.
void appendContents(IdList& out) {
    size_t n = out.size();
    for (size_t i = 0; i < n; i++) {
        int32_t c = out[i];
        if (!containerIsOpen(c)) continue;
        const PlaceList* inside = itemListAt(AT_CONTAINER, c);
        out.insert(out.end(), inside->begin(), inside->end());
    }
}

void appendList(IdList& out, const PlaceList* list) {
    if (list) out.insert(out.end(), list->begin(), list->end());
}

bool enemyAlive(int32_t e) {
    const EnemyState* s = enemyInst(e);
    return s && s->hp > 0;
}

// The name must match exactly. A title (when set and not empty) matches folded, with or without
// its article, and aliases match folded.
bool enemyAnswersTo(int32_t e, std::string_view phrase) {
    if (enemyAt(e).name && phrase == enemyAt(e).name) return true;
    const EnemyState& s = W->enemies[static_cast<size_t>(e)];
    if (s.hasTitle && !s.title.empty() && titleAnswers(s.title, phrase)) return true;
    return hasAlias(W->enemyAliases[static_cast<size_t>(e)], phrase);
}

bool vehicleTitleAnswers(int32_t v, std::string_view phrase) {
    return vehicleAt(v).title && titleAnswers(evalText(vehicleAt(v).title), phrase);
}

}  // namespace

// Returns the article's length including its space, or 0. "the lamp" gives 4, and "then" gives 0.
size_t articleLength(std::string_view phrase) {
    for (std::string_view a : kArticles)
        if (phrase.substr(0, a.size()) == a) return a.size();
    return 0;
}

// ---- Items ------------------------------------------------------------------------------------

bool matchesItem(int32_t item, std::string_view phrase) {
    if (!W || !validItem(item)) return false;
    const Item& it = itemAt(item);
    if (it.name && phrase == it.name) return true;
    std::string t = commandFold(itemTitle(item));
    size_t a = articleLength(t);
    if (phrase == t || (a > 0 && std::string_view(t).substr(a) == phrase)) return true;
    return hasAlias(W->itemAliases[static_cast<size_t>(item)], phrase);
}

// "it" resolves only while the last noun is in the pool. Pass 0 tries the whole phrase and pass 1
// tries it without its article. A single match wins and becomes "it". Several matches record their
// titles, set g_ambiguous and return -1 at once, without trying the shorter phrase.
int32_t resolveIn(std::string_view phrase, const IdList& names) {
    g_ambiguous = false;
    if (phrase.empty()) return -1;
    if (phrase == "it" && g_lastNoun >= 0 && std::find(names.begin(), names.end(), g_lastNoun) != names.end())
        return g_lastNoun;
    for (int pass = 0; pass < 2; pass++) {
        IdList found = matchesAmong(phrase, names);
        if (found.size() == 1) {
            g_lastNoun = found[0];
            return found[0];
        }
        if (found.size() > 1) {
            g_ambiguousWith.clear();
            for (int32_t id : found) g_ambiguousWith.push_back(itemTitle(id));
            g_ambiguous = true;
            return -1;
        }
        size_t a = articleLength(phrase);
        if (pass == 1 || a == 0) break;
        phrase = phrase.substr(a);
    }
    return -1;
}

// Sets g_chainStop and joins the titles with commas and a final "or". Lamp, key and coin give
// "Which do you mean: lamp, key or coin?".
void reportAmbiguity() {
    g_chainStop = true;
    std::string list;
    size_t n = g_ambiguousWith.size();
    for (size_t i = 0; i < n; i++) {
        if (i > 0) list += i + 1 == n ? " or " : ", ";
        list += g_ambiguousWith[i];
    }
    outLine("Which do you mean: %s?", list.c_str());
}

// A dark room yields nothing, not even items riding along. A sealed vehicle hides the room floor,
// and an outer room is added only when the hull room sees out.
IdList takePool() {
    IdList out;
    if (!W || currentRoomDark()) return out;
    if (!vehicleSealed()) appendList(out, itemListAt(AT_ROOM, W->currentRoom));
    appendList(out, ridingItems());
    if (hullRoomSeesOut()) appendList(out, itemListAt(AT_ROOM, hullOuterRoom()));
    return out;
}

// The inventory comes first, then the surroundings, then the contents of any open container among
// both.
IdList reachable() {
    IdList out;
    if (!W) return out;
    out = W->inventory.ids();
    IdList around = takePool();
    out.insert(out.end(), around.begin(), around.end());
    appendContents(out);
    return out;
}

// Outside a vehicle everything counts as within reach, and so does everything when the player's
// spot reaches out. Otherwise the item, or an open container holding it, must be carried, or (when
// lit) be loose in the hull room or listed in the vehicle.
bool withinReach(int32_t item) {
    if (!W) return false;
    int32_t v = playerVehicle();
    if (v < 0) return true;
    bool hull = playerInHullRoom();
    if (hull ? hullRoomReachesOut() : vehicleReachesOut()) return true;
    bool dark = currentRoomDark();
    auto near = [&](int32_t thing) {
        if (carrying(thing)) return true;
        if (dark) return false;
        return hull ? itemLooseIn(thing, W->currentRoom) : itemListHas(AT_VEHICLE, v, thing);
    };
    if (near(item)) return true;
    for (const Holding& h : itemHoldings(item))
        if (h.where == AT_CONTAINER && containerIsOpen(h.place) && near(h.place)) return true;
    return false;
}

// A place with both a reachesOutIf and a reachesOutElse shows its own text; for a vehicle this
// applies only when it is not sealed. Otherwise the player is told to get out of a vehicle, or to
// get off it from a hull room.
void sayOutOfReach() {
    int32_t v = playerVehicle();
    if (!playerInHullRoom()) {
        if (v < 0) {
            outLine("You would have to get out of %s first.", "it");
            return;
        }
        const Vehicle& veh = vehicleAt(v);
        if (veh.reachesOutIf && veh.reachesOutElse && !vehicleSealed()) {
            outText(veh.reachesOutElse);
            return;
        }
        outLine("You would have to get out of %s first.", vehicleTitle(v).c_str());
        return;
    }
    const Room& h = roomAt(W->currentRoom);
    if (h.reachesOutIf && h.reachesOutElse) {
        outText(h.reachesOutElse);
        return;
    }
    outLine("You would have to get off %s first.", v >= 0 ? vehicleTitle(v).c_str() : "it");
}

// The outer room is chosen only when the item is not loose here, the hull reaches out, and the
// item is loose outside; otherwise the answer is the current room.
int32_t itemFloor(int32_t item) {
    if (!W) return -1;
    int32_t here = W->currentRoom;
    if (!itemLooseIn(item, here) && hullRoomReachesOut()) {
        int32_t outer = hullOuterRoom();
        if (itemLooseIn(item, outer)) return outer;
    }
    return here;
}

// The verb runs once on the whole phrase when there is at most one noun, or when the whole phrase
// names an item or is ambiguous. Otherwise it runs once per noun: "lamp and key" with no item of
// that name runs the verb twice.
void eachObject(void (*verb)(std::string_view), std::string_view phrase, const std::vector<std::string>& nouns,
                const IdList& names) {
    if (nouns.size() <= 1 || resolveIn(phrase, names) >= 0 || g_ambiguous) {
        verb(phrase);
        return;
    }
    for (const std::string& noun : nouns) verb(noun);
}

// The reachable pool is built only when there is more than one noun, since eachObject does not
// resolve otherwise.
void reachEach(void (*verb)(std::string_view), std::string_view phrase, const std::vector<std::string>& nouns) {
    eachObject(verb, phrase, nouns, nouns.size() > 1 ? reachable() : IdList{});
}

// The three globals are saved and restored, so probing a phrase changes neither "it" nor a pending
// ambiguity list.
bool namesSomething(std::string_view phrase) {
    int32_t lastNoun = g_lastNoun;
    bool ambiguous = g_ambiguous;
    std::vector<std::string> with = g_ambiguousWith;
    bool names = resolveIn(phrase, reachable()) >= 0 || g_ambiguous || resolveNpc(phrase) >= 0 ||
                 resolveEnemy(phrase) >= 0 || resolveVehicleHere(phrase) >= 0;
    g_lastNoun = lastNoun;
    g_ambiguous = ambiguous;
    g_ambiguousWith = std::move(with);
    return names;
}

// Unlike namesSomething, this leaves resolveIn's update of g_lastNoun in place.
bool phraseIs(std::string_view phrase, int32_t item) {
    if (phrase.empty() || !W) return false;
    int32_t found = resolveIn(phrase, reachable());
    return found >= 0 && found == item;
}

bool phraseIsNpc(std::string_view phrase, int32_t npc) {
    if (phrase.empty()) return false;
    int32_t found = resolveNpc(phrase);
    return found >= 0 && found == npc;
}

bool phraseIsEnemy(std::string_view phrase, int32_t enemy) {
    if (phrase.empty()) return false;
    int32_t found = resolveEnemy(phrase);
    return found >= 0 && found == enemy;
}

// ---- Creatures present ----------------------------------------------------------------------------

int32_t resolveEnemy(std::string_view phrase) {
    // Dead creatures are skipped. The article-less pass runs only when the article is followed by
    // more text.
    if (phrase.empty() || !W || vehicleSealed()) return -1;
    IdList here = castWithin(true);
    for (int32_t e : here)
        if (enemyAlive(e) && enemyAnswersTo(e, phrase)) return e;
    size_t a = articleLength(phrase);
    if (a > 0 && a < phrase.size())
        for (int32_t e : here)
            if (enemyAlive(e) && enemyAnswersTo(e, phrase.substr(a))) return e;
    return -1;
}

// ---- Vehicles here --------------------------------------------------------------------------------

bool vehicleAnsweredBy(int32_t vehicle, std::string_view phrase) {
    if (!W || !validVehicle(vehicle)) return false;
    if (vehicleAt(vehicle).name && phrase == vehicleAt(vehicle).name) return true;
    for (const std::string& a : W->vehicleAliases[static_cast<size_t>(vehicle)].items)
        if (a == phrase) return true;
    return false;
}

// When the phrase has no article, shortened equals phrase, so each test simply repeats. A dark
// room hides all vehicles.
int32_t resolveVehicleHere(std::string_view phrase) {
    if (phrase.empty() || !W || currentRoomDark()) return -1;
    size_t a = articleLength(phrase);
    std::string_view shortened = phrase.substr(a);
    for (int32_t v : W->vehicleAt.standingIn(W->currentRoom)) {
        if (vehicleAnsweredBy(v, phrase) || vehicleAnsweredBy(v, shortened)) return v;
        if (vehicleTitleAnswers(v, phrase) || vehicleTitleAnswers(v, shortened)) return v;
    }
    return -1;
}
