// Placeholders for the engine operations and built-in verbs that are still to be built
// (combat and equipment, the remaining movement and vehicle operations, the item verbs,
// people's verbs, help and status, save and restore). Each definition here is deleted
// when the real one is written in the file of its concern.
#include "player/world/engine.h"
#include "player/world/verbs.h"

int castCountOrName(PlaceRef, bool, int, int32_t*) { return 0; }
Value roomExitTo(int32_t, std::string_view) { return vstr(""); }
void goRoomExit(int32_t, std::string_view, int32_t) {}
void arriveBy(int32_t, int32_t) {}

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
void v_save(std::string_view, std::string_view) {}
void v_restore(std::string_view, std::string_view) {}
