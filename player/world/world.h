// The world state of a story in play, and the engine's entry points.
//
// W holds everything that changes while a game is played; G (the loaded game) never
// changes once play begins. Things are referred to by their position in G's arrays:
// a room is an index into G->rooms, an item into G->items, a person into G->npcs, a
// creature into G->enemies, a vehicle into G->vehicles, a region into G->regions, a
// stat into G->stats; -1 means none. Names appear only where the player or a save file
// sees them. Every list below is in the order the story put things there.
//
// The lists that say where things are (the inventory, each room's items, people and
// creatures, each container's contents, each vehicle's items, people and creatures) are
// PlaceLists: anyone may read them, but only the primitives declared below change them,
// because each change also updates the reverse index that answers "which lists hold this
// thing" without a scan. The primitives are the only way a thing moves.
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

// Places of an item: the first three also identify a stack count slot (vehicles keep no
// counts).
enum ItemWhere : int { AT_INVENTORY = 0, AT_ROOM = 1, AT_CONTAINER = 2, AT_VEHICLE = 3 };

// One list of things at one place, in the order they came. Read it like a vector of
// positions; change it only through the primitives below.
class PlaceList {
public:
    using const_iterator = IdList::const_iterator;
    const_iterator begin() const { return ids_.begin(); }
    const_iterator end() const { return ids_.end(); }
    size_t size() const { return ids_.size(); }
    bool empty() const { return ids_.empty(); }
    int32_t operator[](size_t i) const { return ids_[i]; }
    const IdList& ids() const { return ids_; }
    operator const IdList&() const { return ids_; }

private:
    friend struct PlaceListAccess;
    IdList ids_;
};

// Where each vehicle stands (-1: nowhere), with the vehicles standing in each room. Read
// it like a vector; change it only through parkVehicle.
class VehicleSpots {
public:
    int32_t operator[](size_t v) const { return at_[v]; }
    size_t size() const { return at_.size(); }
    // The vehicles standing in a room, in declaration order.
    const IdList& standingIn(int32_t room) const {
        static const IdList none;
        auto it = in_.find(room);
        return it == in_.end() ? none : it->second;
    }

private:
    friend struct PlaceListAccess;
    std::vector<int32_t> at_;
    std::unordered_map<int32_t, IdList> in_;
};

// One topic of one person: positions in G->npcs and in that person's topics.
struct TopicRef {
    int32_t npc = -1;
    int32_t topic = -1;
};

// The topics asked about, each "person/topic" (the person's name and the topic's first
// word). ASK adds to it and the turn's refresh takes from it (people.cpp); anything else
// writes it only whole, by assignment, which the count below notes so that people.cpp
// knows to rebuild its index of the entries that can come back.
struct AskedTopics : StrVec {
    uint64_t rewrites = 0;
    AskedTopics() = default;
    AskedTopics(const AskedTopics&) = default;
    AskedTopics& operator=(const StrVec& list) {
        items = list.items;
        rewrites++;
        return *this;
    }
    AskedTopics& operator=(StrVec&& list) {
        items = std::move(list.items);
        rewrites++;
        return *this;
    }
    AskedTopics& operator=(const AskedTopics& list) { return *this = static_cast<const StrVec&>(list); }
};

// One list that holds a thing, with how many times it holds it.
struct Holding {
    uint8_t where = 0;  // ItemWhere for items; PlaceRef::Kind for people and creatures
    int32_t place = -1;
    int32_t times = 0;
};
using Holdings = std::vector<Holding>;

struct World {
    int32_t currentRoom = -1;
    int32_t currentRegion = -1;
    PlaceList inventory;                    // items carried
    StrVec helpHidden, helpShown;           // words hidden from / forced into HELP
    VehicleSpots vehicleAt;                 // per vehicle: the room it stands in, or -1
    std::vector<PlaceList> vehicleItems, vehicleNpcs, vehicleEnemies;  // per vehicle
    int32_t inVehicle = -1;
    std::vector<PlaceList> roomItems, roomEnemies, roomNpcs;  // per room
    std::vector<PlaceList> contents;        // per item: what a container holds
    std::vector<std::vector<AddedExit>> exitAdded;  // per room, in the order added
    std::vector<StrVec> exitShut;           // per room: shut directions
    std::vector<uint8_t> openItems;         // per item
    std::vector<int64_t> itemCounts;        // per item: carried count of a stackable item
    // Stack counts by place, kept sparse: key is (place << 32) | item; no zero entries.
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
    AskedTopics askedTopics;                // "person/topic"
    std::string noun, other, prep;          // the current command's phrases

    // Evaluated once by worldInit (the loaded records hold only the expressions).
    std::vector<int64_t> stackSize, useLimit;  // per item
    std::vector<StrVec> itemAliases, npcAliases, enemyAliases;  // per thing, as evaluated
    std::vector<StrVec> vehicleAliases, vehicleDisembark, vehicleSteer;  // per vehicle, as evaluated

    // Reverse indexes, kept by the primitives: every list that holds each thing, and the
    // rooms and containers where each stackable item has a count.
    std::vector<Holdings> itemHeld, npcHeld, enemyHeld, countHeld;

    // Fixed by the loaded game, derived once: each vehicle's hull rooms in room order; the
    // first game verb of each verb word; scenes by name; how many people were declared
    // inside rooms (they come first in G->npcs).
    std::vector<IdList> hullRooms;
    std::unordered_map<std::string_view, int32_t> verbByWord, sceneByName, statByName;
    int32_t roomNpcCount = 0;
    // The topics of people declared in rooms that the turn's refresh looks at (people.cpp,
    // built on first use): those whose "when" draws random numbers or calls a proc, and
    // those that can be suggested again and are among the asked topics, each list in
    // (person, topic) order; built for the askedTopics rewrite count noted.
    bool topicsIndexed = false;
    uint64_t askedRewritesIndexed = 0;
    std::vector<TopicRef> restlessTopics, askedWatch;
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

// ---- The list primitives ------------------------------------------------------------
// Items: where is an ItemWhere, place the room, container item or vehicle (ignored for
// the inventory). A place that does not exist has no list: reads give null or nothing,
// changes do nothing.
const PlaceList* itemListAt(int where, int32_t place);
bool itemListAdd(int where, int32_t place, int32_t item);     // appends when missing
void itemListAppend(int where, int32_t place, int32_t item);  // appends even when there
bool itemListRemoveOne(int where, int32_t place, int32_t item);
int itemListRemoveAll(int where, int32_t place, int32_t item);  // how many were removed
void itemListClear(int where, int32_t place);
void itemListSet(int where, int32_t place, IdList items);     // a restore's whole list
int itemListTimes(int where, int32_t place, int32_t item);    // occurrences, by the index
bool itemListHas(int where, int32_t place, int32_t item);
const Holdings& itemHoldings(int32_t item);                   // every list holding it

// People (creatures false) and creatures (true) at a room or a vehicle.
const PlaceList* castListAt(PlaceRef place, bool creatures);
bool castListAdd(PlaceRef place, bool creatures, int32_t who);  // appends when missing
int castListRemoveAll(PlaceRef place, bool creatures, int32_t who);
void castListSet(PlaceRef place, bool creatures, IdList who);
bool castListHas(PlaceRef place, bool creatures, int32_t who);
const Holdings& castHoldings(bool creatures, int32_t who);

// Where a vehicle stands (room -1: nowhere).
void parkVehicle(int32_t vehicle, int32_t room);

// Rebuilds every reverse index from the lists (after a restore wrote lists wholesale).
void worldReindex();
