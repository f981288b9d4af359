// Game code as prefix-coded trees: flag literals, expressions, statements, blocks.
#include <cstring>

#include "compiler/emit/internal.h"

using namespace qfmt;

namespace {

// Shared advice for element counts of lists, used both by list expressions and by list flag
// literals.
const char* const kListAdvice = "build it in steps with append, or split it";

// A missing block gives a static empty list. bcStmts then writes a count of zero and no
// statements, the same bytes as an empty body.
const NodeList& stmtsOf(const Node* block) {
    static const NodeList none;
    return block ? block->items : none;
}

// The index written after E_BINOP is the position of `op` among the first 11 entries of BINOPS,
// found by a linear scan. An operator matching none of them is written as 0.
uint8_t binopIndex(Str op) {
    for (uint8_t i = 0; i < 11; i++)
        if (op == BINOPS[i]) return i;
    return 0;
}

// The two tags of a construct that takes a name reference: the plain form (a name,
// or kind(<expr>)) and the member form (x[<expr>]).
struct RefTags {
    // `plain` is written when the construct has no member index in b; `member` is written when it
    // does.
    uint8_t plain, member;
};

// Returns false, leaving `tags` untouched, for any kind outside the fifteen name-reference
// constructs. bcExpr then tries placeTag and plainTag.
bool nameRefTags(NodeKind kind, RefTags& tags) {
    switch (kind) {
    case N_HAS: tags = {E_HAS, E_HAS_M}; return true;
    case N_HERE: tags = {E_HERE, E_HERE_M}; return true;
    case N_ALIVE: tags = {E_ALIVE, E_ALIVE_M}; return true;
    case N_EHP: tags = {E_EHP, E_EHP_M}; return true;
    case N_MAXEHP: tags = {E_MAXEHP, E_MAXEHP_M}; return true;
    case N_ISOPEN: tags = {E_ISOPEN, E_ISOPEN_M}; return true;
    case N_NOUN_IS: tags = {E_NOUN_IS, E_NOUN_IS_M}; return true;
    case N_OTHER_IS: tags = {E_OTHER_IS, E_OTHER_IS_M}; return true;
    case N_NPCHERE: tags = {E_NPCHERE, E_NPCHERE_M}; return true;
    case N_NOUN_IS_NPC: tags = {E_NOUN_IS_NPC, E_NOUN_IS_NPC_M}; return true;
    case N_OTHER_IS_NPC: tags = {E_OTHER_IS_NPC, E_OTHER_IS_NPC_M}; return true;
    case N_NOUN_IS_ENEMY: tags = {E_NOUN_IS_ENEMY, E_NOUN_IS_ENEMY_M}; return true;
    case N_OTHER_IS_ENEMY: tags = {E_OTHER_IS_ENEMY, E_OTHER_IS_ENEMY_M}; return true;
    case N_COUNT: tags = {E_COUNT, E_COUNT_M}; return true;
    case N_COUNT_HERE: tags = {E_COUNT_HERE, E_COUNT_HERE_M}; return true;
    default: return false;
    }
}

// Place functions: tag, then the place reference, then (for some) one expression.
bool placeTag(NodeKind kind, uint8_t& tag, bool& withArg) {
    // The first six kinds return early with withArg still false. The other six break out of the
    // switch to set it true. For example, N_EXITCOUNT gives E_EXITCOUNT with no argument, and
    // N_EXITNAME gives E_EXITNAME with one.
    withArg = false;
    switch (kind) {
    case N_EXITCOUNT: tag = E_EXITCOUNT; return true;
    case N_REGIONOF: tag = E_REGIONOF; return true;
    case N_ROOMTITLE: tag = E_ROOMTITLE; return true;
    case N_ITEMCOUNT: tag = E_ITEMCOUNT; return true;
    case N_NPCCOUNT: tag = E_NPCCOUNT; return true;
    case N_ENEMYCOUNT: tag = E_ENEMYCOUNT; return true;
    case N_EXITNAME: tag = E_EXITNAME; break;
    case N_EXITTO: tag = E_EXITTO; break;
    case N_EXITOPEN: tag = E_EXITOPEN; break;
    case N_ITEMNAME: tag = E_ITEMNAME; break;
    case N_NPCNAME: tag = E_NPCNAME; break;
    case N_ENEMYNAME: tag = E_ENEMYNAME; break;
    default: return false;
    }
    withArg = true;
    return true;
}

// Operators whose operands are plain expressions: tag and operand count (1 to 3).
bool plainTag(NodeKind kind, uint8_t& tag, int& arity) {
    // The arity tells bcExpr which of a, b and c() to write. arity is only assigned when the
    // result is true.
    switch (kind) {
    case N_NOT: tag = E_NOT; arity = 1; return true;
    case N_AND: tag = E_AND; arity = 2; return true;
    case N_OR: tag = E_OR; arity = 2; return true;
    case N_IFEXPR: tag = E_IF; arity = 3; return true;
    case N_CHANCE: tag = E_CHANCE; arity = 1; return true;
    case N_TONUMBER: tag = E_TONUMBER; arity = 1; return true;
    case N_ISNUMBER: tag = E_ISNUMBER; arity = 1; return true;
    case N_ISINT: tag = E_ISINT; arity = 1; return true;
    case N_HAS_FLAG: tag = E_HAS_FLAG; arity = 1; return true;
    case N_CONTAINS: tag = E_CONTAINS; arity = 2; return true;
    case N_SUBSTR: tag = E_SUBSTR; arity = 3; return true;
    case N_IN: tag = E_IN; arity = 2; return true;
    case N_SPLIT: tag = E_SPLIT; arity = 2; return true;
    case N_JOIN: tag = E_JOIN; arity = 2; return true;
    case N_AT: tag = E_AT; arity = 2; return true;
    case N_APPEND: tag = E_APPEND; arity = 2; return true;
    case N_REPLACE: tag = E_REPLACE; arity = 3; return true;
    default: return false;
    }
}

// Writes every expression of the list but the last and returns the last (null when
// the list is empty), after the count.
const Node* listButLast(Out& out, const Node* owner, const char* thing, const char* what, const char* advice) {
    // The count always goes first, even for an empty list, so the reader knows how many
    // expressions follow. With three items, the count 3 and items 0 and 1 are written here, and
    // item 2 is returned for bcExpr's loop.
    const NodeList& items = owner->items;
    bcCount(out, items.size(), owner, thing, what, advice);
    if (items.empty()) return nullptr;
    for (size_t i = 0; i + 1 < items.size(); i++) bcExpr(out, items[i]);
    return items.back();
}

}  // namespace

