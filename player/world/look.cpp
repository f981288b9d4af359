// Looking: the room description, EXAMINE, the contents of containers, and the naming
// helpers that every message uses to say the name of a thing.
#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/world/command.h"
#include "player/world/engine.h"
#include "player/world/internal.h"
#include "player/world/verbs.h"

namespace {

// A null expression gives an empty string, so a thing with no title or plural is named "" rather
// than failing.
std::string exprText(const Expr* e) { return e ? evalText(e) : std::string(); }

// Joins parts with ", "; prints "<label>: <list>." when there is any.
void printList(const char* label, const std::vector<std::string>& parts) {
    // An empty list prints nothing at all, not even the label.
    if (parts.empty()) return;
    std::string list;
    // For example, {"a lamp", "a key"} with label "You see here" prints "You see here: a lamp, a
    // key."
    for (size_t i = 0; i < parts.size(); i++) {
        if (i > 0) list += ", ";
        list += parts[i];
    }
    outLine("%s: %s.", label, list.c_str());
}

// The description that applies: the text of the first "description when" whose
// condition holds, else the plain description; null when neither applies.
const Expr* chosenDescription(const std::vector<CondText>& whenTexts, const Expr* description) {
    // Conditions are tried in order and the first that holds wins, so later ones are never
    // evaluated once one is true.
    for (const CondText& w : whenTexts)
        if (evalTruth(w.cond)) return w.text;
    return description;
}

void printDescription(const std::vector<CondText>& whenTexts, const Expr* description) {
    if (const Expr* d = chosenDescription(whenTexts, description)) outText(d);
}

std::string hpText(double hp) { return numToString(hp); }

// A null list counts as no one alive. An enemy at 0 HP or below is treated as gone, so only a
// positive HP makes this true.
bool aliveIn(const PlaceList* list) {
    if (!list) return false;
    for (int32_t e : *list)
        if (W->enemies[static_cast<size_t>(e)].hp > 0) return true;
    return false;
}

// A title that is set and non-empty overrides the declared name at run time. With neither, the
// result is "".
std::string liveTitleOrName(int32_t e) {
    const EnemyState& s = W->enemies[static_cast<size_t>(e)];
    if (s.hasTitle && !s.title.empty()) return s.title;
    return enemyAt(e).name ? enemyAt(e).name : "";
}

// Each phrase is counted against this place, so a stack reads as a count with the plural rather
// than the single title.
std::vector<std::string> itemPhrases(const PlaceList* list, int where, int32_t place) {
    std::vector<std::string> out;
    if (list)
        for (int32_t item : *list) out.push_back(itemPhraseAt(where, place, item));
    return out;
}

std::vector<std::string> npcTitles(const PlaceList* list) {
    std::vector<std::string> out;
    if (list)
        for (int32_t p : *list) out.push_back(npcTitle(p));
    return out;
}

// Only enemies with HP above 0 are listed. An enemy at 12 HP reads as its title followed by its HP
// in parentheses.
std::vector<std::string> livingWithHp(const PlaceList* list) {
    std::vector<std::string> out;
    if (list)
        for (int32_t e : *list) {
            double hp = W->enemies[static_cast<size_t>(e)].hp;
            if (hp > 0) out.push_back(liveTitleOrName(e) + " (" + hpText(hp) + " HP)");
        }
    return out;
}

// "You see here", "Standing here", "Also here" and "Enemies here" for one room.
void describeRoomThings(int32_t room, bool withContents) {
    // With withContents set, each open container in the room that holds something gets its own
    // "Inside" line right after the item list.
    const PlaceList* items = itemListAt(AT_ROOM, room);
    printList("You see here", itemPhrases(items, AT_ROOM, room));
    if (withContents && items)
        for (int32_t item : *items)
            if (itemAt(item).container && containerIsOpen(item) && !itemListAt(AT_CONTAINER, item)->empty())
                describeContents(item);
    std::vector<std::string> vehicles;
    // The vehicle the player is in is left out, so it is not listed as standing beside them.
    for (int32_t v : W->vehicleAt.standingIn(room))
        if (v != W->inVehicle) vehicles.push_back(vehicleTitle(v));
    printList("Standing here", vehicles);
    printList("Also here", npcTitles(castListAt(PlaceRef::room(room), false)));
    printList("Enemies here", livingWithHp(castListAt(PlaceRef::room(room), true)));
}

// The first call, with index -1, only fills in the count. Each index is then fetched in turn, and
// exits that are shut or whose guard fails are dropped.
std::vector<std::string> openExits(int32_t room) {
    std::vector<std::string> out;
    int count = 0;
    exitAt(room, -1, &count);
    for (int n = 0; n < count; n++) {
        const char* name = exitAt(room, n, nullptr);
        if (name && roomExitOpen(room, name)) out.emplace_back(name);
    }
    return out;
}

// Cuts text to at most max bytes without splitting a UTF-8 character.
std::string cutUtf8(std::string text, size_t max) {
    // Text that already fits comes back unchanged.
    if (text.size() <= max) return text;
    size_t end = max;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) end--;
    text.resize(end);
    return text;
}

}  // namespace

