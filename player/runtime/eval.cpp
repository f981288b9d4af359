// The expression evaluator: literals, names, the logical and binary operators, lists,
// subscripts, flags by name, proc calls for their value, and the wrappers the rest of the
// player uses. Each node spends one step; a subtree of pure arithmetic spends all of its
// steps at once and is computed on plain numbers when the budget has room for it.
#include <new>

#include "player/runtime/internal.h"

namespace {

Value zero() { return Value(); }

const char* labelOf(const Expr* e) { return e->name && e->name[0] ? e->name : "that"; }

// Children of a pure node go the general way: the node itself already tried the fast one.
inline Value child(const Expr* parent, const Expr* c) {
    if (!c) return vbool(0);
    return parent->cost > 0 ? c->evs(c) : c->ev(c);
}

// The flag slot 0 that a name not bound as a local reads, or null.
inline const Value* flagZero(int32_t sym) {
    int32_t fi = flagOfSym(sym);
    if (fi < 0) return nullptr;
    const FlagState& f = W->flags[static_cast<size_t>(fi)];
    return f.slots.empty() ? nullptr : &f.slots[0];
}

}  // namespace

// Gives the storage a leaf expression reads, without spending a step, so a caller can copy it
// straight into a slot. It returns null whenever the leaf is not a literal, a bound local or a
// flag readable from the present frame, and the caller must then take the general path.
const Value* leafRef(const Expr* e) {
    switch (e->nq) {
    case NQ_LIT:
        return &e->lit;
    case NQ_LOCAL: {
        const Frame* f = g_frame;
        // The local is used only when the frame has a slot at ix and that slot is currently bound
        // to the same symbol; a slot since taken by another let reads as not found.
        if (!f || e->ix >= f->cap) return nullptr;
        const Local& l = f->slots[e->ix];
        return l.sym == e->sym ? &l.v : nullptr;
    }
    case NQ_FLAG:
        // For a name inside a unit the flag is read directly only when the running frame is a
        // proc's or the outermost one; for a free name, only when no frame runs at all. In every
        // other case null sends the caller to the general read, which searches locals first.
        if (e->inUnit ? !(g_frame && (g_frame->proc || !g_frame->prev)) : g_frame != nullptr) return nullptr;
        return flagZero(e->sym);
    default:
        return nullptr;
    }
}

// Pure arithmetic (cost > 0) is tried on plain numbers first, charging the whole subtree's cost at
// once. If numQuiet declines or the budget is too small, evs walks the subtree node by node and
// reports whatever goes wrong.
double evalNumber(const Expr* e) {
    if (!e) return 0;
    if (e->cost > 0) {
        // The check subtracts from the limit instead of adding to g_steps. With a limit of 1000,
        // 995 steps spent and a cost of 5, 995 <= 995 passes and the steps land exactly on 1000.
        if (g_steps <= g_stepLimit - e->cost) {
            Num n;
            if (numQuiet(e, n)) {
                g_steps += e->cost;
                return n.v;
            }
        }
        return valueToNumber(e->evs(e));
    }
    return valueToNumber(e->ev(e));
}

std::string evalString(const Expr* e) { return valueToString(eval(e)); }

// ---- Handlers -------------------------------------------------------------------------------

Value evLit(const Expr* e) { return spend1() ? e->lit : zero(); }

// The truth form for node kinds with no truth handler of their own: evaluate fully, then test.
bool evtDefault(const Expr* e) { return truthy(e->ev(e)); }

Value evUnknown(const Expr*) { return spend1() ? vbool(0) : zero(); }

// Lookup order for a bare name is a visible local, then slot 0 of the flag, then false;
// skipCurrent leaves the current frame's locals out of the search.
Value readName(int32_t sym, bool skipCurrent) {
    if (const Value* l = findLocal(sym, skipCurrent)) return *l;
    if (const Value* f = flagZero(sym)) return *f;
    return vbool(0);
}