// Pre-order: the tag, then the operands in order. Every operand but the last
// expression is written by recursion; the last one is continued by the loop, so a long
// chain nested through last operands does not deepen the recursion.
void bcExpr(Out& out, const Node* n) {
    ByteBuf& b = out.buf;
    for (;;) {
        // A missing operand still writes a tag, E_NONE, so every operand slot in the stream starts
        // with one tag byte.
        if (!n) {
            bb_u8(b, E_NONE);
            return;
        }
        if (n->line > 0) out.at = n;
        // When `last` is still null after a case breaks, the next pass writes E_NONE for it.
        const Node* last = nullptr;  // written by the next pass of the loop
        RefTags refTags;
        uint8_t tag;
        int arity;
        bool withArg;
        if (nameRefTags(n->kind, refTags)) {
            // Member form: the name, then the index expression b. Plain form: the name, then
            // dynName, which may be null and so written as E_NONE.
            if (n->b) {
                bb_u8(b, refTags.member);
                bcRef(out, n->name);
                last = n->b;
            } else {
                bb_u8(b, refTags.plain);
                bcRef(out, n->name);
                last = n->dynName();
            }
        } else if (placeTag(n->kind, tag, withArg)) {
            bb_u8(b, tag);
            bcRef(out, n->place());
            // With an argument, dynPlace is written by recursion and the argument a continues the
            // loop. Without one, dynPlace is itself the last operand.
            if (withArg) {
                bcExpr(out, n->dynPlace());
                last = n->a;
            } else {
                last = n->dynPlace();
            }
        } else if (plainTag(n->kind, tag, arity)) {
            bb_u8(b, tag);
            if (arity >= 2) bcExpr(out, n->a);
            if (arity >= 3) bcExpr(out, n->b);
            // For N_IFEXPR (arity 3), a and b are written by recursion and c() is looped. For
            // N_AND (arity 2), a is recursed and b is looped. For N_NOT, a is looped with nothing
            // recursed.
            last = arity == 1 ? n->a : arity == 2 ? n->b : n->c();
        } else {
            switch (n->kind) {
            case N_NUMBER:
                // A literal written with a fraction or an exponent keeps its real flag.
                bb_u8(b, n->isFloat ? E_REAL : E_NUMBER);
                bb_real(b, n->number);
                return;
            case N_STRING:
                bb_u8(b, E_TEXT);
                bcRef(out, n->text);
                return;
            case N_TRUTH:
                bb_u8(b, E_TRUTH);
                // A truth value takes one byte, 1 or 0, after its tag.
                bb_u8(b, n->truth ? 1 : 0);
                return;
            case N_NAME:
                bb_u8(b, E_NAME);
                bcRef(out, n->name);
                return;
            case N_BINOP:
                bb_u8(b, E_BINOP);
                // The operator byte comes before both operands. The left operand is recursed and
                // the right one continues the loop.
                bb_u8(b, binopIndex(n->op));
                bcExpr(out, n->a);
                last = n->b;
                break;
            case N_RANDOM: {
                // Three shapes. With neither operand, only E_RANDOM0 is written. With one operand
                // (a, or b when a is null), the output is E_RANDOM, that expression, then 0. With
                // both, it is E_RANDOM, a, 1, then b. The flag byte tells the reader whether a
                // second expression follows.
                const Node* first = n->a ? n->a : n->b;
                const Node* second = n->a ? n->b : nullptr;
                if (!first) {
                    bb_u8(b, E_RANDOM0);
                    return;
                }
                bb_u8(b, E_RANDOM);
                bcExpr(out, first);
                bb_u8(b, second ? 1 : 0);
                if (!second) return;
                last = second;
                break;
            }
            case N_ONEOF:
                bb_u8(b, E_ONEOF);
                // An empty list has written the tag and a count of 0 and nothing else, so the
                // expression ends there.
                last = listButLast(out, n, "oneof(...)", "choices", "pick among fewer, or from a list with at()");
                if (!last) return;
                break;
            case N_LIST:
                bb_u8(b, E_LIST);
                last = listButLast(out, n, "list", "elements", kListAdvice);
                if (!last) return;
                break;
            case N_CALL:
                bb_u8(b, E_CALL);
                bcRef(out, n->name);
                last = listButLast(out, n, "call", "arguments", "pass a list instead");
                if (!last) return;
                break;
            case N_NPCIN:
                // The person (plain or member form), then the place.
                bb_u8(b, n->b ? E_NPCIN_M : E_NPCIN);
                bcRef(out, n->name);
                // The index or dynName is written here in full, because the place expression
                // dynPlace is the one carried by the loop.
                bcExpr(out, n->b ? n->b : n->dynName());
                bcRef(out, n->place());
                last = n->dynPlace();
                break;
            case N_SUBSCRIPT:
                // Two subscripts give E_SUBSCRIPT2 with a recursed and b looped. One subscript
                // gives E_SUBSCRIPT with a looped.
                if (n->b) {
                    bb_u8(b, E_SUBSCRIPT2);
                    bcRef(out, n->name);
                    bcExpr(out, n->a);
                    last = n->b;
                } else {
                    bb_u8(b, E_SUBSCRIPT);
                    bcRef(out, n->name);
                    last = n->a;
                }
                break;
            case N_INDEX:
                bb_u8(b, E_INDEX);
                bcRef(out, n->name);
                bcExpr(out, n->a);
                last = n->b;
                break;
            case N_FLAGREF:
                // The tag depends on the highest operand present, with c() checked first. With a,
                // b and c() the tag is E_FLAGREF2; with a and b it is E_FLAGREF1; with only a it
                // is E_FLAGREF. The operands follow in order, and the highest continues the loop.
                if (n->c()) {
                    bb_u8(b, E_FLAGREF2);
                    bcExpr(out, n->a);
                    bcExpr(out, n->b);
                    last = n->c();
                } else if (n->b) {
                    bb_u8(b, E_FLAGREF1);
                    bcExpr(out, n->a);
                    last = n->b;
                } else {
                    bb_u8(b, E_FLAGREF);
                    last = n->a;
                }
                break;
            case N_MATH1:
                bb_u8(b, E_MATH1);
                // The node's number, cast to one byte, is written as a selector right after the
                // tag. N_MATH2, N_TEXT1 and N_PAD do the same.
                bb_u8(b, static_cast<uint8_t>(n->number));
                last = n->a;
                break;
            case N_MATH2:
                bb_u8(b, E_MATH2);
                bb_u8(b, static_cast<uint8_t>(n->number));
                bcExpr(out, n->a);
                last = n->b;
                break;
            case N_TEXT1:
                bb_u8(b, E_TEXT1);
                bb_u8(b, static_cast<uint8_t>(n->number));
                last = n->a;
                break;
            case N_PAD:
                bb_u8(b, E_PAD);
                bb_u8(b, static_cast<uint8_t>(n->number));
                bcExpr(out, n->a);
                last = n->b;
                break;
            case N_EQUIPPED:
            case N_ROOMOF:
                // Both kinds share one layout: the name, b written in full, then dynName continued
                // by the loop.
                bb_u8(b, n->kind == N_EQUIPPED ? E_EQUIPPED : E_ROOMOF);
                bcRef(out, n->name);
                bcExpr(out, n->b);
                last = n->dynName();
                break;
            case N_IS_HERE:
                bb_u8(b, E_IS_HERE);
                bcRef(out, n->name);
                last = n->b;
                break;
            case N_MEMBER_HERE:
                bb_u8(b, E_MEMBER_HERE);
                bcRef(out, n->name);
                return;
            case N_FIELD:
                bb_u8(b, E_FIELD);
                bcRef(out, n->name);
                bcRef(out, n->text);
                bcExpr(out, n->b);
                last = n->dynName();
                break;
            case N_SIZE:
                // A group form (with a) has only its operand after the tag. A named form writes
                // selector byte 0, then the name, and has no further operand.
                if (n->a) {
                    bb_u8(b, E_GROUPSIZE);
                    last = n->a;
                    break;
                }
                bb_u8(b, E_SIZE);
                bb_u8(b, 0);
                bcRef(out, n->name);
                return;
            case N_ROWSCOLS:
                bb_u8(b, E_SIZE);
                // The selector is shifted up by one so it never takes 0, which marks the plain
                // N_SIZE form. Number 0 is written as 1, and 1 as 2.
                bb_u8(b, static_cast<uint8_t>(n->number + 1));
                bcRef(out, n->name);
                return;
            default:
                // Reached by any kind that no table or case above handles.
                emitInternalError("expression", n->kind);
            }
        }
        // The last operand is written by the next pass instead of a recursive call. A deep
        // right-nested chain such as a+(b+(c+…)) therefore uses constant stack.
        n = last;
    }
}