// ---- Naming ---------------------------------------------------------------------------------

std::string itemTitle(int32_t item) { return G && validItem(item) ? exprText(itemAt(item).title) : std::string(); }
// Each of these naming helpers returns "" when no game is loaded or the index is out of range.
std::string npcTitle(int32_t npc) { return G && validNpc(npc) ? exprText(npcAt(npc).title) : std::string(); }
std::string roomTitleOf(int32_t room) { return G && validRoom(room) ? exprText(roomAt(room).title) : std::string(); }
std::string itemPlural(int32_t item) { return G && validItem(item) ? exprText(itemAt(item).plural) : std::string(); }

std::string enemyName(int32_t enemy) {
    if (!G || !validEnemy(enemy)) return "";
    // Once a world exists, the live title is used. Before that, only the declared name is
    // available.
    if (W) return liveTitleOrName(enemy);
    return enemyAt(enemy).name ? enemyAt(enemy).name : "";
}

std::string vehicleTitle(int32_t vehicle) {
    if (!G || !validVehicle(vehicle)) return "";
    std::string t = exprText(vehicleAt(vehicle).title);
    // A vehicle with an empty title falls back to its declared name.
    if (t.empty() && vehicleAt(vehicle).name) t = vehicleAt(vehicle).name;
    return t;
}

// The match ignores case and includes the trailing space. So "The Lamp" matches, but "theatre" and
// a bare "an" do not.
bool titleHasArticle(std::string_view text) {
    for (std::string_view a : {"the ", "a ", "an ", "some "}) {
        if (text.size() < a.size()) continue;
        bool same = true;
        for (size_t i = 0; i < a.size() && same; i++) {
            char c = text[i];
            // Only ASCII capitals are lowered; other bytes are compared as they are.
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            same = c == a[i];
        }
        if (same) return true;
    }
    return false;
}

// Examples: "the lamp" gives "The lamp", and "lamp" gives "The lamp". An empty title also takes
// the "The " branch, so out[0] is never read on an empty string. The result is capped at 255
// bytes.
std::string capPhrase(std::string_view text) {
    std::string out;
    if (titleHasArticle(text)) {
        out.assign(text);
        if (out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 32);
    } else {
        out = "The ";
        out.append(text);
    }
    return cutUtf8(std::move(out), 255);
}

// "lamp" becomes "the lamp", while "A Key" is kept as it is, mid-sentence.
std::string theTitle(std::string_view title) {
    std::string out = titleHasArticle(title) ? "" : "the ";
    out.append(title);
    return out;
}

std::string itemPhraseAt(int where, int32_t place, int32_t item) {
    if (!G || !validItem(item)) return "";
    int64_t count = itemCountAt(where, place, item);
    // The counted plural form is used only when the item stacks, more than one is here, and a
    // plural is declared. Three stacked coins read as "3 coins"; anything else gets the plain
    // title.
    if (W && W->stackSize[static_cast<size_t>(item)] != 0 && count > 1 && itemAt(item).plural)
        return std::to_string(count) + " " + itemPlural(item);
    return itemTitle(item);
}

// Inventory has no place index, hence -1.
std::string itemPhrase(int32_t item) { return itemPhraseAt(AT_INVENTORY, -1, item); }

// A room without a dark condition is always lit.
bool roomDark(int32_t room) { return G && validRoom(room) && roomAt(room).darkIf && evalTruth(roomAt(room).darkIf); }

bool currentRoomDark() { return W && roomDark(W->currentRoom); }

// ---- Describing -------------------------------------------------------------------------------

void describeContents(int32_t container) {
    // Non-containers produce no output.
    if (!G || !validItem(container) || !itemAt(container).container) return;
    std::string title = itemTitle(container);
    if (!containerIsOpen(container)) {
        outLine("%s is closed.", capPhrase(title).c_str());
        return;
    }
    const PlaceList* inside = itemListAt(AT_CONTAINER, container);
    if (inside->empty()) {
        outLine("%s is empty.", capPhrase(title).c_str());
        return;
    }
    std::string list;
    for (int32_t item : *inside) {
        if (!list.empty()) list += ", ";
        list += itemPhraseAt(AT_CONTAINER, container, item);
    }
    // For example: "Inside the box: a key, 2 coins."
    outLine("Inside %s: %s.", theTitle(title).c_str(), list.c_str());
}

