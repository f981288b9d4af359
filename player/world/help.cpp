// HELP and STATUS: the commands this game understands, and the player's numbers. What
// they show follows the game's feature bits, its own verbs, and the HELP entries the game
// showed or hid while playing.
#include <unordered_set>

#include "common/format.h"
#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/world/engine.h"
#include "player/world/internal.h"
#include "player/world/verbs.h"

using namespace qfmt;

namespace {

// The built-in words that HELP knows, in the order of its entries.
constexpr std::string_view kHelpWords[] = {
    "look",   "examine", "go",     "take",    "drop", "inventory", "use",    "open",
    "close",  "read",    "search", "put",     "talk", "ask",       "topics", "attack",
    "equip",  "unequip", "wait",   "status",  "again", "save",     "restore",
};

// Reads G's feature bits without checking G, so it may be called only once a game is loaded.
bool has(uint32_t bit) { return (G->features & bit) != 0; }

// Puts the separator only between parts: {"a", "b"} with ", " gives "a, b", and an empty vector
// gives "".
std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); i++) {
        if (i > 0) out += separator;
        out += parts[i];
    }
    return out;
}

// Appends one entry to the "Commands" list: a word the game forced in is always there;
// otherwise one the game owns or hid is left out, and the rest follow their condition.
void addIf(std::vector<std::string>& list, std::string_view word, bool offered, std::string entry) {
    // The helpShown test comes first, so a forced word is kept even when offered is false or the
    // game owns the word.
    if (!sv_has(W->helpShown, word)) {
        if (gameOwnsWord(word) || sv_has(W->helpHidden, word) || !offered) return;
    }
    list.push_back(std::move(entry));
}

// "steer <direction>", with the steer words of every vehicle, each word once.
std::string steerEntry() {
    std::vector<std::string> words;
    // The views in seen point into the strings of W->vehicleSteer, which this loop only reads.
    // Words keep their first-seen order: {"port", "aft"} then {"port", "bow"} give "steer
    // <direction> (or port, aft, bow)".
    std::unordered_set<std::string_view> seen;
    for (const StrVec& steer : W->vehicleSteer)
        for (const std::string& word : steer.items)
            if (seen.insert(word).second) words.push_back(word);
    std::string entry = "steer <direction>";
    if (!words.empty()) entry += " (or " + joined(words, ", ") + ")";
    return entry;
}

// A stat with no label is still kept in W->stats but never shown, and it does not keep STATUS from
// being empty.
bool statShown(const Stat& s) { return s.label != nullptr; }

}  // namespace

// The built-in words are checked before G, so they are known even with no game loaded. With W
// present, verbByWord is a quick filter that rejects most words before the linear scan of
// G->verbs.
bool helpKnowsWord(std::string_view word) {
    for (std::string_view w : kHelpWords)
        if (w == word) return true;
    if (!G) return false;
    // Only a word that some verb answers to can be a verb's name.
    if (W && W->verbByWord.count(word) == 0) return false;
    for (const Verb& v : G->verbs)
        if (v.name && word == v.name) return true;
    return false;
}

void helpSetShown(std::string_view word, bool shown) {
    // Nothing happens with no world or an empty word. An unknown word gets a runtime-error line
    // and changes neither list.
    if (!W || word.empty()) return;
    if (!helpKnowsWord(word)) {
        outLine("(runtime error: HELP has nothing called \"%.*s\" to show or hide.)", static_cast<int>(word.size()),
                word.data());
        return;
    }
    // Removing the word from both lists before pushing keeps it in at most one of them, with no
    // duplicates. The latest call wins.
    sv_remove(W->helpShown, word);
    sv_remove(W->helpHidden, word);
    sv_push(shown ? W->helpShown : W->helpHidden, word);
}

// True only when every line v_status could print is hidden. Turns show unless FEAT_HIDE_TURNS is
// set, so a game must hide turns for this to be true.
bool statusIsEmpty() {
    if (!G) return true;
    if (has(FEAT_HP) && !has(FEAT_HIDE_HP)) return false;
    if ((has(FEAT_WEAPON) || has(FEAT_ARMOR)) && !has(FEAT_HIDE_EQUIPPED)) return false;
    if (has(FEAT_SCORE) && !has(FEAT_HIDE_SCORE)) return false;
    if (!has(FEAT_HIDE_TURNS)) return false;
    for (const Stat& s : G->stats)
        if (statShown(s)) return false;
    return true;
}

