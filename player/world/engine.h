// The world engine's operations that game code reaches: the queries of the builtin
// functions and the effects of the world statements. The runtime calls them; the world
// engine implements them (each in the file of its concern under player/world/).
//
// Things are positions in G's arrays (see world.h); -1 means none. A function given a
// position that names nothing does nothing and answers with its neutral value.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "player/runtime/value.h"
#include "player/world/world.h"

// ---- Items: places, stacks, counts ------------------------------------------------
int64_t itemCount(int32_t item);                                    // carried count
int64_t itemCountAt(int where, int32_t place, int32_t item);        // where: ItemWhere
void countSetAt(int where, int32_t place, int32_t item, int64_t n);
void countSet(int32_t item, int64_t n);
void removeItemAt(int where, int32_t place, int32_t item, bool all);
void removeAllItemsAt(int where, int32_t place);
void moveItemTo(int32_t item, bool inRoom, int32_t room);           // the "move" statement
void placeItemAt(int32_t item, int32_t room);                       // "spawn"; room -1: inventory
bool containerIsOpen(int32_t item);
bool carrying(int32_t item);                                        // in the inventory
bool itemLooseIn(int32_t item, int32_t room);                       // in the room's own list
bool itemHere(int32_t item);  // loose in the current room, or in an open container loose there
int32_t itemRoom(int32_t item);  // roomof(): first room (room order) it lies in, loose or in an open container there
int64_t itemUses(int32_t item);
void itemUsesSet(int32_t item, int64_t n);
double itemDamage(int32_t item);
double itemDefense(int32_t item);
void itemPropSet(int32_t item, std::string_view field, double value);  // "damage" or "defense"

// ---- People and creatures ---------------------------------------------------------
void moveNpc(int32_t npc, PlaceRef place);      // out of every list, into place's (if missing)
void moveEnemy(int32_t enemy, PlaceRef place);
// Removes every entry of the person (creatures false) or creature at place; with no
// place, a person leaves every room and vehicle.
void removeFromCast(PlaceRef place, bool creatures, int32_t who);
bool npcIsIn(int32_t npc, PlaceRef place);
bool enemyIsIn(int32_t enemy, PlaceRef place);
int32_t npcRoom(int32_t npc);      // first room (room order) whose people include it, or -1
int32_t enemyRoom(int32_t enemy);  // the same for a living creature; a dead one has none
// People (or living creatures) at a room or vehicle, hull rooms of a vehicle counted in
// room order; the n-th of them (from 0) goes to *who when who is not null.
int castCountOrName(PlaceRef place, bool creatures, int n, int32_t* who);
bool phraseIs(std::string_view phrase, int32_t item);
bool phraseIsNpc(std::string_view phrase, int32_t npc);
bool phraseIsEnemy(std::string_view phrase, int32_t enemy);
EnemyState* enemyInst(int32_t enemy);
void rollEnemy(int32_t enemy);
void provokeEnemy(int32_t enemy);
void setEnemyHp(int32_t enemy, double x);
void setEnemyMaxHp(int32_t enemy, double x);
void equipItem(int32_t item, bool on);
// A stat by name (isMax set for "max" + a stat's name), or -1.
int32_t statIndex(std::string_view name, bool* isMax);
// Assignment to a player number: "hp", "maxhp", "score", "maxscore", a stat, "max" + stat.
void writePlayerStat(std::string_view name, double x);

// ---- Rooms, exits, regions, movement ----------------------------------------------
int roomExitCount(int32_t room);
std::string roomExitName(int32_t room, int n);   // "" when none
Value roomExitTo(int32_t room, std::string_view direction);
bool roomExitOpen(int32_t room, std::string_view direction);
void exitOpen(int32_t room, std::string_view direction, int32_t target);
void exitClose(int32_t room, std::string_view direction);
int32_t regionHere(int32_t room);
std::string roomTitleOf(int32_t room);           // "" when it has none
void moveTo(int32_t room, bool quiet, bool noAmbush);
// The place "in vehicle" names for a statement: the player's vehicle, or none after the
// runtime-error line that says why.
PlaceRef hereOrHull();

// ---- Vehicles ---------------------------------------------------------------------
int32_t playerVehicle();
bool vehicleHasRooms(int32_t vehicle);
int32_t vehicleRoom(int32_t vehicle);
void vehicleGoesTo(int32_t vehicle, int32_t room);
void parkVehicle(int32_t vehicle, int32_t room);
void unparkVehicle(int32_t vehicle);
void vehicleCarried(int32_t vehicle);
void boardVehicle(int32_t vehicle);
void leaveVehicle();

// ---- Naming, reach and presence (also used by completion) ------------------------------
std::string itemTitle(int32_t item);  // "" when it has none
std::string npcTitle(int32_t npc);
IdList reachable();                   // what the player can touch now
IdList takePool();                    // what lies around to be taken
bool withinReach(int32_t item);
IdList castWithin(bool creatures);    // people (or creatures) present

// ---- Command words (also used by completion) -------------------------------------------
std::string commandFold(std::string_view text);        // lower-cased for every comparison
bool commandIsPreposition(std::string_view word);
// The canonical verb of a word by the synonym table (the part before a colon), or null.
const char* commandVerbFor(std::string_view word);
// The index-th pair of the synonym table (0 to 71); false beyond.
bool commandSynonymAt(int index, const char** word, const char** target);

// ---- Help ---------------------------------------------------------------------------
void helpSetShown(std::string_view word, bool show);
