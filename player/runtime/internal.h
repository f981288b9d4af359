// Runtime internals shared by the files of player/runtime: symbols, frames of locals,
// the step budget's fast path, the control flags, the linked handlers and the helpers of
// the evaluator and the executor.
#pragma once

#include <cmath>
#include <new>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/format.h"
#include "player/decode.h"
#include "player/driver/output.h"
#include "player/runtime/flags.h"
#include "player/runtime/runtime.h"
#include "player/runtime/value.h"
#include "player/world/engine.h"
#include "player/world/world.h"

// ---- Numbers ------------------------------------------------------------------------------
struct Num {
    double v;
    bool real;
};

using qfmt::OP_ADD, qfmt::OP_EQ, qfmt::OP_NE, qfmt::OP_LT, qfmt::OP_GT, qfmt::OP_LE, qfmt::OP_GE,
    qfmt::OP_SUB, qfmt::OP_MUL, qfmt::OP_DIV, qfmt::OP_MOD;

// x % y exactly as fmod gives it, without fmod's long path for whole numbers.
inline double wholeFmod(double x, double y) {
    if (x > -9.2e18 && x < 9.2e18 && y > -9.2e18 && y < 9.2e18) {
        int64_t ix = static_cast<int64_t>(x), iy = static_cast<int64_t>(y);
        if (static_cast<double>(ix) == x && static_cast<double>(iy) == y && iy != 0) {
            int64_t r = ix % iy;
            return r == 0 ? std::copysign(0.0, x) : static_cast<double>(r);
        }
    }
    return std::fmod(x, y);
}

// An operator on two numbers: true with the number in r, or false with a truth value in
// r.v (1 or 0) for the comparisons. An unknown operator gives the number 0.
inline bool numBin(int op, Num a, Num b, Num& r) {
    double x;
    switch (op) {
    case OP_ADD: x = a.v + b.v; break;
    case OP_SUB: x = a.v - b.v; break;
    case OP_MUL: x = a.v * b.v; break;
    case OP_DIV:
        if (b.v == 0) {
            r = {0, a.real || b.real};
            return true;
        }
        if (a.real || b.real) {
            r = {a.v / b.v, true};
            return true;
        }
        x = std::trunc(a.v / b.v);
        r = {x, !std::isfinite(x)};
        return true;
    case OP_MOD:
        if (b.v == 0) {
            r = {0, a.real || b.real};
            return true;
        }
        x = wholeFmod(a.v, b.v);
        break;
    case OP_EQ: r = {a.v == b.v ? 1.0 : 0.0, false}; return false;
    case OP_NE: r = {a.v != b.v ? 1.0 : 0.0, false}; return false;
    case OP_LT: r = {a.v < b.v ? 1.0 : 0.0, false}; return false;
    case OP_GT: r = {a.v > b.v ? 1.0 : 0.0, false}; return false;
    case OP_LE: r = {a.v <= b.v ? 1.0 : 0.0, false}; return false;
    case OP_GE: r = {a.v >= b.v ? 1.0 : 0.0, false}; return false;
    default: r = {0, false}; return true;
    }
    r = {x, a.real || b.real || !valueIsWhole(x)};
    return true;
}

// The number an arithmetic operator computed from a and b, with the real flag of the rule.
Value arith(const Value& a, const Value& b, double x);
// A binary operator on two values (both consumed).
Value evalBin(int op, Value a, Value b);
// Appends the canonical text of x.
void appendNumber(std::string& out, double x);

// ---- Step budget ----------------------------------------------------------------------------
extern int32_t g_stepLimit;  // STEP_LIMIT, lower in the fuzz target

// The control flags that stop running code, as bits of one word. FLOW_CHECK says that the
// world engine may have ended the story or entered a question since the last look: it is
// set whenever control passes to the engine (a world statement, a write to the player's
// numbers) and whenever a unit of code starts or ends, so that a statement between them
// checks one word instead of three.
enum Flow : uint32_t { FLOW_BREAK = 1, FLOW_CONTINUE = 2, FLOW_RETURN = 4, FLOW_BUDGET = 8, FLOW_CHECK = 16 };
extern uint32_t g_flow;

