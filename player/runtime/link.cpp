// Linking the loaded code, once between loading and playing: every name that can be
// resolved before play becomes what it denotes (a local's position, a flag's or a thing's
// symbol, a proc, a stat, a builtin identifier), every node gets the handlers that run it,
// and subtrees of pure arithmetic get their step cost for the fast path.
#include <unordered_map>

#include "player/runtime/internal.h"

using namespace qfmt;

namespace {

// The lexical scope of the code being linked: the locals bound so far, by position.
struct LinkScope {
    // Set for a block's statements and for a late statement; linkNode copies it into each
    // expression's inUnit, and an unbound name's handler is chosen by it.
    bool unit = false;  // statements of a block (else an expression on its own)
    bool late = false;  // linked while running (a node the linker did not reach): no lets
    // The locals in scope: a symbol's index in this vector is its frame slot. Parameters come
    // first, then each let in order.
    std::vector<int32_t> names;
    // The highest count of names reached, which becomes the block's frameSlots. It is not lowered
    // when linkBody drops a body's lets, so slots used by earlier bodies stay reserved.
    int32_t maxSlots = 0;

    // Scans from the newest binding backward, so an inner let of a repeated symbol shadows an
    // outer one: with names {a, b, a}, find(a) gives 2. It gives -1 when the symbol is not bound.
    int32_t find(int32_t sym) const {
        for (size_t i = names.size(); i-- > 0;)
            if (names[i] == sym) return static_cast<int32_t>(i);
        return -1;
    }
};

// Proc name to its index in game.procs, rebuilt by linkGame before any code is linked so calls
// resolve whatever order procs appear in. A proc with a null name is keyed by the empty text.
std::unordered_map<std::string_view, int32_t> g_procIndex;

// Cost ceiling (2^30). A subtree whose summed cost passes it gets cost 0, which keeps it off the
// fast path.
constexpr int64_t MAX_COST = 1 << 30;

// Resolves a name to a special code, or -1. The order of checks: the four fixed names, then each
// stat's name, then "max" plus a stat's name, and only then the later table. So a stat named
// "turn" hides SP_TURN, but a stat named "hp" never wins over SP_HP.
int32_t specialOf(std::string_view name) {
    static const std::unordered_map<std::string_view, int32_t> table = {
        {"hp", SP_HP}, {"maxhp", SP_MAXHP}, {"score", SP_SCORE}, {"maxscore", SP_MAXSCORE},
    };
    static const std::unordered_map<std::string_view, int32_t> later = {
        {"attack", SP_ATTACK}, {"defense", SP_DEFENSE}, {"turn", SP_TURN}, {"elapsed", SP_ELAPSED},
        {"carried", SP_CARRIED}, {"carried_kinds", SP_CARRIED_KINDS}, {"attacker", SP_ATTACKER},
        {"reply", SP_REPLY}, {"playerroom", SP_PLAYERROOM}, {"playerregion", SP_PLAYERREGION},
        {"playervehicle", SP_PLAYERVEHICLE}, {"noun", SP_NOUN}, {"other", SP_OTHER}, {"prep", SP_PREP},
    };
    if (auto it = table.find(name); it != table.end()) return it->second;
    // A stat's own name wins over "max" and a stat's name.
    if (G) {
        for (size_t i = 0; i < G->stats.size(); i++)
            if (G->stats[i].name && name == G->stats[i].name) return SP_STAT + static_cast<int32_t>(i);
        // The size test keeps a bare "max" out of this branch. Example: "maxmana" with a stat
        // named "mana" at index 2 gives SP_STATMAX + 2.
        if (name.size() > 3 && name.substr(0, 3) == "max") {
            std::string_view rest = name.substr(3);
            for (size_t i = 0; i < G->stats.size(); i++)
                if (G->stats[i].name && rest == G->stats[i].name) return SP_STATMAX + static_cast<int32_t>(i);
        }
    }
    // The names here are checked only after the game's stats, so a stat with one of these names
    // takes its place.
    if (auto it = later.find(name); it != later.end()) return it->second;
    return -1;
}

// The names a set writes to the player's numbers.
bool isPlayerStat(int32_t special) {
    // The four fixed names plus every code at or above SP_STAT. An S_SET of any other special
    // (such as "turn") is linked as a local or by name instead.
    return special == SP_HP || special == SP_MAXHP || special == SP_SCORE || special == SP_MAXSCORE ||
           special >= SP_STAT;
}

// The kinds linkNode gives their own handlers. The default case uses this test so that only kinds
// outside this set, and inside (0, E_TAG_LIMIT), get evBuiltin.
bool isCoreTag(int kind) {
    switch (kind) {
    case E_NUMBER: case E_REAL: case E_TEXT: case E_TRUTH: case E_NAME: case E_NOT: case E_AND: case E_OR:
    case E_IF: case E_BINOP: case E_SUBSCRIPT: case E_SUBSCRIPT2: case E_FLAGREF: case E_FLAGREF1:
    case E_FLAGREF2: case E_HAS_FLAG: case E_CALL: case E_LIST: case E_IN: case E_INDEX:
        return true;
    default:
        return false;
    }
}

// One for the node plus each child's cost; a missing child or one with cost 0 makes the whole sum
// 0 (no fast path). Example: a + b with two names costs 1+1+1 = 3, and (a + b) * 2 costs 1+3+1 =
// 5. The sum is kept in 64 bits so the MAX_COST test cannot overflow.
int32_t sumCost(std::initializer_list<const Expr*> kids) {
    int64_t c = 1;
    for (const Expr* k : kids) {
        if (!k || k->cost <= 0) return 0;
        c += k->cost;
    }
    return c > MAX_COST ? 0 : static_cast<int32_t>(c);
}

void linkExprIn(Expr* e, LinkScope& scope);
void linkStmt(Stmt* s, LinkScope& scope);

// Children are linked before the parent's switch, so sumCost reads their final costs.
void linkKids(Expr* e, LinkScope& scope) {
    for (Expr* k : {e->a, e->b, e->c, e->arg, e->placeArg})
        if (k) linkExprIn(k, scope);
    for (Expr* k : e->items)
        if (k) linkExprIn(k, scope);
}

void linkNode(Expr* e, LinkScope& scope);

// The entry point for every expression. The node's own handlers are set first, and only then is it
// handed to linkArith.
void linkExprIn(Expr* e, LinkScope& scope) {
    linkNode(e, scope);
    linkArith(e);
}

void linkNode(Expr* e, LinkScope& scope) {
    // Every field set below is reset here, so relinking a node (as evUnlinked does) starts from
    // the defaults.
    e->inUnit = scope.unit ? 1 : 0;
    // Every name gets a symbol; a text does only where it names a place.
    e->sym = e->name && e->kind != E_TEXT ? symInternText(e->name) : -1;
    e->cost = 0;
    e->nq = NQ_NONE;
    e->evt = evtDefault;
    linkKids(e, scope);
    switch (e->kind) {
    case E_NUMBER:
    case E_REAL:
        // A real literal stays real even when whole (2.0 is not 2). litReal caches that for the
        // handlers.
        e->lit = e->kind == E_REAL ? vreal(e->num) : vnum(e->num);
        e->litReal = static_cast<uint8_t>(e->lit.isReal());
        e->ev = e->evs = evLit;
        e->cost = 1;
        e->nq = NQ_LIT;
        return;
    case E_TEXT:
        // A null text becomes an empty literal.
        e->lit = vstr(e->name ? e->name : "");
        e->ev = e->evs = evLit;
        return;
    case E_TRUTH:
        e->lit = vbool(e->truth);
        e->ev = e->evs = evLit;
        return;
    // Special names are checked before the scope, so a let or parameter named "hp" is never what a
    // read of "hp" finds.
    case E_NAME: {
        int32_t special = specialOf(e->name ? e->name : "");
        if (special >= 0) {
            e->ix = special;
            e->ev = e->evs = evSpecial;
            return;
        }
        // Uses the symbol interned at the top of this function.
        int32_t pos = scope.find(e->sym);
        if (pos >= 0) {
            e->ix = pos;
            e->evs = evLocal;
            e->nq = NQ_LOCAL;
        } else {
            // An unbound name is resolved at run time; which handler is used depends on whether
            // the name sits in a block.
            e->evs = scope.unit ? evNameUnit : evNameFree;
            e->nq = NQ_FLAG;
        }
        // ev is evNameFast for every non-special name, while evs keeps the exact handler. Cost 1
        // lets such names join arithmetic on the fast path; special names keep cost 0 and so block
        // it.
        e->ev = evNameFast;
        e->cost = 1;
        return;
    }
    case E_NOT:
        e->ev = e->evs = evNot;
        e->evt = evtNot;
        return;
    case E_AND:
        e->ev = e->evs = evAnd;
        e->evt = evtAnd;
        return;
    case E_OR:
        e->ev = e->evs = evOr;
        e->evt = evtOr;
        return;
    case E_IF:
        e->ev = e->evs = evIf;
        e->evt = evtIf;
        return;
    // The fast handlers need both operands to have a cost. NQ_BIN is given only for the five
    // arithmetic operators, so a comparison gets the fast handler without NQ_BIN.
    case E_BINOP:
        e->evs = evBinop;
        e->cost = sumCost({e->a, e->b});
        if (e->cost > 0) {
            e->ev = evBinopFast;
            e->evt = evtBinopFast;
            bool arithmetic = e->op == OP_ADD || e->op == OP_SUB || e->op == OP_MUL || e->op == OP_DIV || e->op == OP_MOD;
            e->nq = arithmetic ? NQ_BIN : NQ_NONE;
        } else {
            e->ev = evBinop;
        }
        return;
    // Same pattern as E_BINOP: the fast subscript is used only when every index expression has a
    // cost.
    case E_SUBSCRIPT:
        e->evs = evSub1;
        e->cost = sumCost({e->a});
        e->ev = e->cost > 0 ? evSubFast : evSub1;
        e->nq = e->cost > 0 ? NQ_SUB1 : NQ_NONE;
        return;
    case E_SUBSCRIPT2:
        e->evs = evSub2;
        e->cost = sumCost({e->a, e->b});
        e->ev = e->cost > 0 ? evSubFast : evSub2;
        e->nq = e->cost > 0 ? NQ_SUB2 : NQ_NONE;
        return;
    case E_FLAGREF: e->ev = e->evs = evFlagRef; return;
    case E_FLAGREF1: e->ev = e->evs = evFlagRef1; return;
    case E_FLAGREF2: e->ev = e->evs = evFlagRef2; return;
    case E_HAS_FLAG: e->ev = e->evs = evHasFlag; return;
    case E_LIST: e->ev = e->evs = evList; return;
    case E_IN: e->ev = e->evs = evIn; return;
    case E_INDEX: e->ev = e->evs = evIndex; return;
    // The proc is resolved now (-1 if no proc has that name). Calls with 0 to 3 arguments get a
    // fixed-arity handler, and larger ones get evCall.
    case E_CALL: {
        auto it = g_procIndex.find(e->name ? e->name : "");
        e->ix = it == g_procIndex.end() ? -1 : it->second;
        switch (e->items.size()) {
        case 0: e->ev = e->evs = evCallN<0>; break;
        case 1: e->ev = e->evs = evCallN<1>; break;
        case 2: e->ev = e->evs = evCallN<2>; break;
        case 3: e->ev = e->evs = evCallN<3>; break;
        default: e->ev = e->evs = evCall; break;
        }
        return;
    }
    default:
        // Place operands of E_NPCIN (in a) and E_NPCIN_M (in b) get a symbol here even when they
        // are texts, which the top of this function skipped.
        e->ev = e->evs = (e->kind > 0 && e->kind < E_TAG_LIMIT && !isCoreTag(e->kind)) ? evBuiltin : evUnknown;
        if (Expr* place = e->kind == E_NPCIN ? e->a : e->kind == E_NPCIN_M ? e->b : nullptr)
            if (place->name) place->sym = symInternText(place->name);
        return;
    }
}

// Lets made in the body are dropped when it ends by cutting names back to the mark. Example: 2
// names, the body lets x, names becomes 3, then goes back to 2, and maxSlots stays 3.
void linkBody(std::vector<Stmt*>& stmts, LinkScope& scope) {
    size_t mark = scope.names.size();
    for (Stmt* s : stmts)
        if (s) linkStmt(s, scope);
    scope.names.resize(mark);
}

void linkStmt(Stmt* s, LinkScope& scope) {
    // A statement always counts as part of a block.
    s->inUnit = 1;
    s->sym = s->name ? symInternText(s->name) : -1;
    s->sym2 = s->place ? symInternText(s->place) : -1;
    // Expressions are linked before a let pushes its name, so in "let x = x" the value reads the
    // outer x or a flag, never the new slot.
    for (Expr* e : {s->value, s->index1, s->index2, s->nth, s->arg, s->placeArg})
        if (e) linkExprIn(e, scope);
    for (Expr* e : s->args)
        if (e) linkExprIn(e, scope);
    for (Expr* e : s->subs)
        if (e) linkExprIn(e, scope);
    // The kind's handler by default; S_SET replaces it below.
    s->ex = stmtHandler(s->kind);
    switch (s->kind) {
    // A player stat takes precedence over a local of the same name; next comes a local, by its
    // slot; anything else is set by name.
    case S_SET: {
        int32_t special = specialOf(s->name ? s->name : "");
        int32_t pos = scope.find(s->sym);
        if (special >= 0 && isPlayerStat(special)) {
            s->ex = exSetStat;
        } else if (pos >= 0) {
            s->ix = pos;
            s->ex = exSetLocal;
        } else {
            s->ex = exSetName;
        }
        break;
    }
    // A late scope reserves no slot (ix -1), because the node is linked where it runs and has no
    // frame laid out for it.
    case S_LET:
        if (scope.late) {
            s->ix = -1;
        } else {
            s->ix = static_cast<int32_t>(scope.names.size());
            scope.names.push_back(s->sym);
            scope.maxSlots = std::max(scope.maxSlots, static_cast<int32_t>(scope.names.size()));
        }
        break;
    // Resolved like E_CALL: -1 when no proc has that name.
    case S_DO: {
        auto it = g_procIndex.find(s->name ? s->name : "");
        s->ix = it == g_procIndex.end() ? -1 : it->second;
        break;
    }
    case S_IF:
        linkBody(s->body, scope);
        linkBody(s->elseBody, scope);
        break;
    case S_REPEAT:
    case S_WHILE:
        linkBody(s->body, scope);
        break;
    // Any other kind links both bodies; an empty body adds nothing.
    default:
        linkBody(s->body, scope);
        linkBody(s->elseBody, scope);
        break;
    }
}

// Each block gets a fresh scope. Parameters take slots 0..n-1 in order, and their symbols are
// appended to paramSyms. Lets at the block's top level stay bound until the block ends, since they
// are not inside linkBody.
void linkBlock(Block& b, const StrVec* params = nullptr, std::vector<int32_t>* paramSyms = nullptr) {
    LinkScope scope;
    scope.unit = true;
    if (params) {
        for (const std::string& p : params->items) {
            int32_t sym = symInternText(p.c_str());
            scope.names.push_back(sym);
            if (paramSyms) paramSyms->push_back(sym);
        }
    }
    scope.maxSlots = static_cast<int32_t>(scope.names.size());
    for (Stmt* s : b.stmts)
        if (s) linkStmt(s, scope);
    b.frameSlots = scope.maxSlots;
}

// A non-unit scope with no names: every name inside is special or resolved at run time.
void linkAlone(Expr* e) {
    if (!e) return;
    LinkScope scope;
    linkExprIn(e, scope);
}

void linkAll(std::vector<Expr*>& exprs) {
    for (Expr* e : exprs) linkAlone(e);
}

void linkNpc(Npc& n) {
    linkAlone(n.title);
    linkAll(n.aliases);
    linkAlone(n.dialogue);
    linkAlone(n.examine);
    linkBlock(n.onTalk);
    for (Topic& t : n.topics) {
        linkBlock(t.body);
        linkAlone(t.when);
    }
    linkBlock(n.otherwise);
}

void linkEnemy(Enemy& e) {
    for (Expr* x : {e.title, e.examine, e.hp, e.attack, e.defense, e.ambush, e.retaliates, e.hostile}) linkAlone(x);
    linkAll(e.aliases);
    linkBlock(e.onTurn);
    linkBlock(e.onDefeat);
    linkBlock(e.onAttack);
}

void linkWhens(std::vector<CondText>& whens) {
    for (CondText& w : whens) {
        linkAlone(w.cond);
        linkAlone(w.text);
    }
}

}  // namespace

