// Expression checks: the static rules on every expression, and the rewrites that leave
// only node kinds the emitter encodes (enum members, record fields, sizes, rows and
// columns, "means", fresh records, hull-room names, value subscripts).
#include <cmath>
#include <string>

#include "compiler/check/ctx.h"
#include "compiler/passes.h"

namespace {

// Declared ahead of the checks below because several of them rewrite the node they were given and
// then hand it back to checkKind, so the new kind gets its own checks.
void checkKind(CheckCtx& ctx, Node* node);

// Lets callers pass optional children such as b, c() or list items without testing them for null
// first.
void chk(CheckCtx& ctx, Node* e) {
    if (e) checkExpr(ctx, e);
}

// A member number written out in a hull room's name; one no series can have becomes -1,
// as in a place written the same way.
long long memberNumber(double v) {
    // Values that are not finite or lie outside ±1e15 map to -1 before the cast, so the conversion
    // always stays within long long. Other values are truncated toward zero: 3.0 gives 3 and 2.7
    // gives 2.
    if (!std::isfinite(v) || v < -1e15 || v > 1e15) return -1;
    return static_cast<long long>(v);
}

// Turns the node into a whole-number literal in place (keeping its position).
void becomeNumber(Node* node, double value) {
    // Every operand, name, text and list is cleared, so no later check or the emitter finds
    // leftovers of the old kind. The line and file fields are left as they were.
    node->kind = N_NUMBER;
    node->number = value;
    node->isFloat = false;
    node->name = Str();
    node->text = Str();
    node->a = node->b = nullptr;
    node->c() = nullptr;
    node->dynName() = nullptr;
    node->items.clear();
}

// Gives false when the name is not a series at all.
bool seriesOfKind(const CheckCtx& ctx, Str name, int kind) {
    const SeriesEntry* s = ctx.seriesOf(name);
    return s && s->kind == kind;
}

// Turns a "means" test into one of six concrete kinds, chosen by the truth flag (the "other" form)
// and by what the name refers to. A person is tested first, then a creature, then an item, so a
// name declared as more than one of these takes the earlier kind.
void checkMeans(CheckCtx& ctx, Node* node) {
    bool other = node->truth;
    int itemKind = other ? N_OTHER_IS : N_NOUN_IS;
    int npcKind = other ? N_OTHER_IS_NPC : N_NOUN_IS_NPC;
    int enemyKind = other ? N_OTHER_IS_ENEMY : N_NOUN_IS_ENEMY;
    int kind = -1;
    Str x = node->name;
    // In the dynamic form the name is the keyword itself. The expression after it was already
    // checked by checkExpr before dispatch.
    if (node->dynName()) {
        if (x == "item")
            kind = itemKind;
        else if (x == "npc")
            kind = npcKind;
        else if (x == "enemy")
            kind = enemyKind;
        else {
            semErr(node, "\"means\" asks about an item, a person or a creature, and \"%s(...)\" names none of those", x);
            return;
        }
    } else if (ctx.isNpc(x) || seriesOfKind(ctx, x, N_NPC)) {
        kind = npcKind;
    } else if (ctx.isEnemy(x) || seriesOfKind(ctx, x, N_ENEMY)) {
        kind = enemyKind;
    } else if (isItemName(ctx, x) || seriesOfKind(ctx, x, N_ITEM)) {
        kind = itemKind;
    } else {
        if (ctx.find(N_ROOM, x) || ctx.find(N_QUESTION, x) || ctx.find(N_SCENE, x))
            semErr(node, "\"means\" asks whether the player named an item, a person or a creature, and \"%s\" is none of those", x);
        else
            semErr(node, "\"means\" asks about an item, a person or a creature, and nothing called \"%s\" is declared", x);
        // Even when the name is refused, the optional kind argument is still checked for its own
        // errors.
        chk(ctx, node->b);
        return;
    }
    node->kind = static_cast<NodeKind>(kind);
    // The other/noun distinction now lives in the kind, so the flag is cleared.
    node->truth = false;
    checkKind(ctx, node);  // the kind argument, if any, is checked already
}

void checkRoomof(CheckCtx& ctx, Node* node) {
    // For a dynamic name, the whole check is the expression that checkExpr already visited.
    if (node->dynName()) return;
    Str x = node->name;
    // A subscript means a series member. The index is validated against the series, and then the
    // index expression itself is checked.
    if (node->b) {
        checkSeriesIndex(ctx, node);
        checkExpr(ctx, node->b);
        return;
    }
    if (isPlaceableThing(ctx, x)) return;
    // A series named without a subscript is reported, and the message is given the series length.
    if (const SeriesEntry* s = ctx.seriesOf(x)) return seriesSubscriptErr(node, x, s->len);
    semErr(node, "\"roomof\" names no item, person, creature or vehicle called \"%s\"", x);
}

// Same rules as roomof, except that there is no early exit for a dynamic name.
void checkIsHere(CheckCtx& ctx, Node* node) {
    Str x = node->name;
    if (node->b) {
        checkSeriesIndex(ctx, node);
        checkExpr(ctx, node->b);
        return;
    }
    if (isPlaceableThing(ctx, x)) return;
    if (const SeriesEntry* s = ctx.seriesOf(x)) return seriesSubscriptErr(node, x, s->len);
    semErr(node, "\"%s is here\" names no item, person, creature or vehicle", x);
}

// A call to a record name with no arguments becomes a list literal of that record's fresh values.
// Any other call must name a proc, take the right number of arguments, and return a value
// somewhere in its body.
void checkCall(CheckCtx& ctx, Node* node) {
    Str f = node->name;
    if (Node* rec = ctx.find(N_RECORD, f)) {
        if (node->items.empty()) {
            Node* fresh = recordFresh(rec);
            node->kind = N_LIST;
            node->name = Str();
            // When recordFresh yields nothing, the list is left empty.
            node->items = fresh ? fresh->items : NodeList();
            checkKind(ctx, node);
            return;
        }
        semErr(node, "\"%s()\" is a fresh %s and takes nothing — set its fields after it", f, f);
        for (size_t i = 0; i < node->items.size(); i++) chk(ctx, node->items[i]);
        return;
    }
    needProc(ctx, node);
    Node* proc = ctx.find(N_PROC, f);
    // needProc has already reported an undeclared name.
    if (!proc) return;
    // The scan result is memoised per proc node, so a proc called from many places is walked only
    // once.
    auto memo = ctx.procReturns.find(proc);
    bool returns;
    if (memo != ctx.procReturns.end()) {
        returns = memo->second;
    } else {
        returns = false;
        // Only the proc's own statements are searched, though nodeReturnsAValue descends into each
        // of them.
        for (Node* st : proc->items)
            if (nodeReturnsAValue(st)) {
                returns = true;
                break;
            }
        ctx.procReturns.emplace(proc, returns);
    }
    if (!returns)
        semErr(node, "\"%s\" never returns a value, so it cannot be used as one — give it a \"return <expression>\", or call it with \"do\"",
               f);
}

void checkSubscript(CheckCtx& ctx, Node* node) {
    Str x = node->name;
    bool holdsOne = ctx.isLocalOrParam(x) || isBuiltinName(x);  // "reply" is a built-in name
    // Two subscripts on a single value are refused. Both index expressions are still checked.
    if (node->b && holdsOne) {
        semErr(node, "\"%s\" holds one value, so it has no rows and columns", x);
        chk(ctx, node->a);
        chk(ctx, node->b);
        return;
    }
    const FlagInfo* f = ctx.flagOf(x);
    // A flag with slots, a flag given two subscripts, or a name that neither is a flag nor holds
    // one value all go to checkIndex as a slot lookup.
    if ((f && f->hasSlots()) || (f && node->b) || (!f && !holdsOne)) {
        checkIndex(ctx, node, node->b, false);
        chk(ctx, node->a);
        chk(ctx, node->b);
        return;
    }
    // A one-value flag, a local, a parameter or a built-in value: index into the value.
    if (!node->resolved) {
        if (Node* rec = recordOfName(ctx, x)) {
            semErr(node, "\"%s\" holds one \"%s\", so [...] names nothing in it — write \"%s.<field>\" for a field, or declare slots as \"flag %s[n] of %s\" for a table of them",
                   x, rec->name, x, x, rec->name);
            chk(ctx, node->a);
            return;
        }
    }
    // Rewrites x[i] into an index on the plain value x. For example, s[2] with s a local becomes
    // INDEX(NAME s, 2), and checkKind then checks the name and the index.
    Node* value = node_new(N_NAME);
    value->name = x;
    value->line = node->line;
    value->file = node->file;
    node->kind = N_INDEX;
    Node* sub = node->a;
    node->a = value;
    node->b = sub;
    checkKind(ctx, node);
}

void checkIndexExpr(CheckCtx& ctx, Node* node) {
    Node* e = node->a;
    // Only an inner subscript with a single index and a literal name qualifies for folding.
    if (e && e->kind == N_SUBSCRIPT && !e->b && !e->dynName()) {
        const FlagInfo* f = ctx.flagOf(e->name);
        // (t[i])[j] on a table flag t is folded into the two-subscript form t[i][j]. It takes the
        // inner node's position and resolved mark and is checked again as a subscript.
        if (f && f->isTable()) {
            Node* j = node->b;
            node->kind = N_SUBSCRIPT;
            node->name = e->name;
            node->line = e->line;
            node->file = e->file;
            node->resolved = e->resolved;
            node->a = e->a;
            node->b = j;
            checkKind(ctx, node);
            return;
        }
    }
    chk(ctx, node->a);
    chk(ctx, node->b);
}

// A number of 0 asks for rows (len1), and any other number asks for columns (len2). For flag
// t[3][4], rows(t) becomes 3 and columns(t) becomes 4.
void checkRowsCols(CheckCtx& ctx, Node* node) {
    Str x = node->name;
    const FlagInfo* f = ctx.flagOf(x);
    if (!f) return undeclaredErr(node, "flag with rows and columns", x);
    switch (f->shape) {
    case FS_GROW_ROW:
        semErr(node, "\"%s\" is a row the game grows, so size(%s) is how many it holds", x, x);
        break;
    // A table the game grows has no fixed size, so it stays an expression for run time.
    case FS_GROW_TABLE: break;
    case FS_SCALAR:
        semErr(node, "\"%s\" is one flag, so it has no rows and columns — declare it as \"flag %s[rows][columns] = ...\" for a table",
               x, x);
        break;
    case FS_TABLE: becomeNumber(node, static_cast<double>(node->number == 0 ? f->len1 : f->len2)); break;
    case FS_ROW:
        semErr(node, "\"%s\" has %d slots in one row, so size(%s) is how many it holds", x, static_cast<int>(f->len1), x);
        break;
    }
}

void checkText1(CheckCtx& ctx, Node* node) {
    Node* e = node->a;
    // Number 0 is the length() form. A bare, non-dynamic name may stand for a collection rather
    // than a value.
    if (node->number == 0 && e && e->kind == N_NAME && !e->dynName()) {
        Str x = e->name;
        const FlagInfo* f = ctx.flagOf(x);
        bool counted = ctx.seriesOf(x) || (f && f->hasSlots());
        // A local, parameter or built-in name shadows a series or flag of the same name, so
        // length() of it stays the length of its value.
        if (counted && !ctx.isLocalOrParam(x) && !isBuiltinName(x)) {
            if (f && f->isTable()) {
                semErr(node, "\"%s\" has rows and columns, so length() cannot say how many — ask for rows(%s) or columns(%s)",
                       x, x, x);
                return;
            }
            // Length of a series or of a one-row flag is its slot count, so the node becomes a
            // size query and is sized by checkSize.
            node->kind = N_SIZE;
            node->name = x;
            node->a = nullptr;
            node->number = 0;
            checkSize(ctx, node);
            return;
        }
    }
    chk(ctx, e);
}

void checkMemberHere(CheckCtx& ctx, Node* node) {
    Str x = node->name;
    if (const SeriesEntry* s = ctx.seriesOf(x)) {
        // Only series of creatures or vehicles are accepted. Other series are refused, while the
        // node itself is left as written.
        if (s->kind != N_ENEMY && s->kind != N_VEHICLE)
            semErr(node, "\"%s\" names people, and member_here() asks about creatures and vehicles", x);
        return;
    }
    semErr(node, "\"%s\" is not a series, so it has no member here", x);
}

// True only for a bare, non-dynamic name reference with exactly this name.
bool isPlainName(const Node* n, Str name) { return n && n->kind == N_NAME && !n->dynName() && n->name == name; }

void checkBinop(CheckCtx& ctx, Node* node) {
    Str op = node->op;
    // "+" has no verb because it joins text. Only the other four arithmetic operators refuse an
    // operand that is surely text.
    const char* verb = op == "-"   ? "subtracted from"
                       : op == "*" ? "multiplied"
                       : op == "/" ? "divided"
                       : op == "%" ? "taken a remainder of"
                                   : nullptr;
    if (verb && (certainlyText(node->a) || certainlyText(node->b)))
        semErr(node, "\"%s\" has text on one side, and text cannot be %s — if a sum belongs inside a sentence, put brackets round it: \"a \" + (x - 1)",
               op, verb);
    if (op == "==" || op == "!=") {
        Node* lit = nullptr;
        Node* other = nullptr;
        // An empty string literal is never looked up, so comparing against empty text passes
        // unchecked.
        if (node->a && node->a->kind == N_STRING && !node->a->text.empty()) {
            lit = node->a;
            other = node->b;
        } else if (node->b && node->b->kind == N_STRING && !node->b->text.empty()) {
            lit = node->b;
            other = node->a;
        }
        if (lit && other) {
            Str s = lit->text;
            // When the literal is compared with a value that reads an id, the literal must name
            // something declared of that sort.
            bool readsRoom = isPlainName(other, "playerroom") || other->kind == N_ROOMOF;
            if (readsRoom) {
                // playerroom and roomof() read the id of a room or of a question.
                if (!ctx.find(N_ROOM, s) && !ctx.find(N_QUESTION, s))
                    semErr(node, "no room named \"%s\" — \"%s\" reads a room id", s,
                           other->kind == N_ROOMOF ? "roomof" : "playerroom");
            } else if (isPlainName(other, "playerregion")) {
                if (!ctx.find(N_REGION, s))
                    semErr(node, "no region named \"%s\" — \"playerregion\" reads a region id", s);
            } else if (isPlainName(other, "playervehicle")) {
                if (!ctx.find(N_VEHICLE, s))
                    semErr(node, "no vehicle named \"%s\" — \"playervehicle\" reads a vehicle id, and \"aboard(<vehicle>)\" is the readable way to write this",
                           s);
            }
        }
    }
    // Both operands are checked whatever the comparison found.
    chk(ctx, node->a);
    chk(ctx, node->b);
}

void checkKind(CheckCtx& ctx, Node* node) {
    switch (node->kind) {
    case N_NAME: needFlag(ctx, node); break;
    case N_HAS:
    case N_HERE:
    case N_ISOPEN:
    case N_NOUN_IS:
    case N_OTHER_IS:
    case N_COUNT:
    // These kinds all refer to an item, so the reference is checked against items.
    case N_COUNT_HERE: checkThingRef(ctx, node, N_ITEM); break;
    case N_ALIVE:
    case N_EHP:
    case N_MAXEHP:
    case N_NOUN_IS_ENEMY:
    case N_OTHER_IS_ENEMY: checkThingRef(ctx, node, N_ENEMY); break;
    case N_NOUN_IS_NPC:
    case N_OTHER_IS_NPC:
    case N_NPCHERE: checkThingRef(ctx, node, N_NPC); break;
    case N_NPCIN:
        checkThingRef(ctx, node, N_NPC);
        // npcin names both a person and a room, so each is checked.
        checkRoomRef(ctx, node, node->place());
        break;
    case N_ROOMTITLE: checkPlaceRef(ctx, node, node->place()); break;
    case N_EXITCOUNT:
    case N_EXITNAME:
    case N_EXITTO:
    case N_EXITOPEN:
    case N_REGIONOF:
    case N_ITEMCOUNT:
    case N_ITEMNAME:
        checkRoomRef(ctx, node, node->place());
        chk(ctx, node->a);
        break;
    case N_NPCCOUNT:
    case N_NPCNAME:
    case N_ENEMYCOUNT:
    case N_ENEMYNAME:
        // Passing false means a vehicle with rooms of its own is still accepted as the place here.
        checkCastPlace(ctx, node, node->place(), false);
        chk(ctx, node->a);
        break;
    case N_ONEOF:
    case N_LIST:
        for (size_t i = 0; i < node->items.size(); i++) chk(ctx, node->items[i]);
        break;
    case N_MEANS: checkMeans(ctx, node); break;
    case N_ROOMOF: checkRoomof(ctx, node); break;
    case N_CALL: checkCall(ctx, node); break;
    case N_SUBSCRIPT: checkSubscript(ctx, node); break;
    case N_INDEX: checkIndexExpr(ctx, node); break;
    case N_FIELD: checkProp(ctx, node); break;
    case N_SIZE: checkSize(ctx, node); break;
    case N_ROWSCOLS: checkRowsCols(ctx, node); break;
    case N_TEXT1: checkText1(ctx, node); break;
    case N_EQUIPPED:
        checkThingRef(ctx, node, N_ITEM);
        checkEquippable(ctx, node);
        break;
    case N_MEMBER_HERE: checkMemberHere(ctx, node); break;
    case N_IS_HERE: checkIsHere(ctx, node); break;
    case N_MEMBER:
        semErr(node, "\"member\" means the subscript of a series member, so it can only be written inside a series declaration");
        break;
    case N_BINOP: checkBinop(ctx, node); break;
    // Kinds without rules of their own just have all three operands checked.
    default:
        chk(ctx, node->a);
        chk(ctx, node->b);
        chk(ctx, node->c());
        break;
    }
}

}  // namespace

