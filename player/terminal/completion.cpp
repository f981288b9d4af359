// Completion candidates: the command word or an argument, chosen by what precedes the
// cursor, and the words of the things that the player could mean there and then.
#include "player/terminal/completion.h"

#include <cstdint>
#include <new>
#include <string>
#include <unordered_set>

#include "common/format.h"
#include "player/decode.h"
#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/world/command.h"
#include "player/world/engine.h"
#include "player/world/world.h"

namespace {

// Articles, tried in this order, compared without regard to ASCII case.
constexpr std::string_view ARTICLES[] = {"a ", "an ", "the ", "some ", "my "};

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string_view withoutArticle(std::string_view text) {
    for (std::string_view article : ARTICLES) {
        if (text.size() < article.size()) continue;
        bool same = true;
        for (size_t i = 0; i < article.size() && same; i++) same = asciiLower(text[i]) == article[i];
        if (same) return text.substr(article.size());
    }
    return text;
}

constexpr uint32_t ALWAYS = 0;
constexpr uint32_t UNLESS_NO_EXITS = UINT32_MAX;

// Built-in command words in the order offered, their gate and the verb each stands for.
struct BuiltinWord {
    std::string_view word;
    uint32_t gate;
    std::string_view verb;
};
constexpr BuiltinWord BUILTIN_WORDS[] = {
    {"look", ALWAYS, "look"},
    {"examine", ALWAYS, "examine"},
    {"go", UNLESS_NO_EXITS, "go"},
    {"take", qfmt::FEAT_TAKE, "take"},
    {"drop", qfmt::FEAT_TAKE, "drop"},
    {"inventory", qfmt::FEAT_TAKE, "inventory"},
    {"use", qfmt::FEAT_USE, "use"},
    {"open", qfmt::FEAT_OPEN, "open"},
    {"close", qfmt::FEAT_OPEN, "close"},
    {"read", qfmt::FEAT_READ, "read"},
    {"search", qfmt::FEAT_SEARCH, "search"},
    {"put", qfmt::FEAT_CONTAINER, "put"},
    {"enter", qfmt::FEAT_VEHICLES, "board"},
    {"disembark", qfmt::FEAT_VEHICLES, "disembark"},
    {"steer", qfmt::FEAT_VEHICLES, "steer"},
    {"talk", qfmt::FEAT_PEOPLE, "talk"},
    {"ask", qfmt::FEAT_PEOPLE, "ask"},
    {"topics", qfmt::FEAT_SUGGEST, "topics"},
    {"attack", qfmt::FEAT_ENEMIES, "attack"},
    {"equip", qfmt::FEAT_EQUIP, "equip"},
    {"unequip", qfmt::FEAT_EQUIP, "unequip"},
};

// Words offered after the gated ones; "status" is the only one the game can hide.
constexpr std::string_view ALWAYS_AFTER[] = {"again", "help", "save", "restore", "quit"};

template <class T> const T* at(const std::vector<T>& v, int32_t i) {
    return i >= 0 && static_cast<size_t>(i) < v.size() ? &v[static_cast<size_t>(i)] : nullptr;
}

// Length of one character as folding decodes it: a lead byte without all of its
// continuation bytes stands alone.
size_t foldUnit(std::string_view s, size_t i) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    size_t n = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    for (size_t k = 1; k < n; k++)
        if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

// The text before the cursor folded, and for each folded byte the offset in the line of
// the character it came from, so that a place found in the folded text maps back.
struct FoldedLine {
    std::string text;
    std::vector<size_t> origin;  // one per byte of text, then the cursor

    explicit FoldedLine(std::string_view line) {
        text.reserve(line.size());
        origin.reserve(line.size() + 1);
        for (size_t i = 0; i < line.size();) {
            size_t n = foldUnit(line, i);
            if (n == 1 && static_cast<unsigned char>(line[i]) < 0x80) {
                text.push_back(asciiLower(line[i]));
                origin.push_back(i);
            } else {
                std::string piece = commandFold(line.substr(i, n));
                text += piece;
                origin.insert(origin.end(), piece.size(), i);
            }
            i += n;
        }
        origin.push_back(line.size());
    }
    size_t lineOffset(size_t folded) const { return origin[folded]; }
    // First byte at or after from that is not a space (the end when there is none).
    size_t skipSpaces(size_t from) const {
        size_t k = text.find_first_not_of(' ', from);
        return k == std::string::npos ? text.size() : k;
    }
    // End of the word at from: the next space or the end.
    size_t wordEnd(size_t from) const {
        size_t k = text.find(' ', from);
        return k == std::string::npos ? text.size() : k;
    }
};

// The candidate list and the prefix every candidate must begin with.
class Offers {
public:
    explicit Offers(std::string prefix) : prefix_(std::move(prefix)) {}

