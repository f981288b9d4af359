#include "compiler/check.h"
#include "compiler/check/internal.h"

// Placeholder until the declaration checks land.
int validate(Node* program) { return checkReferences(program); }
bool isEngineCommand(Str) { return false; }
bool isReservedFlagName(Str) { return false; }
bool isEngineName(Str) { return false; }
