// Length folding: every series and every flag with slots gets a whole-number length (and a
// table its column count), worked out from numbers, size(...), rows(...)/columns(...) and
// arithmetic on them.
//
// A length may ask for the length of another declaration, which may ask for another, and
// so on without bound, so the folding runs on an explicit stack rather than recursing:
// it visits declarations and expressions in exactly the order a recursive fold would,
// and reports the same errors in the same order.

#include <climits>
#include <cmath>

#include "compiler/passes/internal.h"

namespace {

// A declaration is FOLDING while its own length or columns are still being worked out, so meeting
// it again in that state means a cycle.
enum FoldState : unsigned char { NOT_VISITED, FOLDING, FOLDED };

// A folded number as a whole number: truncated, with NaN as 0 and everything clamped into
// the range of int, so that a product of two lengths still fits in 64 bits.
long long wholeLength(double v) {
    // Example: 3.9 gives 3, -2.5 gives -2, NaN gives 0 and 1e12 gives INT_MAX.
    if (std::isnan(v)) return 0;
    v = std::trunc(v);
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<long long>(v);
}

bool isSeriesKind(NodeKind k) { return k == N_NPC || k == N_ENEMY || k == N_VEHICLE; }

class Folder {
public:
    // Declarations that an earlier call already folded start as FOLDED, so folding them again only
    // reports success. With duplicate names, emplace keeps the index of the first declaration.
    explicit Folder(NodeList& decls) : decls_(decls), state_(decls.size(), NOT_VISITED) {
        for (size_t i = 0; i < decls.size(); i++) {
            Node* d = decls[i];
            if (!d) continue;
            if (d->folded) state_[i] = FOLDED;
            bool shapedFlag = d->kind == N_FLAG && d->shaped;
            if (d->kind == N_GROUP || d->kind == N_ENUM || shapedFlag || (isSeriesKind(d->kind) && d->shaped))
                sizeNames_.emplace(d->name, i);
            if (shapedFlag) flagNames_.emplace(d->name, i);
        }
    }

    // The folded length of the declaration at `index`; false when it could not be folded.
    bool fold(size_t index) {
        // fold returns only after run has emptied the stack, so every declaration that this length
        // depends on is finished first.
        stack_.push_back(Frame{DECL, nullptr, index});
        run();
        return declOk_;
    }

private:
    enum Op : unsigned char { DECL, DECL_LENGTH, DECL_COLUMNS, EXPR, BINOP_LEFT, BINOP_RIGHT, SIZE_DONE, ROWSCOLS_DONE };
    // value and ok hold a partial result that must survive a nested fold, because value_ and ok_
    // are overwritten by each expression folded in between.
    struct Frame {
        Op op;
        Node* node;
        size_t index;
        double value = 0;
        bool ok = false;
        Node* saved = nullptr;  // the declaration being folded before this one
    };

    NodeList& decls_;
    std::vector<FoldState> state_;
    std::unordered_map<Str, size_t> sizeNames_;  // groups, enums, flags with slots, series
    std::unordered_map<Str, size_t> flagNames_;  // flags with slots
    std::vector<Frame> stack_;
    Node* current_ = nullptr;  // the declaration being folded, for positions

    // Result of the last expression folded, and of the last declaration folded.
    double value_ = 0;
    bool ok_ = false;
    bool declOk_ = false;

    void fail(const Node* at, const std::string& message) {
        diagRecord(posFile(at, current_), posLine(at, current_), false, message);
        value_ = 0;
        ok_ = false;
    }

