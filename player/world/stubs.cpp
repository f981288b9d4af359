// Placeholders for the engine operations and built-in verbs that are still to be built.
// Each definition here is deleted when the real one is written in the file of its
// concern.
#include "player/world/engine.h"
#include "player/world/verbs.h"