void v_help() {
    if (!W) return;
    // While a question waits for an answer, HELP explains that state and lists no commands.
    if (inQuestion()) {
        outRaw("You are being asked something. Type your answer — whatever you type is the answer.");
        outRaw("LOOK repeats the question. SAVE, RESTORE and QUIT still work.");
        return;
    }
    std::vector<std::string> list;
    bool vehicles = has(FEAT_VEHICLES), take = has(FEAT_TAKE), open = has(FEAT_OPEN), people = has(FEAT_PEOPLE),
         equip = has(FEAT_EQUIP);
    addIf(list, "look", true, "look");
    addIf(list, "examine", true, "examine <thing>");
    addIf(list, "go", !has(FEAT_NO_EXITS), "go <direction> (or north/south/east/west/up/down)");
    addIf(list, "take", take, "take <item>");
    addIf(list, "drop", take, "drop <item>");
    addIf(list, "inventory", take, "inventory");
    addIf(list, "use", has(FEAT_USE), "use <item>");
    addIf(list, "open", open, "open <thing>");
    addIf(list, "close", open, "close <thing>");
    addIf(list, "read", has(FEAT_READ), "read <thing>");
    addIf(list, "search", has(FEAT_SEARCH), "search <thing>");
    addIf(list, "put", has(FEAT_CONTAINER), "put <item> in <container>");
    addIf(list, "enter", vehicles, "enter <thing>");
    addIf(list, "disembark", vehicles, "disembark");
    // steerEntry is built only when vehicles are on, because it walks every vehicle's steer words.
    addIf(list, "steer", vehicles, vehicles ? steerEntry() : std::string());
    addIf(list, "talk", people, "talk <name>");
    addIf(list, "ask", people, "ask <name> about <topic>");
    addIf(list, "topics", has(FEAT_SUGGEST), "topics [name]");
    addIf(list, "attack", has(FEAT_ENEMIES), "attack <enemy>");
    addIf(list, "equip", equip, "equip <item>");
    addIf(list, "unequip", equip, "unequip <item>");
    addIf(list, "wait", true, "wait");
    // STATUS is offered only when it would print at least one line.
    addIf(list, "status", !statusIsEmpty(), "status");
    addIf(list, "again", true, "again");
    addIf(list, "save", true, "save [file]");
    addIf(list, "restore", true, "restore [file]");
    // When every entry was dropped, no "Commands" line is printed at all.
    if (!list.empty()) outLine("Commands: %s.", joined(list, ", ").c_str());

    // A game verb is listed unless its name is hidden, and a name found in both sets is listed. A
    // verb with no name counts as "".
    std::unordered_set<std::string_view> shown(W->helpShown.items.begin(), W->helpShown.items.end());
    std::unordered_set<std::string_view> hidden(W->helpHidden.items.begin(), W->helpHidden.items.end());
    std::vector<std::string> verbs;
    for (const Verb& v : G->verbs) {
        std::string_view name = v.name ? v.name : "";
        if (shown.count(name) || !hidden.count(name)) verbs.emplace_back(name);
    }
    if (!verbs.empty()) outLine("This game also understands: %s.", joined(verbs, ", ").c_str());
    outRaw("Type QUIT to stop playing.");
}

void v_status() {
    if (!W) return;
    // This runs first, so the equipped items and numbers below are read after it.
    dropWhatIsGone();
    auto num = [](double x) { return numToString(x); };

    std::vector<std::string> first;
    if (has(FEAT_HP) && !has(FEAT_HIDE_HP)) first.push_back("HP: " + num(W->hp) + "/" + num(W->maxHp));
    // The Attack and Defense lines need both enemies and HP. Each shows the current value from
    // playerAttack or playerDefense, with the stored base in parentheses.
    bool fights = has(FEAT_ENEMIES) && has(FEAT_HP);
    if (fights && !has(FEAT_HIDE_ATTACK)) first.push_back("Attack: " + num(playerAttack()) + " (base " + num(W->attack) + ")");
    if (fights && !has(FEAT_HIDE_DEFENSE))
        first.push_back("Defense: " + num(playerDefense()) + " (base " + num(W->defense) + ")");
    // The parts share one line, separated by "  |  ".
    if (!first.empty()) outRaw(joined(first, "  |  "));

    bool showEquipped = !has(FEAT_HIDE_EQUIPPED);
    bool showWeapon = showEquipped && has(FEAT_WEAPON), showArmor = showEquipped && has(FEAT_ARMOR);
    // Any invalid position, including -1 for nothing equipped, prints "none".
    auto worn = [](int32_t item) { return validItem(item) ? itemTitle(item) : std::string("none"); };
    std::string weapon = showWeapon ? worn(W->equippedWeapon) : "";
    std::string armor = showArmor ? worn(W->equippedArmor) : "";
    bool turns = !has(FEAT_HIDE_TURNS);

    if (has(FEAT_SCORE) && !has(FEAT_HIDE_SCORE)) {
        // A maxScore of zero or less prints the score alone, with no "of".
        if (W->maxScore > 0) outLine("Score: %s of %s", num(W->score).c_str(), num(W->maxScore).c_str());
        else outLine("Score: %s", num(W->score).c_str());
    }

    std::vector<std::string> stats;
    // G->stats, W->stats and W->statMaxes are read at the same index i, so they must stay the same
    // length and order.
    for (size_t i = 0; i < G->stats.size(); i++) {
        const Stat& s = G->stats[i];
        if (!statShown(s)) continue;
        std::string part = evalText(s.label) + ": " + num(W->stats[i]);
        // The maximum is appended only when it is positive: a max of 5 gives "<label>: 3/5", and a
        // max of 0 gives "<label>: 3".
        if (W->statMaxes[i] > 0) part.append("/").append(num(W->statMaxes[i]));
        stats.push_back(std::move(part));
    }
    if (!stats.empty()) outRaw(joined(stats, "  |  "));

    std::string last;
    // Equipment and turns share the last line, for example "Equipped — weapon: none  |  Turns:
    // 12". With both hidden, the line is not printed.
    if (showWeapon && showArmor) last = "Equipped — weapon: " + weapon + ", armor: " + armor;
    else if (showWeapon) last = "Equipped — weapon: " + weapon;
    else if (showArmor) last = "Equipped — armor: " + armor;
    if (turns) {
        std::string count = "Turns: " + std::to_string(W->turn);
        last = last.empty() ? count : last + "  |  " + count;
    }
    if (!last.empty()) outRaw(last);
}
