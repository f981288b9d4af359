// The statement executor: assignments to flags and locals, let, control flow, proc calls,
// growing, shuffling and sorting flags. The world statements are in exec_world.cpp.
#include <algorithm>
#include <new>

#include "player/runtime/internal.h"

using namespace qfmt;

// Steps spent in the current command. stepsReset sets it back to 0, and handlers charge through
// spend1 or by adding a precomputed cost.
int32_t g_steps = 0;
int32_t g_stepLimit = STEP_LIMIT;
// Set at the first overrun, so the limit message prints only once per command.
bool g_overBudget = false;
bool g_refused = false;
// Control bits (break, continue, budget and others) that running blocks test between statements.
uint32_t g_flow = 0;

// Taken when a step does not fit. The first overrun prints the message, adds one step and sets
// FLOW_BUDGET so that running blocks stop; later calls only refuse. It returns false in every
// case, so the caller skips its work.
bool stepSlow() {
    if (!g_overBudget) {
        g_steps++;
        g_overBudget = true;
        g_flow |= FLOW_BUDGET;
        outLine("(runtime error: execution limit exceeded (possible infinite loop); stopping.)");
    }
    return false;
}

// Any bit other than FLOW_CHECK, a pending question, or a finished story while g_inDeath is unset
// stops execution. Only when none of these holds is g_flow cleared to 0, which drops FLOW_CHECK as
// well.
bool stoppedSlow() {
    if (g_flow & ~FLOW_CHECK) return true;
    if (g_questionPending || (W && W->finished && !g_inDeath)) return true;
    g_flow = 0;
    return false;
}

void stepsReset() {
    g_steps = 0;
    g_overBudget = false;
    // A return outside any proc (which no compiler writes) must not silence later commands.
    g_flow = FLOW_CHECK;
    g_valueMemoryReported = false;
    procsResetCommand();
}

namespace {

const char* nameOf(const Stmt* s) { return s->name ? s->name : ""; }

// Stores v in the slot the bare name denotes, making a flag when nothing has the name.
void setByName(const Stmt* s, Value v, bool skipCurrent) {
    // A flag with no slots yet gets one, so slot 0 can hold the value. A name that is neither a
    // local nor a flag becomes a new flag, but only when a world is loaded and the statement has a
    // name.
    if (Value* l = findLocal(s->sym, skipCurrent)) {
        *l = std::move(v);
        return;
    }
    int32_t fi = flagOfSym(s->sym);
    if (fi >= 0) {
        FlagState& f = W->flags[static_cast<size_t>(fi)];
        if (f.slots.empty()) f.slots.resize(1);
        f.slots[0] = std::move(v);
        return;
    }
    if (W && s->name) flagCreate(s->name, std::move(v));
}

}  // namespace

void exNothing(const Stmt*) { spend1(); }

void exSetStat(const Stmt* s) {
    if (!spend1()) return;
    Value v = eval(s->value);
    // Runs after the value is evaluated and before the stat is written, the same order that enter
    // keeps in the world statements.
    engineMayStop();
    writePlayerStat(nameOf(s), valueToNumber(v));
}

namespace {

[[gnu::noinline]] void exSetLocalSlow(const Stmt* s) {
    if (!spend1()) return;
    Value v = eval(s->value);
    Frame* f = g_frame;
    // The compiled slot is written only while it is still bound to this symbol; otherwise the name
    // is resolved by search, as a set statement does.
    if (f && s->ix < f->cap && f->slots[s->ix].sym == s->sym) {
        f->slots[s->ix].v = std::move(v);
        return;
    }
    setByName(s, std::move(v), false);
}

}  // namespace

void exSetLocal(const Stmt* s) {
    const Expr* x = s->value;
    // The fast path needs room for the statement's own step plus the whole expression. With a
    // limit of 1000 and a cost of 4, it fits only while g_steps is at most 995.
    if (x && x->cost > 0 && g_steps <= g_stepLimit - 1 - x->cost) {
        // Pure arithmetic into a local: all its steps at once, no Value on the way.
        Num n;
        Frame* f = g_frame;
        // If the slot is not bound to this symbol or numQuiet declines, no steps have been spent
        // yet, and exSetLocalSlow starts over.
        if (s->ix < f->cap && f->slots[s->ix].sym == s->sym && numQuiet(x, n)) {
            g_steps += 1 + x->cost;
            f->slots[s->ix].v.setNumber(n.v, n.real);
            return;
        }
    }
    exSetLocalSlow(s);
}

