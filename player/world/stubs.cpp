// Placeholders for the world engine until its modules land: enough to start a game, run
// its own verbs and let turns pass. Each definition here is deleted when the real one is
// written.
#include <cctype>
#include <cmath>
#include <ctime>

#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/world/engine.h"

World* W = nullptr;
std::string g_lastCommand;
bool g_hasLastCommand = false;
bool g_chained = false, g_chainStop = false, g_endAnnounced = false;
int32_t g_askedFrom = -1;
bool g_gotoInAnswer = false, g_questionPending = false, g_beganInQuestion = false, g_inDeath = false;
const std::string* g_reply = nullptr;

void worldInit(Game* game) {
    G = game;
    W = new World();
    W->currentRoom = findRoom(G, G->startRoom) ? static_cast<int32_t>(findRoom(G, G->startRoom) - G->rooms.data()) : -1;
    W->hp = G->hp, W->maxHp = G->maxHp, W->attack = G->attack, W->defense = G->defense;
    W->score = G->score, W->maxScore = G->maxScore;
    for (const Stat& s : G->stats) {
        W->stats.push_back(s.start);
        W->statMaxes.push_back(s.max);
    }
    W->startTime = static_cast<int64_t>(std::time(nullptr));
    W->rngState = G->hasSeed && std::isfinite(G->seed)
                      ? static_cast<uint32_t>(static_cast<int64_t>(std::fmod(std::floor(G->seed), 4294967296.0)))
                      : 0;
    for (const Flag& f : G->flags) {
        FlagState s;
        s.name = f.name;
        s.slotCount = f.slotCount;
        s.columns = f.columns;
        s.shape = f.shape;
        s.initial = f.initial;
        s.slots = f.slots;
        if (s.slots.empty()) s.slots.emplace_back();
        W->flags.push_back(std::move(s));
    }
    size_t rooms = G->rooms.size(), items = G->items.size(), vehicles = G->vehicles.size();
    W->roomItems.resize(rooms), W->roomEnemies.resize(rooms), W->roomNpcs.resize(rooms);
    W->exitAdded.resize(rooms), W->exitShut.resize(rooms);
    W->vehicleAt.assign(vehicles, -1);
    W->vehicleItems.resize(vehicles), W->vehicleNpcs.resize(vehicles), W->vehicleEnemies.resize(vehicles);
    W->contents.resize(items), W->openItems.resize(items), W->itemCounts.resize(items);
    W->itemUses.resize(items), W->damageOverride.resize(items), W->defenseOverride.resize(items);
    W->damageOverridden.resize(items), W->defenseOverridden.resize(items);
    W->stackSize.resize(items), W->useLimit.resize(items);
    W->enemies.resize(G->enemies.size());
}

void worldStart() {
    stepsReset();
    outRaw(G->title ? G->title : "");
    outRaw("");
    if (G->introScene) playScene(G->introScene);
    if (W->currentRoom >= 0) {
        const Room& r = G->rooms[static_cast<size_t>(W->currentRoom)];
        outText(r.title);
        if (r.description) outText(r.description);
    }
}

void worldHandleLine(const char* line) {
    if (line) worldHandle(line);
}

void worldHandle(std::string_view command) {
    stepsReset();
    size_t b = command.find_first_not_of(" \t\r\n\v\f");
    if (b == std::string_view::npos) return;
    size_t e = command.find_last_not_of(" \t\r\n\v\f");
    std::string text(command.substr(b, e - b + 1));
    if (!outCapturing()) outEcho(text);
    std::string word = text.substr(0, text.find_first_of(" \t"));
    for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Verb& v : G->verbs) {
        if ((v.name && word == v.name) || sv_has(v.words, word)) {
            execBlock(v.body);
            if (!(v.free && evalTruth(v.free))) advanceTurn();
            return;
        }
    }
    outLine("I don't understand \"%s\". Type \"help\" for a list of commands.", text.c_str());
}

void worldFree() {
    runtimeFree();
    delete W;
    W = nullptr;
}

