// Expression checks: the rules by node kind and the rewrites they make in place.
#include "check_world.h"
#include "compiler/check/ctx.h"

using namespace ct;

namespace {

// Checks each expression as the value of a print statement in a verb of the test world.
Lines checkPrints(const std::vector<Node*>& exprs, Game& g) {
    // Wrapping each expression in a print makes the checker visit it as a value. The caller keeps
    // its own pointers, so after the check it can see what each node was rewritten into.
    std::vector<Node*> body;
    for (Node* e : exprs) body.push_back(print(e));
    g.verb(100, body);
    return g.check();
}

// The counting node names its target in the node's name; the tests below expect it to be folded to
// a number or reported.
Node* sizeOf(int line, Str x) { return at(N_SIZE, line, x); }
// Here `which` 0 asks for rows and 1 for columns: for grid, declared 3 rows of 4, the tests below
// expect 3 and 4 respectively.
Node* rowsCols(int line, Str x, int which) {
    Node* n = at(N_ROWSCOLS, line, x);
    n->number = which;
    return n;
}
// The tests use `which` 0 as the length form: length of "row" folds to 5, and on "grid" it gives
// the "length() cannot say" message.
Node* text1(int line, int which, Node* a) {
    Node* n = op1(N_TEXT1, a, line);
    n->number = which;
    return n;
}
// `other` picks the variant of the test that is rewritten to an N_OTHER_* kind. Without it, the
// noun variants N_NOUN_IS_NPC and N_NOUN_IS_ENEMY are expected.
Node* means(int line, Str x, bool other = false) {
    Node* n = at(N_MEANS, line, x);
    n->truth = other;
    return n;
}
// The arguments go in `items`; the checker compares their count with the proc's parameters, or
// requires none for a record constructor.
Node* call(int line, Str f, std::vector<Node*> args) {
    Node* n = at(N_CALL, line, f);
    n->items = std::move(args);
    return n;
}

}  // namespace

// Any count the world fixes before the game runs is folded in place into a whole N_NUMBER. Counts
// of things that grow, or of a literal string, keep their original kind for the running game.
TEST(CheckExprs, CountsBecomeNumbers) {
    Game g;
    world(g);
    Node* enumSize = sizeOf(101, "dir");
    Node* seriesSize = sizeOf(102, "wolves");
    Node* groupSize = sizeOf(103, "coins");
    Node* rowSize = sizeOf(104, "row");
    Node* rows = rowsCols(105, "grid", 0);
    Node* cols = rowsCols(106, "grid", 1);
    Node* lenOfRow = text1(107, 0, name("row", 107));
    Node* growing = sizeOf(108, "seen");
    Node* growingRows = rowsCols(109, "tbl", 0);
    Node* lenOfText = text1(110, 0, str("abc"));
    // All ten are valid, so no message is expected. Rows of the growing "tbl" is accepted as a
    // question, but it cannot be folded.
    Lines msgs = checkPrints({enumSize, seriesSize, groupSize, rowSize, rows, cols, lenOfRow, growing, growingRows,
                              lenOfText},
                             g);
    EXPECT_EQ(msgs, Lines{});
    struct {
        Node* node;
        double value;
    } numbers[] = {{enumSize, 2}, {seriesSize, 3}, {groupSize, 2}, {rowSize, 5}, {rows, 3}, {cols, 4}, {lenOfRow, 5}};
    for (auto& [node, value] : numbers) {
        EXPECT_EQ(node->kind, N_NUMBER) << node->line;
        EXPECT_EQ(node->number, value) << node->line;
        // A folded count must not be marked as a float, even though `number` is a double.
        EXPECT_FALSE(node->isFloat);
    }
    // Checked but not folded: these kinds must survive so the count is taken at run time.
    EXPECT_EQ(growing->kind, N_SIZE);
    EXPECT_EQ(growingRows->kind, N_ROWSCOLS);
    EXPECT_EQ(lenOfText->kind, N_TEXT1);
}