    // Each step that needs a sub-result pushes its continuation first and the sub-work after it,
    // so the LIFO stack runs the sub-work and then the continuation. Example: 2 + 3*4 folds 2,
    // then BINOP_LEFT keeps 2 in a BINOP_RIGHT frame, folds 3*4 to 12, and BINOP_RIGHT gives 14.
    void run() {
        while (!stack_.empty()) {
            Frame f = stack_.back();
            stack_.pop_back();
            switch (f.op) {
            case DECL:
                startDecl(f.index);
                break;
            case DECL_LENGTH: {
                Node* d = decls_[f.index];
                // The length result is parked in the DECL_COLUMNS frame while the columns
                // expression overwrites value_ and ok_.
                if (d->columns()) {
                    stack_.push_back(Frame{DECL_COLUMNS, nullptr, f.index, value_, ok_, f.saved});
                    stack_.push_back(Frame{EXPR, d->columns(), 0});
                } else {
                    // Without a columns expression, columnsOk is passed as true so that the length
                    // alone decides success.
                    finishDecl(f.index, value_, ok_, false, 0, true, f.saved);
                }
                break;
            }
            case DECL_COLUMNS:
                finishDecl(f.index, f.value, f.ok, true, value_, ok_, f.saved);
                break;
            case EXPR:
                startExpr(f.node);
                break;
            case BINOP_LEFT:
                stack_.push_back(Frame{BINOP_RIGHT, f.node, 0, value_, ok_});
                stack_.push_back(Frame{EXPR, f.node->b, 0});
                break;
            case BINOP_RIGHT:
                value_ = arithmetic(f.node->op, f.value, value_);
                ok_ = f.ok && ok_;
                break;
            case SIZE_DONE:
                // By now the named declaration is finished, or was cut short by a cycle and given
                // length 1, and declOk_ says which.
                value_ = static_cast<double>(decls_[f.index]->len());
                ok_ = declOk_;
                break;
            case ROWSCOLS_DONE: {
                const Node* d = decls_[f.index];
                // number 0 asks for rows, which are kept in len(); any other value asks for
                // columns.
                value_ = static_cast<double>(f.node->number == 0 ? d->len() : d->cols());
                ok_ = declOk_;
                break;
            }
            }
        }
    }

    void startDecl(size_t index) {
        Node* d = decls_[index];
        if (state_[index] == FOLDED) {
            declOk_ = true;
            return;
        }
        if (state_[index] == FOLDING) {
            // Example: a's length is size(b) and b's is size(a). Folding a reaches b, which
            // reaches a again here; a gets 1 and a failure. b and then a each finish with length
            // 1, and a is marked FOLDED once its own frames complete.
            diagAt(d->file, d->line,
                   "\"%s\" needs its own length to work out how long it is — two lengths that each ask the other "
                   "have no answer",
                   d->name.empty() ? Str("?") : Str(d->name));
            d->len() = 1;
            declOk_ = false;
            return;
        }
        // A growing flag has no fixed length, so it is marked folded without touching len().
        if (d->kind == N_FLAG && d->grows) {
            state_[index] = FOLDED;
            d->folded = true;
            declOk_ = true;
            return;
        }
        state_[index] = FOLDING;
        // The frame stores the outer declaration so that finishDecl can restore current_, which
        // error positions fall back on.
        stack_.push_back(Frame{DECL_LENGTH, nullptr, index, 0, false, current_});
        current_ = d;
        stack_.push_back(Frame{EXPR, d->length(), 0});
    }

    void finishDecl(size_t index, double length, bool lengthOk, bool hasColumns, double columns, bool columnsOk,
                    Node* saved) {
        Node* d = decls_[index];
        current_ = saved;
        state_[index] = FOLDED;
        d->folded = true;
        // The length and columns expressions are dropped once folded, and only len() and cols()
        // remain.
        d->length() = nullptr;
        d->columns() = nullptr;
        bool ok = lengthOk && columnsOk;
        // Any failure, in the length or in the columns, gives a length of 1. A missing columns
        // expression gives cols() 0, while a failed one gives 1.
        d->len() = ok ? wholeLength(length) : 1;
        d->cols() = !hasColumns ? 0 : columnsOk ? wholeLength(columns) : 1;
        declOk_ = ok;
    }

    static double arithmetic(Str op, double a, double b) {
        if (op == "+") return a + b;
        if (op == "-") return a - b;
        if (op == "*") return a * b;
        // Both division and remainder by zero give 0. The remainder keeps the sign of a: -7 % 3 is
        // -7 - 3*trunc(-2.33) = -1.
        if (b == 0) return 0;
        if (op == "/") return a / b;
        return a - b * std::trunc(a / b);
    }