// Checks an expression tree, rewriting nodes in place where a later form is needed.
void checkExpr(CheckCtx& ctx, Node* node) {
    if (!node) return;
    // The dynamic name is checked before dispatch, so the kind checks can rely on it being checked
    // already.
    if (node->dynName()) checkExpr(ctx, node->dynName());
    checkKind(ctx, node);
}

void needProc(CheckCtx& ctx, Node* call) {
    Str f = call->name;
    Node* proc = ctx.find(N_PROC, f);
    if (!proc) {
        undeclaredErr(call, "proc", f);
    } else {
        // A proc without a declaration is taken to want no arguments. With a want of 2 and a got
        // of 1, the message reads "takes 2 arguments, but 1 was given".
        size_t want = proc->decl() ? proc->decl()->params().size() : 0;
        size_t got = call->items.size();
        if (want != got)
            semErr(call, "\"%s\" takes %d argument%s, but %d %s given", f, static_cast<int>(want), want == 1 ? "" : "s",
                   static_cast<int>(got), got == 1 ? "was" : "were");
    }
    // The arguments are checked whether or not the count matched.
    for (size_t i = 0; i < call->items.size(); i++) chk(ctx, call->items[i]);
}

// The order of the tests decides precedence. An enum is tried first, a series is tried before the
// fixed flag shapes, and a single value is refused before a single thing. A resolved size becomes
// a literal: an enum of four names gives 4.
void checkSize(CheckCtx& ctx, Node* node) {
    if (node->a) {  // size(group(e))
        checkExpr(ctx, node->a);
        return;
    }
    Str x = node->name;
    if (Node* en = ctx.find(N_ENUM, x)) return becomeNumber(node, static_cast<double>(en->items.size()));
    const FlagInfo* f = ctx.flagOf(x);
    // A row the game grows is counted while the game runs, so the node is kept.
    if (f && f->shape == FS_GROW_ROW) return;
    if (f && f->shape == FS_GROW_TABLE) {
        semErr(node, "\"%s\" is a table the game grows, so size() cannot say how many — ask for rows(%s) or columns(%s)", x,
               x, x);
        return;
    }
    if (const SeriesEntry* s = ctx.seriesOf(x)) return becomeNumber(node, static_cast<double>(s->len));
    if (f && f->shape == FS_TABLE) {
        semErr(node, "\"%s\" has rows and columns, so size() cannot say how many — ask for rows(%s) or columns(%s)", x, x,
               x);
        return;
    }
    // For a one-row flag the size is its slot count, len1.
    if (f && f->shape == FS_ROW) return becomeNumber(node, static_cast<double>(f->len1));
    if (ctx.isLocalOrParam(x)) {
        semErr(node, "\"%s\" holds one value, so it has no slots to count — length(%s) is how many that value holds", x, x);
        return;
    }
    if (f) {
        semErr(node, "\"%s\" is one flag, so it has no slots to count — length(%s) is how many its value holds, or declare it as \"flag %s[n] = ...\" for slots",
               x, x, x);
        return;
    }
    if (isItemName(ctx, x) || ctx.find(N_ROOM, x) || ctx.isNpc(x) || ctx.isEnemy(x)) {
        semErr(node, "\"%s\" is one thing, so it has no size — put it in a group to ask for one", x);
        return;
    }
    undeclaredErr(node, "group, series or flag with slots", x);
}

