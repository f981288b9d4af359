// The expression parser: precedence levels, operands and built-ins, name and place
// references, "is" predicates, and literal values.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>
#include <vector>

#include "compiler/parser/internal.h"
#include "compiler/passes.h"

namespace {

// How many parseExpr or parseLiteralValue levels may be open at once, counted in ps().exprDepth.
// Entering a 101st level is refused, so recursion through nested brackets, calls and lists stops
// long before the stack runs out.
constexpr int kMaxExprNesting = 100;
// Deepest expression tree (root to leaf) that the player accepts.
constexpr int kMaxTreeDepth = 200;
// Nodes that one "in (...)" rewrite may copy before it is refused, and that all of them
// in one compile may copy together (chained rewrites multiply their left sides).
constexpr size_t kMaxInCopies = size_t(1) << 18;
// Checked against ps().inCopies, which grows with every rewrite. For example, four rewrites that
// each copy the per-rewrite limit of 262,144 nodes reach exactly 1,048,576, and any further copy
// is then refused.
constexpr size_t kMaxInCopiesTotal = size_t(1) << 20;

// The same message is used for the nesting limit and the tree-depth limit, so the writer sees one
// hint whichever limit is hit.
const char* const kExprTooDeep = "this expression nests too deeply — take it apart into a few named steps";

[[noreturn]] void nestingError(const char* message) {
    // perr does not return, so the exprDepth-- in each open parseExpr never runs. Zeroing the
    // count first lets the next parse start at depth 0, which also makes exprEnter clear the depth
    // memo.
    ps().exprDepth = 0;
    perr("%s", message);
}

// ---- Tree depth ------------------------------------------------------------------
//
// Loops in the precedence levels build left-leaning chains without recursion, so a long
// sum or a run of "not"s can make a tree far deeper than the parser's own nesting. The
// depth of every node built is checked as it is made; depths are memoised per node so
// each node is measured once, keeping the check linear.

std::unordered_map<const Node*, int>& depthMemo() {
    // Keyed by node address and kept across parses. depthMemoFresh empties it at the start of each
    // top-level parse, and exprReset releases it entirely.
    static std::unordered_map<const Node*, int> m;
    return m;
}

// Called when a parse starts outside any expression: nodes of earlier parses (and of
// earlier compiles, whose memory may be reused) must not be looked up.
void depthMemoFresh() {
    auto& m = depthMemo();
    if (m.empty()) return;
    // clear() keeps the bucket array, so after a large parse an empty map is swapped in to give
    // that memory back. Small maps are just cleared so their buckets can be reused.
    if (m.bucket_count() > 256)
        std::unordered_map<const Node*, int>().swap(m);
    else
        m.clear();
}

// Counts the nodes on the longest root-to-leaf path, with N_FIELD counting as two. For example, a
// number leaf is 1, "a + b" is 2, and a field leaf with no children is 2.
int treeDepth(const Node* root) {
    if (!root) return 0;
    auto& memo = depthMemo();
    if (auto it = memo.find(root); it != memo.end()) return it->second;
    // Usually every child was measured when it was made: one look-up each, no walk.
    int most = 0;
    bool known = true;
    forEachChild(root, [&](const Node* c) {
        if (!known) return;
        auto it = memo.find(c);
        if (it == memo.end())
            known = false;
        else
            most = std::max(most, it->second);
    });
    // Fast path: every child already has a depth, so this node's depth is the largest child depth
    // plus its own weight.
    if (known) return memo[root] = most + (root->kind == N_FIELD ? 2 : 1);
    // Slow path for children never measured, such as copies made by node_clone or parts built
    // without passing through limited. It is an explicit post-order walk, so a very deep subtree
    // cannot overflow the call stack.
    std::vector<std::pair<const Node*, bool>> stack;
    stack.emplace_back(root, false);
    while (!stack.empty()) {
        // The pair is copied out rather than referenced, because emplace_back below may reallocate
        // the vector.
        auto [n, expanded] = stack.back();
        if (!expanded) {
            // A node reached twice (shared, or pushed by two parents) is measured only once.
            if (memo.count(n)) {
                stack.pop_back();
                continue;
            }
            // Marked before the children are pushed, because the reference from back() is no
            // longer valid after emplace_back. The node is then finished when it surfaces again
            // with every child above it already popped.
            stack.back().second = true;
            forEachChild(n, [&](const Node* c) {
                if (!memo.count(c)) stack.emplace_back(c, false);
            });
        } else {
            int d = 0;
            // Every child has an entry by now: either it was memoised when pushed, or it was
            // pushed above this node and finished first.
            forEachChild(n, [&](const Node* c) { d = std::max(d, memo[c]); });
            memo[n] = d + (n->kind == N_FIELD ? 2 : 1);
            stack.pop_back();
        }
    }
    return memo[root];
}

// Returns its argument, so construction can be wrapped in place. Anything deeper than 200 is
// refused with kExprTooDeep.
Node* limited(Node* n) {
    if (treeDepth(n) > kMaxTreeDepth) nestingError(kExprTooDeep);
    return n;
}

// Counts every node reachable from root, counting a shared node once per path that reaches it.
// This estimates how much node_clone would copy, and uses an explicit stack instead of recursion.
size_t treeSize(const Node* root) {
    size_t count = 0;
    std::vector<const Node*> stack{root};
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        count++;
        forEachChild(n, [&](const Node* c) { stack.push_back(c); });
    }
    return count;
}