void exSetName(const Stmt* s) {
    if (!spend1()) return;
    Value v = eval(s->value);
    // Inside a unit the current frame's locals are skipped, matching evNameUnit on the reading
    // side.
    setByName(s, std::move(v), s->inUnit != 0);
}

namespace {

void exPrint(const Stmt* s) {
    if (!spend1()) return;
    outRaw(evalString(s->value));
}

void exIf(const Stmt* s) {
    if (!spend1()) return;
    if (evalT(s->value))
        runScoped(s->body);
    else if (s->hasElse)
        runScoped(s->elseBody);
}

// After a pass of a loop: false when the loop ends.
inline bool loopGoesOn() {
    // Continue ends only the current pass, so it is cleared every time.
    g_flow &= ~FLOW_CONTINUE;
    if (g_flow & FLOW_BREAK) {
        g_flow &= ~(FLOW_BREAK | FLOW_CONTINUE);
        return false;
    }
    return !stopped();
}

void exRepeat(const Stmt* s) {
    if (!spend1()) return;
    double n = evalNumber(s->value);
    // !(n >= 1) also rejects NaN, and infinity is refused as well, so no count turns into an
    // unbounded number of passes.
    if (!(n >= 1) || std::isinf(n)) return;
    int64_t passes = toInt64(n);
    for (int64_t k = 0; k < passes; k++) {
        // Each pass costs a step, so a long loop runs into the budget even with an empty body.
        if (!spend1()) return;
        runScoped(s->body);
        if (!loopGoesOn()) return;
    }
}

void exWhile(const Stmt* s) {
    if (!spend1()) return;
    for (;;) {
        if (!spend1()) return;
        if (!evalT(s->value)) return;
        runScoped(s->body);
        if (!loopGoesOn()) return;
    }
}

void exBreak(const Stmt*) {
    if (spend1()) g_flow |= FLOW_BREAK;
}

void exContinue(const Stmt*) {
    if (spend1()) g_flow |= FLOW_CONTINUE;
}

void exReturn(const Stmt* s) {
    if (!spend1()) return;
    // Without a value the proc returns the empty Value.
    if (s->hasValue)
        setReturnValue(eval(s->value));
    else
        setReturnValue(Value());
}

void exDo(const Stmt* s) {
    if (!spend1()) return;
    ArgBuf args;
    if (!args.fill(s->args, nameOf(s))) return;
    runProc(s->ix, args.data(), args.count());
}

void exRefuse(const Stmt*) {
    if (spend1()) g_refused = true;
}

void exLet(const Stmt* s) {
    const Expr* x = s->value;
    // A let of pure arithmetic binds the number directly and charges 1 + cost at once; otherwise
    // it evaluates the usual way.
    if (x && x->cost > 0 && g_steps <= g_stepLimit - 1 - x->cost) {
        Num n;
        if (numQuiet(x, n)) {
            g_steps += 1 + x->cost;
            bindAt(s->ix, s->sym, Value::number(n.v, n.real));
            return;
        }
    }
    if (!spend1()) return;
    bindAt(s->ix, s->sym, eval(s->value));
}

void exSet1(const Stmt* s) {
    const Expr* x = s->value;
    const Expr* i = s->index1;
    // Fast path for a literal or variable (cost 1) written into a one-dimensional flag at an index
    // computed by pure arithmetic. It charges 2 + the index cost: one step for the statement and
    // one for the leaf.
    if (x && i && x->nq != NQ_NONE && x->cost == 1 && i->cost > 0 && g_steps <= g_stepLimit - 2 - i->cost) {
        // A literal or a variable into a slot picked by pure arithmetic.
        const Value* v = leafRef(x);
        Num at;
        int32_t fi = flagOfSym(s->sym);
        if (v && fi >= 0 && numQuiet(i, at)) {
            FlagState& f = W->flags[static_cast<size_t>(fi)];
            double k = std::trunc(at.v);
            // columns == 0 marks a flag without a second dimension, and the truncated index must
            // fall within both slotCount and the stored slots; an index of 2.9 writes slot 2.
            if (f.columns == 0 && k >= 0 && k < f.slotCount && k < static_cast<double>(f.slots.size())) {
                g_steps += 2 + i->cost;
                f.slots[static_cast<size_t>(k)] = *v;
                return;
            }
        }
    }
    if (!spend1()) return;
    // The general path evaluates the value before the index, and flagSlotAtIx reports an index
    // that names nothing.
    Value v = eval(s->value);
    double k = evalNumber(s->index1);
    if (Value* slot = flagSlotAtIx(flagOfSym(s->sym), nameOf(s), k, s)) *slot = std::move(v);
}

void exSet2(const Stmt* s) {
    const Expr* x = s->value;
    const Expr* i = s->index1;
    const Expr* j = s->index2;
    if (x && i && j && x->nq != NQ_NONE && x->cost == 1 && i->cost > 0 && j->cost > 0 &&
        g_steps <= g_stepLimit - 2 - i->cost - j->cost) {
        const Value* v = leafRef(x);
        Num r, c;
        int32_t fi = flagOfSym(s->sym);
        if (v && fi >= 0 && numQuiet(j, c) && numQuiet(i, r)) {
            FlagState& f = W->flags[static_cast<size_t>(fi)];
            int32_t row = toInt32(r.v), col = toInt32(c.v);
            // The number of rows is slotCount / columns. With 4 columns and 12 slots, rows 0 to 2
            // are valid, and row 2, column 3 is slot 2*4+3 = 11.
            if (f.columns > 0 && row >= 0 && row < f.slotCount / f.columns && col >= 0 && col < f.columns) {
                size_t at = static_cast<size_t>(row) * static_cast<size_t>(f.columns) + static_cast<size_t>(col);
                if (at < f.slots.size()) {
                    g_steps += 2 + i->cost + j->cost;
                    f.slots[at] = *v;
                    return;
                }
            }
        }
    }
    if (!spend1()) return;
    Value v = eval(s->value);
    // Column before row, the same order in which evSub2 reads them.
    double col = evalNumber(s->index2);
    double row = evalNumber(s->index1);
    if (Value* slot = flagGridAtIx(flagOfSym(s->sym), nameOf(s), row, col, s)) *slot = std::move(v);
}

void exSetFlagRef(const Stmt* s) {
    if (!spend1()) return;
    // The flag's name is evaluated first, then the value, so a name that names nothing is reported
    // only after the value has run.
    std::string name = evalString(s->index1);
    Value v = eval(s->value);
    if (Value* slot = flagSlot(name)) {
        *slot = std::move(v);
        return;
    }
    nameError("flag", name);
}

// The slot of a subscript looked up again after the value was evaluated, without a word:
// the first lookup reported whatever was wrong.
Value* slotAgain(std::string_view name, double x) {
    // Repeats the one-dimensional checks for a name and an index: the flag must exist, have no
    // columns and hold the truncated index.
    int32_t fi = flagIndexOf(name);
    if (fi < 0) return nullptr;
    FlagState& f = W->flags[static_cast<size_t>(fi)];
    double i = std::trunc(x);
    if (f.columns > 0 || !(i >= 0 && i < f.slotCount && i < static_cast<double>(f.slots.size()))) return nullptr;
    return &f.slots[static_cast<size_t>(i)];
}

// The two-dimensional counterpart: the row comes from x and the column from y, both converted with
// toInt32 and bounded by the flag's shape and storage.
Value* cellAgain(std::string_view name, double x, double y) {
    int32_t fi = flagIndexOf(name);
    if (fi < 0) return nullptr;
    FlagState& f = W->flags[static_cast<size_t>(fi)];
    if (f.columns <= 0) return nullptr;
    int32_t r = toInt32(x), c = toInt32(y);
    if (r < 0 || r >= f.slotCount / f.columns || c < 0 || c >= f.columns) return nullptr;
    size_t at = static_cast<size_t>(r) * static_cast<size_t>(f.columns) + static_cast<size_t>(c);
    return at < f.slots.size() ? &f.slots[at] : nullptr;
}

void exSetFlagRef1(const Stmt* s) {
    if (!spend1()) return;
    std::string name = evalString(s->arg);
    double x = evalNumber(s->index1);
    // The slot is checked before the value is evaluated, so a bad index is reported without
    // running it. The value may then grow or replace the flag, which is why the second lookup is
    // silent.
    if (!flagSlotAt(name, x, s)) return;
    Value v = eval(s->value);
    if (Value* slot = slotAgain(name, x)) *slot = std::move(v);
}

void exSetFlagRef2(const Stmt* s) {
    if (!spend1()) return;
    std::string name = evalString(s->arg);
    double y = evalNumber(s->index2);
    double x = evalNumber(s->index1);
    if (!flagGridAt(name, x, y, s)) return;
    Value v = eval(s->value);
    if (Value* slot = cellAgain(name, x, y)) *slot = std::move(v);
}

// set x[s1][s2]… = v and set flag(e)[s1]… = v: the base slot (a local, or the flag with
// as many subscripts as its shape takes), then into the lists held there.
void exSetDeep(const Stmt* s) {
    if (!spend1()) return;
    // For S_SET_DEEP the name is compiled in; for the flag(e) form it is computed, and symOf gives
    // the symbol used to look for a local first.
    std::string name = s->kind == S_SET_DEEP ? std::string(nameOf(s)) : evalString(s->arg);
    int32_t sym = s->kind == S_SET_DEEP ? s->sym : symOf(name);
    const std::vector<Expr*>& subs = s->subs;
    std::vector<double> keys;  // the subscripts as evaluated, for the second walk
    size_t used = 0;
    Value held;
    bool local = false;
    if (Value* l = findLocal(sym, false)) {
        held = *l;
        local = true;
    } else {
        int32_t fi = sym >= 0 ? flagOfSym(sym) : flagIndexOf(name);
        if (fi < 0) {
            nameError("flag", name);
            return;
        }
        int shape = W->flags[static_cast<size_t>(fi)].shape;
        const Value* base = nullptr;
        // The flag's shape decides how many leading subscripts pick its base slot: shapes 2 and 4
        // take two, shape 0 takes none and uses slot 0, and any other shape takes one.
        if ((shape == 2 || shape == 4) && subs.size() >= 2) {
            double x = evalNumber(subs[0]);
            double y = evalNumber(subs[1]);
            keys = {x, y};
            used = 2;
            base = flagGridAt(name, x, y, s);
        } else if (shape == 0) {
            fi = flagIndexOf(name);
            if (fi >= 0 && !W->flags[static_cast<size_t>(fi)].slots.empty()) base = &W->flags[static_cast<size_t>(fi)].slots[0];
        } else if (!subs.empty()) {
            double x = evalNumber(subs[0]);
            keys = {x};
            used = 1;
            base = flagSlotAt(name, x, s);
        }
        if (!base) return;
        held = *base;
    }
    size_t baseKeys = keys.size();
    // First walk: each further subscript is checked against the current value and that element is
    // copied out, so every error is reported before the value runs. With x = [[1,2],[3]] and
    // x[1][0], the walk goes to [3], then to 3, and keys ends as [1, 0].
    for (size_t j = used; j < subs.size(); j++) {
        int64_t k = toInt64(std::trunc(evalNumber(subs[j])));
        // The first level is labelled with the flag's or local's name; deeper levels are called
        // "that".
        const char* label = j == used ? name.c_str() : "that";
        if (held.isStr()) {
            outLine("(runtime error: %s is text, not a list, so [%ld] cannot be written.)", label, static_cast<long>(k));
            return;
        }
        if (!held.isList()) {
            outOnceAt(s, "(runtime error: %s holds one value, so [%ld] cannot be written.)", label, static_cast<long>(k));
            return;
        }
        if (k < 0 || static_cast<uint64_t>(k) >= held.listSize()) {
            outOnceAt(s, "(runtime error: %s is a list of %d, so [%ld] names nothing.)", label,
                      static_cast<int>(held.listSize()), static_cast<long>(k));
            return;
        }
        Value next = held.items()[static_cast<size_t>(k)];
        held = std::move(next);
        keys.push_back(static_cast<double>(k));
    }
    held = Value();
    Value v = eval(s->value);
    // The value may have changed the flag or the lists on the way: walk the path again and
    // write only where it still fits.
    Value* slot = nullptr;
    if (local) {
        slot = findLocal(sym, false);
    } else {
        int32_t fi = flagIndexOf(name);
        if (fi < 0) return;
        int shape = W->flags[static_cast<size_t>(fi)].shape;
        // The base is found again only if the flag still has a shape matching the subscripts the
        // first walk used; otherwise nothing is written.
        if (baseKeys == 2) {
            if (shape == 2 || shape == 4) slot = cellAgain(name, keys[0], keys[1]);
        } else if (baseKeys == 1) {
            if (shape != 0 && shape != 2 && shape != 4) slot = slotAgain(name, keys[0]);
        } else if (shape == 0 && !W->flags[static_cast<size_t>(fi)].slots.empty()) {
            slot = &W->flags[static_cast<size_t>(fi)].slots[0];
        }
    }
    if (!slot) return;
    // ownItem gives a writable element of the list. If any level is no longer a list, or is now
    // too short, nothing is written.
    for (size_t j = baseKeys; j < keys.size(); j++) {
        size_t k = static_cast<size_t>(keys[j]);
        if (!slot->isList() || k >= slot->listSize()) return;
        slot = &slot->ownItem(k);
    }
    *slot = std::move(v);
}

void exGrow(const Stmt* s) {
    if (spend1()) growFlag(nameOf(s));
}

void exShuffle(const Stmt* s) {
    if (!spend1()) return;
    int32_t fi = flagOfSym(s->sym);
    if (fi < 0) return;
    FlagState& f = W->flags[static_cast<size_t>(fi)];
    // Only slots that are both counted and stored are touched; a negative slotCount counts as 0.
    int32_t n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(std::max(f.slotCount, 0)), f.slots.size()));
    // The flag is refilled with the numbers 0 to n-1, then a Fisher-Yates pass from the top swaps
    // each slot i with the slot that randInt(0, i) picks.
    for (int32_t i = 0; i < n; i++) f.slots[static_cast<size_t>(i)] = vnum(i);
    for (int32_t i = n - 1; i >= 1; i--) {
        int32_t j = randInt(0, i);
        std::swap(f.slots[static_cast<size_t>(i)], f.slots[static_cast<size_t>(j)]);
    }
}