// Each print misuses a count on something that has none, or uses the wrong count for its shape.
// The local is declared first so the checker knows "loc" is a local when it reaches it.
TEST(CheckExprs, CountsThatCannotBeMade) {
    Game g;
    world(g);
    Node* loc = let(101, "loc", num(1));
    g.verb(100, {
                    loc,
                    print(sizeOf(102, "tbl")),
                    print(sizeOf(103, "grid")),
                    print(sizeOf(104, "loc")),
                    print(sizeOf(105, "n")),
                    print(sizeOf(106, "lamp")),
                    print(sizeOf(107, "ghost")),
                    print(rowsCols(108, "seen", 0)),
                    print(rowsCols(109, "n", 1)),
                    print(rowsCols(110, "row", 0)),
                    print(rowsCols(111, "ghost", 0)),
                    print(text1(112, 0, name("grid", 112))),
                    print(text1(113, 0, name("loc", 113))),
                });
    // Messages come back in line order. length(loc) at 113 is absent because length of a local is
    // allowed. The messages for 108 and 110 point from rows() to size() on one-row flags.
    EXPECT_EQ(g.check(),
              (Lines{
                  "102: \"tbl\" is a table the game grows, so size() cannot say how many — ask for rows(tbl) or columns(tbl)",
                  "103: \"grid\" has rows and columns, so size() cannot say how many — ask for rows(grid) or columns(grid)",
                  "104: \"loc\" holds one value, so it has no slots to count — length(loc) is how many that value holds",
                  "105: \"n\" is one flag, so it has no slots to count — length(n) is how many its value holds, or declare it as \"flag n[n] = ...\" for slots",
                  "106: \"lamp\" is one thing, so it has no size — put it in a group to ask for one",
                  "107: refers to undeclared group, series or flag with slots \"ghost\"",
                  "108: \"seen\" is a row the game grows, so size(seen) is how many it holds",
                  "109: \"n\" is one flag, so it has no rows and columns — declare it as \"flag n[rows][columns] = ...\" for a table",
                  "110: \"row\" has 5 slots in one row, so size(row) is how many it holds",
                  "111: refers to undeclared flag with rows and columns \"ghost\"",
                  "112: \"grid\" has rows and columns, so length() cannot say how many — ask for rows(grid) or columns(grid)",
              }));
}

