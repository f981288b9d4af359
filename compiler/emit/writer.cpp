#include "compiler/emit.h"

// Placeholder until the writer lands.
std::vector<uint8_t> compileToBytecode(Node*) { return {}; }
