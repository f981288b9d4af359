#include "compiler/parser.h"
#include "compiler/parser/internal.h"

// Placeholder until the declaration parser lands.
Node* parseProgram(TokenList&) { return node_new(N_PROGRAM); }
