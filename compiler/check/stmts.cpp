// Statement checks: what each statement may write, move, spawn, equip or board, where
// break, continue, return and refuse mean something, the scopes of blocks and locals,
// the shapes of the flags that change, and the deep-assignment mark.
#include "compiler/check/ctx.h"
#include "compiler/passes.h"

namespace {

// Null-tolerant wrapper, so optional children such as a missing subscript or value can be passed
// without testing them first.
void chk(CheckCtx& ctx, Node* e) {
    if (e) checkExpr(ctx, e);
}

// The commands HELP always knows. checkShowHide accepts these besides the game's own verbs. "quit"
// and "exit" are left out on purpose, because they are refused separately.
constexpr Str kHelpWords[] = {
    "look", "examine", "go",     "take",  "drop", "inventory", "use",     "open",
    "close", "read",   "search", "put",   "talk", "ask",       "topics",  "attack",
    "equip", "unequip", "wait",  "status", "again", "save",    "restore",
};

bool isHelpWord(Str w) {
    for (Str h : kHelpWords)
        if (h == w) return true;
    return false;
}

// The message for writing a read-only engine name, or null when the name may be set.
const char* readOnlyMessage(Str x) {
    // Messages shared by several names carry a %s, which refuseReadOnly fills with the name being
    // written. Single-name messages spell the name out instead.
    if (x == "attack" || x == "defense") return "\"%s\" is read-only — change it by equipping a weapon or armor";
    if (x == "turn") return "\"turn\" is read-only — the engine advances it";
    if (x == "elapsed") return "\"elapsed\" is read-only — it is the clock, and a game does not set the clock";
    if (x == "carried" || x == "carried_kinds") return "\"%s\" is read-only — it counts what the player is carrying";
    if (x == "attacker") return "\"attacker\" is read-only — it says who is striking";
    if (x == "reply") return "\"reply\" is read-only — it is what the player answered";
    if (x == "noun" || x == "other" || x == "prep") return "\"%s\" is read-only — it is what the player typed";
    if (x == "playerroom") return "\"playerroom\" is read-only — move the player with \"goto\"";
    if (x == "playerregion") return "\"playerregion\" is read-only — it follows the room the player is in";
    if (x == "playervehicle")
        return "\"playervehicle\" is read-only — BOARD and DISEMBARK are what put the player in one and take them out";
    if (x == "roomof") return "\"roomof\" is read-only — move a thing with \"move\"";
    return nullptr;
}

// A name computed at run time cannot be judged here, so it passes. On true the caller still checks
// the operand expressions but skips the flag or field lookup, so an engine name is reported only
// as read-only.
bool refuseReadOnly(const Node* st) {
    if (st->dynName()) return false;
    const char* msg = readOnlyMessage(st->name);
    if (!msg) return false;
    semErr(st, msg, st->name);
    return true;
}

// Order is fixed: the subscripts (b, c, then any extra items) are checked before the value a.
void checkSubsAndValue(CheckCtx& ctx, Node* st) {
    chk(ctx, st->b);
    chk(ctx, st->c());
    for (size_t i = 0; i < st->items.size(); i++) chk(ctx, st->items[i]);
    chk(ctx, st->a);
}

void checkSet(CheckCtx& ctx, Node* st) {
    if (refuseReadOnly(st)) return checkSubsAndValue(ctx, st);
    Str x = st->name;
    // Counts every subscript written. For example, "x[i][j][k] = v" has b, c and one extra item,
    // so subs is 3.
    size_t subs = (st->b ? 1 : 0) + (st->c() ? 1 : 0) + st->items.size();
    // With no subscripts this is a plain flag or local, and needFlag decides whether the name
    // exists.
    if (subs == 0) {
        needFlag(ctx, st);
        chk(ctx, st->a);
        return;
    }
    // Sets how many subscripts the flag itself takes: 2 for a table, 1 for slots, 0 for a single
    // flag or a local. An undeclared name leaves -1, which skips the index checks below.
    int dims = -1;
    if (const FlagInfo* f = ctx.flagOf(x))
        dims = f->isTable() ? 2 : f->hasSlots() ? 1 : 0;
    else if (ctx.isLocalOrParam(x))
        dims = 0;
    else
        undeclaredErr(st, "flag", x);
    if (dims >= 0) {
        // For example, a slotted flag (dims 1) written as "f[i][j] = v" gives subs 2 > 1. The
        // statement is marked deep and checkIndex is not run, because the extra subscript indexes
        // the list stored in the slot.
        if (subs > static_cast<size_t>(dims))
            st->deep = true;  // the subscripts past the flag's own reach into the list in the slot
        else
            checkIndex(ctx, st, st->c(), true);
    }
    // The operand expressions are checked even after an undeclared-flag error, so their own
    // mistakes are still reported.
    checkSubsAndValue(ctx, st);
}

void checkSetField(CheckCtx& ctx, Node* st) {
    // The read-only path checks b, the extra items and the value, but not c.
    if (refuseReadOnly(st)) {
        chk(ctx, st->b);
        for (size_t i = 0; i < st->items.size(); i++) chk(ctx, st->items[i]);
        chk(ctx, st->a);
        return;
    }
    // When resolveField returns true, it has handled the whole statement. Dynamic names never
    // reach it.
    if (!st->dynName() && resolveField(ctx, st, st->text, st->a)) return;
    // checkProp is called in writing mode. Its result says the property holds a single number.
    bool number = checkProp(ctx, st, true);
    // For example, "box[2].weight[1] = 5" on a number property reports "box[...].weight". A
    // dynamic name prints as empty, and "[...]" appears only when b is present.
    if (!st->items.empty()) {
        // Only a record field holds a list; the numbers of things hold one number.
        if (number)
            semErr(st, "\"%s%s.%s\" is a number, so \"[...]\" names nothing in it", st->dynName() ? Str("") : Str(st->name),
                   st->b ? "[...]" : "", st->text);
        for (size_t i = 0; i < st->items.size(); i++) chk(ctx, st->items[i]);
    }
    chk(ctx, st->a);
}

void checkLet(CheckCtx& ctx, Node* st) {
    Str x = st->name;
    if (isBuiltinName(x)) semErr(st, "\"%s\" is the engine's own name and cannot be a local", x);
    if (ctx.find(N_STAT, x))
        semErr(st, "\"%s\" is a stat, and a stat cannot be shadowed by a local — every later \"%s\" in this block would read the stat. Give the local another name",
               x, x);
    // An index at or past scopeStart belongs to the current block. So redeclaring a name there is
    // refused, while a local from an enclosing block may still be shadowed.
    int l = ctx.localOf(x);
    if (l >= ctx.scopeStart) semErr(st, "\"%s\" is already a local here", x);

    Str of = st->ofRecord();
    Node* R = of.empty() ? nullptr : ctx.find(N_RECORD, of);
    // "let x of R" with no value gets a fresh R as its initializer, so the checks below and later
    // code see a value.
    if (!of.empty() && !st->a && R) st->a = recordFresh(R);
    Node* v = st->a;
    Node* found = nullptr;
    // Finds which record the value comes from. It may be a plain name, an argument-less call named
    // like a record, or a subscripted name. Any other expression leaves found null.
    if (v) {
        if (v->kind == N_NAME && !v->dynName())
            found = recordOfName(ctx, v->name);
        else if (v->kind == N_CALL && v->items.empty())
            found = ctx.find(N_RECORD, v->name);
        else if (v->kind == N_SUBSCRIPT)
            found = recordOfName(ctx, v->name);
    }
    Str holds;
    // Without "of", the local holds whatever record its value yields, or nothing.
    if (of.empty()) {
        holds = found ? Str(found->name) : Str();
    } else {
        // Only the first matching problem is reported. The tests run in order: an unknown record,
        // a value of a different record, a literal, then a flag declared without fields.
        if (!R) {
            semErr(st, "\"%s\" is not a record, so \"%s\" has no fields to hold", of, x);
        } else if (found && found->name != R->name) {
            semErr(st, "\"%s\" holds a \"%s\", not a \"%s\"", x, found->name, R->name);
        } else if (v && (v->kind == N_NUMBER || v->kind == N_STRING || v->kind == N_TRUTH)) {
            const char* what = v->kind == N_NUMBER ? "a number" : v->kind == N_STRING ? "text" : "true or false";
            semErr(st, "that is %s, so it cannot be held as \"%s of %s\" — only something declared \"of %s\" has those fields",
                   what, x, R->name, R->name);
        } else if (v && v->kind == N_NAME && !v->dynName() && !ctx.isLocalOrParam(v->name)) {
            const FlagInfo* f = ctx.flagOf(v->name);
            if (f && f->decl->ofRecord().empty())
                semErr(st, "\"%s\" is %s, so it cannot be held as \"%s of %s\" — only something declared \"of %s\" has those fields",
                       v->name, "a flag with no fields", x, R->name, R->name);
        }
        // holds is R's name even after one of those errors, so later field uses of the local are
        // still checked against R.
        holds = R ? Str(R->name) : Str();
    }
    // The value is checked before the local is pushed, so in "let x = x" the right side reads the
    // outer x, not the new one.
    chk(ctx, st->a);
    ctx.pushLocal(x, holds);
}

// grow, shuffle and sort name a flag by shape.
void checkGrow(CheckCtx& ctx, Node* st) {
    Str x = st->name;
    const FlagInfo* f = ctx.flagOf(x);
    // A name that is not a flag stops here, and the shape messages below are skipped.
    if (!f) return undeclaredErr(st, "flag the game grows", x);
    // grow() is true only for flags declared as "flag x[] = ..."; those need no further check.
    if (f->grow()) return;
    if (f->hasSlots())
        semErr(st, "\"%s\" was declared with a length, so it is that many for ever — declare it as \"flag %s[] = ...\" for a flag the game grows",
               x, x);
    else
        semErr(st, "\"%s\" is one flag, so there are no slots of it to grow — declare it as \"flag %s[] = ...\" for a flag the game grows",
               x, x);
}

void checkShuffle(CheckCtx& ctx, Node* st) {
    Str x = st->name;
    // For a flag, exactly one shape error can be reported and then the function returns. Only a
    // non-flag reaches the series check.
    if (const FlagInfo* f = ctx.flagOf(x)) {
        if (f->isTable())
            semErr(st, "\"%s\" has rows and columns, and shuffle fills a flag's slots with a drawing order — shuffle a flag of one row and use it to reach them",
                   x);
        else if (!f->hasSlots())
            semErr(st, "\"%s\" is one flag, so there is nothing in it to shuffle — give it slots, and shuffle fills them with 0 up to one less than how many",
                   x);
        return;
    }
    if (ctx.seriesOf(x))
        semErr(st, "\"%s\" is a group or a series, and shuffle fills a flag's slots — shuffle a flag of the same length and use it to reach the members",
               x);
    else
        undeclaredErr(st, "flag with slots", x);
}

// The flag is returned even after a shape error, so checkSort can still compare lengths. Anything
// that is not a flag yields null.
const FlagInfo* sortOperand(CheckCtx& ctx, Node* st, Str x) {
    if (const FlagInfo* f = ctx.flagOf(x)) {
        if (f->isTable())
            semErr(st, "\"%s\" has rows and columns, and sort arranges a flag's slots — sort a flag of one row and use it to reach them",
                   x);
        else if (!f->hasSlots())
            semErr(st, "\"%s\" is one flag, so there is nothing in it to sort — give it slots", x);
        return f;
    }
    if (ctx.seriesOf(x))
        semErr(st, "\"%s\" is a group or a series, and sort arranges a flag's slots", x);
    else
        undeclaredErr(st, "flag with slots", x);
    return nullptr;
}

void checkSort(CheckCtx& ctx, Node* st) {
    const FlagInfo* fx = sortOperand(ctx, st, st->name);
    // An empty place means there is no key flag, so only the sorted flag is checked.
    if (st->place().empty()) return;
    const FlagInfo* fy = sortOperand(ctx, st, st->place());
    // Checked only when both are one-row flags. For example, sorting a 10-slot flag by a 6-slot
    // one is refused, since the sort reads the key flag up to the length of the sorted flag.
    if (fx && fy && fx->shape == FS_ROW && fy->shape == FS_ROW && fy->len1 < fx->len1)
        semErr(st, "\"%s\" has %d slots and \"%s\" has %d — sorting by a shorter flag would read past the end of it", st->name,
               static_cast<int>(fx->len1), st->place(), static_cast<int>(fy->len1));
}

void checkShowHide(CheckCtx& ctx, Node* st) {
    chk(ctx, st->a);
    Str w = st->name;
    // The value a is checked before this return, so a computed command word is still checked as an
    // expression.
    if (w.empty()) return;  // worked out while the game runs
    if (w == "quit" || w == "exit") {
        semErr(st, "\"%s\" is the way out of the program, so HELP always says it — it is not the game's to take away", w);
        return;
    }
    // Accepted if HELP already knows the word, or if the game declares a verb by that name.
    if (isHelpWord(w) || ctx.verbNames.count(w)) return;
    semErr(st, "HELP has nothing called \"%s\" to show or hide — name one of its own commands, or one of this game's verbs", w);
}

// The place words a spawn, remove or move may use. "at" means the named place in place().
bool knownWhere(Str w) { return w == "room" || w == "inventory" || w == "vehicle" || w == "at"; }

// The place of a thing named through a kind argument: people and creatures go where a
// cast may stand, things where a thing may lie.
void kindArgPlace(CheckCtx& ctx, Node* st) {
    // Used when the thing is a kind argument computed at run time. The kind word is the only guide
    // to which kind of place fits.
    if (st->name == "npc" || st->name == "enemy")
        checkCastPlace(ctx, st, st->place(), true, false);
    else
        checkRoomRef(ctx, st, st->place(), false);
}

void checkSpawnRemove(CheckCtx& ctx, Node* st) {
    Str x = st->name;
    Str where = st->where();
    // "at" means place() names a room or cast position that must be checked. The other words need
    // no lookup.
    bool named = where == "at";
    if (st->b) {
        checkSeriesIndex(ctx, st);
        checkExpr(ctx, st->b);
        const SeriesEntry* s = ctx.seriesOf(x);
        // k is -1 for a name that is not a series. That fails every N_ITEM test, so such a name is
        // checked as a cast place.
        int k = s ? s->kind : -1;
        if (named) {
            if (k == N_ITEM)
                checkRoomRef(ctx, st, st->place(), false);
            else
                checkCastPlace(ctx, st, st->place(), true, false);
        }
        // A name the series table does not hold has had its message from the lookup.
        if (s && k != N_ITEM && where == "inventory")
            semErr(st, "a creature or a person can only be spawned or removed \"in room\", \"in vehicle\" or in a named place");
        if (s && k == N_ITEM && where == "vehicle")
            semErr(st, "a thing is not put into a hull — what is in one got there in somebody's hands");
    } else if (st->dynName()) {
        if (named) kindArgPlace(ctx, st);
    } else {
        // Plain names go this way. placingCast picks between a cast position and a room as the
        // kind of place to check.
        bool cast = placingCast(ctx, x);
        if (named) {
            if (cast)
                checkCastPlace(ctx, st, st->place(), true, false);
            else
                checkRoomRef(ctx, st, st->place(), false);
        }
        if (where == "vehicle" && !cast && !ctx.find(N_VEHICLE, x) && (isItemName(ctx, x) || ctx.seriesOf(x)))
            semErr(st, "\"%s\" is a thing, and a thing is not put into a hull — what is in one got there in somebody's hands", x);
        // People, creatures and vehicles need a room, a vehicle or a named place. Items may go
        // anywhere, which is why the item branch is empty.
        bool castWhere = where == "room" || where == "vehicle" || named;
        if (isItemName(ctx, x)) {
        } else if (ctx.isNpc(x)) {
            if (!castWhere)
                semErr(st, "npc \"%s\" can only be spawned or removed \"in room\", \"in vehicle\" or in a named place", x);
        } else if (ctx.isEnemy(x)) {
            if (!castWhere)
                semErr(st, "enemy \"%s\" can only be spawned or removed \"in room\", \"in vehicle\" or in a named place", x);
        } else if (isSingleVehicle(ctx, x)) {
            if (where != "room" && !named)
                semErr(st, "vehicle \"%s\" can only be spawned or removed \"in room\" or in a named room — there is no carrying one",
                       x);
        } else if (const SeriesEntry* s = ctx.seriesOf(x)) {
            // A series written without a subscript names no single member.
            seriesSubscriptErr(st, x, s->len);
        } else {
            undeclaredErr(st, "item, enemy or vehicle", x);
        }
    }
    // Runs for all three paths. The message takes its wording from whether the statement is a
    // spawn or a remove.
    if (!where.empty() && !knownWhere(where))
        semErr(st, "\"%s\" must name \"room\", \"vehicle\", \"inventory\" or a place, not \"%s\"",
               st->kind == N_SPAWN ? "spawn ... in" : "remove ... from", where);
}

void checkRemoveAll(CheckCtx& ctx, Node* st) {
    if (st->where() == "at") checkRoomRef(ctx, st, st->place(), false);
    // Same place-word rule as spawn and remove, with the "remove ... from" wording.
    if (!st->where().empty() && !knownWhere(st->where()))
        semErr(st, "\"%s\" must name \"room\", \"vehicle\", \"inventory\" or a place, not \"%s\"", "remove ... from", st->where());
}

void checkMove(CheckCtx& ctx, Node* st) {
    Str x = st->name;
    Str where = st->where();
    bool member = st->b != nullptr;
    bool plain = !member && !st->dynName();
    // Goes false when a plain name is not found, so the inventory and vehicle errors below do not
    // pile onto an undeclared name.
    bool declared = true;
    if (member) {
        checkNpcIndex(ctx, st);
        checkExpr(ctx, st->b);
    } else if (plain) {
        if (isPlaceableThing(ctx, x)) {
        } else if (const SeriesEntry* s = ctx.seriesOf(x)) {
            seriesSubscriptErr(st, x, s->len);
            declared = false;
        } else {
            undeclaredErr(st, "item, npc, enemy or vehicle", x);
            declared = false;
        }
    }
    // s is looked up only for a subscripted member, and cast is decided only for a plain name. A
    // dynamic name has neither.
    const SeriesEntry* s = member ? ctx.seriesOf(x) : nullptr;
    bool cast = plain && (ctx.isNpc(x) || ctx.isEnemy(x));
    if (where == "at") {
        if (st->dynName())
            kindArgPlace(ctx, st);
        else if (cast)
            checkCastPlace(ctx, st, st->place(), true, false);
        else if (member)
            (s && s->kind == N_ITEM) ? checkRoomRef(ctx, st, st->place(), false)
                                     : checkCastPlace(ctx, st, st->place(), true, false);
        else
            checkRoomRef(ctx, st, st->place(), false);
    }
    if (where == "inventory" && plain && declared && !isItemName(ctx, x))
        semErr(st, "\"%s\" is not a thing, so it cannot be moved into the player's hands", x);
    if (where == "vehicle" && !st->dynName()) {
        // Counts as a thing: a member of an item series, or a declared plain item or single
        // vehicle. So a vehicle cannot be moved into a vehicle.
        bool thing = member ? (s && s->kind == N_ITEM) : (!cast && declared && (isItemName(ctx, x) || isSingleVehicle(ctx, x)));
        if (thing)
            semErr(st, "\"%s\" is a thing, and a thing is not moved into a hull — what is in one got there in somebody's hands", x);
    }
}

void checkBoard(CheckCtx& ctx, Node* st) {
    Str x = st->name;
    // A subscripted board needs a series of vehicles. The index expression is checked whichever
    // error is reported.
    if (st->b) {
        if (const SeriesEntry* s = ctx.seriesOf(x)) {
            if (s->kind != N_VEHICLE)
                semErr(st, "\"%s\" does not name vehicles, so the player cannot get into one of it", x);
        } else if (ctx.find(N_VEHICLE, x)) {
            semErr(st, "\"%s\" is one vehicle, so it has no members — write \"vehicle %s[3]\" for a fleet of them, or put several in a \"group\" and subscript that",
                   x, x);
        } else {
            semErr(st, "\"%s\" is not a series, so it has no \"[...]\"", x);
        }
        checkExpr(ctx, st->b);
        return;
    }
    // A name computed at run time cannot be checked here.
    if (st->dynName()) return;
    if (const SeriesEntry* s = ctx.seriesOf(x)) {
        if (s->kind == N_VEHICLE)
            seriesSubscriptErr(st, x, s->len);
        else
            semErr(st, "\"%s\" does not name vehicles, so the player cannot get into one of it", x);
        return;
    }
    if (ctx.find(N_VEHICLE, x)) return;
    // Rooms and questions get a hint pointing to goto, instead of the undeclared message.
    if (ctx.find(N_ROOM, x) || ctx.find(N_QUESTION, x)) {
        semErr(st, "\"%s\" is a place, not a vehicle — `goto %s` sends the player there", x, x);
        return;
    }
    undeclaredErr(st, "vehicle", x);
}

}  // namespace