// Field access on enums and records is rewritten into plain reads, and each wrong shape of
// subscript gets its own message.
TEST(CheckExprs, EnumMembersAndRecordFields) {
    Game g;
    world(g);
    Node* member = field(101, "dir", "south");
    Node* heroHp = field(102, "hero", "hp");
    Node* partyHp = field(103, "party", "tags", name("n", 103));
    Node* bad = field(104, "hero", "mana");
    Node* noSlot = field(105, "party", "hp");
    Node* oneHero = field(106, "hero", "hp", num(1));
    Node* heroSlot = ref(N_SUBSCRIPT, 107, "hero");
    heroSlot->a = num(0);
    // "board" is added as a 2 by 2 table whose slots each hold a stats record. This is the shape
    // where a field cannot be reached through subscripts.
    Node* board = g.add(flag(30, "board", 2, 2));
    board->ofRecord() = "stats";
    Node* boardHp = field(108, "board", "hp", num(1));
    Lines msgs = checkPrints({member, heroHp, partyHp, bad, noSlot, oneHero, heroSlot, boardHp}, g);
    // Eight prints give five messages; member, heroHp and partyHp are valid and are checked for
    // their rewrites below.
    ASSERT_EQ(msgs.size(), 5u);
    EXPECT_EQ(msgs[0], "104: \"mana\" is not a field of \"stats\" — it has: hp, name, tags");
    EXPECT_EQ(msgs[1], "105: \"party\" has 4 slots, so it needs a subscript: \"party[0]\"");
    EXPECT_EQ(msgs[2], "106: \"hero\" holds one \"stats\", so \"hero[...]\" names nothing — write \"hero.hp\", or declare slots as \"flag hero[n] of stats\" for a table of them");
    EXPECT_EQ(msgs[3], "107: \"hero\" holds one \"stats\", so [...] names nothing in it — write \"hero.<field>\" for a field, or declare slots as \"flag hero[n] of stats\" for a table of them");
    EXPECT_EQ(msgs[4], "108: \"board\" has rows and columns, so \"board[...].hp\" names no single \"stats\" — a field is reached through a local holding one: \"let one = board[0][0]\", then \"one.hp\"");

    // "south" is the second name of dir (north, south), so it folds to 1.
    EXPECT_EQ(member->kind, N_NUMBER);
    EXPECT_EQ(member->number, 1);
    // hero.hp reads position 0 of the one record hero holds.
    ASSERT_EQ(heroHp->kind, N_INDEX);
    EXPECT_EQ(heroHp->a->kind, N_NAME);
    EXPECT_EQ(heroHp->a->name, "hero");
    EXPECT_EQ(heroHp->b->kind, N_NUMBER);
    EXPECT_EQ(heroHp->b->number, 0);
    // party[n].tags reads position 2 of the record in slot n.
    ASSERT_EQ(partyHp->kind, N_INDEX);
    ASSERT_EQ(partyHp->a->kind, N_SUBSCRIPT);
    EXPECT_EQ(partyHp->a->name, "party");
    EXPECT_TRUE(partyHp->a->resolved);
    EXPECT_EQ(partyHp->a->a->kind, N_NAME);
    EXPECT_EQ(partyHp->a->line, 103);
    // tags is the third field of stats (hp, name, tags), hence index 2.
    EXPECT_EQ(partyHp->b->number, 2);
}

// Subscripts are rewritten according to what the name is. A local becomes an index, a two-level
// read of a table becomes one two-subscript node, and a one-row flag keeps the outer index over
// the slot.
TEST(CheckExprs, SubscriptsOfValuesAndTables) {
    Game g;
    world(g);
    // "loc" holds an empty list, so a single subscript of it is a read of the value, not of a flag
    // slot.
    Node* loc = let(101, "loc", node_new(N_LIST));
    Node* ofLocal = ref(N_SUBSCRIPT, 102, "loc");
    ofLocal->a = num(0);
    // grid[1][2] arrives as an index over a one-subscript read.
    Node* inner = ref(N_SUBSCRIPT, 103, "grid");
    inner->a = num(1);
    Node* cell = op1(N_INDEX, inner, 103);
    cell->b = num(2);
    Node* rowInner = ref(N_SUBSCRIPT, 104, "row");
    rowInner->a = num(1);
    Node* intoSlot = op1(N_INDEX, rowInner, 104);
    intoSlot->b = num(0);
    // Setting both `a` and `b` asks for two subscripts of the local, which produces message 105.
    Node* local2 = ref(N_SUBSCRIPT, 105, "loc");
    local2->a = num(0);
    local2->b = num(1);
    Node* undeclared = ref(N_SUBSCRIPT, 106, "ghost");
    undeclared->a = num(0);
    Node* gridOne = ref(N_SUBSCRIPT, 107, "grid");
    gridOne->a = num(0);
    Node* replySub = ref(N_SUBSCRIPT, 108, "reply");
    replySub->a = num(0);
    // No messages are expected for 102 to 104; their rewrites are checked after the message list.
    g.verb(100, {loc, print(ofLocal), print(cell), print(intoSlot), print(local2), print(undeclared), print(gridOne),
                  print(replySub)});
    EXPECT_EQ(g.check(),
              (Lines{
                  "105: \"loc\" holds one value, so it has no rows and columns",
                  "106: refers to undeclared flag \"ghost\"",
                  "107: \"grid\" has 3 rows of 4, so it needs two subscripts: \"grid[0][0]\"",
                  "108: \"reply\" is the line the player typed in answer to a question, so it can only be read inside a question's \"on answer\" block",
              }));
    ASSERT_EQ(ofLocal->kind, N_INDEX);
    EXPECT_EQ(ofLocal->a->kind, N_NAME);
    EXPECT_EQ(ofLocal->a->line, 102);
    EXPECT_EQ(ofLocal->b->number, 0);
    // The index over grid[1] is merged into the subscript itself, with row 1 in `a` and column 2
    // in `b`.
    ASSERT_EQ(cell->kind, N_SUBSCRIPT);
    EXPECT_EQ(cell->name, "grid");
    EXPECT_EQ(cell->a->number, 1);
    EXPECT_EQ(cell->b->number, 2);
    // "row" has one dimension, so the second index reads into the value in the slot, and the
    // subscript stays nested under an N_INDEX.
    ASSERT_EQ(intoSlot->kind, N_INDEX);
    EXPECT_EQ(intoSlot->a->kind, N_SUBSCRIPT);
}

