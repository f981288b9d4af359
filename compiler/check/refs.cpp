#include "compiler/check/internal.h"

// Placeholder until the reference checks land.
int checkReferences(Node*) { return 0; }