// The stable insertion sort by valueBefore, computed in n log n: numbers and truth values
// never move past a NaN, and a NaN moves past the texts before it, so the result is each
// run of numbers between NaNs sorted in place, the NaNs where they stand among them, and
// every text and list sorted after the last run.
void sortByKeys(std::vector<Value>& items, const std::vector<const Value*>& keys) {
    // Keys 3, 1, NaN, "b", 2, "a" give the run [3, 1] sorted to 1, 3, then NaN, then the run [2],
    // then the texts "a", "b".
    size_t n = items.size();
    std::vector<size_t> out, texts, run;
    out.reserve(n);
    auto numberOf = [&](size_t i) { return valueToNumber(*keys[i]); };
    auto flushRun = [&]() {
        // Stable sorting keeps equal numbers, including true and false read as numbers, in their
        // original order.
        std::stable_sort(run.begin(), run.end(), [&](size_t a, size_t b) { return numberOf(a) < numberOf(b); });
        out.insert(out.end(), run.begin(), run.end());
        run.clear();
    };
    for (size_t i = 0; i < n; i++) {
        const Value& k = *keys[i];
        if (k.isNum() && std::isnan(k.num())) {
            flushRun();
            out.push_back(i);
        } else if (k.isNum() || k.isBool()) {
            run.push_back(i);
        } else {
            texts.push_back(i);
        }
    }
    flushRun();
    std::vector<std::string> textKeys(n);
    // Each text key is computed once per element, not on every comparison.
    for (size_t i : texts) textKeys[i] = valueToString(*keys[i]);
    std::stable_sort(texts.begin(), texts.end(), [&](size_t a, size_t b) { return textKeys[a] < textKeys[b]; });
    out.insert(out.end(), texts.begin(), texts.end());
    std::vector<Value> sorted;
    sorted.reserve(n);
    for (size_t i : out) sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
}