// Output order is the inside of a roomless vehicle, the room, the view out of a hull room, the
// exits, and then the steering directions from the controls. Exits are listed even in the dark.
void look() {
    if (!W || !validRoom(W->currentRoom)) return;
    int32_t R = W->currentRoom;
    const Room& room = roomAt(R);
    bool dark = currentRoomDark();
    int32_t v = playerVehicle();

    bool sealed = false;
    // Only vehicles without rooms of their own get the INSIDE section.
    if (v >= 0 && !vehicleHasRooms(v)) {
        const Vehicle& veh = vehicleAt(v);
        bool bare = veh.bareIf && evalTruth(veh.bareIf);
        const Expr* desc = chosenDescription(veh.whenTexts, veh.description);
        const PlaceList* items = itemListAt(AT_VEHICLE, v);
        const PlaceList* npcs = castListAt(PlaceRef::vehicle(v), false);
        const PlaceList* foes = castListAt(PlaceRef::vehicle(v), true);
        // With no description and nothing to show, both the INSIDE and OUTSIDE headers are
        // skipped, so the room reads as if there were no vehicle.
        bool saysNothing = !desc && (dark || (items->empty() && npcs->empty() && !aliveIn(foes)));
        if (!bare && !saysNothing) {
            outLine("INSIDE %s", vehicleTitle(v).c_str());
            if (desc) outText(desc);
            if (!dark) {
                printList("In it", itemPhrases(items, AT_ROOM, R));
                std::vector<std::string> with;
                for (int32_t p : *npcs) with.push_back(npcTitle(p));
                printList("With you", with);
                printList("In here with you", livingWithHp(foes));
            }
            outRaw("");
        }
        // A sealed vehicle hides the surrounding room entirely; only the exits and steering lines
        // follow.
        sealed = vehicleSealed();
        if (!sealed && !saysNothing) outLine("OUTSIDE %s", vehicleTitle(v).c_str());
    }

    if (!sealed) {
        outRaw(roomTitleOf(R));
        printDescription(room.whenTexts, room.description);
        if (!dark) describeRoomThings(R, true);
    }

    // The outer room seen from a hull room lists its things without opening containers, and
    // nothing is listed if that room is dark.
    if (hullRoomSeesOut()) {
        int32_t outer = hullOuterRoom();
        if (validRoom(outer) && v >= 0) {
            outRaw("");
            outLine("OUTSIDE %s", vehicleTitle(v).c_str());
            outRaw(roomTitleOf(outer));
            printDescription(roomAt(outer).whenTexts, roomAt(outer).description);
            if (!roomDark(outer)) describeRoomThings(outer, false);
        }
    }

    printList("Exits", openExits(R));

    // At the controls, the exits of the room the vehicle stands in are shown, but only while the
    // vehicle can move.
    if (room.controls && v >= 0) {
        int32_t outer = vehicleRoom(v);
        const Vehicle& veh = vehicleAt(v);
        if (validRoom(outer) && (!veh.movesIf || evalTruth(veh.movesIf))) {
            std::vector<std::string> ways = openExits(outer);
            if (!ways.empty()) {
                const StrVec& steer = W->vehicleSteer[static_cast<size_t>(v)];
                // The first steer word, defaulting to "steer" and cut to 63 bytes, becomes the
                // label: "Steer: north, east."
                std::string word = cutUtf8(steer.items.empty() ? std::string("steer") : steer.items[0], 63);
                if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 32);
                printList(word.c_str(), ways);
            }
        }
    }
}

// Lookups run in a fixed order: vehicle here, enemy, reachable item, ambiguity, NPC. A match at an
// earlier step hides any later one with the same words.
void v_examine(std::string_view phrase) {
    if (!W) return;
    if (phrase.empty()) {
        outRaw("Examine what?");
        return;
    }
    std::string text(phrase);
    if (int32_t v = resolveVehicleHere(text); v >= 0) {
        const Vehicle& veh = vehicleAt(v);
        if (veh.examine) {
            outText(veh.examine);
        } else if (const Expr* d = chosenDescription(veh.whenTexts, veh.description)) {
            outText(d);
        } else {
            outLine("%s.", vehicleTitle(v).c_str());
        }
        return;
    }
    if (int32_t e = resolveEnemy(text); e >= 0) {
        std::string hp = hpText(W->enemies[static_cast<size_t>(e)].hp);
        if (enemyAt(e).examine)
            outLine("%s (%s HP)", evalText(enemyAt(e).examine).c_str(), hp.c_str());
        else
            outLine("It's %s. (%s HP)", enemyName(e).c_str(), hp.c_str());
        return;
    }
    int32_t item = resolveIn(text, reachable());
    // An item that resolves but is out of reach falls through to the NPC lookup rather than being
    // examined.
    if (item >= 0 && withinReach(item)) {
        if (itemAt(item).examine)
            outText(itemAt(item).examine);
        else
            outLine("It's %s. Nothing special.", itemTitle(item).c_str());
        // A container follows its description with its contents, or with a closed or empty line.
        if (itemAt(item).container) describeContents(item);
        return;
    }
    // Ambiguity is reported only when no item resolved, and before NPCs are tried.
    if (item < 0 && g_ambiguous) {
        reportAmbiguity();
        return;
    }
    if (int32_t p = resolveNpc(text); p >= 0) {
        if (npcAt(p).examine)
            outText(npcAt(p).examine);
        else
            outLine("It's %s.", npcTitle(p).c_str());
        return;
    }
    // The unmatched phrase is echoed back in quotes.
    outLine("You don't see \"%s\" here.", text.c_str());
}