// The step that exhausts the budget: prints the limit line once.
bool stepSlow();
inline bool spend1() {
    if (g_steps < g_stepLimit) {
        g_steps++;
        return true;
    }
    return stepSlow();
}
// k steps at once, only when all of them fit (the caller falls back to counting one by one).
inline bool spendAll(int32_t k) {
    if (k > 0 && g_steps <= g_stepLimit - k) {
        g_steps += k;
        return true;
    }
    return false;
}

// Running code stops before its next statement.
bool stoppedSlow();
inline bool stopped() { return g_flow != 0 && stoppedSlow(); }
inline void engineMayStop() { g_flow |= FLOW_CHECK; }

// ---- Symbols --------------------------------------------------------------------------------
// Every name of the loaded code gets a number once, at link time; names are compared as
// numbers while the game runs.
int32_t symOf(std::string_view name);  // -1 when no code names it
std::string_view symName(int32_t sym);
const char* symText(int32_t sym);
size_t symCount();
int32_t symInternText(const char* name);  // the linker's: gives the name a number

// ---- Locals and frames ----------------------------------------------------------------------
struct Local {
    Value v;
    int32_t sym = -1;  // -1: nothing bound here
};

// The locals of one running block of code (a verb body, an event block, a proc body).
// Each let has a fixed position, known when linking; a search by name goes from the top
// of this frame down, then through the frames of the code that runs this one, and stops
// after the frame of a proc.
struct Frame {
    Local* slots = nullptr;
    int32_t count = 0;  // positions in use
    int32_t cap = 0;
    Frame* prev = nullptr;
    bool proc = false;
    size_t arenaMark = 0;
};
extern Frame* g_frame;
extern int32_t g_frameDepth;  // procs running

// Runs the statements of a unit of code (a Block the world engine hands over) in a frame.
void runUnit(const std::vector<Stmt*>& stmts, int32_t slots);
// Drops the locals of the frame from position mark up.
void releaseTo(Frame* f, int32_t mark);
// Runs a statement list in a scope of its own (the locals it binds go at its end).
inline void runScoped(const std::vector<Stmt*>& stmts) {
    Frame* f = g_frame;
    int32_t mark = f->count;
    for (const Stmt* s : stmts) {
        if (stopped()) break;
        s->ex(s);
    }
    if (f->count > mark) releaseTo(f, mark);
}
// The visible local of that symbol, from the top of the running frame (or, with
// skipCurrent, from the frame below it); null when none.
Value* findLocal(int32_t sym, bool skipCurrent);
// Binds a local at position pos of the running frame.
void bindAt(int32_t pos, int32_t sym, Value v);

// Proc calls by position in G->procs (-1: no such proc). The parameters take over the
// arguments they are bound to; the caller still owns (and drops) the rest.
void runProc(int32_t proc, Value* args, int count);  // the result goes to g_lastReturn
Value callProc(int32_t proc, Value* args, int count);

// Arguments of a call: up to 8 in place, more allocated; fill() evaluates them (false,
// after the runtime-error line, when they cannot be allocated).
class ArgBuf {
public:
    ArgBuf() = default;
    ArgBuf(const ArgBuf&) = delete;
    ArgBuf& operator=(const ArgBuf&) = delete;
    ~ArgBuf() {
        for (size_t i = 0; i < n_; i++) at_[i].~Value();
        if (at_ != reinterpret_cast<Value*>(small_)) ::operator delete(at_, std::nothrow);
    }
    bool fill(const std::vector<Expr*>& exprs, const char* callee);
    Value* data() { return at_; }
    int count() const { return static_cast<int>(n_); }

private:
    alignas(Value) unsigned char small_[8 * sizeof(Value)];
    Value* at_ = reinterpret_cast<Value*>(small_);
    size_t n_ = 0;
};
int32_t procIndexOf(std::string_view name);
void setReturnValue(Value&& v);

