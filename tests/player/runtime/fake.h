// A small game built in memory for the runtime's tests: flags, procs and code trees made
// by hand, linked, with a world that holds only what the runtime reads. Output is
// captured and returned by lines().
#pragma once

#include <cmath>
#include <initializer_list>
#include <string>
#include <vector>

#include "common/format.h"
#include "player/decode.h"
#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/world/world.h"

namespace rtest {

using namespace qfmt;

// Builds a game by hand for one test, and owns it. Order of use: make the nodes, flags, procs and
// verbs, then call start() once, then run() verbs and read lines(). The runtime reads the game
// through the global G and the world through the global W, so only one Fake should be alive at a
// time.
struct Fake {
    Game game;

    Fake() {
        // From here until the destructor, the runtime's global G points at this object's game, and
        // output is captured rather than printed.
        G = &game;
        queltaCaptureBegin();
    }
    ~Fake() {
        // Capture ends and the runtime is freed before the world is deleted. The step limit goes
        // back to STEP_LIMIT because a test may have lowered g_stepLimit.
        queltaCaptureEnd();
        runtimeFree();
        delete W;
        W = nullptr;
        G = nullptr;
        g_stepLimit = STEP_LIMIT;
    }

    // ---- Expressions ----
    Expr* e(int kind) {
        Expr* x = game.exprs.make();
        x->kind = kind;
        return x;
    }
    Expr* num(double v) {
        // valueIsWhole decides the kind: num(2) gives an E_NUMBER and num(2.5) an E_REAL. real()
        // below always gives E_REAL, so a whole value can still be built as a real.
        Expr* x = e(valueIsWhole(v) ? E_NUMBER : E_REAL);
        x->num = v;
        return x;
    }
    Expr* real(double v) {
        Expr* x = e(E_REAL);
        x->num = v;
        return x;
    }
    Expr* text(const char* s) {
        Expr* x = e(E_TEXT);
        x->name = s;
        return x;
    }
    Expr* name(const char* s) {
        Expr* x = e(E_NAME);
        x->name = s;
        return x;
    }
    Expr* bin(int op, Expr* a, Expr* b) {
        Expr* x = e(E_BINOP);
        x->op = op;
        x->a = a;
        x->b = b;
        return x;
    }
    Expr* call(const char* proc, std::initializer_list<Expr*> args) {
        Expr* x = e(E_CALL);
        x->name = proc;
        x->items = args;
        return x;
    }
    Expr* sub(const char* flag, Expr* i) {
        Expr* x = e(E_SUBSCRIPT);
        x->name = flag;
        x->a = i;
        return x;
    }
    Expr* list(std::initializer_list<Expr*> items) {
        Expr* x = e(E_LIST);
        x->items = items;
        return x;
    }
    // A node of any kind with up to three operands; operands left out stay null.
    Expr* fn(int kind, Expr* a, Expr* b = nullptr, Expr* c = nullptr) {
        Expr* x = e(kind);
        x->a = a;
        x->b = b;
        x->c = c;
        return x;
    }

    // ---- Statements ----
    Stmt* s(int kind) {
        Stmt* x = game.stmts.make();
        x->kind = kind;
        return x;
    }
    Stmt* print(Expr* v) {
        Stmt* x = s(S_PRINT);
        x->value = v;
        return x;
    }
    Stmt* set(const char* target, Expr* v) {
        Stmt* x = s(S_SET);
        x->name = target;
        x->value = v;
        return x;
    }
    Stmt* let(const char* target, Expr* v) {
        Stmt* x = s(S_LET);
        x->name = target;
        x->value = v;
        return x;
    }
    Stmt* ret(Expr* v) {
        Stmt* x = s(S_RETURN);
        // ret(nullptr) builds a bare return with hasValue false.
        x->hasValue = v != nullptr;
        x->value = v;
        return x;
    }
    Stmt* doCall(const char* proc, std::initializer_list<Expr*> args) {
        Stmt* x = s(S_DO);
        x->name = proc;
        x->args = args;
        return x;
    }
    Stmt* set1(const char* flag, Expr* i, Expr* v) {
        Stmt* x = s(S_SET1);
        x->name = flag;
        x->index1 = i;
        x->value = v;
        return x;
    }
    Stmt* grow(const char* flag) {
        Stmt* x = s(S_GROW);
        x->name = flag;
        return x;
    }
    // The key goes in the place field; the default empty key is stored as given.
    Stmt* sort(const char* flag, const char* key = "") {
        Stmt* x = s(S_SORT);
        x->name = flag;
        x->place = key;
        return x;
    }