// The node's text is the property name. Items and creatures each have a fixed set of four, and
// anything else is reported with the list.
bool propOfKind(CheckCtx&, Node* node, bool isItem) {
    Str p = node->text;
    if (isItem) {
        if (p == "damage" || p == "defense" || p == "count" || p == "uses") return true;
        semErr(node, "\"%s\" is not one of an item's own numbers — those are \"damage\", \"defense\", \"count\" and \"uses\"", p);
    } else {
        if (p == "hp" || p == "maxhp" || p == "attack" || p == "defense") return true;
        semErr(node, "\"%s\" is not one of a creature's own numbers — those are \"hp\", \"maxhp\", \"attack\" and \"defense\"", p);
    }
    return false;
}

// Returns true only when the node stays a built-in item or creature number. Every rewrite and
// every refusal returns false.
bool checkProp(CheckCtx& ctx, Node* node, bool writing) {
    Str x = node->name;
    Str f = node->text;
    // In the dynamic form, the keyword "item" selects item numbers, and any other name selects
    // creature numbers.
    if (node->dynName()) return propOfKind(ctx, node, x == "item");  // item(e).f or enemy(e).f; e is checked already
    if (Node* en = ctx.find(N_ENUM, x)) {
        chk(ctx, node->b);
        if (writing) {
            semErr(node, "\"%s.%s\" is one of the names in \"%s\", which stand for numbers, so it cannot be set", x, f, x);
            return false;
        }
        // E.M for an enum E becomes the member's number literal.
        if (Node* m = enumMember(ctx, en, f)) {
            becomeNumber(node, m->number);
            return false;
        }
        semErr(node, "\"%s\" is not one of the names in \"%s\" — it has: %s", f, x, enumNamesOf(en, 200));
        return false;
    }
    // Record fields are resolved here only when reading. When resolveField handles the node, it
    // has already been rewritten or reported.
    if (!writing && resolveField(ctx, node, f, nullptr)) return false;
    const SeriesEntry* s = ctx.seriesOf(x);
    // A creature series needs a subscript before it has numbers of its own.
    if (s && s->kind == N_ENEMY && !node->b) {
        semErr(node, "\"%s\" is a series of %d, so it needs a subscript: \"%s[0].%s\"", x, static_cast<int>(s->len), x, f);
        return false;
    }
    if (ctx.find(N_VEHICLE, x)) {
        if (writing) {
            semErr(node, "\"%s\" is a vehicle, and a vehicle has no numbers of its own to set", x);
            chk(ctx, node->b);
            return false;
        }
        Str hull = x;
        // A hull of a vehicle series is picked by a literal number, because the room it names must
        // be known before the game runs.
        if (node->b) {
            if (node->b->kind != N_NUMBER) {
                semErr(node, "a room of one hull of a series is named with the number written out — \"%s[0].%s\": what is between the brackets here is worked out while the game runs, and a room is a name resolved before it",
                       x, f);
                chk(ctx, node->b);
                return false;
            }
            // A number that no series can have goes in as -1 and so builds a room name that is
            // never declared.
            hull = seriesMemberName(x, memberNumber(node->b->number));
        }
        // The resulting "hull.field" must be a declared room. If it is, the node becomes that
        // room's id as a string literal.
        Str full = keepf("%s.%s", cstr(hull), cstr(f));
        if (ctx.find(N_ROOM, full)) {
            node->kind = N_STRING;
            node->text = full;
            node->name = Str();
            node->b = nullptr;
        } else {
            hullRoomErr(ctx, node, full);
        }
        return false;
    }
    bool isItem = isItemName(ctx, x);
    bool isCreature = ctx.isEnemy(x) || (s && s->kind == N_ENEMY);
    // For a name that is neither an item nor a creature, the refusal says what the name actually
    // is. Locals, parameters and flags come first, and the undeclared report comes last.
    if (!isItem && !isCreature) {
        if (ctx.localOf(x) >= 0)
            semErr(node, "\"%s\" is a local holding one value, so it has no \"%s\" — if it holds a record, say which: \"let %s of <record> = ...\"",
                   x, f, x);
        else if (ctx.paramOf(x) >= 0)
            semErr(node, "\"%s\" is a parameter holding one value, so it has no \"%s\" — if it takes a record, say which: \"(%s of <record>)\"",
                   x, f, x);
        else if (ctx.flagOf(x))
            semErr(node, "\"%s\" is a flag with no fields, so it has no \"%s\" — only a flag declared \"of <record>\" has them", x, f);
        else if (ctx.find(N_RECORD, x))
            semErr(node, "\"%s\" is a record, not a value — \"%s()\" is a fresh one, and a flag declared \"of %s\" holds one", x, x,
                   x);
        else if (ctx.find(N_STAT, x))
            semErr(node, "\"%s\" is a stat, which holds one number, so it has no \"%s\"", x, f);
        else if (ctx.find(N_PROC, x))
            semErr(node, "\"%s\" is a proc, so it has no \"%s\" — \"%s()\" is what it returns, and \"do %s\" runs it", x, f, x, x);
        else if (ctx.find(N_SCENE, x))
            semErr(node, "\"%s\" is a scene, so it has no \"%s\" — a scene is lines of text, and \"play %s\" reads them out", x, f, x);
        else if (ctx.find(N_ROOM, x))
            semErr(node, "\"%s\" is a room, so it has no \"%s\" — a room's own questions are asked of it by name, as \"roomtitle(%s)\" and \"itemcount(%s)\" are",
                   x, f, x, x);
        else if (ctx.find(N_QUESTION, x))
            semErr(node, "\"%s\" is a question, so it has no \"%s\" — \"goto %s\" asks it", x, f, x);
        else if (ctx.isNpc(x) || (s && s->kind == N_NPC))
            semErr(node, "\"%s\" is a person, and a person has no numbers of their own — a creature's are \"ehp(<creature>)\", and where somebody is is \"roomof(%s)\"",
                   x, x);
        else
            undeclaredErr(node, "item or creature", x);
        chk(ctx, node->b);
        return false;
    }
    // Items have no subscripts. A creature subscript is validated as an index into its series.
    if (isItem && node->b) {
        semErr(node, "\"%s\" is an item, so it has no \"[...]\"", x);
        chk(ctx, node->b);
    } else if (node->b) {
        checkEnemyIndex(ctx, node);
        chk(ctx, node->b);
    }
    return propOfKind(ctx, node, isItem);
}

