// Placeholders for the runtime until its modules land: every call gives its neutral value.
// Each definition here is deleted when the real one is written.
#include "player/runtime/runtime.h"

int32_t g_steps = 0;
bool g_overBudget = false;
bool g_refused = false;

void stepsReset() {
    g_steps = 0;
    g_overBudget = false;
}
Value evalExpr(const Expr*) { return vbool(0); }
std::string evalText(const Expr* e) { return e && e->kind == 2 && e->name ? e->name : ""; }
double evalNum(const Expr* e) { return e && e->kind == 1 ? e->num : 0; }
bool evalTruth(const Expr*) { return false; }
double playerAttack() { return 0; }
double playerDefense() { return 0; }
void dropWhatIsGone() {}
void execBlock(const Block&) {}
void runProcWith(std::string_view, Value*, int) {}
Value callProcWith(std::string_view, Value*, int) { return vnum(0); }
void nameError(std::string_view, std::string_view) {}
ThingRef nameRef(std::string_view, const Expr*) { return {}; }
bool seriesMember(std::string_view, double, std::string&) { return false; }
int seriesLength(std::string_view) { return 0; }
std::string numToString(double x) { return std::to_string(x); }
double rnd() { return 0; }
int32_t randInt(int32_t a, int32_t) { return a; }
void linkGame(Game&) {}
void runtimeFree() {}
