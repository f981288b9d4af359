#include "compiler/check.h"

// Placeholder until the checks land.
int validate(Node*) { return 0; }