void checkStmt(CheckCtx& ctx, Node* st) {
    if (!st) return;
    // Run-time name and place expressions are checked for every statement kind before the
    // kind-specific checks.
    chk(ctx, st->dynName());
    chk(ctx, st->dynPlace());
    switch (st->kind) {
    case N_BLOCK: checkBlock(ctx, st); break;
    case N_REPEAT:
    case N_WHILE:
        chk(ctx, st->a);
        // The condition is checked outside the loop depth, and only the body sees it raised. So
        // break and continue count as inside the loop only in the body.
        ctx.loopDepth++;
        checkBlock(ctx, st->b);
        ctx.loopDepth--;
        break;
    case N_BREAK:
        if (ctx.loopDepth <= 0) semErr(st, "\"break\" leaves a loop, and there is no loop here");
        break;
    case N_CONTINUE:
        if (ctx.loopDepth <= 0) semErr(st, "\"continue\" goes on to the next pass of a loop, and there is no loop here");
        break;
    case N_IF:
        chk(ctx, st->a);
        checkBlock(ctx, st->b);
        checkBlock(ctx, st->c());
        break;
    case N_RETURN:
        if (!ctx.inProc) semErr(st, "\"return\" leaves a proc, and there is no proc here");
        chk(ctx, st->a);
        break;
    case N_PASS:
    case N_PRINT:
    case N_FINISH:
    case N_HEAL:
    case N_HURT: chk(ctx, st->a); break;
    case N_REFUSE:
        // attackDepth is above zero only while an "on attack" block is being checked.
        if (ctx.attackDepth <= 0)
            semErr(st, "\"refuse\" calls off the blow being worked out, so it can only be written inside an \"on attack\" block — whether an item may be taken, dropped or worn is \"takes if\", \"drops if\", \"equips if\" or \"unequips if\"");
        break;
    case N_DO: needProc(ctx, st); break;
    case N_PLAY:
        if (!ctx.find(N_SCENE, st->name)) undeclaredErr(st, "scene", st->name);
        break;
    // These carry nothing to check. A closed exit's place is not checked here, unlike an opened
    // one.
    case N_RESET_TURN:
    case N_RESET_ELAPSED:
    case N_CLOSE_EXIT:
    case N_DISEMBARK: break;
    case N_OPEN_EXIT: checkRoomRef(ctx, st, st->place(), false); break;
    case N_REMOVE_ALL: checkRemoveAll(ctx, st); break;
    case N_GOTO: checkPlaceRef(ctx, st, st->name, false); break;
    case N_LET: checkLet(ctx, st); break;
    case N_SET: checkSet(ctx, st); break;
    case N_SET_FIELD: checkSetField(ctx, st); break;
    // Checks all three subscript slots and the extra items before the value, matching the order
    // used for plain sets.
    case N_SET_FLAGREF:
        chk(ctx, st->b);
        chk(ctx, st->c());
        chk(ctx, st->d());
        for (size_t i = 0; i < st->items.size(); i++) chk(ctx, st->items[i]);
        chk(ctx, st->a);
        break;
    case N_SET_EHP:
    case N_SET_MAXEHP:
        // The target must name an enemy before its health value is checked.
        checkThingRef(ctx, st, N_ENEMY);
        chk(ctx, st->a);
        break;
    case N_SET_COUNT:
    case N_SET_COUNT_HERE:
        checkThingRef(ctx, st, N_ITEM);
        chk(ctx, st->a);
        break;
    case N_GROW: checkGrow(ctx, st); break;
    case N_SHUFFLE: checkShuffle(ctx, st); break;
    case N_SORT: checkSort(ctx, st); break;
    case N_HELP_SHOWHIDE: checkShowHide(ctx, st); break;
    case N_SPAWN:
    case N_REMOVE: checkSpawnRemove(ctx, st); break;
    case N_MOVE: checkMove(ctx, st); break;
    case N_PROVOKE: checkThingRef(ctx, st, N_ENEMY); break;
    case N_EQUIP:
    case N_UNEQUIP:
        // The target must be an item before checkEquippable judges whether it can be worn.
        checkThingRef(ctx, st, N_ITEM);
        checkEquippable(ctx, st);
        break;
    case N_BOARD: checkBoard(ctx, st); break;
    default:
        // Any other statement kind just has its three child expressions checked.
        chk(ctx, st->a);
        chk(ctx, st->b);
        chk(ctx, st->c());
        break;
    }
}