// Returns false only when the name holds no record, which leaves the caller to handle the node.
// Otherwise the node is rewritten or reported, and the result is true.
bool resolveField(CheckCtx& ctx, Node* node, Str field, Node* value) {
    Str x = node->name;
    Node* rec = recordOfName(ctx, x);
    if (!rec) return false;
    bool writing = node->kind == N_SET_FIELD;
    bool sub = node->b != nullptr;
    // Expressions that a refusal leaves behind are still checked for their own errors.
    auto checkRest = [&]() {
        chk(ctx, node->b);
        if (writing) {
            for (size_t i = 0; i < node->items.size(); i++) chk(ctx, node->items[i]);
            chk(ctx, value);
        }
    };
    // A local or parameter shadows a flag of the same name, so it is treated as holding one
    // record.
    const FlagInfo* flag = ctx.isLocalOrParam(x) ? nullptr : ctx.flagOf(x);
    // A subscript before "." needs a flag with slots.
    if (sub && !(flag && flag->hasSlots())) {
        semErr(node, "\"%s\" holds one \"%s\", so \"%s[...]\" names nothing — write \"%s.%s\", or declare slots as \"flag %s[n] of %s\" for a table of them",
               x, rec->name, x, x, field.empty() ? Str("<field>") : field, x, rec->name);
        checkRest();
        return true;
    }
    if (sub && flag->isTable()) {
        // One subscript of a table is a whole row; its cells are not reached by ".".
        semErr(node, "\"%s\" has rows and columns, so \"%s[...].%s\" names no single \"%s\" — a field is reached through a local holding one: \"let one = %s[0][0]\", then \"one.%s\"",
               x, x, field, rec->name, x, field);
        checkRest();
        return true;
    }
    if (!sub && flag && flag->hasSlots()) {
        // A flag with slots holds one record per slot: say which slot.
        needFlag(ctx, node);
        checkRest();
        return true;
    }
    // k is the field's position in the record. Fields are then stored as consecutive slots of the
    // value.
    int k = recordField(ctx, rec, field);
    if (k < 0) {
        semErr(node, "\"%s\" is not a field of \"%s\" — it has: %s", field, rec->name, recordFieldsOf(rec, 200));
        checkRest();
        return true;
    }
    Node* pos = node_new(N_NUMBER);
    pos->number = k;
    // When reading, x.f becomes x[k], and x[i].f becomes (x[i])[k]. For example, with hp as field
    // 2, p.hp becomes p[2].
    if (!writing) {
        if (!sub) {
            node->kind = N_SUBSCRIPT;
            node->a = pos;
        } else {
            Node* inner = node_new(N_SUBSCRIPT);
            inner->name = x;
            inner->a = node->b;
            inner->line = node->line;
            inner->file = node->file;
            // The resolved mark on the inner subscript keeps checkSubscript from refusing the
            // record name.
            inner->resolved = true;
            node->kind = N_INDEX;
            node->a = inner;
            node->b = pos;
        }
        node->text = Str();
        node->resolved = true;
        checkKind(ctx, node);
        return true;
    }
    // Extra subscripts after the field index into the field's value, so that value's initial
    // expression decides whether it can be indexed.
    if (!node->items.empty()) {
        Node* start = rec->items[static_cast<size_t>(k)] ? rec->items[static_cast<size_t>(k)]->a : nullptr;
        const char* whole = sub ? "[...]" : "";
        if (start && start->kind == N_STRING) {
            semErr(node, "\"%s%s.%s\" is text, and text is not changed in place — build the new value with replace() or substr() and assign that",
                   x, whole, field);
            checkRest();
            return true;
        }
        // A field with no initial value is treated like a number here.
        if (!start || start->kind == N_NUMBER || start->kind == N_TRUTH) {
            semErr(node, "\"%s%s.%s\" is %s, so \"[...]\" names nothing in it", x, whole, field,
                   start && start->kind == N_TRUTH ? "true or false" : "a number");
            checkRest();
            return true;
        }
    }
    // Builds the subscript chain for a set. For t[1].f[3] with k = 0, the chain is [1, 0, 3],
    // giving b = 1, c = 0 and items = [3]. For x.f alone, the chain is [k], giving b = k and no c.
    NodeList subs;
    if (sub) subs.push_back(node->b);
    subs.push_back(pos);
    subs.insert(subs.end(), node->items.begin(), node->items.end());
    node->kind = N_SET;
    node->a = value;
    node->b = subs[0];
    node->c() = subs.size() > 1 ? subs[1] : nullptr;
    node->items.assign(subs.begin() + (subs.size() > 1 ? 2 : 1), subs.end());
    node->text = Str();
    checkStmt(ctx, node);
    return true;
}

