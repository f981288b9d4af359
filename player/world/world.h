// The world state of a story in play, and the engine's entry points.
//
// W holds everything that changes while a game is played; G (the loaded game) never
// changes once play begins. Things are referred to by their position in G's arrays:
// a room is an index into G->rooms, an item into G->items, a person into G->npcs, a
// creature into G->enemies, a vehicle into G->vehicles, a region into G->regions, a
// stat into G->stats; -1 means none. Names appear only where the player or a save file
// sees them. Every list below is in the order the story put things there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "player/decode.h"
#include "player/runtime/flags.h"
#include "player/runtime/value.h"

using IdList = std::vector<int32_t>;

// Live numbers of one creature (one per entry of G->enemies).
struct EnemyState {
    double hp = 0, maxHp = 0, attack = 0, defense = 0;
    bool hasTitle = false;  // title was evaluated (rolled); saves write only such creatures
    std::string title;
};

// An exit opened while playing: its direction and the room it leads to.
struct AddedExit {
    std::string direction;
    int32_t target = -1;
};

// Where a person, creature or vehicle can be: a room or a vehicle's own list.
struct PlaceRef {
    enum Kind : uint8_t { NONE, ROOM, VEHICLE } kind = NONE;
    int32_t index = -1;
    static PlaceRef room(int32_t r) { return r < 0 ? PlaceRef{} : PlaceRef{ROOM, r}; }
    static PlaceRef vehicle(int32_t v) { return v < 0 ? PlaceRef{} : PlaceRef{VEHICLE, v}; }
    explicit operator bool() const { return kind != NONE; }
};

// Places of an item count slot.
enum ItemWhere : int { AT_INVENTORY = 0, AT_ROOM = 1, AT_CONTAINER = 2 };

struct World {
    int32_t currentRoom = -1;
    int32_t currentRegion = -1;
    IdList inventory;                       // items carried
    StrVec helpHidden, helpShown;           // words hidden from / forced into HELP
    std::vector<int32_t> vehicleAt;         // per vehicle: the room it stands in, or -1
    std::vector<IdList> vehicleItems, vehicleNpcs, vehicleEnemies;  // per vehicle
    int32_t inVehicle = -1;
    std::vector<IdList> roomItems, roomEnemies, roomNpcs;  // per room
    std::vector<IdList> contents;           // per item: what a container holds
    std::vector<std::vector<AddedExit>> exitAdded;  // per room, in the order added
    std::vector<StrVec> exitShut;           // per room: shut directions
    std::vector<uint8_t> openItems;         // per item
    std::vector<int64_t> itemCounts;        // per item: carried count of a stackable item
    // Stack counts by place, kept sparse: key is (place << 32) | item.
    std::unordered_map<uint64_t, int64_t> itemCountsInRoom, itemCountsInItem;
    std::vector<int64_t> itemUses;          // per item: uses left
    std::vector<double> damageOverride, defenseOverride;        // per item
    std::vector<uint8_t> damageOverridden, defenseOverridden;   // per item
    std::vector<EnemyState> enemies;        // per creature
    FlagStore flags;                        // the game's flags (and ones made while playing)
    double hp = 0, maxHp = 0, attack = 0, defense = 0, score = 0, maxScore = 0;
    std::vector<double> stats, statMaxes;   // per stat
    int32_t equippedWeapon = -1, equippedArmor = -1;
    bool finished = false;
    int64_t turn = 0;
    int64_t elapsedBase = 0;
    int64_t startTime = 0;
    uint32_t rngState = 0;
    StrVec askedTopics;                     // "person/topic"
    std::string noun, other, prep;          // the current command's phrases

    // Evaluated once by worldInit (the loaded records hold only the expressions).
    std::vector<int64_t> stackSize, useLimit;  // per item
    std::vector<StrVec> itemAliases, npcAliases, enemyAliases;  // per thing
    std::vector<StrVec> vehicleAliases, vehicleDisembark, vehicleSteer;  // per vehicle
};

// The world of this run; null before worldInit and after worldFree.
extern World* W;

// Engine-wide state of the line and command handlers.
extern std::string g_lastCommand;  // the line "again" repeats; empty when none
extern bool g_hasLastCommand;
extern bool g_chained, g_chainStop, g_endAnnounced;
extern int32_t g_askedFrom;        // room a question was entered from, or -1
extern bool g_gotoInAnswer, g_questionPending, g_beganInQuestion, g_inDeath;
extern const std::string* g_reply;  // the answer while an on answer block runs, else null

// Lifecycle and the turn cycle.
void worldInit(Game* game);
void worldStart();
void worldHandleLine(const char* line);
void worldHandle(std::string_view command);
void worldFree();
void advanceTurn();
void passTurns(double n);
int64_t worldElapsed();
void worldResetElapsed();
bool inQuestion();
bool gameOwnsWord(std::string_view word);
bool isFreeVerb(std::string_view verb);
void playScene(std::string_view scene);
void finishGame(std::string_view text);
void hurtPlayer(double amount);
void healPlayer(double amount);
void triggerDeath();