// `means` is replaced by the specific test for what its name turns out to be, an item, person or
// creature. A name that is none of those, or undeclared, is reported.
TEST(CheckExprs, MeansBecomesTheTestOfItsKind) {
    Game g;
    world(g);
    Node* item = means(101, "lamp", true);
    Node* npc = means(102, "guard");
    Node* enemy = means(103, "wolves");
    // `b` carries a member number for the series "wolves".
    enemy->b = num(1);
    Node* byKind = means(104, "npc", true);
    // With a dynamic name, the kind name "npc" chooses the test, and the name's value is worked
    // out at run time.
    byKind->dynName() = name("n", 104);
    Node* room = means(105, "hall");
    Node* nothing = means(106, "ghost");
    Node* badKind = means(107, "room");
    // "room" is not a kind `means` can test, so this case gives message 107 even though a dynamic
    // name is set.
    badKind->dynName() = str("x");
    Lines msgs = checkPrints({item, npc, enemy, byKind, room, nothing, badKind}, g);
    EXPECT_EQ(msgs, (Lines{
                        "105: \"means\" asks whether the player named an item, a person or a creature, and \"hall\" is none of those",
                        "106: \"means\" asks about an item, a person or a creature, and nothing called \"ghost\" is declared",
                        "107: \"means\" asks about an item, a person or a creature, and \"room(...)\" names none of those",
                    }));
    EXPECT_EQ(item->kind, N_OTHER_IS);
    EXPECT_EQ(npc->kind, N_NOUN_IS_NPC);
    EXPECT_EQ(enemy->kind, N_NOUN_IS_ENEMY);
    EXPECT_EQ(byKind->kind, N_OTHER_IS_NPC);
}

// Calls are checked against the callee's declaration. Calling a record name with no arguments
// builds a fresh record value.
TEST(CheckExprs, CallsAndFreshRecords) {
    Game g;
    world(g);
    Node* fresh = call(101, "stats", {});
    Lines msgs = checkPrints({fresh, call(102, "stats", {num(1)}), call(103, "p", {num(1), num(2)}),
                              call(104, "q", {}), call(105, "nope", {name("ghost", 105)}), call(106, "p", {})},
                             g);
    // The one call at 105 yields two messages, so an undeclared callee does not stop its arguments
    // from being checked.
    EXPECT_EQ(msgs, (Lines{
                        "102: \"stats()\" is a fresh stats and takes nothing — set its fields after it",
                        "103: \"p\" takes 1 argument, but 2 were given",
                        "104: \"q\" never returns a value, so it cannot be used as one — give it a \"return <expression>\", or call it with \"do\"",
                        "105: refers to undeclared proc \"nope\"",
                        "105: refers to undeclared flag \"ghost\"",
                        "106: \"p\" takes 1 argument, but 0 were given",
                    }));
    // stats() becomes a list holding one item per field (hp, name, tags). The test expects 10 and
    // "x" in the first two.
    ASSERT_EQ(fresh->kind, N_LIST);
    ASSERT_EQ(fresh->items.size(), 3u);
    EXPECT_EQ(fresh->items[0]->number, 10);
    EXPECT_EQ(fresh->items[1]->text, "x");
}

