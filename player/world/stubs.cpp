// Placeholders for the engine operations and built-in verbs that are still to be built
// (combat and equipment, the remaining movement and vehicle operations, the item verbs,
// people's verbs, help and status, save and restore). Each definition here is deleted
// when the real one is written in the file of its concern.
#include "player/world/engine.h"
#include "player/world/verbs.h"

void v_save(std::string_view, std::string_view) {}
void v_restore(std::string_view, std::string_view) {}