// Unlike listButLast, every expression here is written by recursion. The count is written even
// when the list is empty.
void bcExprList(Out& out, const NodeList& exprs, const Node* owner, const char* thing, const char* what) {
    bcCount(out, exprs.size(), owner, thing, what, nullptr);
    for (const Node* e : exprs) bcExpr(out, e);
}

// Follows the same pattern as bcExpr. Elements of a list but the last are recursed, and the last
// continues the loop, so lists nested in last position do not deepen the stack.
void bcFlagLiteral(Out& out, const Node* n) {
    ByteBuf& b = out.buf;
    for (;;) {
        if (!n) {
            // No starting value: the number 0.
            bb_u8(b, FL_NUMBER);
            bb_real(b, 0);
            return;
        }
        switch (n->kind) {
        case N_NUMBER:
            bb_u8(b, n->isFloat ? FL_REAL : FL_NUMBER);
            bb_real(b, n->number);
            return;
        case N_STRING:
            bb_u8(b, FL_TEXT);
            bcRef(out, n->text);
            return;
        case N_LIST:
            bb_u8(b, FL_LIST);
            // When packed literals are present, they alone are written and `items` is not looked
            // at.
            if (n->ext && !n->ext->lits.empty()) {
                // Packed plain elements, written as their nodes would be.
                const ThinList<PackedLit>& lits = n->ext->lits;
                bcCount(out, lits.size(), n, "list", "elements", kListAdvice);
                for (const PackedLit& lit : lits) {
                    if (lit.kind == N_NUMBER) {
                        bb_u8(b, lit.isFloat ? FL_REAL : FL_NUMBER);
                        bb_real(b, lit.number);
                    } else if (lit.kind == N_STRING) {
                        bb_u8(b, FL_TEXT);
                        bcRef(out, lit.text);
                    } else {
                        bb_u8(b, FL_TRUTH);
                        bb_u8(b, lit.truth ? 1 : 0);
                    }
                }
                return;
            }
            // For a node list the count comes first. An empty list stops after it.
            bcCount(out, n->items.size(), n, "list", "elements", kListAdvice);
            if (n->items.empty()) return;
            for (size_t i = 0; i + 1 < n->items.size(); i++) bcFlagLiteral(out, n->items[i]);
            n = n->items.back();
            break;
        default:
            // Every other kind is written as a truth value read from n->truth.
            bb_u8(b, FL_TRUTH);
            bb_u8(b, n->truth ? 1 : 0);
            return;
        }
    }
}

