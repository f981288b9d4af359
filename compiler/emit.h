// The bytecode writer: a checked program to the complete, scrambled .queltab image.
#pragma once

#include <cstdint>
#include <vector>

#include "compiler/tree.h"

std::vector<uint8_t> compileToBytecode(Node* program);