// A name bound by a let or a parameter of the code it is part of.
Value evLocal(const Expr* e) {
    if (!spend1()) return zero();
    const Frame* f = g_frame;
    if (f && e->ix < f->cap) {
        const Local& l = f->slots[e->ix];
        if (l.sym == e->sym) return l.v;
    }
    // A parameter the call gave no argument for.
    return readName(e->sym, false);
}

// A name no let of its own code binds: the locals of the code running it, then the flag.
Value evNameUnit(const Expr* e) { return spend1() ? readName(e->sym, true) : zero(); }
// A name in an expression evaluated on its own: every visible local, then the flag.
Value evNameFree(const Expr* e) { return spend1() ? readName(e->sym, false) : zero(); }

// One step is charged only when nqf produces a number; otherwise evs does the full read and
// charges for itself.
Value evNameFast(const Expr* e) {
    // Strictly less than, so the single step still fits under the limit.
    if (g_steps < g_stepLimit) {
        Num n;
        if (e->nqf(e, n)) {
            g_steps++;
            return Value::number(n.v, n.real);
        }
    }
    return e->evs(e);
}

Value evNot(const Expr* e) { return spend1() ? vbool(!evalT(e->a)) : zero(); }
bool evtNot(const Expr* e) { return spend1() ? !evalT(e->a) : false; }

// Returns the deciding operand itself, not a truth value. With a = 0 the result is 0 and b is
// never evaluated; with a = 3 and b = "x" the result is "x".
Value evAnd(const Expr* e) {
    if (!spend1()) return zero();
    Value a = eval(e->a);
    if (!truthy(a)) return a;
    return eval(e->b);
}
bool evtAnd(const Expr* e) { return spend1() && evalT(e->a) && evalT(e->b); }

Value evOr(const Expr* e) {
    if (!spend1()) return zero();
    Value a = eval(e->a);
    if (truthy(a)) return a;
    return eval(e->b);
}
bool evtOr(const Expr* e) {
    if (!spend1()) return false;
    if (evalT(e->a)) return true;
    return evalT(e->b);
}

// Only the chosen branch is evaluated, so the other one spends no steps.
Value evIf(const Expr* e) {
    if (!spend1()) return zero();
    return evalT(e->a) ? eval(e->b) : eval(e->c);
}
bool evtIf(const Expr* e) {
    if (!spend1()) return false;
    return evalT(e->a) ? evalT(e->b) : evalT(e->c);
}

Value evBinop(const Expr* e) {
    if (!spend1()) return zero();
    Value a = child(e, e->a);
    Value b = child(e, e->b);
    return evalBin(e->op, std::move(a), std::move(b));
}

// A pure binary node that fits the budget is computed in one go by nqf. If nqf declines, evBinop
// redoes the node, and child then routes each operand through evs because this node's cost is
// positive.
Value evBinopFast(const Expr* e) {
    if (g_steps <= g_stepLimit - e->cost) {
        Num r;
        if (e->nqf(e, r)) {
            g_steps += e->cost;
            return Value::number(r.v, r.real);
        }
    }
    return evBinop(e);
}

bool evtBinopFast(const Expr* e) {
    if (g_steps <= g_stepLimit - e->cost) {
        Num r;
        if (e->nqf(e, r)) {
            g_steps += e->cost;
            return r.v != 0;  // NaN is true
        }
    }
    return truthy(evBinop(e));
}

Value evList(const Expr* e) {
    if (!spend1()) return zero();
    std::vector<Value> items;
    items.reserve(e->items.size());
    for (const Expr* x : e->items) items.push_back(eval(x));
    return vlistOf(std::move(items));
}

// With a list on the right, x is searched among its items with sameValue; with anything else the
// two are compared directly, so 3 in [1, 3] and 3 in 3 are both true.
Value evIn(const Expr* e) {
    if (!spend1()) return zero();
    Value x = eval(e->a);
    Value y = eval(e->b);
    if (y.isList()) {
        for (const Value& v : y.items())
            if (sameValue(x, v)) return vbool(1);
        return vbool(0);
    }
    return vbool(sameValue(x, y));
}