// ---- Small helpers -------------------------------------------------------------------

Node* binop(const char* op, Node* a, Node* b) {
    // The depth is checked as the node is made. Its operands were usually measured when they were
    // built, so this is normally one memo look-up per child.
    Node* n = node_new(N_BINOP);
    n->op = op;
    n->a = a;
    n->b = b;
    return limited(n);
}

Node* pair(NodeKind kind, Node* a, Node* b) {
    Node* n = node_new(kind);
    n->a = a;
    n->b = b;
    return limited(n);
}

bool isIdent(const Token& t) { return t.kind == Token::IDENT; }

// A number token as a member index; out-of-range values give an index no member has.
long long memberIndex(double v) {
    // NaN, infinities and magnitudes beyond 1e15 become -1, which also keeps the cast within long
    // long. Other values are truncated toward zero, so 3.0 gives 3 and 2.7 gives 2.
    if (!std::isfinite(v) || v < -1e15 || v > 1e15) return -1;
    return static_cast<long long>(v);
}

// "(" e ")" and friends.
Node* parenExpr() {
    expectVal("(");
    Node* e = parseExpr();
    expectVal(")");
    return e;
}

Node* subscript() {
    expectVal("[");
    Node* e = parseExpr();
    expectVal("]");
    return e;
}

// ---- Built-ins -----------------------------------------------------------------------

enum Shape {
    S_REF,        // (x)
    S_PLACE,      // (p)
    S_PLACE_ARG,  // (p, e)
    S_E1,         // (a)
    S_E2,         // (a, b)
    S_E3,         // (a, b, c)
    S_IDENT,      // (name)
    S_REF_PLACE,  // (x, p)
    // (vehicle) or (vehicle[n]) with n written as a number; the result is rewritten into a
    // comparison.
    S_ABOARD,
    // No brackets at all: the word alone.
    S_MEMBER,
    // (e), optionally followed by one or two [...] subscripts.
    S_FLAGREF,
    // (name) or (group(e)).
    S_SIZE,
    // (), (a) or (a, b).
    S_RANDOM,
    // (a, b, ...) with at least one expression.
    S_ONEOF,
};

// One entry of the built-in table. number tells apart built-ins that share a kind; for example,
// N_MATH1 runs from 0 for abs to 5 for sqrt.
struct Builtin {
    NodeKind kind;
    Shape shape;
    int number;
    // When this is false, the word is always read as the built-in. A game name spelled that way
    // cannot be read as a plain operand; for every shape except S_MEMBER the parse then demands
    // "(".
    bool needsParen;  // a built-in only when "(" follows; otherwise an ordinary name
};