    void startExpr(Node* n) {
        // This failure records no diagnostic; it only marks the value as unusable.
        if (!n) {
            // Nothing to fold (a declaration cut short by a syntax error).
            value_ = 0;
            ok_ = false;
            return;
        }
        switch (n->kind) {
        case N_NUMBER:
            value_ = n->number;
            ok_ = true;
            return;
        case N_BINOP:
            if (n->op == "+" || n->op == "-" || n->op == "*" || n->op == "/" || n->op == "%") {
                stack_.push_back(Frame{BINOP_LEFT, n, 0});
                stack_.push_back(Frame{EXPR, n->a, 0});
            } else {
                fail(n, strf("\"%s\" is not arithmetic, so it cannot say how many", n->op));
            }
            return;
        case N_SIZE:
            // size(...) with an inner expression falls through to the general failure below.
            if (!n->a) {
                sizeOf(n);
                return;
            }
            break;
        case N_ROWSCOLS:
            rowsColumnsOf(n);
            return;
        default:
            break;
        }
        fail(n,
             "this cannot say how many — a length is worked out when the game is compiled, so it takes numbers, "
             "size(...), and sums of them, and nothing that is only known while the game runs");
    }

    void sizeOf(Node* n) {
        auto it = sizeNames_.find(n->name);
        if (it == sizeNames_.end()) {
            fail(n, strf("\"%s\" has no size to count — a length can name a group, an enum, a series, or a flag with "
                         "slots",
                         n->name.empty() ? Str("?") : Str(n->name)));
            return;
        }
        const Node* d = decls_[it->second];
        // Groups and enums are counted by their items directly, without folding anything.
        if (d->kind == N_GROUP || d->kind == N_ENUM) {
            value_ = static_cast<double>(d->items.size());
            ok_ = true;
            return;
        }
        if (d->kind == N_FLAG && d->grows) {
            fail(n, strf("\"%s\" is as long as the game decides, so it cannot say how many — a length is worked out "
                         "when the game is compiled",
                         n->name));
            return;
        }
        if (d->kind == N_FLAG && d->twoD) {
            fail(n, strf("\"%s\" has rows and columns, so size() cannot say how many — ask for rows(%s) or columns(%s)",
                         n->name, n->name, n->name));
            return;
        }
        // A series or a flag with slots must be folded first; SIZE_DONE then reads its len().
        stack_.push_back(Frame{SIZE_DONE, n, it->second});
        stack_.push_back(Frame{DECL, nullptr, it->second});
    }

    void rowsColumnsOf(Node* n) {
        // Only flags with slots are looked up here, so a series or group named in rows(...)
        // reports this error.
        auto it = flagNames_.find(n->name);
        if (it == flagNames_.end()) {
            fail(n, strf("\"%s\" is not a flag with rows and columns, so it has no %s to count", n->name,
                         n->number == 0 ? "rows" : "columns"));
            return;
        }
        const Node* d = decls_[it->second];
        if (d->grows) {
            fail(n, strf("\"%s\" is as big as the game decides, so it cannot say how many — a length is worked out "
                         "when the game is compiled",
                         n->name));
            return;
        }
        if (!d->twoD) {
            fail(n, strf("\"%s\" has slots rather than rows and columns — size(%s) is how many it holds", n->name,
                         n->name));
            return;
        }
        stack_.push_back(Frame{ROWSCOLS_DONE, n, it->second});
        stack_.push_back(Frame{DECL, nullptr, it->second});
    }
};

}  // namespace

// Only declarations with a shape are folded from the top. Others get a length only when a shaped
// declaration asks for it through size(...), rows(...) or columns(...), and those already folded
// are skipped by their FOLDED state.
void foldLengths(Node* program) {
    if (!program) return;
    Folder folder(program->items);
    for (size_t i = 0; i < program->items.size(); i++) {
        Node* d = program->items[i];
        if (d && d->shaped && (d->kind == N_FLAG || isSeriesKind(d->kind))) folder.fold(i);
    }
}
