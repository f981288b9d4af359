// Reference checks: the name tables of the checking context, the group rules, the walk
// over every declaration, and the lookups that say what a name may mean where a
// creature, a person, an item, a flag, a group of places or a hull room is expected.
#include <cstdlib>
#include <string>

#include "compiler/check/ctx.h"
#include "compiler/passes.h"

// The built-in value names are the engine's names (names.cpp).
bool isBuiltinName(Str name) { return isEngineName(name); }

// ---- context ----------------------------------------------------------------------

void CheckCtx::pushLocal(Str name, Str record) {
    // Each name keeps a stack of its positions in locals, so a local that shadows an outer one is
    // pushed on top and localOf can read the innermost binding from the back. localTypes stays
    // parallel to locals, one entry per push, and an empty record means the local holds no record.
    localIndex[name].push_back(static_cast<int>(locals.size()));
    locals.push_back(name);
    localTypes.push_back(record);
}

// Opens a scope at the current top of the local stack and hands back the previous start. The
// caller must pass that value to leaveScope in nested order, as checkStmtList does. For example,
// with 3 locals in scope, enterScope returns the old start and sets scopeStart to 3.
int CheckCtx::enterScope() {
    int saved = scopeStart;
    scopeStart = static_cast<int>(locals.size());
    return saved;
}

// Pops every local pushed since the matching enterScope, taking each name's newest position off
// localIndex so an outer binding of the same name shows again. It then restores the saved start.
// Example: locals [a, b, a] with scopeStart 1 pops a and b, and a's index stack goes back to [0].
void CheckCtx::leaveScope(int savedStart) {
    while (static_cast<int>(locals.size()) > scopeStart) {
        auto it = localIndex.find(locals.back());
        // The guard keeps a missing or already empty index entry from being popped.
        if (it != localIndex.end() && !it->second.empty()) it->second.pop_back();
        locals.pop_back();
        localTypes.pop_back();
    }
    scopeStart = savedStart;
}

// Gives -1 for a name that is not a series, so a group with no members (length 0) can still be
// told apart from a non-series.
int seriesLenOf(const CheckCtx& ctx, Str name) {
    const SeriesEntry* s = ctx.seriesOf(name);
    return s ? static_cast<int>(s->len) : -1;
}

// Gives 0 when the name is no flag, the same value an unknown name and a flag with no growth both
// give.
int flagGrowOf(const CheckCtx& ctx, Str name) {
    const FlagInfo* f = ctx.flagOf(name);
    return f ? f->grow() : 0;
}

// The index is taken before push_back, so it is the position the new entry gets in series.
void pushSeries(CheckCtx& ctx, Str name, long long len, int kind) {
    ctx.seriesIndex.emplace(name, static_cast<int>(ctx.series.size()));
    ctx.series.push_back(SeriesEntry{name, len, kind});
}

Node* findDecl(const CheckCtx& ctx, int kind, Str name) { return ctx.find(kind, name); }

Node* recordOfName(const CheckCtx& ctx, Str name) {
    // The innermost binding of the name decides: a local, then a parameter, then a flag.
    int l = ctx.localOf(name);
    // A local decides the answer even when it holds no record: the result is then null, and no
    // parameter or flag of the same name is consulted.
    if (l >= 0) {
        Str rec = ctx.localTypes[static_cast<size_t>(l)];
        return rec.empty() ? nullptr : ctx.find(N_RECORD, rec);
    }
    int p = ctx.paramOf(name);
    if (p >= 0) {
        // paramTypes is read only within its own size, so a parameter with no record entry counts
        // as holding none.
        Str rec = p < static_cast<int>(ctx.paramTypes.size()) ? Str(ctx.paramTypes[static_cast<size_t>(p)]) : Str();
        return rec.empty() ? nullptr : ctx.find(N_RECORD, rec);
    }
    // A flag declared "of <record>" yields that record; a flag without one falls through to null.
    if (const FlagInfo* f = ctx.flagOf(name))
        if (!f->decl->ofRecord().empty()) return ctx.find(N_RECORD, f->decl->ofRecord());
    return nullptr;
}

// True for one named person or creature, and for a series whose members are people or creatures.
bool placingCast(const CheckCtx& ctx, Str name) {
    if (ctx.isNpc(name) || ctx.isEnemy(name)) return true;
    const SeriesEntry* s = ctx.seriesOf(name);
    return s && (s->kind == N_NPC || s->kind == N_ENEMY);
}

