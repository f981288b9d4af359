// The verbs that handle things: TAKE (all, counts, out of containers), DROP, PUT, OPEN,
// CLOSE, READ, SEARCH, USE and INVENTORY, with the game's guards and item events.
//
// Every lookup here goes through one place's list (the inventory, the room, the vehicle,
// a container) or the reverse index of one item, so a verb costs what lies around the
// player, whatever the size of the world.
#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/world/engine.h"
#include "player/world/internal.h"
#include "player/world/verbs.h"

namespace {

bool isAllWord(std::string_view phrase) { return phrase == "all" || phrase == "everything"; }

bool stackable(int32_t item) { return W->stackSize[static_cast<size_t>(item)] != 0; }

// The vehicle the player sits in when it has no rooms of its own, else -1.
int32_t simpleVehicle() {
    int32_t v = playerVehicle();
    return v >= 0 && !vehicleHasRooms(v) ? v : -1;
}

void runBlock(const Block& block) {
    if (block.present) execBlock(block);
}

// A guard that refuses: its condition is written and false. Prints its refusal (or the
// fallback) and says so.
bool guardRefuses(const Expr* cond, const Expr* refusal, const char* fallback) {
    if (!cond || evalTruth(cond)) return false;
    if (refusal) outText(refusal);
    else outRaw(fallback);
    return true;
}

// "3 gold coins" when a stack of several moved and the item has a plural, else the title.
std::string movedPhrase(int32_t item, int64_t n) {
    if (stackable(item) && n != 1 && itemAt(item).plural) return std::to_string(n) + " " + itemPlural(item);
    return itemTitle(item);
}

// The title without a leading "the ", "a ", "an ", "some " or "my ", as the player would
// type it after "take ... from".
std::string_view bareTitle(std::string_view title) { return title.substr(articleLength(title)); }

// Upper-cases the first byte (ASCII letters only, so a character is never cut).
void upperFirst(std::string& text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
}

// A phrase that names a vehicle, creature or person here gets "... is not something you
// can <verb>."; true when it did.
bool refuseNotAnItem(std::string_view phrase, const char* verbText) {
    std::string title;
    if (int32_t v = resolveVehicleHere(phrase); v >= 0) title = vehicleTitle(v);
    else if (int32_t e = resolveEnemy(phrase); e >= 0) title = enemyName(e);
    else if (int32_t p = resolveNpc(phrase); p >= 0) title = npcTitle(p);
    else return false;
    upperFirst(title);
    outLine("%s is not something you can %s.", title.c_str(), verbText);
    return true;
}

// The frame of the verbs on one thing within reach: the item the phrase means, or -1
// after the message that says why there is none.
int32_t itemWithinReach(std::string_view phrase, const char* missing, const char* verbText, bool use) {
    if (phrase.empty()) {
        outRaw(missing);
        return -1;
    }
    int32_t item = resolveIn(phrase, reachable());
    if (item >= 0) {
        if (withinReach(item)) return item;
        sayOutOfReach();
        return -1;
    }
    if (g_ambiguous) {
        reportAmbiguity();
    } else if (!refuseNotAnItem(phrase, verbText)) {
        std::string text(phrase);
        if (use) outLine("You don't have \"%s\" and don't see it here.", text.c_str());
        else outLine("You don't see \"%s\" here.", text.c_str());
    }
    return -1;
}

// Takes one resolved item; true when it was taken.
bool takeResolved(int32_t item, std::string_view phrase, int64_t count) {
    const Item& it = itemAt(item);
    if (!withinReach(item)) {
        sayOutOfReach();
        return false;
    }
    if (it.fixed) {
        if (it.onTake.present) execBlock(it.onTake);
        else outRaw("You can't take that.");
        return false;
    }
    if (guardRefuses(it.takesIf, it.takesElse, "You can't take that.")) return false;

    int32_t v = simpleVehicle();
    if (v >= 0 && itemListHas(AT_VEHICLE, v, item)) {
        itemListRemoveOne(AT_VEHICLE, v, item);
        itemListAdd(AT_INVENTORY, -1, item);
        // A vehicle keeps no stack counts: a stack that started in one arrives as one
        // stack's worth, so that what the inventory lists can be counted and dropped.
        if (stackable(item) && itemCount(item) == 0) countSet(item, W->stackSize[static_cast<size_t>(item)]);
        outLine("Taken: %s.", itemTitle(item).c_str());
    } else {
        int from = AT_ROOM;
        int32_t source = -1;
        int32_t holder = holderOf(item);
        if (holder >= 0) {
            itemListRemoveOne(AT_CONTAINER, holder, item);
            outLine("You take %s out of %s.", theTitle(itemTitle(item)).c_str(), theTitle(itemTitle(holder)).c_str());
            from = AT_CONTAINER;
            source = holder;
        } else {
            source = itemFloor(item);
        }
        int64_t moved = moveStack(from, source, AT_INVENTORY, -1, item, count);
        if (!stackable(item)) {
            if (from == AT_ROOM) itemListRemoveOne(AT_ROOM, source, item);
            itemListAdd(AT_INVENTORY, -1, item);
            outLine("Taken: %s.", itemTitle(item).c_str());
        } else if (moved == 0) {
            std::string text(phrase.empty() ? std::string_view(it.name ? it.name : "") : phrase);
            outLine("There's no \"%s\" here to take.", text.c_str());
            return false;
        } else {
            outLine("Taken: %s.", movedPhrase(item, moved).c_str());
        }
    }
    runBlock(it.onTake);
    return true;
}

// Puts one item into an open container within reach; true when something went in. Quiet
// calls (PUT ALL) print only what went in.
bool putItemIn(int32_t item, int32_t container, int64_t count, bool verbose) {
    // A container cannot go into itself, nor into anything it holds (the pair would then
    // hold each other and drop out of the world). The walk up the holders is bounded in
    // case the game itself made such a loop.
    bool insideItself = item == container;
    for (int32_t c = holderOf(container), steps = 0; c >= 0 && !insideItself && steps < 10000; steps++) {
        insideItself = c == item;
        c = holderOf(c);
    }
    if (insideItself) {
        if (verbose) outLine("%s will not fit inside itself.", capPhrase(itemTitle(item)).c_str());
        return false;
    }
    if (itemAt(item).fixed) {
        if (verbose) outLine("%s won't move.", capPhrase(itemTitle(item)).c_str());
        return false;
    }

    int from = AT_INVENTORY;
    int32_t source = -1;
    int32_t floor = itemFloor(item), holder = holderOf(item);
    if (!carrying(item)) {
        if (itemLooseIn(item, floor) || holder < 0) {
            from = AT_ROOM;
            source = floor;
        } else {
            from = AT_CONTAINER;
            source = holder;
        }
    }
    int64_t moved = moveStack(from, source, AT_CONTAINER, container, item, count);
    if (!stackable(item)) {
        // It leaves the inventory, the floor and its old container; one lying in the
        // vehicle the player sits in leaves that, so that it is never in two places.
        bool left = itemListRemoveOne(AT_INVENTORY, -1, item);
        left = itemListRemoveOne(AT_ROOM, floor, item) || left;
        left = (holder >= 0 && itemListRemoveOne(AT_CONTAINER, holder, item)) || left;
        if (int32_t v = simpleVehicle(); !left && v >= 0) itemListRemoveOne(AT_VEHICLE, v, item);
        itemListAdd(AT_CONTAINER, container, item);
    }
    if (moved == 0) {
        if (verbose) outLine("You don't have \"%s\" and don't see it here.", itemTitle(item).c_str());
        return false;
    }
    std::string into = theTitle(itemTitle(container));
    if (stackable(item) && moved != 1 && itemAt(item).plural)
        outLine("You put %lld %s in %s.", static_cast<long long>(moved), itemPlural(item).c_str(), into.c_str());
    else
        outLine("You put %s in %s.", theTitle(itemTitle(item)).c_str(), into.c_str());
    return true;
}

}  // namespace