// ---- Flags ----------------------------------------------------------------------------------
// Position in W->flags of the flag with that symbol or name, or -1.
int32_t flagOfSym(int32_t sym);
int32_t flagIndexOf(std::string_view name);
// Appends a new scalar flag (a set of a name nothing has).
void flagCreate(const char* name, Value v);
// Subscripted slots: the slot, or null after the runtime-error line (once per place).
Value* flagSlotAtIx(int32_t fi, std::string_view name, double x, const void* place);
Value* flagGridAtIx(int32_t fi, std::string_view name, double x, double y, const void* place);
Value* flagSlotAt(std::string_view name, double x, const void* place);
Value* flagGridAt(std::string_view name, double x, double y, const void* place);
void growFlag(std::string_view name);
int32_t flagShapeNow(std::string_view name);
// The slot a bare name denotes when it is found by name: a local first, then the flag.
Value* flagSlot(std::string_view name);
Value charOfValue(const Value& v, int64_t index, std::string_view label, const void* place);
void outOnceAt(const void* place, const char* format, ...) __attribute__((format(printf, 2, 3)));
void saidForget();
void flagIndexForget();

// ---- Names of things --------------------------------------------------------------------------
// What a name denotes among the things of the game (positions, -1 for none).
struct Things {
    int32_t item = -1, npc = -1, enemy = -1, vehicle = -1, room = -1;
    const char* name = nullptr;  // the name (for messages); null when the reference failed
    explicit operator bool() const { return name != nullptr; }
};
// The things a name denotes, by symbol (linked names) or by text (computed names).
const Things& thingsOfSym(int32_t sym);
Things thingsOfText(std::string_view text);
// Kind words of computed references.
enum RefKind : uint8_t { RK_ITEM, RK_NPC, RK_ENEMY, RK_ROOM, RK_THING, RK_VEHICLE, RK_ROOM_OR_VEHICLE };
const char* refKindWord(RefKind k);
// A name reference: plain (sym; arg null), computed (arg: checked against the kind).
Things refPlain(int32_t sym, const Expr* arg, RefKind kind);
// The index-th member of the group (by position in G->groups; -1: none of that name).
Things refMember(int32_t group, const char* seriesName, const Expr* index);
// A group by name (the first of that name), or -1.
int32_t groupOfSym(int32_t sym);
int32_t groupIndexOf(std::string_view name);
// A place: the room written (sym of the name), or the text of arg when it is given. Kind
// words: "room", or "room or vehicle" (vehicles allowed). Null name when it names nothing.
struct PlaceName {
    int32_t room = -1, vehicle = -1;
    bool ok = false;
};
PlaceName placeOf(int32_t sym, const Expr* arg, bool vehicles);

// Interned texts of the names of rooms, items, people, creatures, vehicles and regions
// (each a shared text, so reading one allocates nothing).
const Value& roomNameValue(int32_t room);
const Value& itemNameValue(int32_t item);
const Value& npcNameValue(int32_t npc);
const Value& enemyNameValue(int32_t enemy);
const Value& vehicleNameValue(int32_t vehicle);
const Value& regionNameValue(int32_t region);