// Accepts a room or a question. The dynamic place is checked only when checkDyn asks for it,
// because some callers have checked it already.
void checkPlaceRef(CheckCtx& ctx, Node* node, Str place, bool checkDyn) {
    if (node->dynPlace()) {
        if (checkDyn) checkExpr(ctx, node->dynPlace());
    } else if (node->placeIndex()) {
        checkGroupIndex(ctx, node, place);
    }
    if (node->placeIndex()) checkExpr(ctx, node->placeIndex());
    // A dynamic or indexed place cannot be resolved by name before the game runs.
    if (node->dynPlace() || node->placeIndex()) return;
    if (ctx.find(N_ROOM, place) || ctx.find(N_QUESTION, place)) return;
    if (ctx.find(N_VEHICLE, place)) {
        semErr(node, "\"%s\" is a vehicle, and a vehicle is a thing in a room rather than a place to be sent to — `board %s` puts the player inside it",
               place, place);
        return;
    }
    // hullRoomErr returns true when it has already explained the name as a hull room. Only
    // otherwise is the name reported as undeclared.
    if (!hullRoomErr(ctx, node, place)) undeclaredErr(node, "room or question", place);
}

// Only a room is accepted here. Questions and vehicles are each refused with their own message.
void checkRoomRef(CheckCtx& ctx, Node* node, Str place, bool checkDyn) {
    if (node->dynPlace()) {
        if (checkDyn) checkExpr(ctx, node->dynPlace());
        return;
    }
    if (ctx.find(N_QUESTION, place)) {
        semErr(node, "\"%s\" is a question, and nothing is ever in a question but the player — only a room can be named here", place);
        return;
    }
    if (ctx.find(N_VEHICLE, place)) {
        semErr(node, "\"%s\" is a vehicle: a person or a creature can be put in one, and a thing cannot — what is in a hull got there in somebody's hands. \"roomof(%s)\" is the room it is standing in, and reads as a room wherever one is named",
               place, place);
        return;
    }
    if (ctx.find(N_ROOM, place)) return;
    if (!hullRoomErr(ctx, node, place)) undeclaredErr(node, "room", place);
}