// Built once on first use. The keys view string literals, so they stay valid for the whole run.
const std::unordered_map<std::string_view, Builtin>& builtins() {
    static const std::unordered_map<std::string_view, Builtin> table = {
        {"aboard", {N_BINOP, S_ABOARD, 0, true}},
        {"has", {N_HAS, S_REF, 0, true}},
        {"here", {N_HERE, S_REF, 0, true}},
        {"alive", {N_ALIVE, S_REF, 0, true}},
        {"ehp", {N_EHP, S_REF, 0, false}},
        {"maxehp", {N_MAXEHP, S_REF, 0, false}},
        {"roomtitle", {N_ROOMTITLE, S_PLACE, 0, true}},
        {"exitcount", {N_EXITCOUNT, S_PLACE, 0, true}},
        {"exitname", {N_EXITNAME, S_PLACE_ARG, 0, true}},
        {"exitto", {N_EXITTO, S_PLACE_ARG, 0, true}},
        {"exitopen", {N_EXITOPEN, S_PLACE_ARG, 0, true}},
        {"regionof", {N_REGIONOF, S_PLACE, 0, true}},
        {"itemcount", {N_ITEMCOUNT, S_PLACE, 0, true}},
        {"npccount", {N_NPCCOUNT, S_PLACE, 0, true}},
        {"enemycount", {N_ENEMYCOUNT, S_PLACE, 0, true}},
        {"itemname", {N_ITEMNAME, S_PLACE_ARG, 0, true}},
        {"npcname", {N_NPCNAME, S_PLACE_ARG, 0, true}},
        {"enemyname", {N_ENEMYNAME, S_PLACE_ARG, 0, true}},
        {"roomof", {N_ROOMOF, S_REF, 0, true}},
        {"count", {N_COUNT, S_REF, 0, true}},
        {"member", {N_MEMBER, S_MEMBER, 0, false}},
        {"member_here", {N_MEMBER_HERE, S_IDENT, 0, true}},
        {"count_here", {N_COUNT_HERE, S_REF, 0, false}},
        {"equipped", {N_EQUIPPED, S_REF, 0, true}},
        {"isopen", {N_ISOPEN, S_REF, 0, true}},
        {"noun_is", {N_NOUN_IS, S_REF, 0, false}},
        {"other_is", {N_OTHER_IS, S_REF, 0, false}},
        {"noun_is_npc", {N_NOUN_IS_NPC, S_REF, 0, false}},
        {"other_is_npc", {N_OTHER_IS_NPC, S_REF, 0, false}},
        {"noun_is_enemy", {N_NOUN_IS_ENEMY, S_REF, 0, false}},
        {"other_is_enemy", {N_OTHER_IS_ENEMY, S_REF, 0, false}},
        {"flag", {N_FLAGREF, S_FLAGREF, 0, true}},
        {"has_flag", {N_HAS_FLAG, S_E1, 0, true}},
        {"length", {N_TEXT1, S_E1, 0, true}},
        {"upper", {N_TEXT1, S_E1, 1, true}},
        {"lower", {N_TEXT1, S_E1, 2, true}},
        {"trim", {N_TEXT1, S_E1, 3, true}},
        {"padright", {N_PAD, S_E2, 0, true}},
        {"padleft", {N_PAD, S_E2, 1, true}},
        {"contains", {N_CONTAINS, S_E2, 0, true}},
        {"replace", {N_REPLACE, S_E3, 0, true}},
        {"substr", {N_SUBSTR, S_E3, 0, true}},
        {"split", {N_SPLIT, S_E2, 0, true}},
        {"join", {N_JOIN, S_E2, 0, true}},
        {"at", {N_AT, S_E2, 0, true}},
        {"append", {N_APPEND, S_E2, 0, true}},
        {"abs", {N_MATH1, S_E1, 0, true}},
        {"round", {N_MATH1, S_E1, 1, true}},
        {"floor", {N_MATH1, S_E1, 2, true}},
        {"ceil", {N_MATH1, S_E1, 3, true}},
        {"trunc", {N_MATH1, S_E1, 4, true}},
        {"sqrt", {N_MATH1, S_E1, 5, true}},
        {"min", {N_MATH2, S_E2, 0, true}},
        {"max", {N_MATH2, S_E2, 1, true}},
        {"pow", {N_MATH2, S_E2, 2, true}},
        {"size", {N_SIZE, S_SIZE, 0, true}},
        {"rows", {N_ROWSCOLS, S_IDENT, 0, true}},
        {"columns", {N_ROWSCOLS, S_IDENT, 1, true}},
        {"isint", {N_ISINT, S_E1, 0, true}},
        {"tonumber", {N_TONUMBER, S_E1, 0, true}},
        {"isnumber", {N_ISNUMBER, S_E1, 0, true}},
        {"npchere", {N_NPCHERE, S_REF, 0, false}},
        {"npcin", {N_NPCIN, S_REF_PLACE, 0, false}},
        {"random", {N_RANDOM, S_RANDOM, 0, false}},
        {"chance", {N_CHANCE, S_E1, 0, false}},
        {"oneof", {N_ONEOF, S_ONEOF, 0, false}},
    };
    return table;
}

// The current token is the built-in's word.
Node* parseBuiltin(const Builtin& b) {
    // Random, chance and oneof carry no position.
    bool positioned = b.kind != N_RANDOM && b.kind != N_CHANCE && b.kind != N_ONEOF;
    // Built before advance(), while the built-in's word is still the current token.
    Node* n = positioned ? node_at(b.kind) : node_new(b.kind);
    n->number = b.number;
    advance();
    switch (b.shape) {
        case S_MEMBER:
            return n;
        case S_ABOARD: {
            expectVal("(");
            // The vehicle name read here is the default target; a written-out index below replaces
            // it with the name of one member of the series.
            Str vehicle = expectIdent();
            Str target = vehicle;
            if (is("[")) {
                // Only "[", a number token and "]" are accepted, consumed as three tokens. For
                // example, aboard(boat[2]) targets seriesMemberName("boat", 2); an expression
                // between the brackets is refused.
                if (peekAt(1).kind == Token::NUMBER && isAt(2, "]")) {
                    advance();
                    target = seriesMemberName(vehicle, memberIndex(advance().number));
                    advance();
                } else {
                    perr("\"aboard(%s[...])\" names one hull of a series, so the number is written out: "
                         "`aboard(%s[1])`",
                         vehicle, vehicle);
                }
            }
            expectVal(")");
            // The built-in turns into the same tree as writing playervehicle == "target". The name
            // node takes the built-in's line and file so errors point at "aboard"; the string node
            // is left without a position.
            n->op = "==";
            Node* pv = node_new(N_NAME);
            pv->line = n->line;
            pv->file = n->file;
            pv->name = "playervehicle";
            Node* s = node_new(N_STRING);
            s->text = target;
            n->a = pv;
            n->b = s;
            return n;
        }
        case S_REF:
            expectVal("(");
            parseNameRef(n);
            expectVal(")");
            return n;
        case S_PLACE:
            expectVal("(");
            parsePlaceRefInto(n, PlaceInto::PLACE, false);
            expectVal(")");
            return n;
        case S_PLACE_ARG:
            expectVal("(");
            parsePlaceRefInto(n, PlaceInto::PLACE, false);
            expectVal(",");
            // The place goes into the node's place fields and the expression into a. The place
            // form is parsed with allowIndex false, so group(...) and name[i] are refused here.
            n->a = parseExpr();
            expectVal(")");
            return n;
        case S_E1:
            n->a = parenExpr();
            return n;
        case S_E2:
            expectVal("(");
            n->a = parseExpr();
            expectVal(",");
            n->b = parseExpr();
            expectVal(")");
            return n;
        case S_E3:
            expectVal("(");
            n->a = parseExpr();
            expectVal(",");
            n->b = parseExpr();
            expectVal(",");
            n->c() = parseExpr();
            expectVal(")");
            return n;
        case S_IDENT:
            expectVal("(");
            n->name = expectIdent();
            expectVal(")");
            return n;
        case S_REF_PLACE:
            expectVal("(");
            parseNameRef(n);
            expectVal(",");
            parsePlaceRefInto(n, PlaceInto::PLACE, false);
            expectVal(")");
            return n;
        case S_FLAGREF:
            n->a = parenExpr();
            if (is("[")) {
                // flag(e)[i] puts i in b, and flag(e)[i][j] also puts j in c.
                n->b = subscript();
                if (is("[")) n->c() = subscript();
            }
            return n;
        case S_SIZE:
            expectVal("(");
            // size(group(e)) keeps the expression in a; any other argument must be a single name,
            // kept in name.
            if (is("group") && isAt(1, "(")) {
                advance();
                n->a = parenExpr();
            } else {
                n->name = expectIdent();
            }
            expectVal(")");
            return n;
        case S_RANDOM:
            expectVal("(");
            // random() leaves both operands null, random(a) sets only a, and random(a, b) sets
            // both.
            if (!is(")")) {
                n->a = parseExpr();
                if (is(",")) {
                    advance();
                    n->b = parseExpr();
                }
            }
            expectVal(")");
            return n;
        case S_ONEOF:
            expectVal("(");
            // At least one expression is required: "oneof()" fails inside parseExpr on the ")".
            n->items.push_back(parseExpr());
            while (is(",")) {
                advance();
                n->items.push_back(parseExpr());
            }
            expectVal(")");
            return n;
    }
    return n;
}

