// The checker's fixed name lists: the engine's own command words, the names no flag may
// take, and the engine's names that are always readable.
#include <array>
#include <unordered_set>

#include "compiler/check/internal.h"

namespace {

constexpr std::array<Str, 64> kEngineCommands = {
    "?",       "aboard",  "again",    "alight",   "ask",     "attack",    "board",   "climb",
    "close",   "disembark", "dismount", "drop",   "embark",  "enter",     "equip",   "examine",
    "exit",    "fight",   "frisk",    "g",        "get",     "grab",      "health",  "help",
    "hit",     "i",       "insert",   "inspect",  "inv",     "inventory", "kill",    "l",
    "load",    "look",    "mount",    "open",     "peruse",  "place",     "punch",   "put",
    "question", "quit",   "read",     "restore",  "ride",    "rummage",   "save",    "search",
    "shut",    "speak",   "stats",    "status",   "steer",   "subjects",  "take",    "talk",
    "topics",  "unequip", "use",      "wait",     "wear",    "wield",     "x",       "z",
};

// The engine's names in their fixed order. "playervehicle" is read like the others (it is
// what aboard(...) reads), so no flag, stat, parameter or local may take it either.
constexpr std::array<Str, 23> kEngineNames = {
    "hp",       "maxhp",        "attack",        "defense",       "turn",     "elapsed",
    "score",    "maxscore",     "noun",          "other",         "prep",     "playerroom",
    "playerregion", "playervehicle", "roomof",   "attacker",      "carried",  "carried_kinds",
    "reply",    "exitcount",    "exitname",      "exitto",        "exitopen",
};

using NameSet = std::unordered_set<Str>;

const NameSet& commandSet() {
    static const NameSet s(kEngineCommands.begin(), kEngineCommands.end());
    return s;
}

const NameSet& engineSet() {
    static const NameSet s(kEngineNames.begin(), kEngineNames.end());
    return s;
}

}  // namespace

bool isEngineCommand(Str word) { return commandSet().count(word) > 0; }

// Every engine name except the two the game may keep flags of its own for.
bool isReservedFlagName(Str name) { return name != "score" && name != "maxscore" && isEngineName(name); }

bool isEngineName(Str name) { return engineSet().count(name) > 0; }

std::span<const Str> engineNameList() { return kEngineNames; }