    void offer(std::string_view word) {
        if (word.empty()) return;
        std::string folded = commandFold(word);
        if (folded.empty() || folded.compare(0, prefix_.size(), prefix_) != 0) return;
        if (seen_.insert(folded).second) list_.items.push_back(std::move(folded));
    }
    StrVec take() { return std::move(list_); }

    void item(int32_t i) {
        const Item* it = at(G->items, i);
        if (!it) return;
        offer(it->name ? it->name : "");
        offer(withoutArticle(itemTitle(i)));
        if (const StrVec* aliases = at(W->itemAliases, i))
            for (const std::string& a : aliases->items) offer(a);
    }

    void people() {
        for (int32_t i : castWithin(false)) {
            const Npc* const* npc = at(G->npcs, i);
            if (!npc || !*npc) continue;
            offer((*npc)->name ? (*npc)->name : "");
            offer(withoutArticle(npcTitle(i)));
            if (const StrVec* aliases = at(W->npcAliases, i))
                for (const std::string& a : aliases->items) offer(a);
        }
    }

    void creatures() {
        for (int32_t i : castWithin(true)) {
            const Enemy* const* enemy = at(G->enemies, i);
            if (!enemy || !*enemy) continue;
            const EnemyState* state = enemyInst(i);
            if (state && state->hp <= 0) continue;
            offer((*enemy)->name ? (*enemy)->name : "");
            if (state && state->hasTitle) offer(withoutArticle(state->title));
            if (const StrVec* aliases = at(W->enemyAliases, i))
                for (const std::string& a : aliases->items) offer(a);
        }
    }

    void vehiclesHere() {
        if (W->currentRoom < 0) return;
        for (int32_t index : W->vehicleAt.standingIn(W->currentRoom)) {
            const Vehicle* found = at(G->vehicles, index);
            if (!found || index == W->inVehicle) continue;
            const Vehicle& vehicle = *found;
            offer(vehicle.name ? vehicle.name : "");
            if (vehicle.title) offer(withoutArticle(evalText(vehicle.title)));
            if (const StrVec* aliases = at(W->vehicleAliases, index))
                for (const std::string& a : aliases->items) offer(a);
        }
    }

    void exitsOf(int32_t room) {
        if (room < 0) return;
        int n = roomExitCount(room);
        for (int k = 0; k < n; k++) {
            std::string name = roomExitName(room, k);
            if (!name.empty() && roomExitOpen(room, name)) offer(name);
        }
    }
    void exits() { exitsOf(W->currentRoom); }

    void hullWays() {
        int32_t v = W->inVehicle;
        if (v < 0) return;
        if (!vehicleHasRooms(v)) {
            exits();
            return;
        }
        const Room* here = at(G->rooms, W->currentRoom);
        if (here && here->controls) exitsOf(vehicleRoom(v));
    }