// ---- Operands ------------------------------------------------------------------------

// A name followed by "(": a procedure call or a fresh record.
Node* parseCall() {
    Node* n = node_at(N_CALL);
    // The caller has seen "(" after the name. The name token is consumed here, and parseCallArgs
    // takes the bracketed list.
    n->name = advance().text;
    n->items = parseCallArgs();
    return n;
}

// name, name[i], name.f, name[i].f, name is ..., name[i] is ...
Node* parseNamedOperand() {
    const Token& first = cur();
    Str name = advance().text;
    // For name[i], the index is kept in a of an N_SUBSCRIPT, positioned at the name token.
    if (is("[")) {
        Node* sub = node_new(N_SUBSCRIPT);
        sub->line = first.line;
        sub->file = first.file;
        sub->name = name;
        sub->a = subscript();
        // "name[i] is ..." hands the name and the index to parseIsPredicate; the subscript node
        // built above is dropped.
        if (is("is")) {
            advance();
            return parseIsPredicate(name, sub->a);
        }
        // For example, "crew[2].hp" becomes N_FIELD with name crew, b holding the index 2 and text
        // hp. A "." not followed by a name is left for the caller.
        if (is(".") && isIdent(peekAt(1))) {
            advance();
            sub->kind = N_FIELD;
            sub->b = sub->a;
            sub->a = nullptr;
            sub->text = advance().text;
        }
        return sub;
    }
    if (is("is")) {
        advance();
        return parseIsPredicate(name, nullptr);
    }
    Node* n = node_new(N_NAME);
    n->line = first.line;
    n->file = first.file;
    n->name = name;
    // "name.f" becomes N_FIELD with no index in b.
    if (is(".") && isIdent(peekAt(1))) {
        advance();
        n->kind = N_FIELD;
        n->text = advance().text;
    }
    return n;
}

