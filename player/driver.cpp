#include "player/driver.h"

// Placeholder until the player's driver lands.
int queltaplayMain(int, char**) { return 1; }
