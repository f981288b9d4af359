// The compiler's memory for the tree: nodes, declaration attributes and kept strings
// live in arenas and are released together at the end of a compile (zcFreeAll);
// nothing is freed one by one.
#pragma once

#include <cstdint>
#include <string_view>

#include "compiler/text.h"

#include "compiler/thinlist.h"

struct Node;
struct NodeExt;
class Decl;

// A new zeroed node, record of a node's rarer fields, or declaration attribute record,
// in the arena.
Node* arenaNode();
NodeExt* arenaExt();
Decl* arenaDecl();
// A new empty list in the arena (the list attributes of declarations).
ThinList<Node*>* arenaNodeList();
ThinList<KeptStr>* arenaStrList();

// Keep a string for the life of the tree; the result is NUL-terminated.
Str keep(std::string_view s);
// The same, sharing one copy among equal texts kept this way: the lexer's words and
// string literals, which repeat throughout a game.
Str keepShared(std::string_view s);
// Drops the index of the shared texts (the texts stay): called when every source file is
// read, since only the lexer shares. A later keepShared starts a new index.
void keepSharedDone();
// printf-style, kept.
Str keepf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Small tables of texts that many nodes share (the file paths, the operators), so that a
// node holds an index instead of a pointer. The index of a text is its position in its
// table, 0 for an absent text; the tables are emptied with the arenas.
enum class TextTable { FILES, OPERATORS };
uint32_t tableIndex(TextTable table, Str text);
KeptStr tableText(TextTable table, uint32_t index);

// Release every node, attribute record and kept string.
void zcFreeAll();
