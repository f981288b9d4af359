// queltac's entry: command line, locale check, compile sequence, output.
#pragma once

#include <string>
#include <string_view>

#include "compiler/tree.h"

int queltacMain(int argc, char** argv);
// The whole-game passes that run between loading a game and checking it, in order.
void runWholeGamePasses(Node* program);
// The output path used without -o: the input path less a final ".quelta", plus ".queltab".
std::string defaultOutputPath(std::string_view input);