bool isItemName(const CheckCtx& ctx, Str name) { return ctx.find(N_ITEM, name) != nullptr; }

// A shaped vehicle is a series, so only a single vehicle counts here.
bool isSingleVehicle(const CheckCtx& ctx, Str name) {
    Node* v = ctx.find(N_VEHICLE, name);
    return v && !v->shaped;
}

bool isPlaceableThing(const CheckCtx& ctx, Str name) {
    return isItemName(ctx, name) || isSingleVehicle(ctx, name) || ctx.isNpc(name) || ctx.isEnemy(name);
}

// Gives the phrases the group-kind mismatch message uses; any other kind, including -1 for an
// unresolved member, reads as "something".
const char* kindPhrase(int kind) {
    switch (kind) {
    case N_ITEM: return "an item";
    case N_ENEMY: return "a creature";
    case N_NPC: return "a person";
    case N_VEHICLE: return "a vehicle";
    case N_ROOM: return "a room";
    case N_QUESTION: return "a question";
    default: return "something";
    }
}

// ---- name lookups -----------------------------------------------------------------

void undeclaredErr(const Node* node, const char* what, Str name) {
    semErr(node, "refers to undeclared %s \"%s\"", what, name);
}

// The suggested fix always points at member 0, whatever the series length.
void seriesSubscriptErr(const Node* node, Str name, long long members) {
    semErr(node, "\"%s\" is a series of %d, so it needs a subscript: \"%s[0]\"", name, static_cast<int>(members), name);
}

// A bare series name is refused before the single-creature test, so the message asks for a
// subscript instead of calling the name undeclared. Each need* function below follows the same
// order.
void needEnemy(CheckCtx& ctx, Node* node) {
    if (const SeriesEntry* s = ctx.seriesOf(node->name)) return seriesSubscriptErr(node, node->name, s->len);
    if (ctx.isEnemy(node->name)) return;
    undeclaredErr(node, "enemy", node->name);
}

void needNpc(CheckCtx& ctx, Node* node) {
    if (const SeriesEntry* s = ctx.seriesOf(node->name)) return seriesSubscriptErr(node, node->name, s->len);
    if (ctx.isNpc(node->name)) return;
    undeclaredErr(node, "npc", node->name);
}

void needItem(CheckCtx& ctx, Node* node) {
    if (const SeriesEntry* s = ctx.seriesOf(node->name)) return seriesSubscriptErr(node, node->name, s->len);
    if (isItemName(ctx, node->name)) return;
    undeclaredErr(node, "item", node->name);
}

// Checks a subscripted name where a creature is expected. A series of any kind but items is
// accepted without a further message, so a series of people passes here too. A single creature
// gets told it has no subscript, and any other name is reported as an undeclared enemy.
void checkEnemyIndex(CheckCtx& ctx, Node* node) {
    Str x = node->name;
    if (const SeriesEntry* s = ctx.seriesOf(x)) {
        if (s->kind == N_ITEM)
            semErr(node, "\"%s\" names items, so it cannot be used where a person or a creature is expected", x);
        return;
    }
    if (ctx.isEnemy(x))
        semErr(node, "\"%s\" is one creature, so it has no \"[...]\" — declare it as \"enemy %s[n] ...\" if it should be a series",
               x, x);
    else
        undeclaredErr(node, "enemy", x);
}

// The same as checkEnemyIndex for people: only item series are refused, a single person is told it
// takes no subscript, and anything else is an undeclared npc.
void checkNpcIndex(CheckCtx& ctx, Node* node) {
    Str x = node->name;
    if (const SeriesEntry* s = ctx.seriesOf(x)) {
        if (s->kind == N_ITEM)
            semErr(node, "\"%s\" names items, so it cannot be used where a person or a creature is expected", x);
        return;
    }
    if (ctx.isNpc(x))
        semErr(node, "\"%s\" is one person, so it has no \"[...]\" — declare it as \"npc %s[n] ...\" if it should be a series",
               x, x);
    else
        undeclaredErr(node, "npc", x);
}

// The reverse of the two above: a series is accepted only if it names items, and a single item is
// told to join a group to be reached by number.
void checkItemIndex(CheckCtx& ctx, Node* node) {
    Str x = node->name;
    if (const SeriesEntry* s = ctx.seriesOf(x)) {
        if (s->kind != N_ITEM)
            semErr(node, "\"%s\" does not name items, so it cannot be used where one is expected", x);
        return;
    }
    if (isItemName(ctx, x))
        semErr(node, "\"%s\" is one item, so it has no \"[...]\" — put it in a group if it should be reached by number", x);
    else
        undeclaredErr(node, "item", x);
}