Node* parseOperandInner() {
    const Token& t = cur();
    if (t.kind == Token::NUMBER) {
        Node* n = node_new(N_NUMBER);
        n->number = t.number;
        n->isFloat = t.isFloat;
        advance();
        return n;
    }
    if (t.kind == Token::STRING) {
        Node* n = node_new(N_STRING);
        n->text = t.text;
        advance();
        return n;
    }
    if (t.kind == Token::PUNCT) {
        // A minus directly before a number token folds into a negative literal, so "-5" is one
        // node. A minus before anything else is refused below as an unexpected "-".
        if (is("-") && peekAt(1).kind == Token::NUMBER) {
            advance();
            const Token& num = advance();
            Node* n = node_new(N_NUMBER);
            n->number = -num.number;
            n->isFloat = num.isFloat;
            return n;
        }
        if (is("[")) {
            advance();
            Node* n = node_new(N_LIST);
            // "[]" gives an empty N_LIST; otherwise each element is a full expression.
            if (!is("]")) {
                n->items.push_back(parseExpr());
                while (is(",")) {
                    advance();
                    n->items.push_back(parseExpr());
                }
            }
            expectVal("]");
            return n;
        }
        if (is("(")) return parenExpr();
        perr("unexpected \"%s\" in expression", tokenText(t));
    }
    // From here on the token is an identifier; any other kind is an error.
    if (t.kind != Token::IDENT) perr("unexpected \"%s\" in expression", tokenText(t));

    // Words that begin a form only in a certain company.
    if (is("there") && isAt(1, "is")) {
        // The position of "there" is saved for the negation, which has no token of its own.
        int thereLine = t.line;
        Str thereFile = t.file;
        advance();
        advance();
        // "there is a flag called e" becomes N_HAS_FLAG(e), and "there is no flag called e" wraps
        // it in N_NOT. "there" without a following "is" falls through as an ordinary name.
        bool negated = is("no");
        if (negated)
            advance();
        else
            expectVal("a");
        expectVal("flag");
        expectVal("called");
        Node* n = node_at(N_HAS_FLAG);
        n->a = parseExpr();
        if (!negated) return n;
        Node* no = node_new(N_NOT);
        no->line = thereLine;
        no->file = thereFile;
        no->a = n;
        return no;
    }
    // "carrying x" is has(x) without brackets. It only applies when a name follows; otherwise
    // "carrying" is an ordinary word.
    if (is("carrying") && isIdent(peekAt(1))) {
        Node* n = node_at(N_HAS);
        advance();
        parseNameRef(n);
        return n;
    }
    auto& table = builtins();
    if (auto it = table.find(t.text); it != table.end()) {
        // A built-in marked needsParen, seen without "(", falls through, so words such as "length"
        // can still be read as plain names.
        if (!it->second.needsParen || isAt(1, "(")) return parseBuiltin(it->second);
    }
    if (is("true") || is("false")) {
        Node* n = node_new(N_TRUTH);
        n->truth = is("true");
        advance();
        return n;
    }
    // "if a then b else c" takes full expressions for all three parts, and "else" is required.
    if (is("if")) {
        advance();
        Node* n = node_new(N_IFEXPR);
        n->a = parseExpr();
        expectVal("then");
        n->b = parseExpr();
        expectVal("else");
        n->c() = parseExpr();
        return n;
    }
    // item(e).f or enemy(e).f: parseNameRef reads the dynamic form into name and dynName, and the
    // field is required.
    if ((is("item") || is("enemy")) && isAt(1, "(")) {
        Node* n = node_at(N_FIELD);
        parseNameRef(n);
        expectVal(".");
        n->text = expectIdent();
        return n;
    }
    // Any other name followed by "(" is a call. Built-ins and item/enemy forms were tested first,
    // so those words never reach here.
    if (isAt(1, "(")) return parseCall();
    // "noun means x" sets truth false, and "other means x" sets it true.
    if ((is("noun") || is("other")) && isAt(1, "means")) {
        Node* n = node_at(N_MEANS);
        n->truth = is("other");
        advance();
        advance();
        parseNameRef(n);
        return n;
    }
    return parseNamedOperand();
}

// ---- Precedence levels -----------------------------------------------------------------

Node* parseUnary() {
    // Postfix indexing chains to the left. For "xs[1][2]", parseNamedOperand makes SUBSCRIPT(xs,
    // 1) and this loop wraps it as INDEX(that, 2); a list literal such as "[4, 5][0]" is indexed
    // only here.
    Node* v = limited(parseOperand());
    while (is("[")) {
        Node* n = node_at(N_INDEX);
        n->a = v;
        n->b = subscript();
        v = limited(n);
    }
    return v;
}

Node* parseMul() {
    Node* left = parseUnary();
    for (;;) {
        // Left-associative, so "a * b / c" parses as (a * b) / c, with parseUnary as the operand
        // level.
        const char* op = is("*") ? "*" : is("/") ? "/" : is("%") ? "%" : nullptr;
        if (!op) return left;
        advance();
        left = binop(op, left, parseUnary());
    }
}

Node* parseAdd() {
    Node* left = parseMul();
    for (;;) {
        // Binds looser than * and /, so "1 + 2 * 3" adds 1 to the product.
        const char* op = is("+") ? "+" : is("-") ? "-" : nullptr;
        if (!op) return left;
        advance();
        left = binop(op, left, parseMul());
    }
}

Node* parseComparison() {
    Node* left = parseAdd();
    // "contains:" is an item's field line and "contains(" the call form.
    while (is("contains") && !isAt(1, "(") && !isAt(1, ":")) {
        advance();
        left = pair(N_CONTAINS, left, parseAdd());
    }
    for (;;) {
        // Comparisons also chain to the left: "1 < 2 < 3" compares the result of 1 < 2 with 3.
        const char* op = is("<") ? "<" : is(">") ? ">" : is("<=") ? "<=" : is(">=") ? ">=" : nullptr;
        if (!op) return left;
        advance();
        left = binop(op, left, parseAdd());
    }
}