// name[a] on a flag.
Value evSub1(const Expr* e) {
    if (!spend1()) return zero();
    // When this node is pure, its index goes through child, because the fast attempt has already
    // failed at the node; otherwise evalNumber may still take the fast path on the index alone.
    double x = e->cost > 0 ? valueToNumber(child(e, e->a)) : evalNumber(e->a);
    const Value* v = flagSlotAtIx(flagOfSym(e->sym), e->name ? e->name : "", x, e);
    return v ? *v : zero();
}

// name[a][b] on a table flag: b first, then a.
Value evSub2(const Expr* e) {
    if (!spend1()) return zero();
    double y = e->cost > 0 ? valueToNumber(child(e, e->b)) : evalNumber(e->b);
    double x = e->cost > 0 ? valueToNumber(child(e, e->a)) : evalNumber(e->a);
    const Value* v = flagGridAtIx(flagOfSym(e->sym), e->name ? e->name : "", x, y, e);
    return v ? *v : zero();
}

// Charges the whole cost at once like evBinopFast, but through numQuiet; on failure evs evaluates
// the subscript node by node.
Value evSubFast(const Expr* e) {
    if (g_steps <= g_stepLimit - e->cost) {
        Num n;
        if (numQuiet(e, n)) {
            g_steps += e->cost;
            return Value::number(n.v, n.real);
        }
    }
    return e->evs(e);
}

// flag(a): a local or the flag of the name a gives.
Value evFlagRef(const Expr* e) {
    if (!spend1()) return zero();
    // The flag is found by the name the argument evaluates to at run time; an unknown name is
    // reported by nameError and reads as empty.
    std::string name = evalString(e->a);
    if (const Value* v = flagSlot(name)) return *v;
    nameError("flag", name);
    return zero();
}

Value evFlagRef1(const Expr* e) {
    if (!spend1()) return zero();
    std::string name = evalString(e->a);
    double x = evalNumber(e->b);
    const Value* v = flagSlotAt(name, x, e);
    return v ? *v : zero();
}

Value evFlagRef2(const Expr* e) {
    if (!spend1()) return zero();
    std::string name = evalString(e->a);
    double y = evalNumber(e->c);
    double x = evalNumber(e->b);
    const Value* v = flagGridAt(name, x, y, e);
    return v ? *v : zero();
}

Value evHasFlag(const Expr* e) {
    if (!spend1()) return zero();
    std::string name = evalString(e->a);
    // True for a local of that name as well as for a flag.
    if (findLocal(symOf(name), false)) return vbool(1);
    return vbool(flagIndexOf(name) >= 0);
}

// Finds the storage an expression names without copying it, for the constant-index path of
// evIndex. Null with failed unset means the caller should just evaluate; failed set means a flag
// subscript was looked up, reported and found nothing.
const Value* valuePlace(const Expr* e, bool& failed) {
    if (!e) return nullptr;
    switch (e->kind) {
    case qfmt::E_NAME: {
        if (const Value* l = findLocal(e->sym, false)) return l;
        return flagZero(e->sym);
    }
    case qfmt::E_SUBSCRIPT: {
        double x = evalNumber(e->a);
        const Value* v = flagSlotAtIx(flagOfSym(e->sym), e->name ? e->name : "", x, e);
        if (!v) failed = true;
        return v;
    }
    case qfmt::E_INDEX: {
        const Expr* b = e->b;
        // Only a literal whole-number index can be followed in place; a computed one gives null.
        if (!b || b->kind != qfmt::E_NUMBER || !valueIsWhole(b->num)) return nullptr;
        const Value* p = valuePlace(e->a, failed);
        if (!p || !p->isList()) return nullptr;
        double i = b->num;
        // A negative or out-of-range index gives null here instead of a report, leaving the
        // message to the general path.
        if (i < 0 || i >= static_cast<double>(p->listSize())) return nullptr;
        return &p->items()[static_cast<size_t>(i)];
    }
    default:
        return nullptr;
    }
}