void advanceTurn() {
    if (g_overBudget || W->finished) return;
    W->turn++;
    if (G->onTurn.present) execBlock(G->onTurn);
}
void passTurns(double) {}
int64_t worldElapsed() { return W->elapsedBase + std::max<int64_t>(0, static_cast<int64_t>(std::time(nullptr)) - W->startTime); }
void worldResetElapsed() {
    W->elapsedBase = 0;
    W->startTime = static_cast<int64_t>(std::time(nullptr));
}
bool inQuestion() { return false; }
bool gameOwnsWord(std::string_view) { return false; }
bool isFreeVerb(std::string_view) { return false; }
void playScene(std::string_view name) {
    for (const Scene& s : G->scenes) {
        if (s.name && name == s.name) {
            outRaw("");
            for (const Expr* line : s.lines) outText(line);
            outRaw("");
            return;
        }
    }
}
void finishGame(std::string_view text) {
    W->finished = true;
    outRaw(text);
}
void hurtPlayer(double) {}
void healPlayer(double) {}
void triggerDeath() {}

int64_t itemCount(int32_t) { return 0; }
int64_t itemCountAt(int, int32_t, int32_t) { return 0; }
void countSetAt(int, int32_t, int32_t, int64_t) {}
void countSet(int32_t, int64_t) {}
void removeItemAt(int, int32_t, int32_t, bool) {}
void removeAllItemsAt(int, int32_t) {}
void moveItemTo(int32_t, bool, int32_t) {}
void placeItemAt(int32_t, int32_t) {}
bool containerIsOpen(int32_t) { return false; }
bool carrying(int32_t) { return false; }
bool itemLooseIn(int32_t, int32_t) { return false; }
bool itemHere(int32_t) { return false; }
int32_t itemRoom(int32_t) { return -1; }
int64_t itemUses(int32_t) { return 0; }
void itemUsesSet(int32_t, int64_t) {}
double itemDamage(int32_t) { return 0; }
double itemDefense(int32_t) { return 0; }
void itemPropSet(int32_t, std::string_view, double) {}
void moveNpc(int32_t, PlaceRef) {}
void moveEnemy(int32_t, PlaceRef) {}
void removeFromCast(PlaceRef, bool, int32_t) {}
bool npcIsIn(int32_t, PlaceRef) { return false; }
bool enemyIsIn(int32_t, PlaceRef) { return false; }
int32_t npcRoom(int32_t) { return -1; }
int32_t enemyRoom(int32_t) { return -1; }
int castCountOrName(PlaceRef, bool, int, int32_t*) { return 0; }
bool phraseIs(std::string_view, int32_t) { return false; }
bool phraseIsNpc(std::string_view, int32_t) { return false; }
bool phraseIsEnemy(std::string_view, int32_t) { return false; }
EnemyState* enemyInst(int32_t) { return nullptr; }
void rollEnemy(int32_t) {}
void provokeEnemy(int32_t) {}
void setEnemyHp(int32_t, double) {}
void setEnemyMaxHp(int32_t, double) {}
void equipItem(int32_t, bool) {}
int32_t statIndex(std::string_view, bool*) { return -1; }
void writePlayerStat(std::string_view, double) {}
int roomExitCount(int32_t) { return 0; }
std::string roomExitName(int32_t, int) { return ""; }
Value roomExitTo(int32_t, std::string_view) { return vstr(""); }
bool roomExitOpen(int32_t, std::string_view) { return false; }
void exitOpen(int32_t, std::string_view, int32_t) {}
void exitClose(int32_t, std::string_view) {}
int32_t regionHere(int32_t) { return -1; }
std::string roomTitleOf(int32_t) { return ""; }
void moveTo(int32_t, bool, bool) {}
PlaceRef hereOrHull() { return {}; }
int32_t playerVehicle() { return -1; }
bool vehicleHasRooms(int32_t) { return false; }
int32_t vehicleRoom(int32_t) { return -1; }
void vehicleGoesTo(int32_t, int32_t) {}
void parkVehicle(int32_t, int32_t) {}
void unparkVehicle(int32_t) {}
void vehicleCarried(int32_t) {}
void boardVehicle(int32_t) {}
void leaveVehicle() {}
void helpSetShown(std::string_view, bool) {}
std::string itemTitle(int32_t) { return ""; }
std::string npcTitle(int32_t) { return ""; }
IdList reachable() { return {}; }
IdList takePool() { return {}; }
bool withinReach(int32_t) { return false; }
IdList castWithin(bool) { return {}; }
std::string attackerName() { return ""; }
