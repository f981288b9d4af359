// The fast path of pure arithmetic: a subtree of numbers, locals, flag slots and the
// arithmetic and comparison operators spends all its steps at once and is computed on
// plain doubles by functions specialised, when linking, for each operator and for the
// kind of its operands. Any value on the way that is not a number, and any access that
// would report something, makes the node go the general way instead; nothing here has
// an effect, so that costs nothing but the attempt.
#include "player/runtime/internal.h"

namespace {

enum Leaf { L_LIT, L_LOCAL, L_NODE };

// Whole numbers are finite and integral (the real flag of a number is clear only then), so
// the result of +, - and * on two whole numbers is whole exactly when it is finite.
inline bool finite(double x) { return x - x == 0; }

template <int K> inline bool readNum(const Expr* e, Num& out) {
    if constexpr (K == L_LIT) {
        out = {e->num, e->litReal != 0};
        return true;
    } else if constexpr (K == L_LOCAL) {
        const Frame* f = g_frame;
        if (!f || e->ix >= f->cap) return false;
        const Local& l = f->slots[e->ix];
        if (l.sym != e->sym || !l.v.isNum()) return false;
        out = {l.v.num(), l.v.isReal() != 0};
        return true;
    } else {
        return e->nqf(e, out);
    }
}

template <int OP> inline void arithOp(Num a, Num b, Num& r) {
    bool real = a.real || b.real;
    if constexpr (OP == OP_ADD) {
        double x = a.v + b.v;
        r = {x, real || !finite(x)};
    } else if constexpr (OP == OP_SUB) {
        double x = a.v - b.v;
        r = {x, real || !finite(x)};
    } else if constexpr (OP == OP_MUL) {
        double x = a.v * b.v;
        r = {x, real || !finite(x)};
    } else if constexpr (OP == OP_DIV) {
        if (b.v == 0) {
            r = {0, real};
        } else if (real) {
            r = {a.v / b.v, true};
        } else {
            double q = std::trunc(a.v / b.v);
            r = {q, !finite(q)};
        }
    } else {
        if (b.v == 0) {
            r = {0, real};
        } else if (!real && a.v >= -2147483647.0 && a.v <= 2147483647.0 && b.v >= -2147483647.0 &&
                   b.v <= 2147483647.0) {
            // Two whole numbers of 32 bits (never the lowest, so no quotient overflows): the
            // remainder of integers, with the zero's sign that fmod gives it.
            int32_t m = static_cast<int32_t>(a.v) % static_cast<int32_t>(b.v);
            r = {m == 0 ? std::copysign(0.0, a.v) : static_cast<double>(m), false};
        } else {
            double x = wholeFmod(a.v, b.v);
            r = {x, real || !valueIsWhole(x)};
        }
    }
}

template <int OP> inline bool compare(double a, double b) {
    if constexpr (OP == OP_EQ) return a == b;
    else if constexpr (OP == OP_NE) return a != b;
    else if constexpr (OP == OP_LT) return a < b;
    else if constexpr (OP == OP_GT) return a > b;
    else if constexpr (OP == OP_LE) return a <= b;
    else return a >= b;
}

template <int OP, int L, int R> bool qBin(const Expr* e, Num& out) {
    Num a, b;
    if (!readNum<L>(e->a, a) || !readNum<R>(e->b, b)) return false;
    arithOp<OP>(a, b, out);
    return true;
}

// A comparison as a truth value (if, while, and, or, not).
template <int OP, int L, int R> bool tCmp(const Expr* e) {
    if (g_steps <= g_stepLimit - e->cost) {
        Num a, b;
        if (readNum<L>(e->a, a) && readNum<R>(e->b, b)) {
            g_steps += e->cost;
            return compare<OP>(a.v, b.v);
        }
    }
    return truthy(evBinop(e));
}

// A comparison as a value.
template <int OP, int L, int R> Value vCmp(const Expr* e) {
    if (g_steps <= g_stepLimit - e->cost) {
        Num a, b;
        if (readNum<L>(e->a, a) && readNum<R>(e->b, b)) {
            g_steps += e->cost;
            return vbool(compare<OP>(a.v, b.v));
        }
    }
    return evBinop(e);
}

// An arithmetic operator whose operands are not pure (a call, a builtin): the operands the
// general way, then plain doubles when both are numbers.
template <int OP> Value evArith(const Expr* e) {
    if (!spend1()) return Value();
    Value a = e->a ? e->a->ev(e->a) : vbool(0);
    Value b = e->b ? e->b->ev(e->b) : vbool(0);
    if (a.isNum() && b.isNum()) {
        Num r;
        arithOp<OP>(Num{a.num(), a.isReal() != 0}, Num{b.num(), b.isReal() != 0}, r);
        return Value::number(r.v, r.real);
    }
    return evalBin(OP, std::move(a), std::move(b));
}

bool qFail(const Expr*, Num&) { return false; }

bool qLit(const Expr* e, Num& out) { return readNum<L_LIT>(e, out); }
bool qLocal(const Expr* e, Num& out) { return readNum<L_LOCAL>(e, out); }

bool qFlag(const Expr* e, Num& out) {
    // Only when no local of the code that runs this one could hide the flag.
    if (e->inUnit ? !(g_frame && (g_frame->proc || !g_frame->prev)) : g_frame != nullptr) return false;
    int32_t fi = flagOfSym(e->sym);
    if (fi < 0) return false;
    const FlagState& f = W->flags[static_cast<size_t>(fi)];
    if (f.slots.empty() || !f.slots[0].isNum()) return false;
    out = {f.slots[0].num(), f.slots[0].isReal() != 0};
    return true;
}

template <int I> bool qSub1(const Expr* e, Num& out) {
    Num x;
    if (!readNum<I>(e->a, x)) return false;
    int32_t fi = flagOfSym(e->sym);
    if (fi < 0) return false;
    const FlagState& f = W->flags[static_cast<size_t>(fi)];
    double i = std::trunc(x.v);
    if (f.columns > 0 || !(i >= 0 && i < f.slotCount && i < static_cast<double>(f.slots.size()))) return false;
    const Value& v = f.slots[static_cast<size_t>(i)];
    if (!v.isNum()) return false;
    out = {v.num(), v.isReal() != 0};
    return true;
}

template <int I, int J> bool qSub2(const Expr* e, Num& out) {
    Num x, y;
    if (!readNum<J>(e->b, y) || !readNum<I>(e->a, x)) return false;
    int32_t fi = flagOfSym(e->sym);
    if (fi < 0) return false;
    const FlagState& f = W->flags[static_cast<size_t>(fi)];
    if (f.columns <= 0) return false;
    int32_t r = toInt32(x.v), c = toInt32(y.v);
    if (r < 0 || r >= f.slotCount / f.columns || c < 0 || c >= f.columns) return false;
    size_t at = static_cast<size_t>(r) * static_cast<size_t>(f.columns) + static_cast<size_t>(c);
    if (at >= f.slots.size()) return false;
    const Value& v = f.slots[at];
    if (!v.isNum()) return false;
    out = {v.num(), v.isReal() != 0};
    return true;
}

int leafOf(const Expr* e) {
    if (e->kind == qfmt::E_NUMBER || e->kind == qfmt::E_REAL) return L_LIT;
    if (e->nq == NQ_LOCAL) return L_LOCAL;
    return L_NODE;
}

// Picks F<..., L, R> for the leaf kinds of a and b.
template <template <int, int> class T> typename T<0, 0>::Fn pick2(int l, int r) {
    switch (l * 3 + r) {
    case 0: return T<L_LIT, L_LIT>::fn;
    case 1: return T<L_LIT, L_LOCAL>::fn;
    case 2: return T<L_LIT, L_NODE>::fn;
    case 3: return T<L_LOCAL, L_LIT>::fn;
    case 4: return T<L_LOCAL, L_LOCAL>::fn;
    case 5: return T<L_LOCAL, L_NODE>::fn;
    case 6: return T<L_NODE, L_LIT>::fn;
    case 7: return T<L_NODE, L_LOCAL>::fn;
    default: return T<L_NODE, L_NODE>::fn;
    }
}

template <int OP> struct BinFor {
    template <int L, int R> struct T {
        using Fn = NumFn;
        static constexpr Fn fn = qBin<OP, L, R>;
    };
};
template <int OP> struct CmpTFor {
    template <int L, int R> struct T {
        using Fn = bool (*)(const Expr*);
        static constexpr Fn fn = tCmp<OP, L, R>;
    };
};
template <int OP> struct CmpVFor {
    template <int L, int R> struct T {
        using Fn = Value (*)(const Expr*);
        static constexpr Fn fn = vCmp<OP, L, R>;
    };
};
template <int I, int J> struct Sub2For {
    using Fn = NumFn;
    static constexpr Fn fn = qSub2<I, J>;
};

NumFn pickArith(int op, int l, int r) {
    switch (op) {
    case OP_ADD: return pick2<BinFor<OP_ADD>::template T>(l, r);
    case OP_SUB: return pick2<BinFor<OP_SUB>::template T>(l, r);
    case OP_MUL: return pick2<BinFor<OP_MUL>::template T>(l, r);
    case OP_DIV: return pick2<BinFor<OP_DIV>::template T>(l, r);
    case OP_MOD: return pick2<BinFor<OP_MOD>::template T>(l, r);
    default: return qFail;
    }
}

template <template <int> class F> auto pickCmp(int op, int l, int r) {
    switch (op) {
    case OP_EQ: return pick2<F<OP_EQ>::template T>(l, r);
    case OP_NE: return pick2<F<OP_NE>::template T>(l, r);
    case OP_LT: return pick2<F<OP_LT>::template T>(l, r);
    case OP_GT: return pick2<F<OP_GT>::template T>(l, r);
    case OP_LE: return pick2<F<OP_LE>::template T>(l, r);
    default: return pick2<F<OP_GE>::template T>(l, r);
    }
}

}  // namespace