    template <class Test> void reachableItems(Test test) {
        for (int32_t i : reachable()) {
            const Item* it = at(G->items, i);
            if (it && test(*it, i) && withinReach(i)) item(i);
        }
    }
    void containers() {
        reachableItems([](const Item& it, int32_t i) { return it.container && containerIsOpen(i); });
    }
    void anything() {
        for (int32_t i : reachable()) item(i);
        people();
        creatures();
        vehiclesHere();
    }

private:
    std::string prefix_;
    StrVec list_;
    std::unordered_set<std::string> seen_;
};

const StrVec* vehicleWords(const std::vector<StrVec>& words) { return at(words, W->inVehicle); }

// Everything that may stand first on a command line.
StrVec offerCommandWords(const std::string& prefix) {
    Offers offers(prefix);
    std::unordered_set<std::string_view> verbs;
    for (const BuiltinWord& b : BUILTIN_WORDS) {
        bool gate = b.gate == ALWAYS            ? true
                    : b.gate == UNLESS_NO_EXITS ? !(G->features & qfmt::FEAT_NO_EXITS)
                                                : (G->features & b.gate) != 0;
        if (!commandOffered(b.word, gate)) continue;
        offers.offer(b.word);
        verbs.insert(b.verb);
    }
    // Synonyms only once something is typed: an empty line would offer every one of them.
    if (!prefix.empty()) {
        const char* word = nullptr;
        const char* target = nullptr;
        for (int i = 0; commandSynonymAt(i, &word, &target); i++) {
            std::string_view verb(target);
            verb = verb.substr(0, verb.find(':'));
            if (verb.size() > 15) verb = verb.substr(0, 15);
            if (verbs.count(verb)) offers.offer(word);
        }
    }
    offers.offer("wait");
    if (commandOffered("status", true)) offers.offer("status");
    for (std::string_view w : ALWAYS_AFTER) offers.offer(w);
    for (const Verb& v : G->verbs) {
        offers.offer(v.name ? v.name : "");
        for (const std::string& w : v.words.items) offers.offer(w);
    }
    offers.exits();
    if (const StrVec* words = vehicleWords(W->vehicleDisembark))
        for (const std::string& w : words->items) offers.offer(w);
    if (const StrVec* words = vehicleWords(W->vehicleSteer))
        for (const std::string& w : words->items) offers.offer(w);
    return offers.take();
}

// Whether the person answers to a folded phrase, for "ask <phrase> about".
bool personAnswers(int32_t i, const Npc& npc, std::string_view phrase) {
    if (npc.name && phrase == npc.name) return true;
    if (phrase == commandFold(withoutArticle(npcTitle(i)))) return true;
    if (const StrVec* aliases = at(W->npcAliases, i))
        for (const std::string& a : aliases->items)
            if (phrase == a) return true;
    return false;
}

StrVec argumentWords(const FoldedLine& line, size_t firstStart, size_t firstEnd, size_t& start) {
    const std::string& text = line.text;
    size_t n = text.size();
    size_t a = line.skipSpaces(firstEnd);

    // A steer word of the vehicle (which may hold spaces) followed by a space: the way to
    // steer comes next.
    if (const StrVec* steer = vehicleWords(W->vehicleSteer)) {
        for (const std::string& word : steer->items) {
            if (word.empty() || n <= word.size() || text.compare(0, word.size(), word) != 0 || text[word.size()] != ' ')
                continue;
            size_t s = line.skipSpaces(word.size());
            start = line.lineOffset(s);
            Offers offers(text.substr(s));
            offers.hullWays();
            return offers.take();
        }
    }

    std::string first = text.substr(firstStart, firstEnd - firstStart);
    const char* canonical = commandVerbFor(first);
    std::string verb = canonical ? canonical : first;

    // The last preposition after the first argument word; failing that, "about" or "on"
    // as the first argument word when something follows it.
    std::string prep;
    size_t p = n, q = n;
    for (size_t ws = a, index = 0; ws < n; index++) {
        size_t we = line.wordEnd(ws);
        std::string_view word(text.data() + ws, we - ws);
        if (index > 0 && commandIsPreposition(word)) {
            prep = word;
            p = ws;
            q = line.skipSpaces(we);
        }
        ws = line.skipSpaces(we);
    }
    if (prep.empty() && a < n) {
        size_t w = line.wordEnd(a);
        std::string_view word(text.data() + a, w - a);
        if (w < n && (word == "about" || word == "on")) {
            prep = word;
            p = a;
            q = line.skipSpaces(w);
        }
    }

    size_t from = prep.empty() ? a : q;
    start = line.lineOffset(from);
    Offers offers(text.substr(from));
    if (!prep.empty()) {
        if (prep == "about" || prep == "on") {
            std::string phrase = text.substr(a, p - a);
            while (!phrase.empty() && phrase.back() == ' ') phrase.pop_back();
            for (int32_t i : castWithin(false)) {
                const Npc* const* npc = at(G->npcs, i);
                if (!npc || !*npc) continue;
                if (!phrase.empty() && !personAnswers(i, **npc, phrase)) continue;
                for (const Topic& topic : (*npc)->topics)
                    for (const std::string& w : topic.words.items) offers.offer(w);
            }
            return offers.take();
        }
        if (prep == "in" || prep == "into" || prep == "inside" || verb == "take") {
            offers.containers();
            return offers.take();
        }
    }

    if (verb == "go") {
        offers.exits();
        offers.hullWays();
    } else if (verb == "steer") {
        offers.hullWays();
    } else if (verb == "take" || verb == "drop" || verb == "put") {
        // "all" once there is at least one thing to offer, whether or not it fits the prefix.
        bool any = false;
        for (int32_t i : verb == "take" ? takePool() : W->inventory.ids()) {
            if (verb == "take" && !withinReach(i)) continue;
            any = any || at(G->items, i);
            offers.item(i);
        }
        if (any) offers.offer("all");
    } else if (verb == "equip" || verb == "unequip") {
        bool on = verb == "unequip";
        for (int32_t i : W->inventory) {
            const Item* it = at(G->items, i);
            bool worn = i == W->equippedWeapon || i == W->equippedArmor;
            if (it && (on ? worn : (it->weapon || it->armor) && !worn)) offers.item(i);
        }
    } else if (verb == "talk" || verb == "ask" || verb == "topics") {
        offers.people();
    } else if (verb == "attack") {
        offers.creatures();
    } else if (verb == "board") {
        offers.vehiclesHere();
    } else if (verb == "open" || verb == "close") {
        offers.reachableItems([](const Item& it, int32_t) { return it.openable || it.container; });
    } else if (verb == "read") {
        offers.reachableItems([](const Item& it, int32_t) { return it.onRead.present != 0; });
    } else if (verb == "search") {
        offers.reachableItems([](const Item& it, int32_t) { return it.onSearch.present || it.container; });
    } else if (verb == "use") {
        offers.reachableItems([](const Item& it, int32_t) { return it.onUse.present != 0; });
    } else {
        offers.anything();
    }
    return offers.take();
}

// Game code evaluated for completion (titles, guards) prints nothing, draws no random
// numbers and spends none of the current command's step budget.
class SideEffectGuard {
public:
    SideEffectGuard() : capturing_(outCapturing()), rng_(W->rngState), steps_(g_steps), overBudget_(g_overBudget) {
        if (!capturing_) queltaCaptureBegin();
        stepsReset();
    }
    ~SideEffectGuard() {
        if (!capturing_) queltaCaptureEnd();
        if (W) W->rngState = rng_;
        g_steps = steps_;
        g_overBudget = overBudget_;
    }
    SideEffectGuard(const SideEffectGuard&) = delete;
    SideEffectGuard& operator=(const SideEffectGuard&) = delete;

private:
    bool capturing_;
    uint32_t rng_;
    int32_t steps_;
    bool overBudget_;
};

}  // namespace

bool commandOffered(std::string_view word, bool fallback) {
    if (W && sv_has(W->helpShown, word)) return true;
    if (gameOwnsWord(word) || (W && sv_has(W->helpHidden, word))) return false;
    return fallback;
}

size_t completionTypedLength(std::string_view line, size_t start, size_t cursor) {
    cursor = std::min(cursor, line.size());
    if (start >= cursor) return 0;
    return FoldedLine(line.substr(start, cursor - start)).text.size();
}

StrVec completionsFor(std::string_view line, size_t cursor, size_t& start) {
    cursor = std::min(cursor, line.size());
    start = cursor;
    if (!G || !W || inQuestion()) return {};
    try {
        SideEffectGuard guard;
        FoldedLine folded(line.substr(0, cursor));
        size_t f = folded.skipSpaces(0);
        size_t firstEnd = folded.wordEnd(f);
        if (firstEnd == folded.text.size()) {
            // No space after the first word: the command word is being typed.
            start = folded.lineOffset(f);
            return offerCommandWords(folded.text.substr(f));
        }
        return argumentWords(folded, f, firstEnd, start);
    } catch (const std::bad_alloc&) {
        start = cursor;
        return {};
    }
}