void exSort(const Stmt* s) {
    if (!spend1()) return;
    int32_t fx = flagOfSym(s->sym);
    if (fx < 0) return;
    // When a second flag is named in place, it supplies the keys: x then receives the positions of
    // y's entries in sorted order instead of its own values sorted.
    int32_t fy = s->place && s->place[0] ? flagOfSym(s->sym2) : -1;
    FlagState& x = W->flags[static_cast<size_t>(fx)];
    size_t n = std::min<size_t>(static_cast<size_t>(std::max(x.slotCount, 0)), x.slots.size());
    std::vector<Value> items(std::make_move_iterator(x.slots.begin()),
                             std::make_move_iterator(x.slots.begin() + static_cast<ptrdiff_t>(n)));
    std::vector<const Value*> keys(n);
    if (fy < 0) {
        for (size_t i = 0; i < n; i++) keys[i] = &items[i];
        sortByKeys(items, keys);
    } else {
        const FlagState& y = W->flags[static_cast<size_t>(fy)];
        size_t yn = std::min<size_t>(static_cast<size_t>(std::max(y.slotCount, 0)), y.slots.size());
        // With y = [30, 10, 20] and three slots in x, x becomes [1, 2, 0]. Slots of x beyond y's
        // length keep their own positions in order.
        for (size_t i = 0; i < n; i++) items[i] = vnum(static_cast<double>(i));
        size_t m = std::min(n, yn);
        std::vector<Value> head(std::make_move_iterator(items.begin()),
                                std::make_move_iterator(items.begin() + static_cast<ptrdiff_t>(m)));
        std::vector<const Value*> headKeys(m);
        for (size_t i = 0; i < m; i++) headKeys[i] = &y.slots[i];
        sortByKeys(head, headKeys);
        for (size_t i = 0; i < m; i++) items[i] = std::move(head[i]);
    }
    for (size_t i = 0; i < n; i++) x.slots[i] = std::move(items[i]);
}