// Picks a check when the expected kind is open. Item series and single items go to the item check,
// single people to the npc check. Every other series, and every unknown name, goes to the creature
// check, so an undeclared name is reported as an undeclared enemy.
void checkSeriesIndex(CheckCtx& ctx, Node* node) {
    Str x = node->name;
    if (const SeriesEntry* s = ctx.seriesOf(x)) {
        if (s->kind == N_ITEM)
            checkItemIndex(ctx, node);
        else
            checkEnemyIndex(ctx, node);
    } else if (ctx.isNpc(x)) {
        checkNpcIndex(ctx, node);
    } else if (isItemName(ctx, x)) {
        checkItemIndex(ctx, node);
    } else {
        checkEnemyIndex(ctx, node);
    }
}

// node->b is the subscript. A subscripted reference has its name checked first and then its
// subscript expression. A name worked out while the game runs (dynName) is not checked by name at
// all. Any kind other than item or enemy is treated as a person.
void checkThingRef(CheckCtx& ctx, Node* node, int kind) {
    if (node->b) {
        if (kind == N_ITEM)
            checkItemIndex(ctx, node);
        else if (kind == N_ENEMY)
            checkEnemyIndex(ctx, node);
        else
            checkNpcIndex(ctx, node);
        checkExpr(ctx, node->b);
    } else if (!node->dynName()) {
        if (kind == N_ITEM)
            needItem(ctx, node);
        else if (kind == N_ENEMY)
            needEnemy(ctx, node);
        else
            needNpc(ctx, node);
    }
}

// Only a plain, known item is judged. Subscripted or run-time names, and names that are not items,
// pass here without a message.
void checkEquippable(CheckCtx& ctx, const Node* node) {
    if (node->b || node->dynName()) return;
    if (Node* it = ctx.find(N_ITEM, node->name))
        if (!it->D().weapon() && !it->D().armor())
            semErr(node, "item \"%s\" is neither a weapon nor armor, so it can never be equipped", node->name);
}

// Checks a subscripted place the player is sent to. A series of questions is the one kind
// accepted. Any other series, including item series and groups whose members all failed to resolve
// (kind -1), gets a message naming what it holds. Single questions, vehicles and rooms each get a
// message of their own.
void checkGroupIndex(CheckCtx& ctx, Node* node, Str name) {
    if (const SeriesEntry* s = ctx.seriesOf(name)) {
        if (s->kind == N_QUESTION) return;
        const char* what = s->kind == N_NPC       ? "people"
                           : s->kind == N_ENEMY   ? "creatures"
                           : s->kind == N_VEHICLE ? "vehicles, which are things rather than places — `board` gets the player into one"
                                                  : "things";
        semErr(node, "\"%s\" names %s, so the player cannot be sent to one of it", name, what);
        return;
    }
    if (ctx.find(N_QUESTION, name))
        semErr(node, "\"%s\" is one question, so it has no \"[...]\" — put it in a group if several questions belong together",
               name);
    else if (ctx.find(N_VEHICLE, name))
        semErr(node, "\"%s\" is a vehicle, and a vehicle is not a place to be sent to — `board %s` puts the player inside it",
               name, name);
    else if (ctx.find(N_ROOM, name))
        semErr(node, "\"%s\" cannot be subscripted: rooms are not grouped — use \"room(<expr>)\" to reach one by a name worked out while the game runs",
               name);
    else
        undeclaredErr(node, "series or group of places", name);
}