// The order matters. Symbols and the flag index restart first. Procs are indexed before any code
// so every call resolves. Flag names are interned before any code. procsLink receives each proc's
// parameter symbols. namesLink runs last because it sizes its tables by the symbols interned
// during linking.
void linkGame(Game& game) {
    G = &game;
    namesForget();
    flagIndexForget();
    g_procIndex.clear();
    for (size_t i = 0; i < game.procs.size(); i++)
        g_procIndex.emplace(game.procs[i].name ? game.procs[i].name : "", static_cast<int32_t>(i));
    for (const Flag& f : game.flags) symInternText(f.name);

    for (Stat& s : game.stats) linkAlone(s.label);
    linkBlock(game.onDeath);
    linkBlock(game.onTurn);
    for (Scene& s : game.scenes) linkAll(s.lines);
    for (Verb& v : game.verbs) {
        linkAlone(v.free);
        linkBlock(v.body);
    }
    // One list of parameter symbols per proc, filled by linkBlock and moved into procsLink.
    std::vector<std::vector<int32_t>> params(game.procs.size());
    for (size_t i = 0; i < game.procs.size(); i++) linkBlock(game.procs[i].body, &game.procs[i].params, &params[i]);
    for (Region& r : game.regions) {
        linkBlock(r.onEnter);
        linkBlock(r.onExit);
        linkBlock(r.onTurn);
    }
    for (Vehicle& v : game.vehicles) {
        for (Expr* x : {v.title, v.description, v.examine, v.boardsIf, v.boardsElse, v.movesIf, v.movesElse,
                        v.reachesOutIf, v.reachesOutElse, v.sealedIf, v.bareIf})
            linkAlone(x);
        linkWhens(v.whenTexts);
        linkAll(v.aliases);
        linkAll(v.disembarkWords);
        linkAll(v.steerWords);
        linkBlock(v.onEnter);
        linkBlock(v.onExit);
        linkBlock(v.onTurn);
        linkBlock(v.onArrive);
    }
    for (Room& r : game.rooms) {
        for (Expr* x : {r.title, r.description, r.darkIf, r.seesOutIf, r.reachesOutIf, r.reachesOutElse}) linkAlone(x);
        linkWhens(r.whenTexts);
        for (Exit& x : r.exits) {
            for (Expr* e : {x.targetArg, x.guard, x.targetIndex, x.refusal}) linkAlone(e);
            linkBlock(x.refusalBlock);
            linkBlock(x.goBlock);
        }
        linkBlock(r.onEnter);
        linkBlock(r.onExit);
        linkBlock(r.onTurn);
        linkBlock(r.onAnswer);
    }
    for (Item& it : game.items) {
        for (Expr* x : {it.title, it.examine, it.text, it.opensIf, it.damage, it.defense, it.uses, it.empty, it.count,
                        it.plural, it.opensElse, it.takesIf, it.takesElse, it.dropsIf, it.dropsElse, it.equipsIf,
                        it.equipsElse, it.unequipsIf, it.unequipsElse})
            linkAlone(x);
        linkAll(it.aliases);
        for (Block* b : {&it.onTake, &it.onDrop, &it.onUse, &it.onOpen, &it.onClose, &it.onRead, &it.onSearch,
                         &it.onTurn, &it.onEquip, &it.onUnequip})
            linkBlock(*b);
    }
    for (Npc* n : game.npcs)
        if (n) linkNpc(*n);
    for (Enemy* e : game.enemies)
        if (e) linkEnemy(*e);
    procsLink(std::move(params));
    namesLink();
}

int32_t procIndexOf(std::string_view name) {
    auto it = g_procIndex.find(name);
    return it == g_procIndex.end() ? -1 : it->second;
}

void runtimeFree() {
    procsForget();
    saidForget();
    flagIndexInvalidate();
    stepsReset();
}

// Nodes the linker did not reach (code made after loading, as in tests) are linked where
// they are first run, as code on its own: their lets bind nothing.
Value evUnlinked(const Expr* e) {
    LinkScope scope;
    scope.late = true;
    linkExprIn(const_cast<Expr*>(e), scope);
    flagIndexInvalidate();
    return e->ev(e);
}

bool evtUnlinked(const Expr* e) {
    LinkScope scope;
    scope.late = true;
    linkExprIn(const_cast<Expr*>(e), scope);
    flagIndexInvalidate();
    return e->evt(e);
}

// Linked as a statement in a block, so its unbound names take the unit handler, and its lets take
// no slot.
void exUnlinked(const Stmt* s) {
    LinkScope scope;
    scope.unit = true;
    scope.late = true;
    linkStmt(const_cast<Stmt*>(s), scope);
    flagIndexInvalidate();
    s->ex(s);
}