// nodeReturnsAValue searches nested blocks for a return that carries a value. It does not count
// one inside a nested proc declaration.
TEST(CheckExprs, ReturnAnywhereInTheBodyCounts) {
    Node* nested = op1(N_IF, truth(true));
    nested->b = block({op1(N_WHILE, truth(true))});
    nested->b->items[0]->b = block({op1(N_RETURN, num(1))});
    EXPECT_TRUE(nodeReturnsAValue(nested));
    // A bare return carries no value, so it does not make a body value-returning.
    EXPECT_FALSE(nodeReturnsAValue(op1(N_RETURN, nullptr)));
    Node* inner = decl(N_PROC, 1, "inner");
    inner->items.push_back(op1(N_RETURN, num(1)));
    // The return belongs to "inner" itself, so asking about the proc node gives false.
    EXPECT_FALSE(nodeReturnsAValue(inner));
}

// Fields of things are either rewritten into place names or rejected. Each kind of name without
// fields gets a message telling what it is and how to use it.
TEST(CheckExprs, FieldsOfThingsAndWhatHasNone) {
    Game g;
    world(g);
    // A vehicle series member's room is named by folding the subscript into text, giving
    // "ships#0.deck" as tested below.
    Node* deck = field(101, "ships", "deck", num(0));
    Node* seat = field(102, "car", "seat");
    Node* itemDyn = field(103, "item", "weight");
    itemDyn->dynName() = str("lamp");
    Node* loc = let(99, "loc", num(1));
    Node* pr = g.add(proc(90, "pp", {}, {"arg"}));
    pr->items = {print(field(91, "arg", "hp")), print(field(92, "ghost", "hp"))};
    g.verb(100,
           {loc,
            print(deck),
            print(seat),
            print(itemDyn),
            print(field(104, "lamp", "damage")),
            print(field(105, "lamp", "damage", num(0))),
            print(field(106, "wolf", "hp")),
            print(field(107, "wolves", "hp")),
            print(field(108, "wolves", "hp", num(1))),
            print(field(109, "wolf", "colour")),
            print(field(110, "ships", "deck", name("n", 110))),
            print(field(111, "ships", "deck", num(2))),
            print(field(112, "loc", "hp")),
            print(field(113, "n", "hp")),
            print(field(114, "stats", "hp")),
            print(field(115, "luck", "hp")),
            print(field(116, "q", "hp")),
            print(field(117, "opening", "hp")),
            print(field(118, "hall", "hp")),
            print(field(119, "quiz", "hp")),
            print(field(120, "guard", "hp")),
            print(field(121, "dir", "west")),
            print(field(122, "ships", "deck", num(1e300)))});
    Lines msgs = g.check();
    // Nineteen messages come from the twenty-four fields; 101, 102, 104, 106 and 108 are valid and
    // report nothing.
    ASSERT_EQ(msgs.size(), 19u);
    Lines expect = {
        "91: \"arg\" is a parameter holding one value, so it has no \"hp\" — if it takes a record, say which: \"(arg of <record>)\"",
        "92: refers to undeclared item or creature \"ghost\"",
        "103: \"weight\" is not one of an item's own numbers — those are \"damage\", \"defense\", \"count\" and \"uses\"",
        "105: \"lamp\" is an item, so it has no \"[...]\"",
        "107: \"wolves\" is a series of 3, so it needs a subscript: \"wolves[0].hp\"",
        "109: \"colour\" is not one of a creature's own numbers — those are \"hp\", \"maxhp\", \"attack\" and \"defense\"",
        "110: a room of one hull of a series is named with the number written out — \"ships[0].deck\": what is between the brackets here is worked out while the game runs, and a room is a name resolved before it",
        "111: vehicle \"ships[2]\" has no room called \"deck\"",
        "112: \"loc\" is a local holding one value, so it has no \"hp\" — if it holds a record, say which: \"let loc of <record> = ...\"",
        "113: \"n\" is a flag with no fields, so it has no \"hp\" — only a flag declared \"of <record>\" has them",
        "114: \"stats\" is a record, not a value — \"stats()\" is a fresh one, and a flag declared \"of stats\" holds one",
        "115: \"luck\" is a stat, which holds one number, so it has no \"hp\"",
        "116: \"q\" is a proc, so it has no \"hp\" — \"q()\" is what it returns, and \"do q\" runs it",
        "117: \"opening\" is a scene, so it has no \"hp\" — a scene is lines of text, and \"play opening\" reads them out",
        "118: \"hall\" is a room, so it has no \"hp\" — a room's own questions are asked of it by name, as \"roomtitle(hall)\" and \"itemcount(hall)\" are",
        "119: \"quiz\" is a question, so it has no \"hp\" — \"goto quiz\" asks it",
        "120: \"guard\" is a person, and a person has no numbers of their own — a creature's are \"ehp(<creature>)\", and where somebody is is \"roomof(guard)\"",
    };
    // The first seventeen are compared here; the last two are checked separately below.
    for (size_t i = 0; i < expect.size(); i++) EXPECT_EQ(msgs[i], expect[i]);
    EXPECT_EQ(msgs[17], "121: \"west\" is not one of the names in \"dir\" — it has: north, south");
    // A member number no series can have names no hull (as it does in a place).
    EXPECT_EQ(msgs[18], "122: vehicle \"ships[-1]\" has no room called \"deck\"");
    // Valid vehicle rooms become string literals of the place name. A plain vehicle gives
    // "car.seat" with no member number.
    EXPECT_EQ(deck->kind, N_STRING);
    EXPECT_EQ(deck->text, "ships#0.deck");
    EXPECT_EQ(seat->kind, N_STRING);
    EXPECT_EQ(seat->text, "car.seat");
}