// Matches the number of subscripts to the flag's shape; second is the second subscript and writing
// marks an assignment target. A plain flag may be read with one subscript but not written through
// one, and may never take two. Fixed and grown tables need two subscripts, and rows refuse a
// second one.
void checkIndex(CheckCtx& ctx, Node* node, Node* second, bool writing) {
    Str x = node->name;
    const FlagInfo* f = ctx.flagOf(x);
    if (!f) return undeclaredErr(node, "flag", x);
    switch (f->shape) {
    case FS_GROW_TABLE:
        if (!second)
            semErr(node, "\"%s\" is a table the game grows, so it needs two subscripts: \"%s[0][0]\"", x, x);
        break;
    case FS_GROW_ROW:
        if (second)
            semErr(node, "\"%s\" is a row the game grows, so it takes one subscript — declare it as \"flag %s[][] = ...\" for a table",
                   x, x);
        break;
    case FS_SCALAR:
        if (second)
            semErr(node, "\"%s\" is a plain flag, so it has no rows and columns — declare it as \"flag %s[rows][columns] = ...\" to reach it by two subscripts",
                   x, x);
        else if (writing)
            semErr(node, "\"%s\" is a plain flag, so there is no \"[...]\" of it to write — declare it as \"flag %s[n] = ...\" for slots, or build a new value with replace() or substr()",
                   x, x);
        break;
    case FS_ROW:
        if (second)
            semErr(node, "\"%s\" has %d slots in one row, so it takes one subscript — declare it as \"flag %s[rows][columns] = ...\" for a table",
                   x, static_cast<int>(f->len1), x);
        break;
    case FS_TABLE:
        if (!second)
            semErr(node, "\"%s\" has %d rows of %d, so it needs two subscripts: \"%s[0][0]\"", x,
                   static_cast<int>(f->len1), static_cast<int>(f->len2), x);
        break;
    }
}

// Checks a bare name read as a value. The order is: reply, engine names, locals and parameters,
// flags, stats, max<stat>, and then the error cases. A local or parameter therefore hides a table
// flag of the same name without any subscript complaint.
void needFlag(CheckCtx& ctx, Node* node) {
    Str x = node->name;
    // reply is an engine name too, so it is caught before the engine-name test. answerDepth is
    // above 0 only while checkQuestion walks an "on answer" block.
    if (x == "reply") {
        if (ctx.answerDepth <= 0)
            semErr(node, "\"reply\" is the line the player typed in answer to a question, so it can only be read inside a question's \"on answer\" block");
        return;
    }
    if (isBuiltinName(x)) return;
    if (ctx.isLocalOrParam(x)) return;
    if (const FlagInfo* f = ctx.flagOf(x)) {
        // A bare read is allowed only for a plain flag; every shaped flag is told how many
        // subscripts it needs.
        switch (f->shape) {
        case FS_GROW_TABLE:
            semErr(node, "\"%s\" is a table the game grows, so it needs two subscripts: \"%s[0][0]\"", x, x);
            break;
        case FS_GROW_ROW:
            semErr(node, "\"%s\" is a row the game grows, so it needs a subscript: \"%s[0]\"", x, x);
            break;
        case FS_TABLE:
            semErr(node, "\"%s\" has %d rows of %d, so it needs two subscripts: \"%s[0][0]\"", x,
                   static_cast<int>(f->len1), static_cast<int>(f->len2), x);
            break;
        case FS_ROW:
            semErr(node, "\"%s\" has %d slots, so it needs a subscript: \"%s[0]\"", x, static_cast<int>(f->len1), x);
            break;
        case FS_SCALAR: break;
        }
        return;
    }
    if (ctx.find(N_STAT, x)) return;
    // The size test keeps "max" on its own from being cut down to an empty stat name. Example:
    // with a stat "stamina" that has a max, "maxstamina" reads its ceiling. Without a max it is an
    // error, and the function returns either way.
    if (x.size() > 3 && x.substr(0, 3) == "max") {
        if (Node* stat = ctx.find(N_STAT, x.substr(3))) {
            if (!stat->D().hasMax())
                semErr(node, "\"%s\" has no maximum, so there is no \"%s\" to read — give it a \"max:\" if it should have a ceiling",
                       stat->name, x);
            return;
        }
    }
    if (ctx.find(N_PROC, x)) {
        semErr(node, "\"%s\" is a proc, so it is written with its brackets: \"%s(...)\" where a value belongs, or \"do %s\" as a statement",
               x, x, x);
        return;
    }
    if (Node* en = ctx.find(N_ENUM, x)) {
        // The example in the message uses the enum's first member, or the word "name" when the
        // enum has no usable first member.
        Str first = !en->items.empty() && en->items[0] && !en->items[0]->name.empty() ? Str(en->items[0]->name) : Str("name");
        semErr(node, "\"%s\" is a set of names, not a value — write one of them, as \"%s.%s\"", x, x, first);
        return;
    }
    if (ctx.find(N_RECORD, x)) {
        semErr(node, "\"%s\" is a record, not a value — \"%s()\" is a fresh one, and a flag declared \"of %s\" holds one",
               x, x, x);
        return;
    }
    undeclaredErr(node, "flag", x);
}