bool nqUnlinked(const Expr*, Num&) { return false; }

void linkArith(Expr* e) {
    e->nqf = qFail;
    if (e->cost <= 0) {
        if (e->kind == qfmt::E_BINOP) {
            switch (e->op) {
            case OP_ADD: e->ev = e->evs = evArith<OP_ADD>; break;
            case OP_SUB: e->ev = e->evs = evArith<OP_SUB>; break;
            case OP_MUL: e->ev = e->evs = evArith<OP_MUL>; break;
            case OP_DIV: e->ev = e->evs = evArith<OP_DIV>; break;
            case OP_MOD: e->ev = e->evs = evArith<OP_MOD>; break;
            default: break;
            }
        }
        return;
    }
    switch (e->nq) {
    case NQ_LIT: e->nqf = qLit; return;
    case NQ_LOCAL: e->nqf = qLocal; return;
    case NQ_FLAG: e->nqf = qFlag; return;
    case NQ_SUB1:
        e->nqf = leafOf(e->a) == L_LIT ? qSub1<L_LIT> : leafOf(e->a) == L_LOCAL ? qSub1<L_LOCAL> : qSub1<L_NODE>;
        return;
    case NQ_SUB2:
        e->nqf = pick2<Sub2For>(leafOf(e->a), leafOf(e->b));
        return;
    case NQ_BIN:
        e->nqf = pickArith(e->op, leafOf(e->a), leafOf(e->b));
        return;
    default:
        break;
    }
    // A pure comparison: the truth value and the value without a Value on the way.
    if (e->kind == qfmt::E_BINOP && e->op >= OP_EQ && e->op <= OP_GE) {
        e->evt = pickCmp<CmpTFor>(e->op, leafOf(e->a), leafOf(e->b));
        e->ev = pickCmp<CmpVFor>(e->op, leafOf(e->a), leafOf(e->b));
    }
}