int64_t phraseCount(std::string_view phrase, std::string_view& rest) {
    size_t i = 0, n = phrase.size();
    while (i < n && phrase[i] == ' ') i++;
    size_t digits = i;
    int64_t count = 0;
    while (i < n && phrase[i] >= '0' && phrase[i] <= '9') {
        if (count <= 999999) count = count * 10 + (phrase[i] - '0');
        i++;
    }
    if (i == digits) return 0;
    while (i < n && phrase[i] == ' ') i++;
    if (i == n || count == 0 || count > 999999) return 0;
    rest = phrase.substr(i);
    return count;
}

// ---- TAKE -------------------------------------------------------------------------------

void v_take(std::string_view phrase) {
    if (!W) return;
    if (phrase.empty()) {
        outRaw("Take what?");
        return;
    }
    if (isAllWord(phrase)) {
        if (currentRoomDark()) {
            outRaw("It is too dark to see what is here.");
            return;
        }
        int32_t v = simpleVehicle();
        const PlaceList* here = v >= 0 ? itemListAt(AT_VEHICLE, v) : itemListAt(AT_ROOM, W->currentRoom);
        IdList snapshot = here ? here->ids() : IdList{};
        bool tried = false;
        for (int32_t item : snapshot) {
            if (W->finished) break;
            if (itemAt(item).fixed) continue;
            tried = true;
            v_take(itemAt(item).name ? itemAt(item).name : "");
        }
        if (!tried) outRaw("There is nothing here to take.");
        return;
    }

    std::string_view rest = phrase;
    int64_t count = phraseCount(phrase, rest);
    if (int32_t item = resolveIn(rest, takePool()); item >= 0) {
        takeResolved(item, phrase, count);
        return;
    }
    if (g_ambiguous) {
        reportAmbiguity();
        return;
    }
    for (int32_t c : reachable()) {
        if (!containerIsOpen(c)) continue;
        int32_t item = resolveIn(rest, itemListAt(AT_CONTAINER, c)->ids());
        if (item < 0) continue;
        std::string title = itemTitle(item), holder = itemTitle(c);
        outLine("%s is in %s — \"take %s from %s\" reaches into it.", capPhrase(title).c_str(), theTitle(holder).c_str(),
                std::string(bareTitle(title)).c_str(), std::string(bareTitle(holder)).c_str());
        return;
    }
    if (!refuseNotAnItem(phrase, "take")) outLine("There's no \"%s\" here to take.", std::string(phrase).c_str());
}