namespace {

// Lists are indexed by position from 0; any other value goes to charOfValue, which handles its own
// reporting.
Value elementOf(const Value& v, int64_t i, const Expr* e) {
    if (v.isList()) {
        if (i >= 0 && static_cast<uint64_t>(i) < v.listSize()) return v.items()[static_cast<size_t>(i)];
        outOnceAt(e, "(runtime error: %s is a list of %d, so [%ld] names nothing.)", labelOf(e),
                  static_cast<int>(v.listSize()), static_cast<long>(i));
        return zero();
    }
    return charOfValue(v, i, labelOf(e), e);
}

}  // namespace

// a[b]: a subscript of any value.
Value evIndex(const Expr* e) {
    if (!spend1()) return zero();
    const Expr* b = e->b;
    // A constant whole index over a name, a flag subscript or a nested constant index reads the
    // element where it lives, instead of evaluating the whole base first.
    if (b && b->kind == qfmt::E_NUMBER && valueIsWhole(b->num)) {
        bool failed = false;
        const Value* p = valuePlace(e->a, failed);
        // The failing flag lookup has already printed its message, and evaluating again would
        // print it twice.
        if (failed) return zero();
        if (p) {
            Value held = *p;  // the element outlives anything the message might run
            return elementOf(held, toInt64(b->num), e);
        }
    }
    Value v = eval(e->a);
    int32_t i = toInt32(evalNumber(b));
    return elementOf(v, i, e);
}

// Evaluates each argument into the buffer in order. More than eight arguments take heap memory; if
// that allocation fails, a message is printed and false tells the caller to skip the call.
bool ArgBuf::fill(const std::vector<Expr*>& exprs, const char* callee) {
    size_t n = exprs.size();
    if (n > 8) {
        void* mem = ::operator new(n * sizeof(Value), std::nothrow);
        if (!mem) {
            outLine("(runtime error: out of memory for the %d arguments of \"%s\"; the call is skipped.)",
                    static_cast<int>(n), callee);
            return false;
        }
        at_ = static_cast<Value*>(mem);
    }
    // n_ grows only after each Value has been constructed in place, so it counts the values
    // actually built.
    for (; n_ < n; n_++) new (at_ + n_) Value(eval(exprs[n_]));
    return true;
}

// The same with up to three arguments, without the argument buffer.
template <int N> Value evCallN(const Expr* e) {
    if (!spend1()) return zero();
    // C++ forbids an array of zero elements, so the no-argument instantiation still declares one
    // slot and passes callProc a count of 0.
    Value args[N > 0 ? N : 1];
    for (int i = 0; i < N; i++) args[i] = eval(e->items[static_cast<size_t>(i)]);
    return callProc(e->ix, args, N);
}
// Explicit instantiations for zero to three arguments, so other files can name these handlers.
template Value evCallN<0>(const Expr*);
template Value evCallN<1>(const Expr*);
template Value evCallN<2>(const Expr*);
template Value evCallN<3>(const Expr*);

// name(args): a proc called for its value.
Value evCall(const Expr* e) {
    if (!spend1()) return zero();
    ArgBuf args;
    if (!args.fill(e->items, e->name ? e->name : "")) return zero();
    return callProc(e->ix, args.data(), args.count());
}

// ---- Bare names that read the player and the story ---------------------------------------------

namespace {

Value textOf(std::string_view s) { return s.empty() ? vstr("") : vstr(s); }

}  // namespace

