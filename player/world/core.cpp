// The engine core: the opening, typed lines (answers to questions and chains of
// commands), the first steps of handling one command, the turn cycle, death and the end
// of the story.
#include <cmath>
#include <ctime>
#include <set>

#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/world/command.h"
#include "player/world/engine.h"
#include "player/world/internal.h"
#include "player/world/verbs.h"

namespace {

constexpr const char* kEnded = "The story has ended. Restart to play again.";

// The last command that reached the dispatcher (folded), chained or not: what "again"
// repeats inside a chain.
std::string g_lastSingle;
bool g_hasLastSingle = false;
int g_passDepth = 0;

// Wall-clock seconds from std::time, the unit of the elapsed-time counters below.
int64_t now() { return static_cast<int64_t>(std::time(nullptr)); }

// These words skip questions and chains. Only "save" reaches v_save in worldHandle, so "load" is
// handled as "restore".
bool isSaveWord(const std::string& word) { return word == "save" || word == "restore" || word == "load"; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The pieces of a line at full stops (not between two digits) and at the word "then".
std::vector<std::string> chainPieces(std::string_view line) {
    std::vector<std::string> pieces;
    size_t start = 0, n = line.size();
    // Each piece is trimmed, and an empty piece (two dots in a row, or "then" at the start) is
    // dropped.
    auto cut = [&](size_t end) {
        std::string_view piece = trimWhite(line.substr(start, end - start));
        if (!piece.empty()) pieces.emplace_back(piece);
    };
    for (size_t i = 0; i < n;) {
        // A dot at the very start or end always cuts, because the digit test needs a neighbour on
        // both sides.
        if (line[i] == '.' && !(i > 0 && i + 1 < n && isDigit(line[i - 1]) && isDigit(line[i + 1]))) {
            cut(i);
            start = ++i;
            continue;
        }
        if (line.compare(i, 4, "then") == 0 && (i == 0 || isWhite(line[i - 1])) && (i + 4 == n || isWhite(line[i + 4]))) {
            cut(i);
            i += 4;
            start = i;
            continue;
        }
        i++;
    }
    // The text after the last cut, or the whole line when nothing was cut.
    cut(n);
    return pieces;
}

// g_inDeath stays set while the death block runs, so hurtPlayer inside that block does not call
// die again. With a death block, ending the story is left to that block; without one, the story
// ends with the default line.
void die() {
    g_inDeath = true;
    if (G->onDeath.present) {
        execBlock(G->onDeath);
    } else {
        W->finished = true;
        outRaw("You have died.");
    }
    g_inDeath = false;
}

// ---- The turn's pass over items and creatures ------------------------------------------------
//
// Items (then creatures) run their "on turn" blocks in declaration order. Only the things
// in the places the pass looks at are candidates; a block that puts another thing there
// adds it to the candidates when its turn in declaration order is still to come.

struct TurnPass {
    // Picks the creature lists and turn blocks instead of the item ones.
    bool creatures = false;
    int32_t room = -1;
    // The id whose block ran last. Ids at or below it are never added again, so each thing runs at
    // most once per pass.
    int32_t cursor = -1;
    // Ordered set: begin() is always the lowest id still to run, and a thing found in two lists is
    // held once.
    std::set<int32_t> pending;
};
// Stack of the passes now running. A block can start nested passes through passTurns, and the
// watch functions add new things to every pass on it.
std::vector<TurnPass*> g_passes;

bool hasTurnBlock(bool creatures, int32_t id) {
    return creatures ? enemyAt(id).onTurn.present != 0 : itemAt(id).onTurn.present != 0;
}

// A null list adds nothing; only ids past the cursor that have a turn block are added.
void seed(TurnPass& pass, const PlaceList* list) {
    if (!list) return;
    for (int32_t id : *list)
        if (id > pass.cursor && hasTurnBlock(pass.creatures, id)) pass.pending.insert(id);
}

// Pops the pass on every way out of the function, so g_passes never holds a dead pass.
struct PassGuard {
    explicit PassGuard(TurnPass& pass) { g_passes.push_back(&pass); }
    ~PassGuard() { g_passes.pop_back(); }
};

void itemTurns(int32_t R) {
    TurnPass pass;
    pass.room = R;
    PassGuard guard(pass);
    // Carried items and the loose items of room R are the only candidates.
    seed(pass, &W->inventory);
    seed(pass, itemListAt(AT_ROOM, R));
    while (!pass.pending.empty() && !W->finished) {
        int32_t item = *pass.pending.begin();
        pass.pending.erase(pass.pending.begin());
        // The cursor moves before the block runs, so things the block adds with lower ids wait for
        // the next pass.
        pass.cursor = item;
        // An earlier block may have moved this item away; it runs only if still loose here or
        // carried.
        if (itemLooseIn(item, R) || carrying(item)) execBlock(itemAt(item).onTurn);
    }
}

void creatureTurns(int32_t R) {
    TurnPass pass;
    pass.creatures = true;
    pass.room = R;
    PassGuard guard(pass);
    seed(pass, castListAt(PlaceRef::room(R), true));
    int32_t seededVehicle = W->inVehicle;
    // The creatures in the player's vehicle are seeded too, with the vehicle id kept to notice a
    // change.
    seed(pass, castListAt(PlaceRef::vehicle(seededVehicle), true));
    while (!W->finished) {
        // Boarding or leaving during the pass brings in the creatures of the new vehicle.
        if (W->inVehicle != seededVehicle) {
            seededVehicle = W->inVehicle;
            seed(pass, castListAt(PlaceRef::vehicle(seededVehicle), true));
        }
        if (pass.pending.empty()) break;
        int32_t e = *pass.pending.begin();
        pass.pending.erase(pass.pending.begin());
        pass.cursor = e;
        // Runs only creatures still in the room or the current vehicle and still above 0 hit
        // points.
        bool present = castListHas(PlaceRef::room(R), true, e) || castListHas(PlaceRef::vehicle(W->inVehicle), true, e);
        if (present && W->enemies[static_cast<size_t>(e)].hp > 0) execBlock(enemyAt(e).onTurn);
    }
}

// Steps 1 to 3 of a turn: the count, the game's block and the per-turn cycle.
void turnSteps() {
    // The order is the turn count, then the game, region, room, vehicle, items and creatures. Each
    // step after the count is skipped once the story has finished, but topic suggestions are
    // always refreshed.
    W->turn++;
    if (G->onTurn.present) execBlock(G->onTurn);
    int32_t R = W->currentRoom;
    if (!W->finished) {
        int32_t region = regionHere(R);
        if (validRegion(region) && regionAt(region).onTurn.present) execBlock(regionAt(region).onTurn);
    }
    if (!W->finished && validRoom(R) && roomAt(R).onTurn.present) execBlock(roomAt(R).onTurn);
    if (!W->finished) {
        int32_t v = playerVehicle();
        if (v >= 0 && vehicleAt(v).onTurn.present) execBlock(vehicleAt(v).onTurn);
    }
    if (!W->finished) itemTurns(R);
    if (!W->finished) creatureTurns(R);
    refreshTopicSuggestions();
}

// A move into a question stops the code that made it (g_questionPending). A command that
// leaves the player in that question takes no turn, like an answer; when the question was
// left again during the same command, the flag has done its work and the turn passes
// with all of its blocks.
bool questionHoldsTurn() {
    if (!g_questionPending) return false;
    if (inQuestion()) return true;
    // The question was left again in this command, so the flag is cleared and the turn goes ahead.
    g_questionPending = false;
    return false;
}

}  // namespace

// Called when an item is placed. Only item passes whose cursor has not yet passed the item take
// it, and only for the inventory or the pass's own room.
void turnWatchItemAdded(int where, int32_t place, int32_t item) {
    for (TurnPass* pass : g_passes) {
        if (pass->creatures || item <= pass->cursor || !hasTurnBlock(false, item)) continue;
        if (where == AT_INVENTORY || (where == AT_ROOM && place == pass->room)) pass->pending.insert(item);
    }
}

void turnWatchCastAdded(PlaceRef place, bool creatures, int32_t who) {
    if (!creatures) return;
    for (TurnPass* pass : g_passes) {
        if (!pass->creatures || who <= pass->cursor || !hasTurnBlock(true, who)) continue;
        // Any vehicle counts, as does any place whose index is the pass's room.
        if (place.kind == PlaceRef::VEHICLE || place.index == pass->room) pass->pending.insert(who);
    }
}

// ---- Opening ---------------------------------------------------------------------------------

void playScene(std::string_view name) {
    if (!G || !W) return;
    auto it = W->sceneByName.find(name);
    // An unknown scene name prints nothing, not even the blank lines.
    if (it == W->sceneByName.end()) return;
    outRaw("");
    for (const Expr* line : G->scenes[static_cast<size_t>(it->second)].lines) outText(line);
    outRaw("");
}

void worldStart() {
    if (!W) return;
    stepsReset();
    outRaw(G->title ? G->title : "");
    outRaw("");
    if (G->introScene) playScene(G->introScene);
    // Stops when the intro scene used up the step budget.
    if (g_overBudget) return;
    // -1 when the game names no start room.
    int32_t start = G->startRoom ? roomId(G->startRoom) : -1;
    moveTo(start, true, true);
    // When the move ended the story or the player landed elsewhere, there is no look and no
    // ambush.
    if (W->finished || W->currentRoom != start) return;
    look();
    if (!vehicleSealed()) runAmbushes();
}

// ---- Lines -----------------------------------------------------------------------------------

void worldHandleLine(const char* raw) {
    if (!raw || !W) return;
    std::string_view line(raw);
    // Cleared for each line, so questionHoldsTurn only sees moves into a question made during this
    // line.
    g_questionPending = false;
    std::string first = firstWordOf(line);
    // Save words go first, even inside a question or after the end, unless the game defines the
    // word as its own verb.
    if (!first.empty() && !gameOwnsWord(first) && isSaveWord(first)) {
        worldHandle(line);
    } else if (!W->finished && inQuestion() &&
               (first.empty() || gameOwnsWord(first) ||
                !(first == "look" || first == "l" || first == "help" || first == "?" || first == "quit" || first == "exit"))) {
        // Inside a question, a line is an answer unless its first word is one of the six escape
        // words the game does not own.
        std::string_view answer = trimWhite(line);
        // A blank answer is ignored with no echo and no step reset.
        if (answer.empty()) return;
        stepsReset();
        std::string reply(answer);
        if (!outCapturing()) outEcho(reply);
        g_gotoInAnswer = false;
        const Room& question = roomAt(W->currentRoom);
        if (question.onAnswer.present) {
            // g_reply points at the local reply only while the block runs, and the outer value is
            // put back.
            const std::string* saved = g_reply;
            g_reply = &reply;
            execBlock(question.onAnswer);
            g_reply = saved;
        }
        if (!W->finished) {
            // An answer that moved the player with goto, or that ran out of budget, stays where it
            // left things. Otherwise the player returns to the room the question was asked from.
            if (g_overBudget || g_gotoInAnswer) return;
            if (g_askedFrom >= 0) moveTo(g_askedFrom, false, false);
        }
    } else {
        std::vector<std::string> pieces = chainPieces(line);
        if (pieces.size() < 2) {
            // One piece goes as that trimmed piece; a line that gave no pieces goes as typed.
            worldHandle(pieces.empty() ? line : std::string_view(pieces[0]));
        } else {
            // The whole line is echoed once; worldHandle does not echo the pieces while g_chained
            // is set.
            if (!outCapturing()) outEcho(line);
            // Outside a chain, "again" repeats this whole line.
            g_lastCommand.assign(line);
            g_hasLastCommand = true;
            g_chained = true;
            g_chainStop = false;
            for (const std::string& piece : pieces) {
                worldHandle(piece);
                // An unknown verb sets g_chainStop and ends the rest of the chain.
                if (g_chainStop || W->finished) break;
            }
            g_chained = false;
            g_chainStop = false;
        }
    }
    // g_endAnnounced makes sure the ending line is printed only once.
    if (W->finished && !g_endAnnounced) {
        g_endAnnounced = true;
        outRaw(kEnded);
    }
}

// ---- Commands ----------------------------------------------------------------------------------

void worldHandle(std::string_view text) {
    if (!W) return;
    stepsReset();
    // Recorded before the command runs, so advanceTurn gives no turn to a command begun in a
    // question.
    g_beganInQuestion = inQuestion();

    std::string first = firstWordOf(text);
    if (!first.empty() && !gameOwnsWord(first) && isSaveWord(first)) {
        std::string_view rest = text;
        // rest is the text after the first word, its leading white space kept: "  save slot1"
        // gives " slot1".
        size_t b = 0;
        while (b < rest.size() && isWhite(rest[b])) b++;
        while (b < rest.size() && !isWhite(rest[b])) b++;
        rest = rest.substr(b);
        if (first == "save") v_save(text, rest);
        else v_restore(text, rest);
        return;
    }

    Command cmd;
    if (!commandParse(text, cmd)) return;
    if (!g_chained && !outCapturing()) outEcho(cmd.text);

    // "again" and "g" are handled here only when the game does not define them itself.
    if ((cmd.folded == "again" || cmd.folded == "g") && !gameOwnsWord(cmd.folded)) {
        // Inside a chain, "again" repeats the command before it (never the line, which
        // holds this "again" and would repeat itself without end).
        if (g_chained) {
            // A copy is passed because the repeated command overwrites g_lastSingle.
            if (g_hasLastSingle) worldHandle(std::string(g_lastSingle));
            else outRaw("There is nothing to repeat.");
        } else if (g_hasLastCommand) {
            // A copy is passed because the line being handled assigns g_lastCommand again.
            worldHandleLine(std::string(g_lastCommand).c_str());
        } else {
            outRaw("There is nothing to repeat.");
        }
        return;
    }
    // After the end, every command except save, restore and again gets only the ending line.
    if (W->finished) {
        outRaw(kEnded);
        return;
    }
    commandSplit(cmd);
    if (cmd.words.empty()) return;
    // In a chain, g_lastCommand keeps the whole line, set in worldHandleLine.
    if (!g_chained) {
        g_lastCommand = cmd.folded;
        g_hasLastCommand = true;
    }
    g_lastSingle = cmd.folded;
    g_hasLastSingle = true;
    dispatchCommand(cmd);
}

// ---- Turns ---------------------------------------------------------------------------------------

void advanceTurn() {
    // No turn passes when over budget, when the command began in a question, or after the end.
    if (!W || g_overBudget || g_beganInQuestion || W->finished) return;
    if (questionHoldsTurn()) return;
    turnSteps();
}

void passTurns(double n) {
    // Less than one turn, or NaN, passes nothing. Otherwise whole turns pass, at most 1000: n =
    // 2.7 runs 2.
    if (!W || W->finished || !(n >= 1)) return;
    if (g_questionPending && inQuestion()) return;
    // Limits how deep turn blocks can nest calls that pass more turns.
    if (g_passDepth > 15) {
        outRaw("(runtime error: turns were passed too many times over; stopping.)");
        return;
    }
    int64_t count = n > 1000 ? 1000 : static_cast<int64_t>(n);
    g_passDepth++;
    for (int64_t i = 0; i < count && !W->finished; i++) {
        if (g_overBudget || g_beganInQuestion) break;
        turnSteps();
    }
    g_passDepth--;
}

int64_t worldElapsed() {
    if (!W) return 0;
    int64_t d = now() - W->startTime;
    // A clock that went back counts as no time passed, never as negative time.
    return W->elapsedBase + (d > 0 ? d : 0);
}

void worldResetElapsed() {
    if (!W) return;
    W->elapsedBase = 0;
    W->startTime = now();
}

bool inQuestion() { return W && validRoom(W->currentRoom) && roomAt(W->currentRoom).isQuestion; }

bool gameOwnsWord(std::string_view word) {
    if (word.empty() || !G) return false;
    // With a world, the word map answers. Before that, the game's verb names and word lists are
    // scanned.
    if (W) return W->verbByWord.count(word) != 0;
    for (const Verb& v : G->verbs)
        if ((v.name && word == v.name) || sv_has(v.words, word)) return true;
    return false;
}

bool isFreeVerb(std::string_view verb) {
    // These built-in verbs take no turn.
    return verb == "status" || verb == "help" || verb == "inventory" || verb == "topics";
}

// ---- Death and the end ------------------------------------------------------------------------------

void finishGame(std::string_view text) {
    if (!W) return;
    W->finished = true;
    outRaw(text);
}

void hurtPlayer(double amount) {
    if (!W) return;
    // A negative amount counts as 0. NaN hit points are set to 0 and so count as dead.
    W->hp -= amount > 0 ? amount : 0;
    if (!(W->hp >= 0)) W->hp = 0;
    // Death comes only once hit points reach 0, and never while the story is over or a death block
    // is running.
    if (W->hp > 0 || W->finished || g_inDeath) return;
    die();
}

void healPlayer(double amount) {
    if (!W) return;
    double hp = W->hp + (amount > 0 ? amount : 0);
    // Capped at the maximum; a negative amount adds nothing.
    W->hp = hp < W->maxHp ? hp : W->maxHp;
}

void triggerDeath() {
    if (!W) return;
    // Dies at once, whatever the hit points.
    die();
}
