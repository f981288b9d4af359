// The script runtime as the rest of the player sees it: evaluating expressions, running
// blocks and procs, the step budget, name references and the random generator.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "player/decode.h"
#include "player/runtime/value.h"

// ---- Step budget ----------------------------------------------------------------------
inline constexpr int32_t STEP_LIMIT = 20000000;
extern int32_t g_steps;
extern bool g_overBudget;
extern int32_t g_stepLimit;  // STEP_LIMIT; a test or the fuzz target may lower it
void stepsReset();  // also clears the loop-control flags

// ---- Expressions ------------------------------------------------------------------------
Value evalExpr(const Expr* e);        // null gives false
std::string evalText(const Expr* e);  // null gives "false"
double evalNum(const Expr* e);        // null gives 0
bool evalTruth(const Expr* e);        // null gives false
double playerAttack();
double playerDefense();
void dropWhatIsGone();

// ---- Statements and procs -----------------------------------------------------------------
void execBlock(const Block& block);
extern bool g_refused;  // set by "refuse" inside an on attack block
void runProcWith(std::string_view name, Value* args, int count);
Value callProcWith(std::string_view name, Value* args, int count);

// ---- Names --------------------------------------------------------------------------------
// A thing that a name denotes.
struct ThingRef {
    enum Kind : uint8_t { NONE, ITEM, NPC, ENEMY, VEHICLE, ROOM } kind = NONE;
    int32_t index = -1;
    explicit operator bool() const { return kind != NONE; }
};
// Prints "(runtime error: no <kind> is called "<name>".)".
void nameError(std::string_view kind, std::string_view name);
// Evaluates e to a name and checks that a thing of that kind has it ("item", "room",
// "enemy", "npc", or "item, person or creature"); none after nameError.
ThingRef nameRef(std::string_view kind, const Expr* e);
// The index-th member's name of a group or series; false after the runtime-error line.
bool seriesMember(std::string_view series, double index, std::string& member);
int seriesLength(std::string_view name);  // 0 for an unknown name

// ---- Numbers and randomness -----------------------------------------------------------------
// The power function of the game language: the same bits on every build and machine.
double queltaPow(double x, double y);
// The next number of the generator (state W->rngState): 0 <= r < 1.
double rnd();
// A whole number drawn uniformly from the closed range between a and b, in either order.
int32_t randInt(int32_t a, int32_t b);

// ---- Text builder -----------------------------------------------------------------------------
// A text assembled piece by piece; appending after sbFree does nothing.
struct StrBuf {
    std::string text;
    bool live = false;
};
void sbInit(StrBuf& sb);
void sbAdd(StrBuf& sb, std::string_view text);
void sbAddf(StrBuf& sb, const char* format, ...) __attribute__((format(printf, 2, 3)));
void sbFree(StrBuf& sb);

// ---- Lifecycle ----------------------------------------------------------------------------
// Resolves every name of the loaded code that can be resolved before play begins.
void linkGame(Game& game);
// Releases the runtime's state of a run (frames, once-per-place memory, return values);
// the linked code stays usable for another run of the same game.
void runtimeFree();