// Explains a failed hull-room name of the form hull.room or hull#k.room. With no dot it reports
// nothing and returns 0. Otherwise every branch records exactly one error and it returns 1.
// Example: "ship#2.deck" splits on the last dot into hull "ship#2" and room "deck", then on '#'
// into v "ship" with k 2, and is shown as "ship[2]".
int hullRoomErr(CheckCtx& ctx, Node* node, Str name) {
    size_t dot = name.rfind('.');
    if (dot == Str::npos) return 0;
    std::string hull(name.substr(0, dot));
    std::string room(name.substr(dot + 1));
    std::string v = hull;
    bool member = false;
    long long k = 0;
    size_t hash = hull.find('#');
    if (hash != std::string::npos) {
        v = hull.substr(0, hash);
        member = true;
        k = std::strtoll(hull.c_str() + hash + 1, nullptr, 10);
    }
    std::string shown = member ? strf("%s[%lld]", v, k) : v;
    Node* veh = ctx.find(N_VEHICLE, keep(v));
    if (veh) {
        // n is the series length. With n 3 and k 3, the message names ship[2] as the last member.
        long long n = veh->len();
        if (member && !veh->shaped)
            semErr(node, "\"%s\" is one vehicle rather than a series, so her rooms take no number — \"%s.%s\"", shown, v, room);
        else if (member && k >= n)
            semErr(node, "\"%s\" is past the end of a series of %d — the last is \"%s[%d]\"", shown,
                   static_cast<int>(n), v, static_cast<int>(n - 1));
        else if (!member && veh->shaped)
            semErr(node, "\"%s\" is a series of %d, and each hull has a set of rooms of her own — say which hull: \"%s[0].%s\"",
                   shown, static_cast<int>(n), v, room);
        else
            semErr(node, "vehicle \"%s\" has no room called \"%s\"", shown, room);
    } else {
        semErr(node, "\"%s.%s\" is a room of a vehicle, and there is no vehicle called \"%s\"", shown, room, v);
    }
    return 1;
}

// ---- building the context -----------------------------------------------------------