Value evSpecial(const Expr* e) {
    if (!spend1()) return zero();
    if (!W) return vbool(0);
    switch (e->ix) {
    case SP_HP: return vnum(W->hp);
    case SP_MAXHP: return vnum(W->maxHp);
    case SP_SCORE: return vnum(W->score);
    case SP_MAXSCORE: return vnum(W->maxScore);
    case SP_ATTACK: return vnum(playerAttack());
    case SP_DEFENSE: return vnum(playerDefense());
    case SP_TURN: return vnum(static_cast<double>(W->turn));
    case SP_ELAPSED: return vnum(static_cast<double>(worldElapsed()));
    case SP_CARRIED: {
        double n = 0;
        // Counts pieces, not kinds: each inventory item adds its stack count, or 1 when that count
        // is 0 or less. Arrows with a count of 3 and a key with a count of 0 give 4.
        for (int32_t item : W->inventory) {
            int64_t c = itemCountAt(AT_INVENTORY, -1, item);
            n += c > 0 ? static_cast<double>(c) : 1;
        }
        return vnum(n);
    }
    case SP_CARRIED_KINDS: return vnum(static_cast<double>(W->inventory.size()));
    case SP_ATTACKER: return textOf(attackerName());
    case SP_REPLY: return g_reply ? textOf(*g_reply) : vstr("");
    case SP_PLAYERROOM: return roomNameValue(W->currentRoom);
    // When currentRoom is below 0, the region lookup is skipped and -1 is passed.
    case SP_PLAYERREGION: return regionNameValue(W->currentRoom >= 0 ? regionHere(W->currentRoom) : -1);
    case SP_PLAYERVEHICLE: return vehicleNameValue(W->inVehicle);
    case SP_NOUN: return textOf(W->noun);
    case SP_OTHER: return textOf(W->other);
    case SP_PREP: return textOf(W->prep);
    default: break;
    }
    // A stat (ix = SP_STAT + position) or its maximum (SP_STATMAX + position).
    if (e->ix >= SP_STATMAX) {
        // A position past the end of the stored list reads 0.
        size_t i = static_cast<size_t>(e->ix - SP_STATMAX);
        return vnum(i < W->statMaxes.size() ? W->statMaxes[i] : 0);
    }
    if (e->ix >= SP_STAT) {
        size_t i = static_cast<size_t>(e->ix - SP_STAT);
        return vnum(i < W->stats.size() ? W->stats[i] : 0);
    }
    return vbool(0);
}

// ---- Wrappers and the player's numbers --------------------------------------------------------

Value evalExpr(const Expr* e) { return eval(e); }
std::string evalText(const Expr* e) { return evalString(e); }
double evalNum(const Expr* e) { return evalNumber(e); }
bool evalTruth(const Expr* e) { return evalT(e); }

// Clears an equipped weapon or armour that is no longer in the inventory, so attack and defence do
// not count gear the player no longer carries.
void dropWhatIsGone() {
    if (!W) return;
    auto carried = [](int32_t item) {
        for (int32_t i : W->inventory)
            if (i == item) return true;
        return false;
    };
    if (W->equippedWeapon >= 0 && !carried(W->equippedWeapon)) W->equippedWeapon = -1;
    if (W->equippedArmor >= 0 && !carried(W->equippedArmor)) W->equippedArmor = -1;
}

// Base attack plus the equipped weapon's damage; an index outside the game's item table adds
// nothing. playerDefense does the same with armour.
double playerAttack() {
    if (!W) return 0;
    dropWhatIsGone();
    double a = W->attack;
    if (G && W->equippedWeapon >= 0 && static_cast<size_t>(W->equippedWeapon) < G->items.size())
        a += itemDamage(W->equippedWeapon);
    return a;
}

double playerDefense() {
    if (!W) return 0;
    dropWhatIsGone();
    double d = W->defense;
    if (G && W->equippedArmor >= 0 && static_cast<size_t>(W->equippedArmor) < G->items.size())
        d += itemDefense(W->equippedArmor);
    return d;
}
