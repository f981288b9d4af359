// Handling one split command: the phrases around a preposition, the game's own verbs,
// the words of the player's vehicle, the table of built-in verbs, and the reply to a
// verb nobody knows.
#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/world/command.h"
#include "player/world/engine.h"
#include "player/world/internal.h"
#include "player/world/verbs.h"

namespace {

// ---- Built-in verbs ---------------------------------------------------------------------------
//
// Each entry runs its verb with the published phrases; false means the verb is not
// understood in this game (an empty STATUS), which gets the unknown-verb reply.

using BuiltinFn = bool (*)(const Command&);

const IdList& inventoryIds() { return W->inventory.ids(); }

// Prints the reply and returns true only when there is no object phrase.
bool missing(const char* reply) {
    if (!W->noun.empty()) return false;
    outRaw(reply);
    return true;
}

bool doLook(const Command&) {
    look();
    return true;
}

bool doGo(const Command&) {
    if (!missing("Go where?")) v_go(W->noun);
    return true;
}

bool doBoard(const Command&) {
    if (missing("Enter what?")) return true;
    // Checked in this order: already aboard, then darkness, then whether the phrase names a
    // vehicle here.
    if (W->inVehicle >= 0) {
        outRaw("You are already in it.");
    } else if (currentRoomDark()) {
        outRaw("It is too dark to see what is here.");
    } else if (int32_t v = resolveVehicleHere(W->noun); v >= 0) {
        boardVehicle(v);
    } else {
        outLine("You don't see \"%s\" to get into here.", W->noun.c_str());
    }
    return true;
}

bool doDisembark(const Command&) {
    if (W->inVehicle >= 0) leaveVehicle();
    else outRaw("You aren't in anything to get out of.");
    return true;
}

bool doSteer(const Command&) {
    v_steer(W->noun);
    return true;
}

bool doExamine(const Command& c) {
    if (missing("Examine what?")) return true;
    // Several nouns that together name a creature are examined as that one phrase. Otherwise each
    // noun is examined, from what is reachable when there are several.
    if (c.nouns.size() > 1 && resolveEnemy(W->noun) >= 0) v_examine(W->noun);
    else eachObject(v_examine, W->noun, c.nouns, c.nouns.size() > 1 ? reachable() : IdList{});
    return true;
}

bool doTake(const Command& c) {
    // A second phrase ("take coin from purse") makes it take-from.
    if (!W->other.empty()) v_takeFrom(W->noun, W->other);
    else eachObject(v_take, W->noun, c.nouns, c.nouns.size() > 1 ? takePool() : IdList{});
    return true;
}

bool doDrop(const Command& c) {
    eachObject(v_drop, W->noun, c.nouns, inventoryIds());
    return true;
}

bool doInventory(const Command&) {
    v_inventory();
    return true;
}

template <void (*Verb)(std::string_view)> bool doReachEach(const Command& c) {
    reachEach(Verb, W->noun, c.nouns);
    return true;
}

bool doPut(const Command&) {
    v_put();
    return true;
}

bool doTalk(const Command&) {
    v_talk(W->noun);
    return true;
}

bool doTopics(const Command&) {
    v_topics(W->noun);
    return true;
}

bool doAsk(const Command&) {
    v_ask();
    return true;
}

bool doAttack(const Command&) {
    if (!missing("Attack what?")) v_attack(W->noun);
    return true;
}

bool doEquip(const Command& c) {
    eachObject(v_equip, W->noun, c.nouns, inventoryIds());
    return true;
}

bool doUnequip(const Command& c) {
    eachObject(v_unequip, W->noun, c.nouns, inventoryIds());
    return true;
}

bool doWait(const Command&) {
    outRaw("Time passes.");
    return true;
}

bool doStatus(const Command&) {
    // An empty status counts as not understood in this game and gets the unknown-verb reply.
    if (statusIsEmpty()) return false;
    v_status();
    return true;
}

bool doHelp(const Command&) {
    v_help();
    return true;
}

struct Builtin {
    const char* verb;
    BuiltinFn run;
};

// Looked up by the canonical verb, in order, with the first match winning.
constexpr Builtin kBuiltins[] = {
    {"look", doLook},
    {"go", doGo},
    {"board", doBoard},
    {"disembark", doDisembark},
    {"steer", doSteer},
    {"examine", doExamine},
    {"take", doTake},
    {"drop", doDrop},
    {"inventory", doInventory},
    {"use", doReachEach<v_use>},
    {"open", doReachEach<v_open>},
    {"close", doReachEach<v_close>},
    {"read", doReachEach<v_read>},
    {"search", doReachEach<v_search>},
    {"put", doPut},
    {"talk", doTalk},
    {"topics", doTopics},
    {"ask", doAsk},
    {"attack", doAttack},
    {"equip", doEquip},
    {"unequip", doUnequip},
    {"wait", doWait},
    {"status", doStatus},
    {"help", doHelp},
};

BuiltinFn builtinFor(std::string_view verb) {
    for (const Builtin& b : kBuiltins)
        if (verb == b.verb) return b.run;
    return nullptr;
}

const Verb* gameVerbFor(std::string_view word) {
    // Keyed by the first word as typed and folded, not by the canonical verb.
    auto it = W->verbByWord.find(word);
    return it == W->verbByWord.end() ? nullptr : &G->verbs[static_cast<size_t>(it->second)];
}

// Step 8: where the arguments hold a preposition after their first word, take the split
// (or the whole text) that names things here.
void refinePhrases(Command& c) {
    const std::vector<std::string>& args = c.args;
    size_t n = args.size();
    // Needs a preposition after the first argument word, so two words at least.
    if (n < 2) return;
    bool hasPrep = false;
    for (size_t k = 1; k < n && !hasPrep; k++) hasPrep = commandIsPreposition(args[k]);
    if (!hasPrep) return;
    const Verb* game = gameVerbFor(c.verbWord);
    // Verbs that take two things try each split; others only test the whole argument text as one
    // object.
    bool twoThings = c.verb == "put" || c.verb == "ask" ||
                     (c.verb == "take" && (args[0] == "all" || args[0] == "everything")) || (game && game->usesOther);
    if (twoThings) {
        // The words before and after each split are a prefix and a suffix of the whole
        // text, so a long line costs one join, not one per split.
        std::string whole = joinWords(args, 0, n);
        std::string_view text = whole;
        size_t at = args[0].size();  // where args[j] begins, less its space
        // A split needs three words or more and a preposition before the last word. For "put key
        // in box", at is 3 at "in", so before is "key" and after starts at 3+2+2, giving "box".
        for (size_t j = 1; n > 2 && j + 1 < n; at += 1 + args[j].size(), j++) {
            if (!commandIsPreposition(args[j])) continue;
            std::string_view before = text.substr(0, at), after = text.substr(at + 2 + args[j].size());
            if (!namesSomething(before)) continue;
            // For ask, only the part before the preposition has to name something.
            if (c.verb != "ask" && !namesSomething(after)) continue;
            c.objectPhrase = before;
            c.secondPhrase = after;
            c.prep = args[j];
            return;
        }
    } else {
        std::string whole = joinWords(args, 0, n);
        // For example "examine jar of honey" keeps "jar of honey" whole when that names a thing
        // here, with no second phrase.
        if (namesSomething(whole)) {
            c.objectPhrase = whole;
            c.secondPhrase.clear();
            c.prep = c.leadingPrep;
        }
    }
}

// Step 11: the words of the vehicle the player is in; true when they answered.
bool vehicleWords(const Command& c) {
    int32_t v = W->inVehicle;
    if (!validVehicle(v)) return false;
    std::string all = joinWords(c.words, 0, c.words.size());
    // A disembark phrase must match the whole command.
    for (const std::string& leave : W->vehicleDisembark[static_cast<size_t>(v)].items)
        if (leave == all) {
            leaveVehicle();
            return true;
        }
    const std::string* best = nullptr;
    size_t bestWords = 0;
    for (const std::string& steer : W->vehicleSteer[static_cast<size_t>(v)].items) {
        // Keeps the longest steer phrase by length that matches the start of the command. At least
        // one word must follow it, since k stops before the last word.
        if (best && steer.size() <= best->size()) continue;
        for (size_t k = 1; k < c.words.size(); k++)
            if (joinWords(c.words, 0, k) == steer) {
                best = &steer;
                bestWords = k;
                break;
            }
    }
    if (!best) return false;
    // The words after the steer phrase go to v_steer: "row north" with steer word "row" steers
    // "north".
    v_steer(joinWords(c.words, bestWords, c.words.size()));
    return true;
}

}  // namespace

void dispatchCommand(Command& c) {
    refinePhrases(c);
    // The phrases are published on the world for the verbs and game blocks to read.
    W->noun = c.objectPhrase;
    W->other = c.secondPhrase;
    W->prep = c.prep;

    if (const Verb* game = gameVerbFor(c.verbWord)) {
        execBlock(game->body);
        // A game verb takes a turn unless its free expression is present and true.
        if (!(game->free && evalTruth(game->free))) advanceTurn();
        return;
    }
    if (vehicleWords(c)) {
        advanceTurn();
        return;
    }
    if (BuiltinFn run = builtinFor(c.verb)) {
        if (run(c)) {
            if (!isFreeVerb(c.verb)) advanceTurn();
            return;
        }
    }
    // A single word that names an exit of the room, such as "north", moves the player.
    if (c.restCount() == 0 && W && roomOffersExit(W->currentRoom, c.words[0])) {
        v_go(c.words[0]);
        advanceTurn();
        return;
    }
    outLine("I don't understand \"%s\". Type \"help\" for a list of commands.", c.folded.c_str());
    // Stops any commands still to come in a chain.
    g_chainStop = true;
}