// Only the "at" form carries a place reference and an expression after its tag.
void bcWhere(Out& out, const Node* n) {
    Str w = n->where();
    if (w == "room") {
        bb_u8(out.buf, WHERE_ROOM);
    } else if (w == "vehicle") {
        bb_u8(out.buf, WHERE_VEHICLE);
    } else if (w == "at") {
        bb_u8(out.buf, WHERE_PLACE);
        bcRef(out, n->place());
        bcExpr(out, n->dynPlace());
    } else {
        // "inventory", and a missing where-clause.
        bb_u8(out.buf, WHERE_INVENTORY);
    }
}

void bcStmts(Out& out, const NodeList& stmts) {
    // There is no owner node here, so the count is passed a null owner.
    bcCount(out, stmts.size(), nullptr, "block", "statements", "move some of them into a proc");
    for (const Node* s : stmts) bcStmt(out, s);
}

void bcBlockOrNull(Out& out, const Node* block) {
    if (!block) {
        bb_u8(out.buf, 0);
        return;
    }
    // A presence byte comes first: 0 with nothing after it, or 1 followed by the count and the
    // statements.
    bb_u8(out.buf, 1);
    bcStmts(out, block->items);
}

namespace {

// The head of a statement on a name reference: the member form (ref name, expr
// index) or the plain form (ref name, expr kind argument).
void stmtRef(Out& out, const Node* n, uint8_t plain, uint8_t member) {
    // Choosing between the two tags works as in bcExpr: the member form when b is present, and the
    // plain form with dynName otherwise.
    bb_u8(out.buf, n->b ? member : plain);
    bcRef(out, n->name);
    bcExpr(out, n->b ? n->b : n->dynName());
}

// The subscripts of a set through a subscript list: the count, then the first, the
// second (when there is one) and the rest, in order.
void subscriptList(Out& out, const Node* first, const Node* second, const NodeList& rest) {
    // The count covers every subscript written. A first and a second subscript plus two in `rest`
    // give a count of 4, then the four expressions in that order.
    bcCount(out, 1 + (second ? 1 : 0) + rest.size(), nullptr, "assignment", "subscripts", nullptr);
    bcExpr(out, first);
    if (second) bcExpr(out, second);
    for (const Node* sub : rest) bcExpr(out, sub);
}

void noteAssignment(Out& out, Str name) {
    // The out flags record whether the game assigns these built-in names. bcStmt also sets
    // sawHpChange for heal and hurt.
    if (name == "score" || name == "maxscore") out.sawScoreWrite = true;
    if (name == "hp" || name == "maxhp") out.sawHpChange = true;
}

}  // namespace