namespace {

// Only single members are added by name; shaped ones are series and are indexed by pushSeries.
void addNames(std::unordered_set<Str>& set, const NodeList& decls) {
    for (Node* d : decls)
        if (d && !d->shaped) set.insert(d->name);
}

// Lengths are filled only for fixed rows and tables. Grown shapes keep no length, since the game
// sets their size while it runs.
FlagInfo flagInfo(Node* f) {
    FlagInfo fi;
    fi.decl = f;
    if (!f->shaped) {
        fi.shape = FS_SCALAR;
    } else if (f->grows) {
        fi.shape = f->twoD ? FS_GROW_TABLE : FS_GROW_ROW;
    } else if (f->twoD) {
        fi.shape = FS_TABLE;
        fi.len1 = f->len();
        fi.len2 = f->cols();
    } else {
        fi.shape = FS_ROW;
        fi.len1 = f->len();
    }
    return fi;
}

// A group member's kind: the first of item, creature, person, vehicle, room and question
// that has its name; -1 when none does.
int memberKind(const CheckCtx& ctx, Str name) {
    if (ctx.find(N_ITEM, name)) return N_ITEM;
    if (ctx.find(N_ENEMY, name) || ctx.isEnemy(name)) return N_ENEMY;
    if (ctx.find(N_NPC, name) || ctx.isNpc(name)) return N_NPC;
    if (ctx.find(N_VEHICLE, name)) return N_VEHICLE;
    if (ctx.find(N_ROOM, name)) return N_ROOM;
    if (ctx.find(N_QUESTION, name)) return N_QUESTION;
    return -1;
}

// The first member that resolves sets the group's kind, and every later member is compared with
// it. Members that fail are reported and skipped. The entry is still pushed, with length
// items.size() counting every member, and with kind -1 when nothing resolved. It is pushed only
// after the loop, so groups later in the order can see it.
void checkGroup(CheckCtx& ctx, Node* g) {
    int groupKind = -1;
    Node* first = nullptr;
    for (Node* m : g->items) {
        if (!m) continue;
        // A series or group declared earlier is refused before the kinds are searched,
        // since a group is none of them.
        if (ctx.seriesOf(m->name)) {
            semErr(m, "\"%s\" is itself a series or a group, and a group cannot hold one", m->name);
            continue;
        }
        int kind = memberKind(ctx, m->name);
        if (kind < 0) {
            undeclaredErr(m, "item, creature, person, vehicle, room or question", m->name);
            continue;
        }
        if (groupKind < 0) {
            groupKind = kind;
            first = m;
        } else if (kind != groupKind) {
            // Example: members [lamp, guard] where guard is a person gives "\"guard\" is a person
            // but \"lamp\" is an item".
            semErr(m, "\"%s\" is %s but \"%s\" is %s — a group holds one kind of thing", m->name, kindPhrase(kind),
                   first->name, kindPhrase(groupKind));
        }
    }
    if (groupKind == N_ROOM)
        semErr(g, "\"%s\" groups rooms, and rooms are not grouped — use \"room(<expr>)\" to reach one by a name worked out while the game runs",
               g->name);
    pushSeries(ctx, g->name, static_cast<long long>(g->items.size()), groupKind);
}

// Fills the context in two passes over the declarations. The first fills the per-kind tables, the
// flags, and the names of single people and creatures, including the cast of rooms and vehicles.
// The second builds the series table in order. Both must finish before checkDecl runs.
void buildContext(CheckCtx& ctx) {
    // Tables whose order does not matter come first, so that a group can name a thing
    // declared after it.
    for (Node* d : *ctx.decls) {
        if (!d) continue;
        // Kinds at or past N_KIND_COUNT get no per-kind table.
        if (d->kind < N_KIND_COUNT) ctx.top[d->kind].emplace(d->name, d);
        switch (d->kind) {
        case N_FLAG:
            ctx.flagIndex.emplace(d->name, static_cast<int>(ctx.flags.size()));
            ctx.flags.push_back(flagInfo(d));
            break;
        case N_ROOM:
        case N_VEHICLE:
            if (d->decl()) {
                addNames(ctx.enemyNames, d->decl()->enemies());
                addNames(ctx.npcNames, d->decl()->npcs());
            }
            break;
        case N_NPC:
            if (!d->shaped) ctx.npcNames.insert(d->name);
            break;
        case N_ENEMY:
            if (!d->shaped) ctx.enemyNames.insert(d->name);
            break;
        case N_VERB:
            ctx.verbNames.insert(d->name);
            break;
        default: break;
        }
    }
    // The series table, in declaration order: a group may not hold a series or group
    // declared before it.
    for (Node* d : *ctx.decls) {
        if (!d) continue;
        // Shaped people, creatures and vehicles become series of their declared length; groups are
        // checked and pushed at their place in the order.
        if ((d->kind == N_NPC || d->kind == N_ENEMY || d->kind == N_VEHICLE) && d->shaped)
            pushSeries(ctx, d->name, d->len(), d->kind);
        else if (d->kind == N_GROUP)
            checkGroup(ctx, d);
    }
}

// ---- walking the declarations -------------------------------------------------------

void chk(CheckCtx& ctx, Node* e) {
    if (e) checkExpr(ctx, e);
}

void chkList(CheckCtx& ctx, NodeList& list) {
    for (size_t i = 0; i < list.size(); i++) chk(ctx, list[i]);
}

// textFirst picks which of a when-pair's two parts is checked, and so reported, first: rooms check
// a before b, vehicles b before a.
void checkDescWhen(CheckCtx& ctx, NodeList& list, bool textFirst) {
    for (Node* dw : list) {
        if (!dw) continue;
        if (textFirst) {
            chk(ctx, dw->b);
            chk(ctx, dw->a);
        } else {
            chk(ctx, dw->a);
            chk(ctx, dw->b);
        }
    }
}

void checkEnemyDecl(CheckCtx& ctx, Node* e) {
    Decl& d = e->D();
    chk(ctx, d.title());
    chk(ctx, d.examine());
    chk(ctx, d.ambush());
    chkList(ctx, d.aliases());
    chk(ctx, d.retaliates());
    chk(ctx, d.hostile());
    chk(ctx, d.hp());
    chk(ctx, d.attack());
    chk(ctx, d.defense());
    checkBlock(ctx, d.onDefeat());
    // A counter rather than a flag, raised only for onAttack and lowered after it, so the onTurn
    // block is checked outside it.
    ctx.attackDepth++;
    checkBlock(ctx, d.onAttack());
    ctx.attackDepth--;
    checkBlock(ctx, d.onTurn());
}

// Only single cast members are checked here; shaped ones are series and are skipped.
void checkCast(CheckCtx& ctx, Decl& d) {
    for (Node* n : d.npcs())
        if (n && !n->shaped) checkNpc(ctx, n);
    for (Node* e : d.enemies())
        if (e && !e->shaped) checkEnemyDecl(ctx, e);
}

void checkRoom(CheckCtx& ctx, Node* r) {
    Decl& d = r->D();
    chk(ctx, d.title());
    chk(ctx, d.description());
    chk(ctx, d.darkIf());
    checkDescWhen(ctx, d.whenTexts(), false);
    // Checked too, so that the names in them resolve and their rewrites are made.
    chk(ctx, d.seesOutIf());
    chk(ctx, d.reachesOutIf());
    chk(ctx, d.reachesOutElse());
    // Each exit has its condition (a), any run-time target, its subscript, c, and its two blocks
    // checked. A subscripted target with a fixed name must name a question series
    // (checkGroupIndex); a run-time target skips that name test.
    for (Node* x : r->items) {
        if (!x || x->kind != N_EXIT) continue;
        chk(ctx, x->a);
        chk(ctx, x->dynPlace());
        if (x->placeIndex()) {
            if (!x->dynPlace()) checkGroupIndex(ctx, x, x->place());
            chk(ctx, x->placeIndex());
        }
        chk(ctx, x->c());
        checkBlock(ctx, x->b);
        checkBlock(ctx, x->d());
    }
    checkCast(ctx, d);
    checkBlock(ctx, d.onEnter());
    checkBlock(ctx, d.onExit());
    checkBlock(ctx, d.onTurn());
}

void checkQuestion(CheckCtx& ctx, Node* q) {
    Decl& d = q->D();
    chk(ctx, d.title());
    chk(ctx, d.description());
    checkBlock(ctx, d.onEnter());
    // Raised around "on answer" only, which is what lets needFlag accept reply inside it.
    ctx.answerDepth++;
    checkBlock(ctx, d.onAnswer());
    ctx.answerDepth--;
    checkBlock(ctx, d.onExit());
    if (!d.onAnswer())
        semErr(q, "question \"%s\" has no \"on answer\", so nothing reads what the player types and nothing can send them anywhere else",
               q->name);
}

void checkItem(CheckCtx& ctx, Node* it) {
    Decl& d = it->D();
    const Decl& cd = d;
    for (Node* e : {cd.title(), cd.count(), cd.plural(), cd.uses(), cd.empty(), cd.damage(), cd.defense(), cd.takesIf(), cd.takesElse(),
                    cd.dropsIf(), cd.dropsElse(), cd.equipsIf(), cd.equipsElse(), cd.unequipsIf(), cd.unequipsElse(), cd.opensIf(),
                    cd.opensElse()})
        chk(ctx, e);
    chkList(ctx, d.aliases());
    chk(ctx, d.examine());
    chk(ctx, d.text());
    for (Node* b : {cd.onTake(), cd.onDrop(), cd.onUse(), cd.onOpen(), cd.onClose(), cd.onRead(), cd.onSearch(), cd.onTurn(), cd.onEquip(),
                    cd.onUnequip()})
        checkBlock(ctx, b);
    // uses: and empty: must come together; each of the two tests reports the one that is missing.
    if (d.uses() && !d.empty())
        semErr(it, "item \"%s\" has \"uses:\" but no \"empty:\" — give it the words it says when there is nothing left in it",
               it->name);
    if (d.empty() && !d.uses())
        semErr(it, "item \"%s\" has \"empty:\" but no \"uses:\" — there is nothing for it to run out of", it->name);
}

void checkVehicle(CheckCtx& ctx, Node* v) {
    Decl& d = v->D();
    const Decl& cd = d;
    chk(ctx, d.title());
    chk(ctx, d.description());
    chk(ctx, d.examine());
    checkDescWhen(ctx, d.whenTexts(), true);
    chkList(ctx, d.aliases());
    for (Node* e : {cd.boardsIf(), cd.boardsElse(), cd.movesIf(), cd.movesElse(), cd.reachesOutIf(), cd.reachesOutElse(), cd.sealedIf(),
                    cd.bareIf()})
        chk(ctx, e);
    chkList(ctx, d.disembarkWords());
    // Checked too, so that the names in them resolve and their rewrites are made.
    chkList(ctx, d.steerWords());
    // Every name the vehicle holds must be a declared item; each one that is not gets its own
    // error.
    for (Str name : d.itemNames())
        if (!isItemName(ctx, name))
            semErr(v, "vehicle \"%s\" holds \"%s\", which is not a declared item", v->name, name);
    checkCast(ctx, d);
    checkBlock(ctx, d.onEnter());
    checkBlock(ctx, d.onExit());
    checkBlock(ctx, d.onTurn());
    checkBlock(ctx, d.onArrive());
}

void checkProc(CheckCtx& ctx, Node* p) {
    Decl& d = p->D();
    // Sets the parameter tables that paramOf and recordOfName read while the body is checked. They
    // are cleared afterwards so that the next declaration sees no parameters.
    ctx.params = d.params();
    ctx.paramTypes = d.paramRecords();
    ctx.paramIndex.clear();
    for (size_t i = 0; i < d.params().size(); i++) ctx.paramIndex.emplace(d.params()[i], static_cast<int>(i));
    ctx.inProc = true;
    checkStmtList(ctx, p->items);
    ctx.inProc = false;
    ctx.params.clear();
    ctx.paramTypes.clear();
    ctx.paramIndex.clear();
}

void checkDecl(CheckCtx& ctx, Node* n) {
    switch (n->kind) {
    // A flag has only its initial value to check.
    case N_FLAG: chk(ctx, n->a); break;
    case N_ROOM: checkRoom(ctx, n); break;
    case N_QUESTION: checkQuestion(ctx, n); break;
    case N_ITEM: checkItem(ctx, n); break;
    case N_NPC:
        if (!n->shaped) checkNpc(ctx, n);
        break;
    case N_ENEMY:
        if (!n->shaped) checkEnemyDecl(ctx, n);
        break;
    case N_STAT: {
        Node* label = n->D().label();
        chk(ctx, label);
        // Only a literal empty string is refused; a label worked out by an expression is not
        // judged here.
        if (label && label->kind == N_STRING && label->text.empty())
            semErr(n, "stat \"%s\" has an empty label — a label is what STATUS heads the number with, so leave it off entirely to keep the stat off the line",
                   n->name);
        break;
    }
    case N_SCENE: chkList(ctx, n->items); break;
    case N_INTRO:
        // An intro must name a declared scene.
        if (!ctx.find(N_SCENE, n->name)) undeclaredErr(n, "scene", n->name);
        break;
    case N_VERB:
        chk(ctx, n->D().free());
        checkStmtList(ctx, n->items);
        break;
    case N_ON_DEATH:
    case N_ON_TURN: checkStmtList(ctx, n->items); break;
    case N_PROC: checkProc(ctx, n); break;
    case N_REGION:
        checkBlock(ctx, n->D().onEnter());
        checkBlock(ctx, n->D().onExit());
        checkBlock(ctx, n->D().onTurn());
        break;
    case N_VEHICLE:
        if (!n->shaped) checkVehicle(ctx, n);
        break;
    default: break;
    }
}

}  // namespace

