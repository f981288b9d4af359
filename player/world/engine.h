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
#include <vector>

#include "player/runtime/value.h"
#include "player/world/world.h"

// ---- Items: places, stacks, counts ------------------------------------------------
int64_t itemCount(int32_t item);                                    // carried count
int64_t itemCountAt(int where, int32_t place, int32_t item);        // where: ItemWhere
void countSetAt(int where, int32_t place, int32_t item, int64_t n);
// The same count without touching the place's list: for a restore, which writes the
// lists itself.
void countSetQuiet(int where, int32_t place, int32_t item, int64_t n);
void countSet(int32_t item, int64_t n);
void removeItemAt(int where, int32_t place, int32_t item, bool all);
void removeAllItemsAt(int where, int32_t place);
void moveItemTo(int32_t item, bool inRoom, int32_t room);           // the "move" statement
void placeItemAt(int32_t item, int32_t room);                       // "spawn"; room -1: inventory
// Moves n of a stack (all when n <= 0 or more than there are) and says how many moved;
// a non-stackable item gives 1 and moves nothing (the caller moves its name).
int64_t moveStack(int from, int32_t fromPlace, int to, int32_t toPlace, int32_t item, int64_t n);
bool isOpenableItem(int32_t item);
bool containerIsOpen(int32_t item);
int32_t holderOf(int32_t item);   // first container (declaration order) holding it, or -1
int32_t itemFloor(int32_t item);  // the room where a loose item lies for the player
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
void refreshTopicSuggestions();
void runAmbushes();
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
// One creature's blow at the player (announce: say the ambush line first). True when the
// player still stands in the same place afterwards, or the blow was called off.
bool enemyStrikes(int32_t enemy, bool announce);
extern std::string g_attacker;  // who strikes now: "player" or a creature's name ("attacker")
extern double g_damage;         // the damage of the current blow
extern int g_strikeDepth;       // creature blows in progress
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
void settleRegion();
std::string roomTitleOf(int32_t room);           // "" when it has none
void moveTo(int32_t room, bool quiet, bool noAmbush);
// Exits as they stand now.
int32_t addedExitTarget(int32_t room, std::string_view direction);          // its target, or -1
bool exitIsShut(int32_t room, std::string_view direction);
const Exit* declaredExit(int32_t room, std::string_view direction);
bool roomOffersExit(int32_t room, std::string_view direction);
// The n-th exit name in listing order, or null; *count gets the number of exits.
const char* exitAt(int32_t room, int n, int* count);
std::string bareDirection(std::string_view text);
void goRoomExit(int32_t room, std::string_view direction, int32_t vehicle);
void arriveBy(int32_t room, int32_t vehicle);
extern int g_enterDepth;
extern bool g_inExit;
// The place "in vehicle" names for a statement: the player's vehicle, or none after the
// runtime-error line that says why.
PlaceRef hereOrHull();

// ---- Vehicles ---------------------------------------------------------------------
int32_t playerVehicle();
bool playerInHullRoom();
bool vehicleSealed();
bool vehicleReachesOut();
bool hullRoomReachesOut();
bool hullRoomSeesOut();
int32_t hullOuterRoom();
const PlaceList* ridingItems();
bool vehicleHasRooms(int32_t vehicle);
int32_t roomOwnerVehicle(int32_t room);
int32_t vehicleRoom(int32_t vehicle);
void vehicleGoesTo(int32_t vehicle, int32_t room);
void vehicleArrived(int32_t vehicle);  // its "on arrive" block, within the nesting limit
extern int g_arriveDepth;              // arrivals in progress
void unparkVehicle(int32_t vehicle);
void vehicleCarried(int32_t vehicle);
void boardVehicle(int32_t vehicle);
void leaveVehicle();

// ---- Naming (look.cpp) -------------------------------------------------------------
std::string itemTitle(int32_t item);  // "" when it has none
std::string npcTitle(int32_t npc);
std::string itemPlural(int32_t item);
std::string enemyName(int32_t enemy);  // the live title, else the name
std::string vehicleTitle(int32_t vehicle);  // the title, or the name when that is empty
bool titleHasArticle(std::string_view text);  // "the ", "a ", "an ", "some " (any case)
std::string capPhrase(std::string_view text);  // "The lamp", "An old lamp"
std::string theTitle(std::string_view title);  // "the lamp", "an old lamp"
// The phrase for an item at a place (where: ItemWhere): "3 gold coins" or its title.
std::string itemPhraseAt(int where, int32_t place, int32_t item);
std::string itemPhrase(int32_t item);
bool currentRoomDark();
bool roomDark(int32_t room);
void describeContents(int32_t container);

// ---- Names and reach ----------------------------------------------------------------------
// A leading "the ", "a ", "an ", "some " or "my " (folded text); 0 when none.
size_t articleLength(std::string_view phrase);
// A leading whole number of 1 to 999999 followed by more words ("3 coins"): the number,
// with rest set to the words after it; otherwise 0 and rest untouched.
int64_t phraseCount(std::string_view phrase, std::string_view& rest);
bool matchesItem(int32_t item, std::string_view phrase);  // phrase folded
// One of names that the phrase means, or -1 (g_ambiguous tells whether several did).
int32_t resolveIn(std::string_view phrase, const IdList& names);
void reportAmbiguity();
extern int32_t g_lastNoun;  // the item "it" means, or -1
extern bool g_ambiguous;
extern std::vector<std::string> g_ambiguousWith;  // titles of the candidates
IdList reachable();                   // what the player can touch now
IdList takePool();                    // what lies around to be taken
bool withinReach(int32_t item);
void sayOutOfReach();
// Applies verb to the whole phrase, or to each noun when there are several and the whole
// phrase means none of names (and is not ambiguous among them).
void eachObject(void (*verb)(std::string_view), std::string_view phrase, const std::vector<std::string>& nouns,
                const IdList& names);
void reachEach(void (*verb)(std::string_view), std::string_view phrase, const std::vector<std::string>& nouns);
bool namesSomething(std::string_view phrase);
IdList castWithin(bool creatures);    // people (or creatures) present
bool npcAnswersTo(int32_t npc, std::string_view phrase);
int32_t resolveNpc(std::string_view phrase);
int32_t resolveEnemy(std::string_view phrase);
int32_t resolveVehicleHere(std::string_view phrase);
bool vehicleAnsweredBy(int32_t vehicle, std::string_view phrase);

// ---- Help ---------------------------------------------------------------------------
// One of the built-in HELP words, or the name of one of the game's verbs.
bool helpKnowsWord(std::string_view word);
void helpSetShown(std::string_view word, bool show);

// ---- Combat state the game reads ---------------------------------------------------
// The name of who is striking now ("player" or a creature's name), "" when none: the
// game's bare name "attacker".
std::string attackerName();
