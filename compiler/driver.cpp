#include "compiler/driver.h"

// Placeholder until the driver lands.
int queltacMain(int, char**) { return 1; }