void exResetTurn(const Stmt*) {
    if (spend1() && W) W->turn = 0;
}

void exResetElapsed(const Stmt*) {
    if (spend1()) worldResetElapsed();
}

}  // namespace

// World statement kinds are matched first. A kind that neither switch knows gets exNothing, which
// only spends a step.
ExFn stmtHandler(int kind) {
    if (ExFn w = worldStmtHandler(kind)) return w;
    switch (kind) {
    case S_SET: return exSetName;  // the linker chooses among the set handlers
    case S_PRINT: return exPrint;
    case S_IF: return exIf;
    case S_REPEAT: return exRepeat;
    case S_WHILE: return exWhile;
    case S_BREAK: return exBreak;
    case S_CONTINUE: return exContinue;
    case S_RETURN: return exReturn;
    case S_DO: return exDo;
    case S_REFUSE: return exRefuse;
    case S_LET: return exLet;
    case S_SET1: return exSet1;
    case S_SET2: return exSet2;
    case S_SET_FLAGREF: return exSetFlagRef;
    case S_SET_FLAGREF1: return exSetFlagRef1;
    case S_SET_FLAGREF2: return exSetFlagRef2;
    case S_SET_DEEP:
    case S_SET_FLAGREF_DEEP: return exSetDeep;
    case S_GROW: return exGrow;
    case S_SHUFFLE: return exShuffle;
    case S_SORT: return exSort;
    case S_RESET_TURN: return exResetTurn;
    case S_RESET_ELAPSED: return exResetElapsed;
    default: return exNothing;
    }
}
