// queltac's entry: command line, locale check, compile sequence, output.
#pragma once

#include <string>
#include <string_view>

#include "compiler/tree.h"

int queltacMain(int argc, char** argv);
// The whole-game passes that run between loading a game and checking it, in order.
void runWholeGamePasses(Node* program);
// Forgets what a compile leaves behind in every phase (messages, the files read, the
// parser's and the passes' state, the tree and its strings), so that the next compile
// in this process starts afresh. The stream messages go to is kept.
void compileReset();
// The output path used without -o: the input path less a final ".quelta", plus ".queltab".
std::string defaultOutputPath(std::string_view input);