    // ---- Declarations ----
    Flag& flag(const char* n, Value initial, int shape = 0, int slots = 1, int columns = 0) {
        Flag& f = game.flags.emplace_back();
        f.name = n;
        f.shape = shape;
        f.slotCount = slots;
        f.columns = columns;
        f.initial = initial;
        // Every slot starts as a copy of the initial value. slots = 0 leaves the vector empty, and
        // start() fills that case.
        f.slots.assign(static_cast<size_t>(slots), initial);
        return f;
    }
    Proc& proc(const char* n, std::initializer_list<const char*> params, std::initializer_list<Stmt*> body) {
        Proc& p = game.procs.emplace_back();
        p.name = n;
        for (const char* q : params) sv_push(p.params, q);
        p.body.stmts = body;
        // present = 1 marks the body as given; verb() sets it the same way.
        p.body.present = 1;
        return p;
    }
    Block& verb(const char* n, std::initializer_list<Stmt*> body) {
        Verb& v = game.verbs.emplace_back();
        v.name = n;
        v.body.stmts = body;
        v.body.present = 1;
        // Verbs are numbered in the order they are declared, and run() takes that number.
        return v.body;
    }

    // Links the code and makes the world: the game's flags with their slots, a seed.
    void start(uint32_t seed = 0) {
        // linkGame runs over everything declared so far, so every declaration must come before
        // start().
        linkGame(game);
        W = new World();
        for (const Flag& f : game.flags) {
            FlagState s;
            s.name = f.name;
            s.slotCount = f.slotCount;
            s.columns = f.columns;
            s.shape = f.shape;
            s.initial = f.initial;
            s.slots = f.slots;
            // A flag declared with no slots still gets one default Value in the world.
            if (s.slots.empty()) s.slots.emplace_back();
            W->flags.push_back(std::move(s));
        }
        // The seed becomes the generator's state. Seed 0 gives the fixed first draw checked in the
        // Random test.
        W->rngState = seed;
        stepsReset();
    }

    // Runs a verb's body (verbs are linked by start()) as one command.
    void run(size_t verb) {
        // The step count is reset for each command, so each verb gets the whole g_stepLimit.
        stepsReset();
        // at() throws std::out_of_range for a verb number that was never declared.
        execBlock(game.verbs.at(verb).body);
    }

    // The lines printed since the last call.
    std::vector<std::string> lines() {
        // Ending and restarting the capture empties it, so each call sees only the output since
        // the last one.
        std::string all = queltaCaptureEnd();
        queltaCaptureBegin();
        std::vector<std::string> out;
        size_t at = 0;
        while (at < all.size()) {
            // Text is split at each '\n' and the newline is dropped: "a\n\nb\n" gives {"a", "",
            // "b"}, with no empty line after the last newline.
            size_t nl = all.find('\n', at);
            out.push_back(all.substr(at, nl - at));
            at = nl + 1;
        }
        return out;
    }

    // Finds the world's state for a flag by name with a linear search; an unknown name throws
    // std::runtime_error.
    FlagState& state(const char* n) {
        for (FlagState& f : W->flags)
            if (std::string_view(f.name) == n) return f;
        throw std::runtime_error("no flag");
    }
};

inline std::string show(const Value& v) { return valueToString(v); }

}  // namespace rtest
