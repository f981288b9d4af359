// Shared by the bytecode writer's files: the byte buffer, the string pool, the
// per-compile writing state, and the encoders of code and declarations.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "common/format.h"
#include "compiler/passes.h"
#include "compiler/tree.h"

// A growable byte array.
struct ByteBuf {
    std::vector<uint8_t> data;
};

void bb_bytes(ByteBuf& buf, const void* src, size_t n);
void bb_u8(ByteBuf& buf, uint8_t byte);
void bb_varint(ByteBuf& buf, uint64_t value);
void bb_real(ByteBuf& buf, double value);  // 8 bytes, IEEE-754 binary64, little-endian

// The string pool: each distinct string once, indexed in the order first interned.
// Strings are not copied; they must outlive the pool (tree strings are kept until
// zcFreeAll, and the writer keeps its own generated names in `owned`). Lookup is an
// open-addressing hash table: each slot holds a string's hash (high 32 bits) and its
// index + 1 (low 32 bits; 0 marks an empty slot).
struct StringPool {
    std::vector<std::string_view> strings;
    std::vector<uint64_t> slots;
    std::deque<std::string> owned;
};

uint32_t pool_intern(StringPool& pool, std::string_view s);

// Everything one compile writes into: the body buffer, the pool, and what the
// statements written so far have shown about the game (for the feature word).
struct Out {
    ByteBuf buf;
    StringPool pool;
    bool sawScoreWrite = false;  // a set of score or maxscore
    bool sawHpChange = false;    // a set of hp or maxhp, or heal / hurt
    // The last node with a position that was written: where a problem found while
    // writing is reported.
    const Node* at = nullptr;
    uint64_t flagValues = 0;     // values the flags' slots start with, all flags together
    bool poolFull = false;       // the pool passed MAX_COUNT (reported once)
};

// A count of what follows. A player refuses a count above qfmt::MAX_COUNT, so a larger
// one is an error at `where` (or at the last place written): "this <thing> has <n>
// <what>, more than ... — <advice>". The advice may be null.
void bcCount(Out& out, size_t n, const Node* where, const char* thing, const char* what, const char* advice);

// A string reference: the pool index of s ("" for an absent string).
void bcRef(Out& out, Str s);
// A string made by the writer itself (kept alive by the pool).
void bcRefOwned(Out& out, std::string s);

// Code encoders.
void bcExpr(Out& out, const Node* node);
void bcStmt(Out& out, const Node* node);
void bcStmts(Out& out, const NodeList& stmts);  // count, then each statement
void bcWhere(Out& out, const Node* node);
void bcFlagLiteral(Out& out, const Node* node);
void bcBlockOrNull(Out& out, const Node* block);  // present byte, then stmts
// Count, then each expression; `owner` has the list ("this <thing> has <n> <what>").
void bcExprList(Out& out, const NodeList& exprs, const Node* owner, const char* thing, const char* what);

// Declaration encoders.
void bcEnemy(Out& out, const Node* enemy);
void bcNpc(Out& out, const Node* npc);

// Writes every section of the body (qfmt::Section, in order) into out.buf.
void emitSections(Out& out, const CollectedGame& game, const Node* program);
// The feature word, from the collected game and what writing the body noted.
uint32_t featureWord(const Out& out, const CollectedGame& game);
// The unscrambled file image of a collected game.
std::vector<uint8_t> emitImage(const CollectedGame& game, const Node* program);

// For each verb of the game, in order: whether it reads the second noun itself or
// through the procs it calls.
std::vector<bool> verbsUsingOther(const NodeList& verbs, const NodeList& procs);

// The item flag word of an item declaration.
uint32_t itemFlagWord(const Node* item);

// The declaration attributes of a node, or an empty set when it has none.
const Decl& declOf(const Node* node);

// Reports a node kind with no encoding and leaves the compile with status 2.
[[noreturn]] void emitInternalError(const char* what, int kind);
