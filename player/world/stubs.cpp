// Placeholders for the engine operations and built-in verbs that are still to be built
// (combat and equipment, the remaining movement and vehicle operations, the item verbs,
// people's verbs, help and status). Each definition here is deleted
// when the real one is written in the file of its concern.
#include "player/world/engine.h"
#include "player/world/verbs.h"

double itemDamage(int32_t) { return 0; }
double itemDefense(int32_t) { return 0; }
void itemPropSet(int32_t, std::string_view, double) {}
int castCountOrName(PlaceRef, bool, int, int32_t*) { return 0; }
void provokeEnemy(int32_t) {}
void setEnemyHp(int32_t, double) {}
void setEnemyMaxHp(int32_t, double) {}
void equipItem(int32_t, bool) {}
void writePlayerStat(std::string_view, double) {}
void runAmbushes() {}
Value roomExitTo(int32_t, std::string_view) { return vstr(""); }
void goRoomExit(int32_t, std::string_view, int32_t) {}
void arriveBy(int32_t, int32_t) {}
void vehicleGoesTo(int32_t, int32_t) {}
void vehicleCarried(int32_t) {}
void boardVehicle(int32_t) {}
void leaveVehicle() {}
void helpSetShown(std::string_view, bool) {}

void v_take(std::string_view) {}
void v_takeFrom(std::string_view, std::string_view) {}
void v_drop(std::string_view) {}
void v_put() {}
void v_open(std::string_view) {}
void v_close(std::string_view) {}
void v_read(std::string_view) {}
void v_search(std::string_view) {}
void v_use(std::string_view) {}
void v_inventory() {}
void v_go(std::string_view) {}
void v_talk(std::string_view) {}
void v_topics(std::string_view) {}
void v_ask() {}
void v_attack(std::string_view) {}
void v_equip(std::string_view) {}
void v_unequip(std::string_view) {}
void v_steer(std::string_view) {}
void v_help() {}
void v_status() {}
bool statusIsEmpty() { return true; }
