// What the files of the world engine share among themselves and nobody else uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "player/world/world.h"

// Positions by name (-1 when there is no such thing).
int32_t roomId(std::string_view name);
int32_t itemId(std::string_view name);
int32_t npcId(std::string_view name);
int32_t enemyId(std::string_view name);
int32_t vehicleId(std::string_view name);
int32_t regionId(std::string_view name);

inline bool validRoom(int32_t r) { return r >= 0 && static_cast<size_t>(r) < G->rooms.size(); }
inline bool validItem(int32_t i) { return i >= 0 && static_cast<size_t>(i) < G->items.size(); }
inline bool validNpc(int32_t p) { return p >= 0 && static_cast<size_t>(p) < G->npcs.size(); }
inline bool validEnemy(int32_t e) { return e >= 0 && static_cast<size_t>(e) < G->enemies.size(); }
inline bool validVehicle(int32_t v) { return v >= 0 && static_cast<size_t>(v) < G->vehicles.size(); }
inline bool validRegion(int32_t g) { return g >= 0 && static_cast<size_t>(g) < G->regions.size(); }

inline const Room& roomAt(int32_t r) { return G->rooms[static_cast<size_t>(r)]; }
inline const Item& itemAt(int32_t i) { return G->items[static_cast<size_t>(i)]; }
inline const Npc& npcAt(int32_t p) { return *G->npcs[static_cast<size_t>(p)]; }
inline const Enemy& enemyAt(int32_t e) { return *G->enemies[static_cast<size_t>(e)]; }
inline const Vehicle& vehicleAt(int32_t v) { return G->vehicles[static_cast<size_t>(v)]; }
inline const Region& regionAt(int32_t g) { return G->regions[static_cast<size_t>(g)]; }

// Stack counts stay at or below this, so that sums and products of counts never overflow.
inline constexpr int64_t kCountMax = 4000000000000000;
inline int64_t countSum(int64_t a, int64_t b) { return a > kCountMax - b ? kCountMax : a + b; }

// The engine's white space: space, tab, line feed, vertical tab, form feed, return.
inline bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
std::string_view trimWhite(std::string_view s);

// The turn's pass over items and creatures watches the lists it draws from, so that a
// thing put there by an earlier block still gets its turn when its place in declaration
// order comes (see advanceTurn).
void turnWatchItemAdded(int where, int32_t place, int32_t item);
void turnWatchCastAdded(PlaceRef place, bool creatures, int32_t who);

// Steps 8 to 13 of handling a command: phrases, game verbs, vehicle words, built-in verbs
// and the reply to an unknown verb (dispatch.cpp).
struct Command;
void dispatchCommand(Command& command);

// People (people.cpp).
// A person of the room out of reach from the simple vehicle the player sits in answers to
// the phrase: says so and gives true.
bool refuseThroughHull(std::string_view phrase);
// Near in the forgiving sense of ASK: equal but for a final "s", or one a prefix of at
// least 4 bytes of the other; never for equal or empty words.
bool nearlySameWord(std::string_view a, std::string_view b);
struct Topic;
bool topicSuggestable(int32_t npc, const Topic& topic);
// Prints "<title> will talk about: ..." for the person's suggestable topics; how many.
int listTopicsFor(int32_t npc);