// Each statement list is its own scope, so locals declared in it are gone once it has been
// checked.
void checkStmtList(CheckCtx& ctx, NodeList& stmts) {
    int saved = ctx.enterScope();
    for (size_t i = 0; i < stmts.size(); i++)
        if (stmts[i]) checkStmt(ctx, stmts[i]);
    ctx.leaveScope(saved);
}

void checkBlock(CheckCtx& ctx, Node* block) {
    if (block) checkStmtList(ctx, block->items);
}

void checkNpc(CheckCtx& ctx, Node* npc) {
    Decl& d = npc->D();
    chk(ctx, d.title());
    chkList(ctx, d.aliases());
    chk(ctx, d.dialogue());
    chk(ctx, d.examine());
    checkBlock(ctx, d.onTalk());
    for (Node* t : d.topics()) {
        if (!t) continue;
        // t->truth marks a topic written with suggest. A when without it is reported, but its
        // condition and body are still checked.
        if (t->a && !t->truth)
            semErr(t, "`when` on a topic only means something with `suggest` — it gates the suggestion, not the answer");
        chk(ctx, t->a);
        checkBlock(ctx, t);
    }
    checkBlock(ctx, d.otherwise());
}

// With no program, it returns the errors already recorded. Otherwise it builds the full context
// first, so any declaration may refer to one later in the file, and then checks each declaration.
// The count returned includes errors recorded before this pass.
int checkReferences(Node* program) {
    if (!program) return diagErrorCount();
    CheckCtx ctx;
    ctx.program = program;
    ctx.decls = &program->items;
    buildContext(ctx);
    for (size_t i = 0; i < program->items.size(); i++)
        if (Node* d = program->items[i]) checkDecl(ctx, d);
    return diagErrorCount();
}