// ---- Evaluator ----------------------------------------------------------------------------------
// Handlers of the linked code: e->ev evaluates (with a fast path where there is one),
// e->evs always the general way, e->evt for a truth value.
inline Value eval(const Expr* e) { return e ? e->ev(e) : vbool(0); }
inline bool evalT(const Expr* e) { return e ? e->evt(e) : false; }
// A number for a count or subscript (evalNum with the fast path of pure arithmetic).
double evalNumber(const Expr* e);
// The text of an expression without a copy when it is already a text.
std::string evalString(const Expr* e);
// Arithmetic without steps over a pure subtree: false when a value on the way is not a
// number or an access would report something (the caller then goes the general way).
inline bool numQuiet(const Expr* e, Num& out) { return e->nqf(e, out); }
// Chooses the fast-path functions of a node once its cost and kind are known (arith.cpp).
void linkArith(Expr* e);
// A literal, local or flag read in place, without a step or a copy; null when the node is
// not such a leaf or the read would need a search (the caller goes the general way).
const Value* leafRef(const Expr* e);
// The slot an expression denotes, for reading in place (tags 4, 26, 78).
const Value* valuePlace(const Expr* e, bool& failed);
// Value of a bare name found by name at run time (locals, then the flag, else false).
Value readName(int32_t sym, bool skipCurrent);

// How the arithmetic fast path reads a node (Expr::nq).
enum NumQuiet : uint8_t { NQ_NONE, NQ_LIT, NQ_LOCAL, NQ_FLAG, NQ_BIN, NQ_SUB1, NQ_SUB2 };

// The bare names that read the player and the story (Expr::ix of evSpecial); a stat is
// SP_STAT + its position, a stat's maximum SP_STATMAX + its position.
enum Special : int32_t {
    SP_HP, SP_MAXHP, SP_SCORE, SP_MAXSCORE, SP_ATTACK, SP_DEFENSE, SP_TURN, SP_ELAPSED,
    SP_CARRIED, SP_CARRIED_KINDS, SP_ATTACKER, SP_REPLY, SP_PLAYERROOM, SP_PLAYERREGION,
    SP_PLAYERVEHICLE, SP_NOUN, SP_OTHER, SP_PREP,
    SP_STAT = 1000, SP_STATMAX = 1000000,
};

// Handlers the linker assigns (eval.cpp, builtins.cpp).
Value evLit(const Expr* e);
Value evLocal(const Expr* e);
Value evNameUnit(const Expr* e);
Value evNameFree(const Expr* e);
Value evNameFast(const Expr* e);
Value evSpecial(const Expr* e);
Value evNot(const Expr* e);
bool evtNot(const Expr* e);
Value evAnd(const Expr* e);
bool evtAnd(const Expr* e);
Value evOr(const Expr* e);
bool evtOr(const Expr* e);
Value evIf(const Expr* e);
bool evtIf(const Expr* e);
Value evBinop(const Expr* e);
Value evBinopFast(const Expr* e);
bool evtBinopFast(const Expr* e);
Value evList(const Expr* e);
Value evIn(const Expr* e);
Value evSub1(const Expr* e);
Value evSub2(const Expr* e);
Value evSubFast(const Expr* e);
Value evFlagRef(const Expr* e);
Value evFlagRef1(const Expr* e);
Value evFlagRef2(const Expr* e);
Value evHasFlag(const Expr* e);
Value evIndex(const Expr* e);
Value evCall(const Expr* e);
template <int N> Value evCallN(const Expr* e);
Value evBuiltin(const Expr* e);  // every builtin function tag (builtins.cpp)
Value evUnknown(const Expr* e);
bool evtDefault(const Expr* e);

// ---- Executor ----------------------------------------------------------------------------------
// The handler of a statement tag (exec.cpp; world statements in exec_world.cpp).
using ExFn = void (*)(const Stmt*);
ExFn stmtHandler(int kind);
ExFn worldStmtHandler(int kind);  // null for a tag that is not a world statement
// The set statement's handlers, chosen by what the name is.
void exSetStat(const Stmt* s);
void exSetLocal(const Stmt* s);
void exSetName(const Stmt* s);
void exNothing(const Stmt* s);

// ---- Lifecycle of the runtime's tables -----------------------------------------------------
void procsLink(std::vector<std::vector<int32_t>> params);
void procsForget();
void procsResetCommand();
void namesLink();
void namesForget();