// Arithmetic that mixes text is rejected unless the numeric part is bracketed. A text constant
// compared with a place reader must name a place of that kind, and room-query nodes must name a
// room.
TEST(CheckExprs, OperatorsAndPlaces) {
    Game g;
    world(g);
    // "cellar" is added after this node is built but before the check, so comparing roomof(lamp)
    // with it is accepted.
    Node* roomOf = ref(N_ROOMOF, 106, "lamp");
    // The subtraction is already bracketed inside the concatenation, so this passes, as the
    // message's own advice requires.
    Node* plus = binop("+", str("a "), binop("-", name("n", 0), num(1)));
    // Here `which` 1 over "n" gives text, so the "%" with it is reported as having text on one
    // side.
    Node* upper = text1(0, 1, name("n", 0));
    g.add(decl(N_ROOM, 40, "cellar"));
    // The lambda builds a node with an empty name whose target is the place field, here a vehicle
    // series.
    Node* cast = [] {
        Node* n = at(N_NPCCOUNT, 112, "");
        n->place() = "ships";
        return n;
    }();
    Node* exitsOfQuiz = at(N_EXITCOUNT, 113, "");
    exitsOfQuiz->place() = "quiz";
    Node* itemsOfFerry = at(N_ITEMCOUNT, 114, "");
    itemsOfFerry->place() = "ferry";
    Node* titleOfSeat = at(N_ROOMTITLE, 115, "");
    titleOfSeat->place() = "car.seat";
    Node* npcsInCar = at(N_NPCNAME, 116, "");
    npcsInCar->place() = "car";
    npcsInCar->a = num(0);
    Lines msgs = checkPrints(
        {
            binop("-", str("a"), num(1)),
            binop("%", num(1), upper),
            plus,
            binop("==", name("playerroom", 0), str("hal")),
            binop("!=", str("quiz"), name("playerroom", 0)),
            binop("==", roomOf, str("cellar")),
            binop("==", name("playerregion", 0), str("east")),
            binop("==", name("playervehicle", 0), str("")),
            binop("==", name("playervehicle", 0), str("raft")),
            binop("==", name("playervehicle", 0), str("ferry")),
            cast,
            exitsOfQuiz,
            itemsOfFerry,
            titleOfSeat,
            npcsInCar,
        },
        g);
    EXPECT_EQ(msgs, (Lines{
                        "-: \"-\" has text on one side, and text cannot be subtracted from — if a sum belongs inside a sentence, put brackets round it: \"a \" + (x - 1)",
                        "-: \"%\" has text on one side, and text cannot be taken a remainder of — if a sum belongs inside a sentence, put brackets round it: \"a \" + (x - 1)",
                        "-: no room named \"hal\" — \"playerroom\" reads a room id",
                        "-: no region named \"east\" — \"playerregion\" reads a region id",
                        "-: no vehicle named \"raft\" — \"playervehicle\" reads a vehicle id, and \"aboard(<vehicle>)\" is the readable way to write this",
                        "112: \"ships\" is a series of 3, and a place has to be one of them — put them in the room and drive it, or name the hull that is standing there",
                        "113: \"quiz\" is a question, and nothing is ever in a question but the player — only a room can be named here",
                        "114: \"ferry\" is a vehicle: a person or a creature can be put in one, and a thing cannot — what is in a hull got there in somebody's hands. \"roomof(ferry)\" is the room it is standing in, and reads as a room wherever one is named",
                    }));
}