void v_takeFrom(std::string_view phrase, std::string_view from) {
    if (!W) return;
    int32_t c = resolveIn(from, reachable());
    if (c < 0) {
        if (g_ambiguous) reportAmbiguity();
        else outLine("You don't see \"%s\" here.", std::string(from).c_str());
        return;
    }
    std::string holder = itemTitle(c);
    if (!itemAt(c).container) {
        outLine("%s doesn't hold anything.", capPhrase(holder).c_str());
        return;
    }
    if (!containerIsOpen(c)) {
        outLine("%s is closed.", capPhrase(holder).c_str());
        return;
    }
    const PlaceList* inside = itemListAt(AT_CONTAINER, c);
    if (isAllWord(phrase)) {
        if (inside->empty()) {
            outLine("%s is empty.", capPhrase(holder).c_str());
            return;
        }
        IdList snapshot = inside->ids();
        bool tried = false;
        for (int32_t item : snapshot) {
            if (W->finished) break;
            if (itemAt(item).fixed) continue;
            tried = true;
            takeResolved(item, itemAt(item).name ? itemAt(item).name : "", 0);
        }
        if (!tried) outLine("There is nothing in %s you can take.", theTitle(holder).c_str());
        return;
    }
    std::string_view rest = phrase;
    int64_t count = phraseCount(phrase, rest);
    if (int32_t item = resolveIn(rest, inside->ids()); item >= 0) {
        takeResolved(item, phrase, count);
    } else if (g_ambiguous) {
        reportAmbiguity();
    } else {
        outLine("There is no \"%s\" in %s.", std::string(phrase).c_str(), theTitle(holder).c_str());
    }
}

// ---- DROP -------------------------------------------------------------------------------

void v_drop(std::string_view phrase) {
    if (!W) return;
    if (phrase.empty()) {
        outRaw("Drop what?");
        return;
    }
    if (isAllWord(phrase)) {
        if (W->inventory.empty()) {
            outRaw("You aren't carrying anything.");
            return;
        }
        IdList snapshot = W->inventory.ids();
        for (int32_t item : snapshot) {
            if (W->finished) break;
            v_drop(itemAt(item).name ? itemAt(item).name : "");
        }
        return;
    }
    std::string_view rest = phrase;
    int64_t count = phraseCount(phrase, rest);
    int32_t item = resolveIn(rest, W->inventory.ids());
    if (item < 0) {
        if (g_ambiguous) reportAmbiguity();
        else outLine("You aren't carrying \"%s\".", std::string(phrase).c_str());
        return;
    }
    const Item& it = itemAt(item);
    if (guardRefuses(it.dropsIf, it.dropsElse, "You can't drop that.")) return;

    if (int32_t v = simpleVehicle(); v >= 0) {
        itemListRemoveOne(AT_INVENTORY, -1, item);
        itemListAdd(AT_VEHICLE, v, item);
        outLine("Dropped: %s.", itemTitle(item).c_str());
    } else {
        int32_t room = W->currentRoom;
        int64_t moved = moveStack(AT_INVENTORY, -1, AT_ROOM, room, item, count);
        if (!stackable(item)) {
            itemListRemoveOne(AT_INVENTORY, -1, item);
            itemListAdd(AT_ROOM, room, item);
        } else if (moved == 0) {
            outLine("You aren't carrying \"%s\".", std::string(phrase).c_str());
            return;
        }
        outLine("Dropped: %s.", movedPhrase(item, moved).c_str());
    }
    runBlock(it.onDrop);
}

// ---- PUT --------------------------------------------------------------------------------

