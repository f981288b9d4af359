#include "compiler/source.h"

// Placeholder until source loading lands.
Node* loadProgram(const std::string&) { return node_new(N_PROGRAM); }
Node* loadTree(Str) { return node_new(N_PROGRAM); }
void mergeInto(Node*, Node*, Str) {}
std::optional<Str> shouldRead(Str, Str, int) { return std::nullopt; }
std::string readFile(Str) { return {}; }
std::string dirOf(std::string_view) { return "."; }
void checkUtf8(std::string_view, Str) {}
void sourceReset() {}
