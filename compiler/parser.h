// The parser: tokens of one file to its N_PROGRAM node.
#pragma once

#include "compiler/lexer.h"
#include "compiler/tree.h"

// Parse the whole token list of one file. Syntax errors are diagnostics (one per
// declaration) and parsing resumes at the next declaration.
Node* parseProgram(TokenList& tokens);
// Forget the parser state (tests and fuzzing).
void parserReset();