void v_put() {
    if (!W) return;
    std::string noun = W->noun, other = W->other;  // game code run below may change them
    if (noun.empty() || other.empty()) {
        outRaw("Put what where? (try: put coin in box)");
        return;
    }
    bool all = isAllWord(noun);
    int32_t c = resolveIn(other, reachable());
    if (c < 0) {
        if (g_ambiguous) reportAmbiguity();
        else if (all || !refuseNotAnItem(other, "put things in"))
            outLine("You don't see \"%s\" here.", other.c_str());
        return;
    }
    if (!withinReach(c)) {
        sayOutOfReach();
        return;
    }
    std::string holder = itemTitle(c);
    if (!itemAt(c).container) {
        outLine("%s won't hold anything.", capPhrase(holder).c_str());
        return;
    }
    if (!containerIsOpen(c)) {
        outLine("%s is closed.", capPhrase(holder).c_str());
        return;
    }
    if (all) {
        if (W->inventory.empty()) {
            outRaw("You aren't carrying anything.");
            return;
        }
        IdList snapshot = W->inventory.ids();
        bool any = false;
        for (int32_t item : snapshot)
            if (item != c && putItemIn(item, c, 0, false)) any = true;
        if (!any) outLine("There is nothing you can put in %s.", theTitle(holder).c_str());
        return;
    }
    std::string_view rest = noun;
    int64_t count = phraseCount(noun, rest);
    int32_t item = resolveIn(rest, reachable());
    if (item >= 0) {
        if (withinReach(item)) putItemIn(item, c, count, true);
        else sayOutOfReach();
    } else if (g_ambiguous) {
        reportAmbiguity();
    } else if (!refuseNotAnItem(noun, "put in anything")) {
        outLine("You don't have \"%s\" and don't see it here.", noun.c_str());
    }
}

// ---- OPEN, CLOSE, READ, SEARCH, USE ---------------------------------------------------------

void v_open(std::string_view phrase) {
    if (!W) return;
    int32_t item = itemWithinReach(phrase, "Open what?", "open", false);
    if (item < 0) return;
    const Item& it = itemAt(item);
    std::string title = itemTitle(item);
    if (!it.openable) {
        outLine("%s isn't something you can open.", capPhrase(title).c_str());
    } else if (W->openItems[static_cast<size_t>(item)]) {
        outLine("%s is already open.", capPhrase(title).c_str());
    } else if (it.opensIf && !evalTruth(it.opensIf)) {
        if (it.opensElse) outText(it.opensElse);
        else outLine("%s will not open.", capPhrase(title).c_str());
    } else {
        W->openItems[static_cast<size_t>(item)] = 1;
        outLine("You open %s.", theTitle(title).c_str());
        runBlock(it.onOpen);
        if (it.container) describeContents(item);
    }
}

void v_close(std::string_view phrase) {
    if (!W) return;
    int32_t item = itemWithinReach(phrase, "Close what?", "close", false);
    if (item < 0) return;
    const Item& it = itemAt(item);
    std::string title = itemTitle(item);
    if (!it.openable) {
        outLine("%s isn't something you can close.", capPhrase(title).c_str());
    } else if (!W->openItems[static_cast<size_t>(item)]) {
        outLine("%s is already closed.", capPhrase(title).c_str());
    } else {
        W->openItems[static_cast<size_t>(item)] = 0;
        outLine("You close %s.", theTitle(title).c_str());
        runBlock(it.onClose);
    }
}

void v_read(std::string_view phrase) {
    if (!W) return;
    int32_t item = itemWithinReach(phrase, "Read what?", "read", false);
    if (item < 0) return;
    const Item& it = itemAt(item);
    if (it.text) {
        outText(it.text);
        runBlock(it.onRead);
    } else if (it.onRead.present) {
        execBlock(it.onRead);
    } else {
        outLine("There's nothing to read on %s.", theTitle(itemTitle(item)).c_str());
    }
}

void v_search(std::string_view phrase) {
    if (!W) return;
    int32_t item = itemWithinReach(phrase, "Search what?", "search", false);
    if (item < 0) return;
    const Item& it = itemAt(item);
    if (it.onSearch.present) execBlock(it.onSearch);
    else outLine("%s yields nothing to a search.", capPhrase(itemTitle(item)).c_str());
}

void v_use(std::string_view phrase) {
    if (!W) return;
    int32_t item = itemWithinReach(phrase, "Use what?", "use", true);
    if (item < 0) return;
    const Item& it = itemAt(item);
    if (it.uses) {
        int64_t left = itemUses(item);
        if (left <= 0) {
            if (it.empty) outText(it.empty);
            return;
        }
        itemUsesSet(item, left - 1);
    }
    if (it.onUse.present) execBlock(it.onUse);
    else outRaw("Nothing happens.");
}

// ---- INVENTORY ----------------------------------------------------------------------------

void v_inventory() {
    if (!W) return;
    if (W->inventory.empty()) {
        outRaw("You aren't carrying anything.");
        return;
    }
    std::string list;
    for (int32_t item : W->inventory) {
        if (!list.empty()) list += ", ";
        list += itemPhraseAt(AT_INVENTORY, -1, item);
    }
    outLine("You are carrying: %s.", list.c_str());
}