// Each query that names a thing is checked against the kind that name has: creature and vehicle
// series for member_here, things for is-here and roomof, weapons and armor for equipped.
TEST(CheckExprs, ThingsAskedAboutByName) {
    Game g;
    world(g);
    Node* memberHere = at(N_MEMBER_HERE, 101, "wolves");
    // 101, 104, 107, 111 and 113 are valid. A subscripted series member passes for is-here, while
    // the bare series at 105 and 108 needs one.
    Lines msgs = checkPrints(
        {
            memberHere,
            at(N_MEMBER_HERE, 102, "crowd"),
            at(N_MEMBER_HERE, 103, "wolf"),
            at(N_IS_HERE, 104, "ferry"),
            at(N_IS_HERE, 105, "wolves"),
            at(N_IS_HERE, 106, "hall"),
            ref(N_IS_HERE, 107, "wolves", num(0)),
            ref(N_ROOMOF, 108, "ships"),
            ref(N_ROOMOF, 109, "hall"),
            ref(N_EQUIPPED, 110, "lamp"),
            ref(N_EQUIPPED, 111, "sword"),
            at(N_MEMBER, 112),
            ref(N_COUNT, 113, "lamp"),
            ref(N_EHP, 114, "guard"),
        },
        g);
    // "guard" is a person, so ehp reports it as an undeclared enemy rather than as the wrong kind.
    EXPECT_EQ(msgs, (Lines{
                        "102: \"crowd\" names people, and member_here() asks about creatures and vehicles",
                        "103: \"wolf\" is not a series, so it has no member here",
                        "105: \"wolves\" is a series of 3, so it needs a subscript: \"wolves[0]\"",
                        "106: \"hall is here\" names no item, person, creature or vehicle",
                        "108: \"ships\" is a series of 3, so it needs a subscript: \"ships[0]\"",
                        "109: \"roomof\" names no item, person, creature or vehicle called \"hall\"",
                        "110: item \"lamp\" is neither a weapon nor armor, so it can never be equipped",
                        "112: \"member\" means the subscript of a series member, so it can only be written inside a series declaration",
                        "114: refers to undeclared enemy \"guard\"",
                    }));
}