// x in (a, b, c) becomes ((x == a) or (x == b)) or (x == c), each test with its own copy.
Node* parseInAlternatives(Node* x) {
    expectVal("(");
    // An empty "in ()" is refused here; a single alternative is refused below at the closing
    // bracket's line.
    if (is(")")) perr("\"in\" needs something to look in: in (a, b, c), or a list");
    NodeList alts;
    alts.push_back(parseExpr());
    while (is(",")) {
        advance();
        alts.push_back(parseExpr());
    }
    int closeLine = cur().line;
    expectVal(")");
    if (alts.size() == 1)
        perrAt(closeLine, "\"in (...)\" with one alternative is just \"==\"; for a list write \"x in theList\" without the "
             "brackets");
    // The left side is depth-checked before it is copied, so a too-deep value is refused with the
    // depth message rather than being duplicated.
    limited(x);
    size_t size = treeSize(x);
    // Division keeps the test free of overflow. For example, a left side of 1,000 nodes with 300
    // alternatives gives 262,144 / 300 = 873, which is below 1,000, so it is refused.
    if (size > kMaxInCopies / alts.size())
        perr("\"in (...)\" copies what stands before it once for each alternative, and this would make an "
             "expression too large to keep — put that value in a \"let\" first and test the name");
    size_t& total = ps().inCopies;
    // The min keeps the subtraction from wrapping if the running total already meets the limit; in
    // that case the remaining room is zero and any copy is refused.
    if (size * alts.size() > kMaxInCopiesTotal - std::min(total, kMaxInCopiesTotal))
        perr("\"in (...)\" copies what stands before it once for each alternative, and the copies in this game "
             "would come to more than %zu parts of code — put that value in a \"let\" first and test the name",
             kMaxInCopiesTotal);
    total += size * alts.size();
    Node* result = nullptr;
    for (Node* alt : alts) {
        // Every alternative gets its own clone, the first included, so x itself is never placed in
        // the result. Each or-node is depth-checked as the chain grows.
        Node* test = binop("==", node_clone(x), alt);
        result = result ? pair(N_OR, result, test) : test;
    }
    return result;
}

Node* parseEquality() {
    Node* left = parseComparison();
    // "x in xs" becomes N_IN with the collection in b, and "x in (a, b)" is rewritten. Several
    // "in"s chain to the left before any == or !=.
    while (is("in")) {
        if (isAt(1, "(")) {
            advance();
            left = parseInAlternatives(left);
        } else {
            Node* n = node_at(N_IN);
            advance();
            n->a = left;
            n->b = parseComparison();
            left = limited(n);
        }
    }
    for (;;) {
        const char* op = is("==") ? "==" : is("!=") ? "!=" : nullptr;
        if (!op) return left;
        advance();
        left = binop(op, left, parseComparison());
    }
}

// "not" may repeat; the run is counted rather than recursed into, so that a long run
// is refused by the depth check instead of exhausting the stack.
Node* parseNot() {
    // "not" binds looser than equality, so "not a == b" negates the whole comparison.
    size_t nots = 0;
    while (is("not")) {
        advance();
        nots++;
    }
    Node* e = parseEquality();
    // The innermost negation is built first, and each is depth-checked as it is added, so about
    // two hundred "not"s are refused rather than recursed into.
    for (size_t i = 0; i < nots; i++) {
        Node* n = node_new(N_NOT);
        n->a = e;
        e = limited(n);
    }
    return e;
}

Node* parseAnd() {
    Node* left = parseNot();
    // "and" binds tighter than "or" (handled in parseExpr), so "a or b and c" parses as a or (b
    // and c).
    while (is("and")) {
        advance();
        left = pair(N_AND, left, parseNot());
    }
    return left;
}

// One more expression open inside the current one (or the first of a new parse).
void exprEnter() {
    ParserState& s = ps();
    // Depth zero means a new top-level parse, so memo entries for nodes from earlier parses are
    // dropped before any look-up.
    if (s.exprDepth == 0) depthMemoFresh();
    if (s.exprDepth + 1 > kMaxExprNesting) nestingError(kExprTooDeep);
    s.exprDepth++;
}

}  // namespace

NodeList parseCallArgs() {
    NodeList args;
    expectVal("(");
    // "()" gives an empty list; each argument is a full expression and counts one nesting level.
    if (!is(")")) {
        args.push_back(parseExpr());
        while (is(",")) {
            advance();
            args.push_back(parseExpr());
        }
    }
    expectVal(")");
    return args;
}

// Unlike depthMemoFresh, this always swaps in an empty map, releasing its buckets whatever their
// number.
void exprReset() { std::unordered_map<const Node*, int>().swap(depthMemo()); }

// ---- Entry points --------------------------------------------------------------------------

Node* parseExpr() {
    // Every parseExpr counts one nesting level. The count is decremented only on a normal return;
    // a nesting error zeroes it instead.
    exprEnter();
    Node* left = parseAnd();
    while (is("or")) {
        advance();
        left = pair(N_OR, left, parseAnd());
    }
    // The final or-chain, or a lone operand passed up unchanged, is depth-checked before it is
    // returned.
    limited(left);
    ps().exprDepth--;
    return left;
}

Node* parseOperand() {
    // Callers outside any expression reach this without exprEnter, so the memo is freshened here.
    // The operand itself does not raise exprDepth.
    if (ps().exprDepth == 0) depthMemoFresh();
    return limited(parseOperandInner());
}

