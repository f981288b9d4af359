// The parser: tokens of one file to its N_PROGRAM node.
#pragma once

#include <string_view>

#include "compiler/lexer.h"
#include "compiler/tree.h"

// Parse one file, lexing it as the parse goes. Syntax errors are diagnostics (one per
// declaration) and parsing resumes at the next declaration; a lexical error is fatal.
Node* parseProgram(Lexer& lexer);
Node* parseProgram(std::string_view text, Str path);
// Forget the parser state (tests and fuzzing).
void parserReset();