void bcStmt(Out& out, const Node* n) {
    ByteBuf& b = out.buf;
    if (!n) emitInternalError("statement", -1);
    if (n->line > 0) out.at = n;
    switch (n->kind) {
    case N_SET:
        noteAssignment(out, n->name);
        // The deep form writes every subscript after a count. The others have fixed layouts:
        // S_SET2 takes b and c(), S_SET1 takes b, and S_SET takes none. In all four, the value a
        // comes last.
        if (n->deep || !n->items.empty()) {
            // More subscripts than the flag has dimensions: the extra ones reach
            // into the list held in the slot.
            bb_u8(b, S_SET_DEEP);
            bcRef(out, n->name);
            subscriptList(out, n->b, n->c(), n->items);
        } else if (n->c()) {
            bb_u8(b, S_SET2);
            bcRef(out, n->name);
            bcExpr(out, n->b);
            bcExpr(out, n->c());
        } else if (n->b) {
            bb_u8(b, S_SET1);
            bcRef(out, n->name);
            bcExpr(out, n->b);
        } else {
            bb_u8(b, S_SET);
            bcRef(out, n->name);
        }
        bcExpr(out, n->a);
        return;
    case N_SET_FLAGREF:
        // b is the flag reference expression. With c() present, c(), d() and items are its
        // subscripts in a counted list.
        if (n->c()) {
            bb_u8(b, S_SET_FLAGREF_DEEP);
            bcExpr(out, n->b);
            subscriptList(out, n->c(), n->d(), n->items);
        } else {
            bb_u8(b, S_SET_FLAGREF);
            bcExpr(out, n->b);
        }
        bcExpr(out, n->a);
        return;
    case N_SET_FIELD:
        // Order: the name, the field text, b, dynName, then the value a.
        bb_u8(b, S_SET_FIELD);
        bcRef(out, n->name);
        bcRef(out, n->text);
        bcExpr(out, n->b);
        bcExpr(out, n->dynName());
        bcExpr(out, n->a);
        return;
    case N_SET_COUNT:
        stmtRef(out, n, S_SET_COUNT, S_SET_COUNT_M);
        bcExpr(out, n->a);
        return;
    case N_SET_COUNT_HERE:
        stmtRef(out, n, S_SET_COUNT_HERE, S_SET_COUNT_HERE_M);
        bcExpr(out, n->a);
        return;
    case N_SET_EHP:
        stmtRef(out, n, S_SET_EHP, S_SET_EHP_M);
        bcExpr(out, n->a);
        return;
    case N_SET_MAXEHP:
        stmtRef(out, n, S_SET_MAXEHP, S_SET_MAXEHP_M);
        bcExpr(out, n->a);
        return;
    case N_LET:
        bb_u8(b, S_LET);
        bcRef(out, n->name);
        bcExpr(out, n->a);
        return;
    case N_PRINT:
        bb_u8(b, S_PRINT);
        bcExpr(out, n->a);
        return;
    case N_FINISH:
        bb_u8(b, S_FINISH);
        bcExpr(out, n->a);
        return;
    case N_HEAL:
    case N_HURT:
        out.sawHpChange = true;
        bb_u8(b, n->kind == N_HEAL ? S_HEAL : S_HURT);
        bcExpr(out, n->a);
        return;
    case N_IF:
        // The condition comes first, then the then-block. A missing block is written as a count of
        // zero. A presence byte says whether an else-block follows.
        bb_u8(b, S_IF);
        bcExpr(out, n->a);
        bcStmts(out, stmtsOf(n->b));
        bb_u8(b, n->c() ? 1 : 0);
        if (n->c()) bcStmts(out, n->c()->items);
        return;
    case N_REPEAT:
    case N_WHILE:
        bb_u8(b, n->kind == N_REPEAT ? S_REPEAT : S_WHILE);
        bcExpr(out, n->a);
        bcStmts(out, stmtsOf(n->b));
        return;
    case N_BREAK: bb_u8(b, S_BREAK); return;
    case N_CONTINUE: bb_u8(b, S_CONTINUE); return;
    case N_REFUSE: bb_u8(b, S_REFUSE); return;
    case N_DISEMBARK: bb_u8(b, S_DISEMBARK); return;
    case N_RESET_TURN: bb_u8(b, S_RESET_TURN); return;
    case N_RESET_ELAPSED: bb_u8(b, S_RESET_ELAPSED); return;
    case N_RETURN:
        bb_u8(b, S_RETURN);
        // A presence byte tells the reader whether a value expression follows.
        bb_u8(b, n->a ? 1 : 0);
        if (n->a) bcExpr(out, n->a);
        return;
    case N_PASS:
        bb_u8(b, S_PASS);
        bcExpr(out, n->a);
        return;
    case N_SPAWN:
        stmtRef(out, n, S_SPAWN, S_SPAWN_M);
        bcWhere(out, n);
        return;
    case N_REMOVE:
        stmtRef(out, n, S_REMOVE, S_REMOVE_M);
        bcWhere(out, n);
        // After the where-clause comes one byte taken from n->truth.
        bb_u8(b, n->truth ? 1 : 0);
        return;
    case N_REMOVE_ALL:
        bb_u8(b, S_REMOVE_ALL);
        bcWhere(out, n);
        return;
    case N_MOVE: {
        stmtRef(out, n, S_MOVE, S_MOVE_M);
        bcRef(out, n->place());
        bcExpr(out, n->dynPlace());
        Str w = n->where();
        // Unlike bcWhere, any other word is written as WHERE_PLACE and no place reference follows
        // it. The place reference and its expression were already written just above.
        uint8_t where = w == "room" ? WHERE_ROOM
                        : w == "inventory" ? WHERE_INVENTORY
                        : w == "vehicle" ? WHERE_VEHICLE
                                         : WHERE_PLACE;  // a named place, or none
        bb_u8(b, where);
        return;
    }
    case N_GOTO:
        bb_u8(b, S_GOTO);
        bcRef(out, n->name);
        bcExpr(out, n->dynPlace());
        // The name comes first, then the dynamic place expression, then the place index
        // expression. Either expression can be null and so be written as E_NONE.
        bcExpr(out, n->placeIndex());
        return;
    case N_PLAY:
        bb_u8(b, S_PLAY);
        bcRef(out, n->name);
        return;
    case N_DO:
        bb_u8(b, S_DO);
        bcRef(out, n->name);
        bcExprList(out, n->items, n, "call", "arguments");
        return;
    case N_PROVOKE:
        stmtRef(out, n, S_PROVOKE, S_PROVOKE_M);
        return;
    case N_BOARD:
        stmtRef(out, n, S_BOARD, S_BOARD_M);
        return;
    case N_EQUIP:
    case N_UNEQUIP:
        // The name, then dynName, then b, all written in full.
        bb_u8(b, n->kind == N_EQUIP ? S_EQUIP : S_UNEQUIP);
        bcRef(out, n->name);
        bcExpr(out, n->dynName());
        bcExpr(out, n->b);
        return;
    case N_OPEN_EXIT:
        bb_u8(b, S_OPEN_EXIT);
        bcRef(out, n->name);
        bcRef(out, n->place());
        bcExpr(out, n->dynPlace());
        return;
    case N_CLOSE_EXIT:
        bb_u8(b, S_CLOSE_EXIT);
        bcRef(out, n->name);
        return;
    case N_SHUFFLE:
        bb_u8(b, S_SHUFFLE);
        bcRef(out, n->name);
        return;
    case N_GROW:
        bb_u8(b, S_GROW);
        bcRef(out, n->name);
        return;
    case N_SORT:
        bb_u8(b, S_SORT);
        bcRef(out, n->name);
        bcRef(out, n->place());
        return;
    case N_HELP_SHOWHIDE:
        bb_u8(b, S_HELP);
        // The flag byte is 1 for any nonzero number and 0 for zero.
        bb_u8(b, n->number != 0 ? 1 : 0);
        // Without an expression in a, the word is held in the name. Writing E_TEXT by hand gives
        // the reader an expression in both cases.
        if (!n->a && n->name.data()) {
            // A bare word is a text literal.
            bb_u8(b, E_TEXT);
            bcRef(out, n->name);
        } else {
            bcExpr(out, n->a);
        }
        return;
    default:
        // Any statement kind not listed above ends here.
        emitInternalError("statement", n->kind);
    }
}
