// The bytecode writer: a checked program to the complete, scrambled .queltab image.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/tree.h"

// The complete scrambled image; empty when the game holds more of something than a
// player loads (reported as error diagnostics at the place in the source).
std::vector<uint8_t> compileToBytecode(Node* program);
