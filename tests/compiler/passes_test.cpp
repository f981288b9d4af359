// The whole-game passes on hand-built trees: local names, hull rooms, enums, records,
// folded lengths, parked vehicles, series and the collected game.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "compiler/diag.h"
#include "compiler/driver.h"
#include "compiler/passes.h"
#include "compiler/tree.h"

namespace {

// The default file for nodes built by mk; its tag "game" is the suffix every renamed local in
// these tests carries, as in "x@game".
constexpr Str kGame = "game.quelta";

// A line of 0 leaves both line and file unset, so the node has no position of its own. Some tests
// use this to check that a diagnostic then falls back to the enclosing declaration.
Node* mk(NodeKind kind, Str name = Str(), int line = 0, Str file = kGame) {
    Node* n = node_new(kind);
    n->name = name;
    if (line) {
        n->line = line;
        n->file = file;
    }
    return n;
}
Node* num(double v) {
    Node* n = node_new(N_NUMBER);
    n->number = v;
    return n;
}
Node* str(Str text) {
    Node* n = node_new(N_STRING);
    n->text = text;
    return n;
}
// The operands go in slots a and b, the slots dump prints for N_BINOP.
Node* bin(Str op, Node* a, Node* b) {
    Node* n = node_new(N_BINOP);
    n->op = op;
    n->a = a;
    n->b = b;
    return n;
}
Node* block(std::initializer_list<Node*> stmts) {
    Node* n = node_new(N_BLOCK);
    n->items = stmts;
    return n;
}
Node* program(std::initializer_list<Node*> decls) {
    Node* n = node_new(N_PROGRAM);
    n->items = decls;
    return n;
}
// Marks a declaration as local. scopeFile renames each such declaration, and the references that
// match its category, to name@tag.
Node* local(Node* d) {
    d->isLocal = true;
    return d;
}
// Builds a shaped flag with a length expression and optional columns. twoD is set exactly when
// columns are given, and a starts as the number 0, which expandRecords replaces for a flag that
// holds a record.
Node* flagOf(Str name, Node* length, int line = 1, Node* columns = nullptr) {
    Node* f = mk(N_FLAG, name, line);
    f->shaped = true;
    f->length() = length;
    f->columns() = columns;
    f->twoD = columns != nullptr;
    f->a = num(0);
    return f;
}
// Builds a shaped declaration of any kind; foldLengths turns its length into len(), and
// expandSeries turns it into numbered members.
Node* series(NodeKind kind, Str name, Node* length, int line = 1) {
    Node* s = mk(kind, name, line);
    s->shaped = true;
    s->length() = length;
    return s;
}
Node* sizeOf(Str name, int line = 0) { return mk(N_SIZE, name, line); }
Node* room(Str name, int line = 1) {
    Node* r = mk(N_ROOM, name, line);
    r->D();
    return r;
}
// Builds an exit named by its direction, with its destination in place(), the field that
// scopeHullRooms rewrites.
Node* exitTo(Str dir, Str place) {
    Node* e = mk(N_EXIT, dir);
    e->place() = place;
    return e;
}
Node* names(NodeKind kind, Str name, std::initializer_list<Str> members) {
    Node* n = mk(kind, name, 1);
    for (Str m : members) n->items.push_back(mk(N_NAME, m, 1));
    return n;
}

std::vector<Str> namesOf(const NodeList& list) {
    std::vector<Str> out;
    for (const Node* n : list) out.push_back(n->name);
    return out;
}

// Passes and diagnostics keep state between calls, which TwoFilesWithOneNameCannotBothHaveLocals
// relies on across scopeFile calls. Each test therefore resets both before and after it runs.
class Passes : public ::testing::Test {
protected:
    void SetUp() override {
        diagReset();
        passesReset();
    }
    void TearDown() override {
        diagReset();
        passesReset();
        zcFreeAll();
    }
    // Everything recorded so far, as printed.
    static std::string diags() {
        // Sends one diagFlush to a temporary file, clears the stream, then reads the whole file
        // back in 4096-byte chunks.
        std::FILE* f = std::tmpfile();
        diagSetStream(f);
        diagFlush();
        diagSetStream(nullptr);
        std::rewind(f);
        std::string out;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
        return out;
    }
    // Runs the full sequence of whole-game passes; other tests call one pass at a time, such as
    // foldLengths or scopeHullRooms, to see its effect alone.
    static void allPasses(Node* p) { runWholeGamePasses(p); }
};

// ---------------------------------------------------------------------------------------
// Local names

TEST_F(Passes, LocalItemIsRenamedInItsFileOnlyAndKeepsItsWrittenName) {
    // castle.quelta is tagged "castle", so the local lamp becomes "lamp@castle", and so do the has
    // reference and the room's item list entries. The non-local room and the undeclared "key" keep
    // their names. A renamed item gains an alias string of its written name; rope already has that
    // alias, so it gets no second one.
    Node* lamp = local(mk(N_ITEM, "lamp", 2, "castle.quelta"));
    Node* rope = local(mk(N_ITEM, "rope", 3, "castle.quelta"));
    rope->D().aliases.push_back(str("rope"));
    Node* has = mk(N_HAS, "lamp");
    Node* hall = room("hall", 4);
    hall->D().itemNames = {"lamp", "rope", "key"};
    hall->D().onEnter = block({[&] {
        Node* n = mk(N_PRINT);
        n->a = has;
        return n;
    }()});
    Node* file = program({lamp, rope, hall});
    scopeFile(file, "castle.quelta");

    EXPECT_EQ(lamp->name, "lamp@castle");
    EXPECT_EQ(has->name, "lamp@castle");
    EXPECT_EQ(hall->name, "hall");  // not local
    EXPECT_EQ(hall->D().itemNames, (StrList{"lamp@castle", "rope@castle", "key"}));
    ASSERT_EQ(lamp->D().aliases.size(), 1u);
    EXPECT_EQ(lamp->D().aliases[0]->kind, N_STRING);
    EXPECT_EQ(lamp->D().aliases[0]->text, "lamp");
    EXPECT_EQ(rope->D().aliases.size(), 1u);  // already had it

    // Another file does not see castle's local lamp.
    Node* other = mk(N_HAS, "lamp");
    Node* verb = mk(N_VERB, "rub", 1, "other.quelta");
    verb->items = {[&] {
        Node* n = mk(N_PRINT);
        n->a = other;
        return n;
    }()};
    // other.quelta has a local of its own and is scoped too, yet its reference to lamp stays as
    // written, because castle's local lamp is only seen in castle.quelta.
    scopeFile(program({local(mk(N_FLAG, "count", 1, "other.quelta")), verb}), "other.quelta");
    EXPECT_EQ(other->name, "lamp");

    // Once every file is read, messages show the name as written, also where one file's
    // tag starts another's.
    scopeFile(program({local(mk(N_FLAG, "lamp", 1, "castle_keep.quelta"))}), "castle_keep.quelta");
    checkEnums(program({}));
    // Both diagnostics are formatted with tagged names, and the flushed text must show "lamp" for
    // each, even though the tag "castle" is a prefix of "castle_keep".
    diagAt("castle.quelta", 2, "item \"%s\" is odd", Str("lamp@castle"));
    diagAt("castle.quelta", 3, "flag \"%s\" is odd", Str("lamp@castle_keep"));
    EXPECT_EQ(diags(), "queltac: castle.quelta:2: item \"lamp\" is odd\n"
                       "queltac: castle.quelta:3: flag \"lamp\" is odd\n");
}

// hp is reserved and keeps its name even when declared local, and a question is never renamed. A
// local stat is renamed, and reads of its max form follow it, so "maxluck" becomes "maxluck@luck".
// The tag drops both the directory and ".quelta" from "dir/luck.quelta".
TEST_F(Passes, ReservedNamesStatsAndFileTags) {
    Node* hp = local(mk(N_FLAG, "hp", 1, "dir/luck.quelta"));
    Node* luck = local(mk(N_STAT, "luck", 2, "dir/luck.quelta"));
    Node* q = local(mk(N_QUESTION, "riddle", 3, "dir/luck.quelta"));
    Node* readMax = mk(N_NAME, "maxluck");
    Node* readLuck = mk(N_NAME, "luck");
    Node* readHp = mk(N_NAME, "hp");
    Node* turn = mk(N_ON_TURN, Str(), 4, "dir/luck.quelta");
    for (Node* e : {readMax, readLuck, readHp}) {
        Node* p = mk(N_PRINT);
        p->a = e;
        turn->items.push_back(p);
    }
    scopeFile(program({hp, luck, q, turn}), "dir/luck.quelta");
    EXPECT_EQ(hp->name, "hp");
    EXPECT_EQ(q->name, "riddle");  // questions have no category
    EXPECT_EQ(luck->name, "luck@luck");
    EXPECT_EQ(readMax->name, "maxluck@luck");
    EXPECT_EQ(readLuck->name, "luck@luck");
    EXPECT_EQ(readHp->name, "hp");

    // The tag is the file name less ".quelta", and only when something is left.
    Node* a = local(mk(N_FLAG, "a", 1, "x/.quelta"));
    // So "x/.quelta" keeps ".quelta" whole as its tag, and "notes" below, which lacks the ending,
    // is tagged "notes".
    scopeFile(program({a}), "x/.quelta");
    EXPECT_EQ(a->name, "a@.quelta");
    Node* b = local(mk(N_FLAG, "b", 1, "notes"));
    scopeFile(program({b}), "notes");
    EXPECT_EQ(b->name, "b@notes");
    EXPECT_EQ(diags(), "");
}

TEST_F(Passes, TwoFilesWithOneNameCannotBothHaveLocals) {
    scopeFile(program({local(mk(N_FLAG, "f", 1, "a/x.quelta"))}), "a/x.quelta");
    // A file whose locals are all reserved names takes no tag.
    scopeFile(program({local(mk(N_FLAG, "turn", 1, "c/x.quelta"))}), "c/x.quelta");
    Node* g = local(mk(N_FLAG, "g", 3, "b/x.quelta"));
    Node* h = local(mk(N_ITEM, "h", 5, "b/x.quelta"));
    scopeFile(program({mk(N_FLAG, "plain", 2, "b/x.quelta"), g, h}), "b/x.quelta");
    EXPECT_EQ(g->name, "g@x");  // renamed all the same
    diagFile("a/x.quelta");
    diagFile("b/x.quelta");
    const char* msg = ": \"a/x.quelta\" and \"b/x.quelta\" have the same file name, so their `local` names cannot be "
                      "kept apart\n";
    EXPECT_EQ(diags(), std::string("queltac: b/x.quelta:3") + msg + "queltac: b/x.quelta:5" + msg);
}

// Which constructs follow a local name of which category. Each case puts one reference to
// "x" into a verb and declares a local x of the given kind.
struct RefCase {
    // Printed with a failing case. A description containing "record" also makes the declaration
    // hold a record.
    const char* what;
    NodeKind declKind;
    std::function<Node*(Node*&)> build;  // returns the statement; sets the node that holds the name
    bool inPlace;                         // the name is that node's place, not its name
    // Whether the reference is expected to read "x@game" after scoping or to stay "x".
    bool renamed;
};

// Wraps an expression in a print so it can stand in a verb body, where references are scoped.
Node* stmtWith(Node* expr) {
    Node* p = mk(N_PRINT);
    p->a = expr;
    return p;
}
// The reference is an expression node of the given kind named x, and that node is the holder.
RefCase expr(const char* what, NodeKind declKind, NodeKind kind, bool renamed) {
    return {what, declKind,
            [kind](Node*& holder) {
                Node* e = mk(kind, "x");
                holder = e;
                return stmtWith(e);
            },
            false, renamed};
}
// The declaration is always a room, and the reference keeps its name in place().
RefCase placeExpr(const char* what, NodeKind kind, bool renamed) {
    return {what, N_ROOM,
            [kind](Node*& holder) {
                Node* e = mk(kind);
                e->place() = "x";
                holder = e;
                return stmtWith(e);
            },
            true, renamed};
}
// The statement itself holds the name: in place() when inPlace is set, otherwise in name.
RefCase stmt(const char* what, NodeKind declKind, NodeKind kind, bool renamed, bool inPlace = false) {
    return {what, declKind,
            [kind, inPlace](Node*& holder) {
                Node* s = mk(kind);
                if (inPlace)
                    s->place() = "x";
                else
                    s->name = "x";
                holder = s;
                return s;
            },
            inPlace,
            renamed};
}

// Each case declares a local x of one kind and puts one construct naming x in verb "use"; the
// construct is renamed only when it refers to that kind. For example, has of a local item gives
// "x@game" but has of a local enemy stays "x", and a plain read renames a flag or a stat but not
// an item.
TEST_F(Passes, ReferencesFollowTheirCategory) {
    const RefCase cases[] = {
        expr("flag read", N_FLAG, N_NAME, true),
        expr("stat read", N_STAT, N_NAME, true),
        expr("item name is not a value", N_ITEM, N_NAME, false),
        expr("subscript", N_FLAG, N_SUBSCRIPT, true),
        expr("rows", N_FLAG, N_ROWSCOLS, true),
        expr("has", N_ITEM, N_HAS, true),
        expr("has of an enemy", N_ENEMY, N_HAS, false),
        expr("alive", N_ENEMY, N_ALIVE, true),
        expr("alive of an npc", N_NPC, N_ALIVE, false),
        expr("npchere", N_NPC, N_NPCHERE, true),
        expr("means a person", N_NPC, N_MEANS, true),
        expr("roomof an enemy", N_ENEMY, N_ROOMOF, true),
        expr("roomof a vehicle", N_VEHICLE, N_ROOMOF, true),
        expr("is here", N_ITEM, N_IS_HERE, true),
        expr("field of an item", N_ITEM, N_FIELD, true),
        expr("field of a record flag", N_FLAG, N_FIELD, true),
        expr("field of a flag without one", N_FLAG, N_FIELD, false),
        expr("field of a vehicle", N_VEHICLE, N_FIELD, true),
        expr("roomof a room", N_ROOM, N_ROOMOF, false),
        expr("size of a series", N_NPC, N_SIZE, true),
        expr("size of a room", N_ROOM, N_SIZE, true),
        expr("call", N_PROC, N_CALL, true),
        expr("call of a scene", N_SCENE, N_CALL, false),
        expr("maxehp is left as written", N_ENEMY, N_MAXEHP, false),
        expr("equipped is left as written", N_ITEM, N_EQUIPPED, false),
        expr("member_here is left as written", N_ENEMY, N_MEMBER_HERE, false),
        placeExpr("exitcount", N_EXITCOUNT, true),
        placeExpr("enemyname", N_ENEMYNAME, true),
        placeExpr("roomtitle is left as written", N_ROOMTITLE, false),
        stmt("set", N_FLAG, N_SET, true),
        stmt("grow", N_FLAG, N_GROW, true),
        stmt("sort by", N_FLAG, N_SORT, true, true),
        stmt("do", N_PROC, N_DO, true),
        stmt("play", N_SCENE, N_PLAY, true),
        stmt("goto", N_ROOM, N_GOTO, true),
        stmt("open exit", N_ROOM, N_OPEN_EXIT, true, true),
        stmt("remove all from", N_ROOM, N_REMOVE_ALL, true, true),
        stmt("spawn an npc", N_NPC, N_SPAWN, true),
        stmt("spawn destination is left as written", N_ROOM, N_SPAWN, false, true),
        stmt("remove destination is left as written", N_ROOM, N_REMOVE, false, true),
        stmt("move destination", N_ROOM, N_MOVE, true, true),
        stmt("provoke", N_ENEMY, N_PROVOKE, true),
        stmt("equip", N_ITEM, N_EQUIP, true),
        stmt("set count", N_ITEM, N_SET_COUNT, true),
        stmt("set field", N_ENEMY, N_SET_FIELD, true),
        stmt("board is left as written", N_VEHICLE, N_BOARD, false),
        stmt("set ehp is left as written", N_ENEMY, N_SET_EHP, false),
    };
    for (const RefCase& c : cases) {
        // Reset per case, so the local x of one case is not in scope for the next.
        passesReset();
        Node* holder = nullptr;
        Node* verb = mk(N_VERB, "use", 2);
        verb->items.push_back(c.build(holder));
        Node* x = local(mk(c.declKind, "x", 1));
        // Only "field of a record flag" matches. "field of a flag without one" lacks the record
        // and is expected to stay "x".
        if (std::string(c.what).find("record") != std::string::npos) x->ofRecord() = "pos";
        scopeFile(program({x, verb}), kGame);
        Str got = c.inPlace ? Str(holder->place()) : Str(holder->name);
        EXPECT_EQ(got, c.renamed ? "x@game" : "x") << c.what;
    }
}

TEST_F(Passes, LocalNamesInsideDeclarations) {
    Node* f = local(mk(N_FLAG, "f", 1));
    Node* foe = local(series(N_ENEMY, "foe", num(3), 2));
    Node* ship = local(mk(N_VEHICLE, "ship", 3));
    Node* fleet = local(series(N_VEHICLE, "boat", num(2), 3));
    Node* sc = local(mk(N_SCENE, "intro", 4));

    // A flag's length follows the series it counts.
    Node* hits = flagOf("hits", sizeOf("foe", 5), 5);
    // Kept as written: list literals, a question's blocks, an item's equip block.
    Node* inList = mk(N_NAME, "f");
    Node* list = mk(N_LIST);
    list->items = {inList};
    Node* q = mk(N_QUESTION, "q", 6);
    Node* inQuestion = mk(N_NAME, "f");
    q->D().onEnter = block({stmtWith(inQuestion)});
    Node* sword = mk(N_ITEM, "sword", 7);
    Node* inEquip = mk(N_NAME, "f");
    Node* inTake = mk(N_NAME, "f");
    sword->D().onEquip = block({stmtWith(inEquip)});
    sword->D().onTake = block({stmtWith(inTake), stmtWith(list)});
    // A computed subscript, a hull room of a local vehicle, and aboard().
    Node* go = mk(N_GOTO, "group");
    go->dynPlace() = mk(N_NAME, "f");
    go->placeIndex() = mk(N_NAME, "f");
    Node* toDeck = mk(N_GOTO, "ship.deck");
    // A string compared with playervehicle names a vehicle, so "ship" here becomes "ship@game" as
    // well.
    Node* aboard = bin("==", mk(N_NAME, "playervehicle"), str("ship"));
    // A hull room of one member of a local series, and aboard() of that member.
    Node* toCabin = mk(N_GOTO, "boat#1.cabin");
    Node* aboardOne = bin("==", mk(N_NAME, "playervehicle"), str("boat#1"));
    Node* start = mk(N_START, "ship.deck", 8);
    Node* intro = mk(N_INTRO, "intro", 9);
    // The group's entries are renamed for the local enemy series and the local vehicle, but not
    // for the local flag f.
    Node* grp = names(N_GROUP, "things", {"foe", "ship", "f"});
    Node* verb = mk(N_VERB, "v", 10);
    verb->D().free = mk(N_NAME, "f");
    verb->items = {go, toDeck, stmtWith(aboard), toCabin, stmtWith(aboardOne)};

    scopeFile(program({f, foe, ship, fleet, sc, hits, q, sword, start, intro, grp, verb}), kGame);

    EXPECT_EQ(hits->length()->name, "foe@game");
    EXPECT_EQ(inList->name, "f");
    EXPECT_EQ(inQuestion->name, "f");
    EXPECT_EQ(inEquip->name, "f");
    EXPECT_EQ(inTake->name, "f@game");
    EXPECT_EQ(go->name, "group");
    EXPECT_EQ(go->dynPlace()->name, "f@game");
    EXPECT_EQ(go->placeIndex()->name, "f@game");
    EXPECT_EQ(toDeck->name, "ship@game.deck");
    EXPECT_EQ(aboard->b->text, "ship@game");
    EXPECT_EQ(toCabin->name, "boat@game#1.cabin");
    EXPECT_EQ(aboardOne->b->text, "boat@game#1");
    EXPECT_EQ(start->name, "ship@game.deck");
    EXPECT_EQ(intro->name, "intro@game");
    EXPECT_EQ(namesOf(grp->items), (std::vector<Str>{"foe@game", "ship@game", "f"}));
    EXPECT_EQ(verb->D().free->name, "f@game");
    // The renamed enemy series and vehicle each gain an alias of the written name; the local scene
    // gains none.
    ASSERT_EQ(foe->D().aliases.size(), 1u);
    EXPECT_EQ(foe->D().aliases[0]->text, "foe");
    // A vehicle too is boarded by the word its name was written as.
    ASSERT_EQ(ship->D().aliases.size(), 1u);
    EXPECT_EQ(ship->D().aliases[0]->text, "ship");
    EXPECT_TRUE(sc->D().aliases.empty());
}

// Inside proc p, the parameter count hides the local flag count for reads and for set, but a
// subscript of row still finds the local flag. The let's own value reads the local n. Reads after
// the let inside the if block see the let, and once that block ends n is the local flag again.
// Outside p, count is renamed.
TEST_F(Passes, ParametersAndLetsShadowLocalFlags) {
    Node* count = local(mk(N_FLAG, "count", 1));
    Node* row = local(flagOf("row", num(3), 2));
    Node* n = local(mk(N_FLAG, "n", 3));
    Node* readCount = mk(N_NAME, "count");
    Node* readRow = mk(N_SUBSCRIPT, "row");
    readRow->a = num(1);
    Node* setCount = mk(N_SET, "count");
    setCount->a = num(1);
    Node* let = mk(N_LET, "n");
    let->a = mk(N_NAME, "n");  // the value is read before the local exists
    Node* readLet = mk(N_NAME, "n");
    Node* readAfter = mk(N_NAME, "n");
    Node* cond = mk(N_IF);
    cond->a = mk(N_TRUTH);
    cond->b = block({let, stmtWith(readLet)});
    Node* proc = mk(N_PROC, "p", 4);
    proc->D().params = {"count", "row"};
    proc->items = {stmtWith(readCount), stmtWith(readRow), setCount, cond, stmtWith(readAfter)};
    Node* outside = mk(N_NAME, "count");
    Node* verb = mk(N_VERB, "v", 5);
    verb->items = {stmtWith(outside)};
    scopeFile(program({count, row, n, proc, verb}), kGame);

    EXPECT_EQ(readCount->name, "count");
    EXPECT_EQ(readRow->name, "row@game");  // a flag with slots is looked for first
    EXPECT_EQ(setCount->name, "count");
    EXPECT_EQ(let->a->name, "n@game");
    EXPECT_EQ(readLet->name, "n");
    EXPECT_EQ(readAfter->name, "n@game");
    EXPECT_EQ(outside->name, "count@game");
}

TEST_F(Passes, ParametersAndLetsDoNotHideALocalStat) {
    // A stat cannot be shadowed: a parameter or let named like a local stat takes the
    // stat's name, so the checker refuses it as it would for a stat of the whole game.
    Node* luck = local(mk(N_STAT, "luck", 1));
    Node* let = mk(N_LET, "luck");
    let->a = num(3);
    Node* afterLet = mk(N_NAME, "luck");
    Node* inProc = mk(N_NAME, "luck");
    Node* proc = mk(N_PROC, "p", 2);
    proc->D().params = {"luck", "maxluck"};
    proc->items = {stmtWith(inProc)};
    Node* verb = mk(N_VERB, "v", 3);
    verb->items = {let, stmtWith(afterLet)};
    scopeFile(program({luck, proc, verb}), kGame);

    // The parameter named like the stat is renamed to it, while "maxluck" as a parameter is left
    // as written.
    EXPECT_EQ(proc->D().params, (StrList{"luck@game", "maxluck"}));
    EXPECT_EQ(inProc->name, "luck@game");
    EXPECT_EQ(let->name, "luck@game");
    EXPECT_EQ(afterLet->name, "luck@game");
}

// ---------------------------------------------------------------------------------------
// Hull rooms, parked vehicles, series

TEST_F(Passes, HullRoomsAreNamedAfterTheirVehicleAndFollowIt) {
    // scopeHullRooms rewrites names that point at a sibling room of the same vehicle to
    // "vehicle.room": exits, a goto inside a room's block, and the entry. "dock" is outside the
    // hull and stays. hoistVehicleRooms then moves each hull room to the top level right after its
    // vehicle, records hullOf and empties the vehicle's list.
    Node* ship = mk(N_VEHICLE, "ship", 1);
    Node* deck = room("deck", 2);
    Node* hold = room("hold", 3);
    deck->items = {exitTo("down", "hold")};
    hold->items = {exitTo("up", "deck"), exitTo("out", "dock")};
    Node* go = mk(N_GOTO, "deck");
    hold->D().onEnter = block({go});
    ship->D().rooms = {deck, hold};
    ship->D().entry = "hold";
    Node* raft = mk(N_VEHICLE, "raft", 5);
    raft->D().rooms = {room("cabin", 6)};
    Node* p = program({ship, mk(N_START, "ship.deck", 4), raft});

    scopeHullRooms(p);
    EXPECT_EQ(deck->items[0]->place(), "ship.hold");
    EXPECT_EQ(hold->items[0]->place(), "ship.deck");
    EXPECT_EQ(hold->items[1]->place(), "dock");
    EXPECT_EQ(go->name, "ship.deck");
    EXPECT_EQ(ship->D().entry, "ship.hold");

    hoistVehicleRooms(p);
    // The second "ship.deck" is the start declaration, which stays where it was, after the hoisted
    // rooms.
    EXPECT_EQ(namesOf(p->items), (std::vector<Str>{"ship", "ship.deck", "ship.hold", "ship.deck", "raft", "raft.cabin"}));
    EXPECT_EQ(deck->D().hullOf, "ship");
    EXPECT_TRUE(ship->D().rooms.empty());
    EXPECT_EQ(raft->D().entry, "raft.cabin");  // no entry: boards into the first room
}

// A vehicle parked in a room is pulled out to follow that room, with parkedIn set. A series keeps
// its own node and is followed by its members, each with its own copy of the hull: "boat#0",
// "boat#0.cabin", "boat#1", "boat#1.cabin".
TEST_F(Passes, ParkedVehiclesAndSeriesMembers) {
    Node* dock = room("dock", 1);
    Node* raft = mk(N_VEHICLE, "raft", 2);
    raft->D().rooms = {room("hut", 3)};
    dock->D().vehicles = {raft};
    // A vehicle series: each member carries its own copy of the hull.
    Node* boats = series(N_VEHICLE, "boat", num(2), 4);
    Node* cabin = room("cabin", 5);
    Node* here = mk(N_PRINT);
    here->a = mk(N_MEMBER);
    cabin->D().onEnter = block({here});
    boats->D().rooms = {cabin};
    boats->D().entry = "cabin";
    // hp: 10 + member
    Node* wolves = series(N_ENEMY, "wolf", num(3), 6);
    wolves->D().hp = bin("+", num(10), mk(N_MEMBER, Str(), 6));
    Node* p = program({dock, boats, wolves});
    allPasses(p);

    EXPECT_EQ(namesOf(p->items), (std::vector<Str>{"dock", "raft", "raft.hut", "boat", "boat#0", "boat#0.cabin",
                                                   "boat#1", "boat#1.cabin", "wolf", "wolf#0", "wolf#1", "wolf#2"}));
    EXPECT_EQ(raft->D().parkedIn, "dock");
    EXPECT_TRUE(dock->D().vehicles.empty());
    EXPECT_TRUE(boats->shaped);
    EXPECT_TRUE(boats->D().rooms.empty());
    EXPECT_EQ(boats->D().entry, "");
    EXPECT_EQ(p->items[4]->D().entry, "boat#0.cabin");
    EXPECT_EQ(p->items[5]->D().hullOf, "boat#0");
    // Index 7 is boat#1.cabin; in its copy the member expression has become the number 1.
    Node* cabin1 = p->items[7];
    EXPECT_EQ(cabin1->D().onEnter->items[0]->a->kind, N_NUMBER);
    EXPECT_EQ(cabin1->D().onEnter->items[0]->a->number, 1);
    for (int k = 0; k < 3; k++) {
        Node* m = p->items[9 + k];
        EXPECT_FALSE(m->shaped);
        ASSERT_EQ(m->D().hp->b->kind, N_NUMBER);
        EXPECT_EQ(m->D().hp->b->number, k);
        EXPECT_EQ(m->D().hp->b->line, 6);
    }
    EXPECT_EQ(wolves->D().hp->b->kind, N_MEMBER);  // the series keeps member
    EXPECT_EQ(diags(), "");
}

// Only rat (100 members) and vans (10000) are expanded, giving 6 + 100 + 10000 = 10106
// declarations. crowd at 101 and the huge wolf series stay whole, with len() kept and no message.
// car at 10001 and bus, whose 10000 copies of a 200-room hull are too large together, are refused
// with errors.
TEST_F(Passes, OverLongSeriesAreNotExpanded) {
    Node* npcs = series(N_NPC, "crowd", num(101), 1);
    Node* ok = series(N_ENEMY, "rat", num(100), 2);
    Node* cars = series(N_VEHICLE, "car", num(10001), 3);
    Node* huge = series(N_ENEMY, "wolf", num(100000000), 4);
    // Copies of vehicles are counted together: 10000 small vans fit, then 10000 buses with
    // a hull of 200 rooms each would not.
    Node* vans = series(N_VEHICLE, "van", num(10000), 5);
    Node* buses = series(N_VEHICLE, "bus", num(10000), 6);
    for (int i = 0; i < 200; i++) buses->D().rooms.push_back(room(keepf("seat%d", i), 6));
    Node* p = program({npcs, ok, cars, huge, vans, buses});
    foldLengths(p);
    expandSeries(p);
    EXPECT_EQ(p->items.size(), 10106u);
    EXPECT_EQ(npcs->len(), 101);
    EXPECT_EQ(huge->len(), 100000000);
    EXPECT_EQ(diags(), "queltac: game.quelta:3: vehicle series \"car\" asks for 10001; a vehicle series has at most "
                       "10000 members\n"
                       "queltac: game.quelta:6: vehicle series \"bus\" asks for 10000 copies of a vehicle this big, "
                       "more than the vehicle series of one game may come to together (500000 parts of code and text) "
                       "— fewer members, or less inside each\n");
}

// ---------------------------------------------------------------------------------------
// Enums and records

TEST_F(Passes, EnumNumberingAndItsRules) {
    Node* e1 = names(N_ENUM, "e", {"a", "b", "x"});
    e1->items[1]->number = 10;
    e1->items[1]->truth = true;
    Node* e2 = names(N_ENUM, "f", {"a", "b", "x"});
    e2->items[0]->number = 1;
    e2->items[0]->truth = true;
    e2->items[1]->number = 0;
    e2->items[1]->truth = true;
    for (int i = 0; i < 3; i++) e2->items[i]->line = 10 + i;
    Node* dir = names(N_ENUM, "dir", {"n", "n"});
    dir->line = 20;
    dir->items[1]->line = 0;  // no position: reported at the enum
    Node* p = program({e1, e2, dir, room("dir", 30), names(N_ENUM, "e", {"z"}), mk(N_START, "f", 40)});
    p->items[4]->line = 35;
    checkEnums(p);

    EXPECT_EQ(e1->items[0]->number, 0);
    EXPECT_EQ(e1->items[1]->number, 10);
    EXPECT_EQ(e1->items[2]->number, 11);
    EXPECT_EQ(e2->items[2]->number, 1);
    EXPECT_EQ(diags(),
              "queltac: game.quelta:1: \"e\" is already the name of something else\n"
              "queltac: game.quelta:12: \"a\" and \"x\" are both 1 in \"f\" — two names for one number is more often "
              "a typo than an alias, so it is refused\n"
              "queltac: game.quelta:20: \"n\" is named twice in \"dir\"\n"
              "queltac: game.quelta:20: \"dir\" is already the name of something else\n");
}

TEST_F(Passes, ManyEqualEnumValuesStayCheap) {
    // Every later member pairs with every earlier one; past the error cap nothing more is
    // recorded, and repeats of one name cost nothing.
    Node* e = mk(N_ENUM, "e", 1);
    for (int i = 0; i < 20000; i++) {
        Node* m = mk(N_NAME, i % 2 ? "a" : "b", 1);
        m->truth = true;
        e->items.push_back(m);
    }
    checkEnums(program({e}));
    EXPECT_EQ(diagErrorCount(), 6);  // b and a named twice; four pairs of names both 0
    // Twenty thousand distinct names that all equal 0 give more clashes than the cap allows, so
    // the count stops at kDiagCap and the flushed text says it stopped.
    Node* wide = mk(N_ENUM, "w", 2);
    for (int i = 0; i < 20000; i++) {
        Node* m = mk(N_NAME, keepf("m%d", i), 2);
        m->truth = true;
        wide->items.push_back(m);
    }
    checkEnums(program({wide}));
    EXPECT_EQ(diagErrorCount(), kDiagCap);
    EXPECT_NE(diags().find("stopped after 20 errors"), std::string::npos);
}

TEST_F(Passes, RecordsAndTheFlagsThatHoldThem) {
    Node* hero = mk(N_RECORD, "hero", 1);
    for (auto [field, value, line] : {std::tuple{"hp", 10.0, 2}, {"mp", 3.0, 3}, {"hp", 1.0, 4}}) {
        Node* f = mk(N_NAME, field, line);
        f->a = num(value);
        f->a->line = line;  // a literal with a position: the copy drops it
        f->a->file = kGame;
        hero->items.push_back(f);
    }
    hero->items.push_back(mk(N_NAME, "bag", 5));  // no starting value
    Node* party = flagOf("party", num(4), 6);
    party->ofRecord() = "hero";
    Node* lost = mk(N_FLAG, "lost", 7);
    lost->ofRecord() = "villain";
    Node* p = program({hero, party, lost, mk(N_SCENE, "hero", 8)});
    expandRecords(p);

    ASSERT_EQ(party->a->kind, N_LIST);
    ASSERT_EQ(party->a->items.size(), 4u);
    EXPECT_EQ(party->a->items[0]->number, 10);
    EXPECT_EQ(party->a->items[0]->line, 0);
    EXPECT_EQ(party->a->items[0]->file.data(), nullptr);
    EXPECT_NE(party->a->items[0], hero->items[0]->a);
    EXPECT_EQ(party->a->items[3]->kind, N_NUMBER);
    EXPECT_EQ(party->a->items[3]->number, 0);
    ASSERT_EQ(lost->a->kind, N_NUMBER);
    EXPECT_EQ(lost->a->number, 0);
    EXPECT_EQ(diags(), "queltac: game.quelta:1: \"hero\" is already the name of something else\n"
                       "queltac: game.quelta:4: \"hp\" is a field of \"hero\" twice\n"
                       "queltac: game.quelta:7: \"villain\" is not a record, so \"lost\" has no fields to hold\n");
}

// Lookups find declarations by name and kind. recordIn skips the room "pos" listed first, enumIn
// never returns a record, and with a repeated member the first one found wins, so "m3" is items[3]
// rather than items[40].
TEST_F(Passes, Lookups) {
    Node* small = names(N_RECORD, "pos", {"x", "y"});
    Node* big = mk(N_ENUM, "big", 1);
    for (int i = 0; i < 40; i++) big->items.push_back(mk(N_NAME, keepf("m%d", i), 1));
    big->items.push_back(mk(N_NAME, "m3", 1));  // a repeat: the first one counts
    Node* p = program({room("pos", 1), small, big});
    checkEnums(p);

    EXPECT_EQ(recordIn(p->items, "pos"), small);
    EXPECT_EQ(enumIn(p->items, "pos"), nullptr);
    EXPECT_EQ(enumIn(p->items, "big"), big);
    EXPECT_EQ(recordFieldIndex(small, "y"), 1);
    EXPECT_EQ(recordFieldIndex(small, "z"), -1);
    EXPECT_EQ(enumMemberIn(big, "m3"), big->items[3]);
    EXPECT_EQ(enumMemberIn(big, "m39"), big->items[39]);
    EXPECT_EQ(enumMemberIn(big, "m40"), nullptr);
    // The list changes: the index follows it.
    Node* later = names(N_RECORD, "later", {"a"});
    p->items.push_back(later);
    EXPECT_EQ(recordIn(p->items, "later"), later);
    // Replacing the record with a scene of the same name makes recordIn return null.
    p->items[1] = mk(N_SCENE, "pos");
    EXPECT_EQ(recordIn(p->items, "pos"), nullptr);

    Node* dirs = names(N_ENUM, "dirs", {"north", "south", "east"});
    EXPECT_EQ(enumNamesOf(dirs, 200), "north, south, east");
    EXPECT_EQ(enumNamesOf(dirs, 12), "north, ...");  // 5 + 5 + 8 reaches 12
    EXPECT_EQ(recordFieldsOf(dirs, 11), ", ...");    // 5 + 6 reaches 11
    EXPECT_EQ(recordFieldsOf(dirs, 25), "north, south, east");
    EXPECT_EQ(recordFieldsOf(dirs, 24), "north, south, ...");  // 12 + 4 + 8 reaches 24
    EXPECT_EQ(seriesMemberName("wolf", 12), "wolf#12");
}

// ---------------------------------------------------------------------------------------
// Folded lengths

TEST_F(Passes, ArithmeticFolds) {
    // Lengths fold to whole numbers. Division or remainder by zero gives 0, 7 / 2 gives 3, -7 % 3
    // keeps the left sign as -1, and 1 - 3.9 = -2.9 becomes -2. Infinities and 1e300 clamp to the
    // 32-bit int range, and inf - inf, a NaN, becomes 0.
    const double inf = HUGE_VAL;
    struct Case {
        Node* length;
        long long want;
    } cases[] = {
        {bin("+", num(2), bin("*", num(3), num(4))), 14},
        {bin("/", num(4), num(0)), 0},
        {bin("%", num(4), num(0)), 0},
        {bin("%", num(7), num(3)), 1},
        {bin("%", num(-7), num(3)), -1},
        {bin("/", num(7), num(2)), 3},
        {bin("-", num(1), num(3.9)), -2},
        {num(inf), 2147483647},
        {num(-inf), -2147483648LL},
        {num(1e300), 2147483647},
        {bin("-", num(inf), num(inf)), 0},  // NaN
    };
    for (const Case& c : cases) {
        Node* f = flagOf("t", c.length);
        foldLengths(program({f}));
        // After folding, the length expression is dropped and only len() remains.
        EXPECT_TRUE(f->folded);
        EXPECT_EQ(f->length(), nullptr);
        EXPECT_EQ(f->len(), c.want);
    }
    EXPECT_EQ(diags(), "");
}

// Lengths fold whatever the order of declaration. hits comes first but needs foes (3), cars
// (size(foes) + 1 = 4) and the enum colours (3 members), giving 10. The N_ROWSCOLS with number 1
// reads columns, so r is 4 * 5 = 20. A growing flag folds to 0 with no message.
TEST_F(Passes, SizesRowsAndColumns) {
    Node* foes = series(N_ENEMY, "foes", num(3), 1);
    Node* cars = series(N_VEHICLE, "cars", bin("+", sizeOf("foes"), num(1)), 2);
    Node* grid = flagOf("grid", num(4), 3, num(5));
    Node* hits = flagOf("hits", bin("+", bin("+", sizeOf("foes"), sizeOf("cars")), sizeOf("colours")), 4);
    Node* rows = flagOf("r", bin("*", mk(N_ROWSCOLS, "grid"), [] {
        Node* c = mk(N_ROWSCOLS, "grid");
        c->number = 1;
        return c;
    }()), 5);
    Node* grown = mk(N_FLAG, "seen", 6);
    grown->shaped = grown->grows = true;
    Node* p = program({hits, rows, foes, cars, grid, names(N_ENUM, "colours", {"r", "g", "b"}), grown});
    foldLengths(p);
    EXPECT_EQ(foes->len(), 3);
    EXPECT_EQ(cars->len(), 4);
    EXPECT_EQ(hits->len(), 10);
    EXPECT_EQ(grid->len(), 4);
    EXPECT_EQ(grid->cols(), 5);
    EXPECT_EQ(rows->len(), 20);
    EXPECT_TRUE(grown->folded);
    EXPECT_EQ(grown->len(), 0);
    EXPECT_EQ(diags(), "");
}

// Every length here is refused and falls back to 1, still marked folded, with one message at its
// own line. The cases cover a growing table, size() of a flag with rows and columns, an unknown or
// absent name (printed "?"), rows of a one-dimensional flag, a comparison, a plain name and a
// random value.
TEST_F(Passes, LengthsThatCannotBeFolded) {
    Node* table = mk(N_FLAG, "tbl", 1);
    table->shaped = table->grows = table->twoD = true;
    Node* row = flagOf("row", num(3), 2);
    Node* grid = flagOf("grid", num(2), 3, num(2));
    Node* lt = bin("<", num(1), num(2));
    Node* cases[] = {
        flagOf("a", sizeOf("tbl", 10), 10),
        flagOf("b", sizeOf("grid", 11), 11),
        flagOf("c", sizeOf("nothing", 12), 12),
        flagOf("d", sizeOf(Str(), 13), 13),
        flagOf("e", mk(N_ROWSCOLS, "tbl", 14), 14),
        flagOf("f", mk(N_ROWSCOLS, "row", 15), 15),
        flagOf("g", mk(N_ROWSCOLS, "a", 16), 16),
        flagOf("h", bin("+", num(1), lt), 17),     // no position: at the flag
        flagOf("i", mk(N_NAME, "x", 18), 18),
        flagOf("j", num(2), 19, mk(N_NAME, "y", 19)),  // columns fail: length 1 too
        series(N_NPC, "k", mk(N_RANDOM), 20),
    };
    Node* p = program({table, row, grid});
    for (Node* c : cases) p->items.push_back(c);
    foldLengths(p);
    for (Node* c : cases) {
        EXPECT_EQ(c->len(), 1) << c->name;
        EXPECT_TRUE(c->folded);
    }
    // The failed columns of j also become 1.
    EXPECT_EQ(cases[9]->cols(), 1);
    EXPECT_EQ(diags(),
              "queltac: game.quelta:10: \"tbl\" is as long as the game decides, so it cannot say how many — a length "
              "is worked out when the game is compiled\n"
              "queltac: game.quelta:11: \"grid\" has rows and columns, so size() cannot say how many — ask for "
              "rows(grid) or columns(grid)\n"
              "queltac: game.quelta:12: \"nothing\" has no size to count — a length can name a group, an enum, a "
              "series, or a flag with slots\n"
              "queltac: game.quelta:13: \"?\" has no size to count — a length can name a group, an enum, a series, "
              "or a flag with slots\n"
              "queltac: game.quelta:14: \"tbl\" is as big as the game decides, so it cannot say how many — a length "
              "is worked out when the game is compiled\n"
              "queltac: game.quelta:15: \"row\" has slots rather than rows and columns — size(row) is how many it "
              "holds\n"
              "queltac: game.quelta:16: \"a\" has slots rather than rows and columns — size(a) is how many it holds\n"
              "queltac: game.quelta:17: \"<\" is not arithmetic, so it cannot say how many\n"
              "queltac: game.quelta:18: this cannot say how many — a length is worked out when the game is compiled, "
              "so it takes numbers, size(...), and sums of them, and nothing that is only known while the game "
              "runs\n"
              "queltac: game.quelta:19: this cannot say how many — a length is worked out when the game is compiled, "
              "so it takes numbers, size(...), and sums of them, and nothing that is only known while the game "
              "runs\n"
              "queltac: game.quelta:20: this cannot say how many — a length is worked out when the game is compiled, "
              "so it takes numbers, size(...), and sums of them, and nothing that is only known while the game "
              "runs\n");
}

TEST_F(Passes, LengthsThatAskForEachOther) {
    Node* a = flagOf("a", sizeOf("b", 2), 1);
    Node* b = flagOf("b", bin("+", sizeOf("a", 4), mk(N_NAME, "z", 4)), 3);
    Node* self = flagOf("s", mk(N_ROWSCOLS, "s", 5), 5, num(2));
    Node* p = program({a, b, self});
    foldLengths(p);
    EXPECT_EQ(a->len(), 1);
    EXPECT_EQ(b->len(), 1);
    EXPECT_EQ(self->len(), 1);
    EXPECT_EQ(self->cols(), 2);
    EXPECT_EQ(diags(),
              "queltac: game.quelta:1: \"a\" needs its own length to work out how long it is — two lengths that each "
              "ask the other have no answer\n"
              "queltac: game.quelta:4: this cannot say how many — a length is worked out when the game is compiled, "
              "so it takes numbers, size(...), and sums of them, and nothing that is only known while the game "
              "runs\n"
              "queltac: game.quelta:5: \"s\" needs its own length to work out how long it is — two lengths that each "
              "ask the other have no answer\n");
}

// Each fN is one longer than fN+1 and the last is 1, so f0 folds to n = 50000; a chain this long
// must be folded without recursing per link.
TEST_F(Passes, LongChainsOfLengthsDoNotRecurse) {
    // f0[size(f1) + 1], f1[size(f2) + 1], ..., the last [1]: each one longer than the next.
    const int n = 50000;
    Node* p = mk(N_PROGRAM);
    for (int i = 0; i < n; i++) {
        Node* len = i + 1 < n ? bin("+", sizeOf(keepf("f%d", i + 1)), num(1)) : num(1);
        p->items.push_back(flagOf(keepf("f%d", i), len, i + 1));
    }
    foldLengths(p);
    EXPECT_EQ(p->items[0]->len(), n);
    EXPECT_EQ(p->items[n - 1]->len(), 1);
    EXPECT_EQ(diagErrorCount(), 0);
}

// ---------------------------------------------------------------------------------------
// Collected game

TEST_F(Passes, CollectedGame) {
    // With no declarations the title takes its default and there is no start.
    CollectedGame empty = collectGame(program({}));
    EXPECT_EQ(empty.title, "Untitled Game");
    EXPECT_EQ(empty.start.data(), nullptr);

    Node* t1 = mk(N_TITLE);
    t1->text = "First";
    Node* t2 = mk(N_TITLE);
    t2->text = "Second";
    Node* status = mk(N_STATUS);
    status->number = 33;
    Node* seed = mk(N_SEED);
    seed->number = 7;
    Node* wolves = series(N_ENEMY, "wolf", num(2));
    Node* p = program({t1, room("hall"), mk(N_QUESTION, "q"), t2, mk(N_START, "a"), mk(N_START, "hall"), status, seed,
                       wolves, mk(N_INTRO, "opening"), mk(N_PLAYER), mk(N_FLAG, "f"), mk(N_ITEM, "lamp"),
                       mk(N_VERB, "xyzzy")});
    allPasses(p);
    // Of the two titles the later is kept. The start is "hall", which is both the later start and
    // the one naming a room. places hold the room and the question in order, enemies hold the
    // series members rather than the series, and statusMask is kept as 33.
    CollectedGame g = collectGame(p);
    EXPECT_EQ(g.title, "Second");
    EXPECT_EQ(g.start, "hall");
    EXPECT_EQ(namesOf(g.places), (std::vector<Str>{"hall", "q"}));
    EXPECT_EQ(namesOf(g.enemies), (std::vector<Str>{"wolf#0", "wolf#1"}));
    EXPECT_EQ(g.flags.size(), 1u);
    EXPECT_EQ(g.items.size(), 1u);
    EXPECT_EQ(g.verbs.size(), 1u);
    EXPECT_NE(g.player, nullptr);
    EXPECT_TRUE(g.hasSeed);
    EXPECT_EQ(g.seed, 7);
    EXPECT_EQ(g.intro, "opening");
    EXPECT_EQ(g.statusMask, 33);
    EXPECT_TRUE(g.hideHp && g.hideTurns);
    EXPECT_FALSE(g.hideAttack || g.hideDefense || g.hideScore || g.hideEquipped);
}

// A game of 50,000 top-level declarations through every pass (timed by hand: the passes
// must stay linear).
TEST_F(Passes, FiftyThousandDeclarations) {
    // Ten thousand rounds of five declarations make 50,000. Each room's parked car and its seat
    // room are hoisted after it, so the list grows to 7 * n in the order room, car, seat, item,
    // flag, enum, record. Exits wrap modulo n, so room9999 leads north to room0, and flag0's
    // length is size(e0) + 1 = 2 + 1 = 3.
    const int n = 10000;
    Node* file = mk(N_PROGRAM);
    for (int i = 0; i < n; i++) {
        Node* r = room(keepf("room%d", i), i + 1);
        r->items.push_back(exitTo("north", keepf("room%d", (i + 1) % n)));
        r->D().itemNames.push_back(keepf("item%d", i));
        Node* car = mk(N_VEHICLE, keepf("car%d", i), i + 1);
        car->D().rooms.push_back(room("seat", i + 1));
        r->D().vehicles.push_back(car);
        Node* hasIt = mk(N_HAS, keepf("item%d", i));
        r->D().onEnter = block({stmtWith(hasIt)});
        file->items.push_back(r);
        file->items.push_back(local(mk(N_ITEM, keepf("item%d", i), i + 1)));
        file->items.push_back(flagOf(keepf("flag%d", i), bin("+", sizeOf(keepf("e%d", i)), num(1)), i + 1));
        file->items.push_back(names(N_ENUM, keepf("e%d", i), {"a", "b"}));
        file->items.push_back(names(N_RECORD, keepf("r%d", i), {"x"}));
    }
    scopeFile(file, kGame);
    allPasses(file);
    EXPECT_EQ(file->items.size(), size_t(7 * n));
    EXPECT_EQ(file->items[1]->name, "car0");
    EXPECT_EQ(file->items[2]->name, "car0.seat");
    EXPECT_EQ(file->items[3]->name, "item0@game");
    EXPECT_EQ(file->items[4]->len(), 3);
    // The lookup must find the last record among 70,000 entries.
    EXPECT_EQ(recordIn(file->items, "r9999")->name, "r9999");
    EXPECT_EQ(diagErrorCount(), 0);
}

}  // namespace