namespace {

// A plain element of a starting list (a number, a negative number, a text, true or
// false) read without making a node; false, reading nothing, for anything else.
bool plainLiteral(PackedLit& lit) {
    // Accepts the same scalar forms as parseLiteralValue: a number, a minus before a number, a
    // string, or true/false. Nothing is consumed unless one of these matches.
    const Token& t = cur();
    bool number = t.kind == Token::NUMBER;
    bool negative = !number && is("-") && peekAt(1).kind == Token::NUMBER;
    bool text = t.kind == Token::STRING;
    bool truth = is("true") || is("false");
    if (!number && !negative && !text && !truth) return false;
    // The element opens one level of nesting, as its node would.
    if (ps().exprDepth + 1 > kMaxExprNesting) nestingError("this value nests too deeply");
    lit.line = t.line;
    if (number) {
        lit.kind = N_NUMBER;
        lit.number = t.number;
        lit.isFloat = t.isFloat;
        advance();
    } else if (negative) {
        lit.kind = N_NUMBER;
        advance();
        const Token& num = advance();
        lit.number = -num.number;
        lit.isFloat = num.isFloat;
    } else if (text) {
        lit.kind = N_STRING;
        lit.text = t.text;
        advance();
    } else {
        lit.kind = N_TRUTH;
        lit.truth = is("true");
        advance();
    }
    return true;
}

// The node a packed element would have been, for a list that turns out not to be plain.
Node* literalNode(const PackedLit& lit, const Node* list) {
    // A packed element keeps only its line, so the file is taken from the enclosing list. Every
    // value field is copied, whatever the kind.
    Node* n = node_new(lit.kind);
    n->line = lit.line;
    n->file = list->file;
    n->number = lit.number;
    n->isFloat = lit.isFloat;
    n->text = lit.text;
    n->truth = lit.truth;
    return n;
}

}  // namespace

// Only constant forms are accepted: numbers (with a leading minus allowed), strings, truth values
// and lists of these, which may nest. With pack set, plain list elements are stored compactly in
// the list's lits instead of as item nodes.
Node* parseLiteralValue(bool pack) {
    ParserState& s = ps();
    // Literal nesting shares the expression limit, so a 101-deep "[[[...]]]" is refused.
    if (s.exprDepth + 1 > kMaxExprNesting) nestingError("this value nests too deeply");
    s.exprDepth++;
    const Token& t = cur();
    Node* n = nullptr;
    if (t.kind == Token::NUMBER) {
        n = node_at(N_NUMBER);
        n->number = t.number;
        n->isFloat = t.isFloat;
        advance();
    } else if (is("-") && peekAt(1).kind == Token::NUMBER) {
        n = node_at(N_NUMBER);
        advance();
        const Token& num = advance();
        n->number = -num.number;
        n->isFloat = num.isFloat;
    } else if (t.kind == Token::STRING) {
        n = node_at(N_STRING);
        n->text = t.text;
        advance();
    } else if (is("true") || is("false")) {
        n = node_at(N_TRUTH);
        n->truth = is("true");
        advance();
    } else if (is("[")) {
        n = node_at(N_LIST);
        advance();
        if (!is("]")) {
            // While every element is plain, the elements are packed; the first that is not
            // turns those before it into nodes, and the rest are parsed as nodes.
            ThinList<PackedLit> lits;
            // Packing stops for good at the first non-plain element, so a list ends up either
            // wholly packed or wholly in items.
            bool packing = pack;
            auto element = [&] {
                PackedLit lit;
                if (packing && plainLiteral(lit)) {
                    lits.push_back(lit);
                    return;
                }
                // For example, in [1, 2, [3]] the 1 and 2 are packed; the inner list turns them
                // into nodes in items and is then parsed itself (its own 3 packed). The outer list
                // keeps three items and no lits.
                if (packing) {
                    packing = false;
                    for (const PackedLit& l : lits) n->items.push_back(literalNode(l, n));
                    lits = ThinList<PackedLit>();
                }
                n->items.push_back(parseLiteralValue(pack));
            };
            element();
            while (is(",")) {
                advance();
                element();
            }
            // Packed elements are attached only when packing held to the end. For example, [1, 2,
            // 3] keeps three lits and no items.
            if (!lits.empty()) n->x().lits = std::move(lits);
        }
        expectVal("]");
    } else {
        perr("expected a literal value (true/false/number/string/list)");
    }
    // Decremented only on a normal return; perr leaves the count as it was.
    ps().exprDepth--;
    return n;
}

void parseNameRef(Node* node) {
    static const char* const dynamicWords[] = {"item", "room", "question", "enemy", "npc", "flag"};
    // The dynamic words are taken as such only before "(", so "item(e)" puts "item" in name and e
    // in dynName, while a bare "item" is an ordinary name.
    if (isAt(1, "(")) {
        for (const char* w : dynamicWords) {
            if (is(w)) {
                node->name = advance().text;
                node->dynName() = parenExpr();
                return;
            }
        }
    }
    // The plain form is a name, optionally followed by [i] kept in b.
    node->name = expectIdent();
    if (is("[")) node->b = subscript();
}

