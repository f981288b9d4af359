// The checker: declaration, reference, statement and expression rules.
#pragma once

#include "compiler/tree.h"

// Runs every rule over the program (recording diagnostics, filling in the values the
// emitter needs) and returns the number of errors recorded.
int validate(Node* program);