// Accepts a room or a single vehicle. When forPeople is set, a vehicle that declares an entry or
// rooms of its own is refused.
void checkCastPlace(CheckCtx& ctx, Node* node, Str place, bool forPeople, bool checkDyn) {
    if (node->dynPlace()) {
        if (checkDyn) checkExpr(ctx, node->dynPlace());
        return;
    }
    if (ctx.find(N_QUESTION, place)) {
        semErr(node, "\"%s\" is a question, and nothing is ever in a question but the player — a room or a vehicle can be named here",
               place);
        return;
    }
    if (Node* v = ctx.find(N_VEHICLE, place)) {
        if (v->shaped) {
            semErr(node, "\"%s\" is a series of %d, and a place has to be one of them — put them in the room and drive it, or name the hull that is standing there",
                   place, static_cast<int>(v->len()));
        } else if (forPeople && v->decl() && (!v->decl()->entry().empty() || !v->decl()->rooms().empty())) {
            semErr(node, "vehicle \"%s\" declares rooms of its own, so somebody \"in the ship\" is in no particular part of her — name one of her rooms",
                   place);
        }
        return;
    }
    if (ctx.find(N_ROOM, place)) return;
    undeclaredErr(node, "room or vehicle", place);
}

// A conservative test. Names, calls and indexing give false because their type is not known here,
// so only operands that are text for sure are reported.
bool certainlyText(const Node* node) {
    if (!node) return false;
    switch (node->kind) {
    case N_STRING:
    case N_SUBSTR:
    case N_REPLACE: return true;
    // A nonzero number marks the text form of this node. Zero is the length() form, which yields a
    // number.
    case N_TEXT1: return node->number != 0;
    // "+" with text on either side joins into text. For example, "a " + x is text.
    case N_BINOP: return node->op == "+" && (certainlyText(node->a) || certainlyText(node->b));
    default: return false;
    }
}

bool nodeReturnsAValue(const Node* node) {
    // Nested verbs and procs are not searched, because a return inside one belongs to it. A bare
    // return does not count as returning a value.
    if (!node || node->kind == N_VERB || node->kind == N_PROC) return false;
    if (node->kind == N_RETURN) return node->a != nullptr;
    for (const Node* it : node->items)
        if (nodeReturnsAValue(it)) return true;
    return nodeReturnsAValue(node->a) || nodeReturnsAValue(node->b) || nodeReturnsAValue(node->c());
}

// Only the tail of the word is lowercased, and only for the ASCII letters A to Z, so the suffix is
// matched as given. "HOUSES" ends with "es".
bool endsWith(Str word, Str suffix) {
    if (suffix.size() > word.size()) return false;
    Str tail = word.substr(word.size() - suffix.size());
    for (size_t i = 0; i < tail.size(); i++) {
        char c = tail[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

// The context is not consulted. The lookup depends on the enum node alone.
Node* enumMember(CheckCtx&, const Node* en, Str name) { return enumMemberIn(en, name); }

// Returns the field's index from recordFieldIndex. The context is not consulted.
int recordField(CheckCtx&, const Node* record, Str field) { return recordFieldIndex(record, field); }