void parsePlaceRefInto(Node* node, PlaceInto into, bool allowIndex) {
    // into decides whether the place text goes into name or into place(); every form below stores
    // its text through this lambda.
    auto set = [&](Str place) {
        if (into == PlaceInto::NAME)
            node->name = place;
        else
            node->place() = place;
    };
    // group(e)[i] stores both the expression and the required index. It is allowed only where
    // allowIndex is set.
    if (is("group") && isAt(1, "(")) {
        if (!allowIndex)
            perr("\"group(<expr>)\" names one of a group, and nothing that can be one of a group belongs here");
        advance();
        node->dynPlace() = parenExpr();
        node->placeIndex() = subscript();
        set("group");
        return;
    }
    if ((is("room") || is("question")) && isAt(1, "(")) {
        set(is("room") ? "room" : "question");
        advance();
        node->dynPlace() = parenExpr();
        return;
    }
    // A bare "playerroom" becomes a dynamic room whose expression is the name playerroom.
    if (is("playerroom") && !isAt(1, "(")) {
        Node* n = node_at(N_NAME);
        n->name = "playerroom";
        advance();
        node->dynPlace() = n;
        set("room");
        return;
    }
    if ((is("roomof") || is("exitto")) && isAt(1, "(")) {
        // exitto's own place may be another exitto(...): count the level, as an argument.
        exprEnter();
        node->dynPlace() = parseOperand();
        ps().exprDepth--;
        set("room");
        return;
    }
    Str name = expectIdent();
    // "ship.bridge" is kept as the single text "ship.bridge".
    if (is(".")) {
        advance();
        Str room = expectIdent();
        set(keepf("%s.%s", cstr(name), cstr(room)));
        return;
    }
    if (is("[")) {
        int bracketLine = cur().line;
        // Whether the index is a written-out number is checked before subscript() consumes the
        // tokens. The number is only used when that check holds.
        bool plainNumber = peekAt(1).kind == Token::NUMBER && isAt(2, "]");
        double number = peekAt(1).number;
        Node* index = subscript();
        if (is(".")) {
            if (!plainNumber)
                perr("a room of one hull of a series is named with the number written out — \"%s[0].<room>\": what "
                     "is between the brackets here is worked out while the game runs, and a room is a name resolved "
                     "before it",
                     name);
            advance();
            Str room = expectIdent();
            // For example, "ship[2].bridge" becomes seriesMemberName("ship", 2) followed by
            // ".bridge".
            Str member = seriesMemberName(name, memberIndex(number));
            set(keepf("%s.%s", cstr(member), cstr(room)));
            return;
        }
        // An index with no room after it is a runtime pick from a group, so it is refused where
        // allowIndex is false.
        if (!allowIndex)
            perrAt(bracketLine, "\"%s\" cannot be subscripted here: rooms are not grouped — use \"room(<expr>)\" to reach one by a "
                 "name worked out while the game runs",
                 name);
        set(name);
        node->placeIndex() = index;
        return;
    }
    set(name);
}

// The current token is the word after "is"; name and subscript come from the operand before it.
// named puts the subscript in b, while tested wraps the value in a fresh N_NAME or N_SUBSCRIPT.
Node* parseIsPredicate(Str name, Node* subscript) {
    // This function can be called without an open expression, so the memo is freshened the same
    // way parseOperand does.
    if (ps().exprDepth == 0) depthMemoFresh();
    auto named = [&](NodeKind kind) {
        Node* n = node_at(kind);
        n->name = name;
        n->b = subscript;
        return n;
    };
    auto negate = [&](Node* inner) {
        Node* n = node_new(N_NOT);
        n->line = inner->line;
        n->file = inner->file;
        n->a = inner;
        return n;
    };
    auto tested = [&]() {
        if (!subscript) {
            Node* n = node_new(N_NAME);
            n->name = name;
            return n;
        }
        Node* n = node_at(N_SUBSCRIPT);
        n->name = name;
        n->a = subscript;
        return n;
    };
    // "a number", "an int" and their spellings with the other article.
    auto numberTest = [&]() -> Node* {
        if (!(is("a") || is("an"))) return nullptr;
        NodeKind kind;
        if (isAt(1, "number"))
            kind = N_ISNUMBER;
        else if (isAt(1, "int"))
            kind = N_ISINT;
        else
            return nullptr;
        Node* n = node_at(kind);
        advance();
        advance();
        n->a = tested();
        return n;
    };

    Node* result = nullptr;
    if (is("here")) {
        result = named(N_IS_HERE);
        advance();
    } else if (is("alive") || is("dead")) {
        result = named(N_ALIVE);
        bool dead = is("dead");
        advance();
        if (dead) result = negate(result);
    } else if (is("open") || is("shut")) {
        result = named(N_ISOPEN);
        bool shut = is("shut");
        advance();
        if (shut) result = negate(result);
    } else if (is("equipped")) {
        result = named(N_EQUIPPED);
        advance();
    } else if (is("in")) {
        // "x is in hall" takes a single plain name as the place; no dotted or indexed form is
        // accepted here.
        result = named(N_NPCIN);
        advance();
        result->place() = expectIdent();
    } else if ((is("passable") || is("barred")) && isAt(1, "from")) {
        Node* n = node_at(N_EXITOPEN);
        bool barred = is("barred");
        advance();
        advance();
        parsePlaceRefInto(n, PlaceInto::PLACE, false);
        Node* exitName = node_new(N_STRING);
        exitName->text = name;
        n->a = exitName;
        result = barred ? negate(n) : n;
    } else if (is("not")) {
        Node* notWord = node_at(N_NOT);
        advance();
        Node* inner = numberTest();
        if (inner) {
            notWord->a = inner;
            result = notWord;
        }
    } else {
        result = numberTest();
    }
    if (!result)
        perr("expected here, alive, dead, open, shut, equipped, \"a number\", \"an int\", \"in <room>\" or "
             "\"passable from <room>\" after \"is\"");
    // The built predicate is depth-checked like every other node.
    return limited(result);
}
