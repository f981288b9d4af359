// Reader internals shared by the decode files.
#pragma once

#include <cstdint>
#include <vector>

#include "common/format.h"
#include "player/decode.h"

namespace qdecode {

// Raised by die; caught by decodeGame / decodeGameOrNull. The message is kept apart.
struct DecodeFailure {};

// Deepest statement nesting the reader accepts (a statement at the top of a block is 1).
inline constexpr int MAX_STMT_NEST = 200;

struct Reader {
    const uint8_t* data = nullptr;
    size_t len = 0;
    size_t pos = 0;
    const std::vector<const char*>* pool = nullptr;
    int format = 0;
    int depth = 0;      // expression / list literal nesting
    int stmtDepth = 0;  // statement nesting
    uint64_t flagValues = 0;
    Game* game = nullptr;

    size_t remaining() const { return len - pos; }
    bool atEnd() const { return pos >= len; }
};

// Keeps the message (at most 159 characters) and abandons the load.
[[noreturn]] void die(const char* message);

// Refuses count elements of size bytes when the product does not fit in 32 bits.
void checkAlloc(uint64_t count, size_t size);

// Reserves room for count elements, but never more than the bytes left could hold (an
// element takes at least minBytes bytes), so a lying count cannot force a huge allocation.
template <class T> void reserveFor(Reader& r, std::vector<T>& v, uint64_t count, size_t minBytes = 1) {
    checkAlloc(count, sizeof(T));
    v.reserve(static_cast<size_t>(std::min<uint64_t>(count, r.remaining() / minBytes)));
}

uint8_t r_u8(Reader& r);
double r_real(Reader& r);
uint64_t r_varint(Reader& r);
uint64_t r_count(Reader& r);
const char* r_pooled(Reader& r);
int r_flag(Reader& r);  // a truth byte: 1 for any non-zero byte

// Code (flag literals, expressions, statements).
Value r_flagLiteral(Reader& r);
Expr* r_expr(Reader& r);
Stmt* r_stmt(Reader& r);
void r_where(Reader& r, Stmt* s);
std::vector<Stmt*> r_stmts(Reader& r);
Block r_blockOrNull(Reader& r);
std::vector<Expr*> r_aliasExprs(Reader& r);

// Every section (qfmt::Section, in order), after the header and the pool.
void readSections(Reader& r, Game& g);

// Name indexes for the lookups.
void buildIndexes(Game& g);

}  // namespace qdecode
