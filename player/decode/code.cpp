// Game code: flag literals, expressions and statements, read as prefix-coded trees.
#include "player/decode/internal.h"

namespace qdecode {

using namespace qfmt;

namespace {

// Counts one level of nesting on a depth counter for as long as it lives; refuses the
// file once the counter would pass limit.
struct NestGuard {
    // Holds a reference to a counter kept in the Reader (r.depth or r.stmtDepth), so every guard
    // alive further up the recursion adds to the same count.
    int& depth;
    // The limit is checked before the increment. With limit 3 and depth already 3, 4 > 3 refuses
    // the file. The constructor then throws without finishing, so no destructor runs and the
    // counter is left unchanged.
    NestGuard(int& d, int limit) : depth(d) {
        if (depth + 1 > limit) die("bytecode nests too deeply");
        depth++;
    }
    // Runs on a normal return and also while a deeper die() unwinds the stack, so the counter
    // always returns to its value from before this level.
    ~NestGuard() { depth--; }
};

// Reads a count that r_count has bounded, then that many expressions in file order. An element may
// be null wherever its tag was E_NONE.
std::vector<Expr*> r_exprList(Reader& r) {
    uint64_t n = r_count(r);
    std::vector<Expr*> v;
    reserveFor(r, v, n);
    for (uint64_t i = 0; i < n; i++) v.push_back(r_expr(r));
    return v;
}

// A place text loaded as a text literal of its own.
Expr* placeText(Reader& r) {
    // Built directly rather than through r_expr: no tag byte is read and no nesting level is
    // counted, only the pooled index of the text.
    Expr* e = r.game->exprs.make();
    e->kind = E_TEXT;
    e->name = r_pooled(r);
    return e;
}

}  // namespace

// The first byte picks the literal's kind. Any byte not listed is taken as a truth literal whose
// value comes from one more byte, so such a literal always takes two bytes.
Value r_flagLiteral(Reader& r) {
    switch (r_u8(r)) {
    case FL_NUMBER:
        return vnum(r_real(r));
    case FL_TEXT:
        return vstr(r_pooled(r));
    case FL_LIST: {
        // Counts on r.depth, the same counter that r_expr uses, so list nesting and expression
        // nesting share one MAX_NEST limit.
        NestGuard nest(r.depth, MAX_NEST);
        uint64_t n = r_count(r);
        std::vector<Value> items;
        reserveFor(r, items, n);
        for (uint64_t i = 0; i < n; i++) items.push_back(r_flagLiteral(r));
        return vlistOf(std::move(items));
    }
    case FL_REAL:
        return vreal(r_real(r));
    default:
        return vbool(r_u8(r));
    }
}

// Reads one prefix-coded node: a tag byte, then that tag's operands, each in a fixed order that
// must match the order in which the file writes them. Reading one field out of order shifts every
// byte after it.
Expr* r_expr(Reader& r) {
    uint8_t tag = r_u8(r);
    if (tag == E_NONE) return nullptr;
    // The guard comes after the E_NONE check, so empty operand slots do not count as nesting.
    // Because it lives until the return, it covers every child read below.
    NestGuard nest(r.depth, MAX_NEST);
    // The node belongs to the game's arena. If the load fails later, the Game that loadPlain is
    // building is released as the exception unwinds, and its arena releases the node with it.
    Expr* e = r.game->exprs.make();
    e->kind = tag;
    switch (tag) {
    case E_NUMBER:
    case E_REAL:
        e->num = r_real(r);
        break;
    case E_TEXT:
    case E_NAME:
    case E_MEMBER_HERE:
        e->name = r_pooled(r);
        break;
    case E_TRUTH:
        e->truth = r_flag(r);
        break;
    case E_NOT:
    case E_CHANCE:
    case E_TONUMBER:
    case E_ISNUMBER:
    case E_FLAGREF:
    case E_HAS_FLAG:
    case E_GROUPSIZE:
    case E_ISINT:
        e->a = r_expr(r);
        break;
    case E_AND:
    case E_OR:
    case E_CONTAINS:
    case E_FLAGREF1:
    case E_IN:
    case E_SPLIT:
    case E_JOIN:
    case E_AT:
    case E_APPEND:
        e->a = r_expr(r);
        e->b = r_expr(r);
        break;
    case E_IF:
    case E_SUBSTR:
    case E_REPLACE:
    case E_FLAGREF2:
        e->a = r_expr(r);
        e->b = r_expr(r);
        e->c = r_expr(r);
        break;
    case E_BINOP:
    case E_MATH2:
    case E_PAD:
        e->op = r_u8(r);
        e->a = r_expr(r);
        e->b = r_expr(r);
        break;
    case E_MATH1:
    case E_TEXT1:
        e->op = r_u8(r);
        e->a = r_expr(r);
        break;
    // The first bound is read before the flag byte. Bytes [X][1][Y] give a = X and b = Y. Bytes
    // [X][0] give b = X and leave a null, so a one-bound random always keeps its bound in b.
    case E_RANDOM: {
        Expr* first = r_expr(r);
        if (r_u8(r)) {
            e->a = first;
            e->b = r_expr(r);
        } else {
            e->b = first;
        }
        break;
    }
    case E_ONEOF:
    case E_LIST:
        e->items = r_exprList(r);
        break;
    // Plain name references and place references: name, then the argument.
    case E_HAS:
    case E_HERE:
    case E_ALIVE:
    case E_EHP:
    case E_ISOPEN:
    case E_NOUN_IS:
    case E_OTHER_IS:
    case E_NPCHERE:
    case E_NOUN_IS_NPC:
    case E_OTHER_IS_NPC:
    case E_COUNT:
    case E_COUNT_HERE:
    case E_NOUN_IS_ENEMY:
    case E_OTHER_IS_ENEMY:
    case E_MAXEHP:
    case E_EXITCOUNT:
    case E_ITEMCOUNT:
    case E_NPCCOUNT:
    case E_ENEMYCOUNT:
    case E_REGIONOF:
    case E_ROOMTITLE:
        e->name = r_pooled(r);
        e->arg = r_expr(r);
        break;
    // Member references and one subscript on a name: name, then the index.
    case E_ALIVE_M:
    case E_EHP_M:
    case E_NPCHERE_M:
    case E_NOUN_IS_NPC_M:
    case E_OTHER_IS_NPC_M:
    case E_HAS_M:
    case E_HERE_M:
    case E_ISOPEN_M:
    case E_NOUN_IS_M:
    case E_OTHER_IS_M:
    case E_COUNT_M:
    case E_COUNT_HERE_M:
    case E_NOUN_IS_ENEMY_M:
    case E_OTHER_IS_ENEMY_M:
    case E_MAXEHP_M:
    case E_SUBSCRIPT:
    case E_IS_HERE:
        e->name = r_pooled(r);
        e->a = r_expr(r);
        break;
    // The place is stored as a text literal in a, and the place expression in placeArg. The member
    // form below keeps the index in a, so its place literal goes to b instead.
    case E_NPCIN:
        e->name = r_pooled(r);
        e->arg = r_expr(r);
        e->a = placeText(r);
        e->placeArg = r_expr(r);
        break;
    case E_NPCIN_M:
        e->name = r_pooled(r);
        e->a = r_expr(r);
        e->b = placeText(r);
        e->placeArg = r_expr(r);
        break;
    case E_EQUIPPED:
    case E_ROOMOF:
        e->name = r_pooled(r);
        e->a = r_expr(r);
        e->arg = r_expr(r);
        break;
    case E_CALL:
        e->name = r_pooled(r);
        e->items = r_exprList(r);
        break;
    // These read the argument before the second operand, the reverse of E_EQUIPPED and E_ROOMOF
    // above.
    case E_EXITNAME:
    case E_EXITTO:
    case E_EXITOPEN:
    case E_ITEMNAME:
    case E_NPCNAME:
    case E_ENEMYNAME:
        e->name = r_pooled(r);
        e->arg = r_expr(r);
        e->a = r_expr(r);
        break;
    case E_FIELD:
        e->name = r_pooled(r);
        e->prop = r_pooled(r);
        e->a = r_expr(r);
        e->arg = r_expr(r);
        break;
    case E_INDEX:
    case E_SUBSCRIPT2:
        e->name = r_pooled(r);
        e->a = r_expr(r);
        e->b = r_expr(r);
        break;
    // Here the op byte comes before the name, unlike the other named forms, where the name comes
    // first.
    case E_SIZE:
        e->op = r_u8(r);
        e->name = r_pooled(r);
        break;
    case E_RANDOM0:
        break;
    default:
        // die() throws, so one unknown tag ends the whole load rather than skipping the node.
        die("unknown expression tag");
    }
    return e;
}

// One byte decides two fields. The inventory value clears notInventory. The vehicle value sets
// both notInventory and inVehicle. Every other value sets notInventory alone. Only the place value
// reads a further pooled name and expression.
void r_where(Reader& r, Stmt* s) {
    uint8_t where = r_u8(r);
    s->notInventory = where != WHERE_INVENTORY;
    s->inVehicle = where == WHERE_VEHICLE;
    if (where == WHERE_PLACE) {
        s->place = r_pooled(r);
        s->placeArg = r_expr(r);
    }
}

// Unlike expression lists, no statement is ever null: each r_stmt always consumes a tag byte and
// makes a node.
std::vector<Stmt*> r_stmts(Reader& r) {
    uint64_t n = r_count(r);
    std::vector<Stmt*> v;
    reserveFor(r, v, n);
    for (uint64_t i = 0; i < n; i++) v.push_back(r_stmt(r));
    return v;
}

Stmt* r_stmt(Reader& r) {
    // Statement nesting is counted on r.stmtDepth, apart from expression nesting. A statement body
    // read through r_stmts inside this call counts one level deeper, while the expressions within
    // any statement count only on r.depth.
    NestGuard nest(r.stmtDepth, MAX_STMT_NEST);
    Stmt* s = r.game->stmts.make();
    uint8_t tag = r_u8(r);
    s->kind = tag;
    switch (tag) {
    case S_SET:
    case S_LET:
        s->name = r_pooled(r);
        s->value = r_expr(r);
        break;
    case S_PRINT:
    case S_FINISH:
    case S_HEAL:
    case S_HURT:
    case S_PASS:
        s->value = r_expr(r);
        break;
    // The else body is read only when the flag byte is nonzero. hasElse keeps the flag as 0 or 1,
    // so an absent else and an empty one can both be told apart from the flag.
    case S_IF:
        s->value = r_expr(r);
        s->body = r_stmts(r);
        s->hasElse = r_flag(r);
        if (s->hasElse) s->elseBody = r_stmts(r);
        break;
    case S_SPAWN:
        s->name = r_pooled(r);
        s->arg = r_expr(r);
        r_where(r, s);
        break;
    case S_REMOVE:
        s->name = r_pooled(r);
        s->arg = r_expr(r);
        r_where(r, s);
        s->mode = r_flag(r);
        break;
    // goto reads the place name, then its run-time place expression, then the group index into
    // nth.
    case S_GOTO:
        s->name = r_pooled(r);
        s->placeArg = r_expr(r);
        s->nth = r_expr(r);
        break;
    case S_PLAY:
    case S_CLOSE_EXIT:
    case S_SHUFFLE:
    case S_GROW:
        s->name = r_pooled(r);
        break;
    case S_MOVE:
        s->name = r_pooled(r);
        s->arg = r_expr(r);
        s->place = r_pooled(r);
        s->placeArg = r_expr(r);
        s->moveWhere = r_u8(r);
        break;
    case S_DO:
        s->name = r_pooled(r);
        s->args = r_exprList(r);
        break;
    case S_REPEAT:
    case S_WHILE:
        s->value = r_expr(r);
        s->body = r_stmts(r);
        break;
    case S_PROVOKE:
    case S_BOARD:
        s->name = r_pooled(r);
        s->arg = r_expr(r);
        break;
    case S_SET1:
        s->name = r_pooled(r);
        s->index1 = r_expr(r);
        s->value = r_expr(r);
        break;
    case S_SPAWN_M:
        s->name = r_pooled(r);
        s->nth = r_expr(r);
        r_where(r, s);
        break;
    case S_REMOVE_M:
        s->name = r_pooled(r);
        s->nth = r_expr(r);
        r_where(r, s);
        s->mode = r_flag(r);
        break;
    case S_MOVE_M:
        s->name = r_pooled(r);
        s->nth = r_expr(r);
        s->place = r_pooled(r);
        s->placeArg = r_expr(r);
        s->moveWhere = r_u8(r);
        break;
    case S_SET_COUNT:
    case S_SET_COUNT_HERE:
    case S_SET_EHP:
    case S_SET_MAXEHP:
        s->name = r_pooled(r);
        s->arg = r_expr(r);
        s->value = r_expr(r);
        break;
    case S_SET_COUNT_M:
    case S_SET_COUNT_HERE_M:
    case S_SET_EHP_M:
    case S_SET_MAXEHP_M:
        s->name = r_pooled(r);
        s->index1 = r_expr(r);
        s->value = r_expr(r);
        break;
    case S_SET_FLAGREF:
        s->index1 = r_expr(r);
        s->value = r_expr(r);
        break;
    case S_OPEN_EXIT:
        s->name = r_pooled(r);
        s->place = r_pooled(r);
        s->placeArg = r_expr(r);
        break;
    case S_PROVOKE_M:
        s->name = r_pooled(r);
        s->nth = r_expr(r);
        break;
    // Without the flag the value stays null. Callers must test hasValue, not value, since a
    // written value may itself have been E_NONE and null.
    case S_RETURN:
        s->hasValue = r_flag(r);
        if (s->hasValue) s->value = r_expr(r);
        break;
    case S_SET_FLAGREF1:
        s->arg = r_expr(r);
        s->index1 = r_expr(r);
        s->value = r_expr(r);
        break;
    case S_EQUIP:
    case S_UNEQUIP:
        s->name = r_pooled(r);
        s->arg = r_expr(r);
        s->nth = r_expr(r);
        break;
    case S_SET_FIELD:
        s->name = r_pooled(r);
        s->prop = r_pooled(r);
        s->index1 = r_expr(r);
        s->arg = r_expr(r);
        s->value = r_expr(r);
        break;
    case S_REMOVE_ALL:
        r_where(r, s);
        break;
    // These statements have no operands: the tag byte is all they take.
    case S_REFUSE:
    case S_BREAK:
    case S_CONTINUE:
    case S_DISEMBARK:
    case S_RESET_TURN:
    case S_RESET_ELAPSED:
        break;
    case S_SET2:
        s->name = r_pooled(r);
        s->index1 = r_expr(r);
        s->index2 = r_expr(r);
        s->value = r_expr(r);
        break;
    case S_SET_FLAGREF2:
        s->arg = r_expr(r);
        s->index1 = r_expr(r);
        s->index2 = r_expr(r);
        s->value = r_expr(r);
        break;
    case S_HELP:
        s->mode = r_flag(r);
        s->value = r_expr(r);
        break;
    case S_SET_DEEP:
        s->name = r_pooled(r);
        s->subs = r_exprList(r);
        s->value = r_expr(r);
        break;
    case S_SET_FLAGREF_DEEP:
        s->arg = r_expr(r);
        s->subs = r_exprList(r);
        s->value = r_expr(r);
        break;
    case S_BOARD_M:
        s->name = r_pooled(r);
        s->index1 = r_expr(r);
        break;
    case S_SORT:
        s->name = r_pooled(r);
        s->place = r_pooled(r);
        break;
    default:
        // As with expressions, an unknown statement tag refuses the whole file.
        die("unknown statement tag");
    }
    return s;
}

// A block that is not written has present 0 and no statements. A written but empty block has
// present 1 and a count of 0, so callers can tell the two apart.
Block r_blockOrNull(Reader& r) {
    Block b;
    b.present = r_flag(r);
    if (b.present) b.stmts = r_stmts(r);
    return b;
}

// Aliases are stored exactly as an expression list, so an entry may be null.
std::vector<Expr*> r_aliasExprs(Reader& r) { return r_exprList(r); }

}  // namespace qdecode
