// Statement checks: control flow, locals and scopes, assignments and the deep mark, the
// flags that change shape, HELP words, and the statements that place things.
#include "check_world.h"

using namespace ct;

namespace {

// Builds a loop of the given kind with an always-true condition and the body in b. Any break or
// continue nested in it therefore sits inside a loop.
Node* loop(NodeKind kind, std::vector<Node*> body) {
    Node* n = op1(kind, truth(true));
    n->b = block(std::move(body));
    return n;
}
// Builds an if with an always-true condition. A break or continue placed in it is inside no loop
// unless the if is itself wrapped by loop.
Node* ifThen(std::vector<Node*> body) {
    Node* n = op1(N_IF, truth(true));
    n->b = block(std::move(body));
    return n;
}
// Builds a statement that places x. where is the kind of destination: "inventory", "vehicle",
// "room" or "at". place names the destination for "at". sub, when given, subscripts x as a member
// of a series.
Node* placing(NodeKind kind, int line, Str x, Str where, Str place = Str(), Node* sub = nullptr) {
    Node* n = ref(kind, line, x, sub);
    n->where() = where;
    n->place() = place;
    return n;
}

}  // namespace

// break and continue pass where a loop encloses their if: 92 inside repeat, 101 and 102 inside
// while. 103 and 104 have no loop around them. return passes in the proc at 91 but not in the verb
// at 105.
TEST(CheckStmts, ControlFlowStandsWhereItMeansSomething) {
    Game g;
    world(g);
    // return with a value, and break through an if inside repeat, are both legal in a proc.
    g.add(proc(90, "pr", {op1(N_RETURN, num(1), 91), loop(N_REPEAT, {ifThen({at(N_BREAK, 92)})})}));
    g.verb(100, {
                    loop(N_WHILE, {ifThen({at(N_BREAK, 101), at(N_CONTINUE, 102)})}),
                    ifThen({at(N_BREAK, 103)}),
                    at(N_CONTINUE, 104),
                    op1(N_RETURN, nullptr, 105),
                    at(N_REFUSE, 106),
                    at(N_PLAY, 107, "opening"),
                    at(N_PLAY, 108, "epilogue"),
                });
    // Only "epilogue" is reported, so "opening" at 107 relies on world declaring that scene. A
    // refuse outside "on attack" gets the long message that also points to the take, drop and
    // equip conditions.
    EXPECT_EQ(g.check(),
              (Lines{
                  "103: \"break\" leaves a loop, and there is no loop here",
                  "104: \"continue\" goes on to the next pass of a loop, and there is no loop here",
                  "105: \"return\" leaves a proc, and there is no proc here",
                  "106: \"refuse\" calls off the blow being worked out, so it can only be written inside an \"on attack\" block — whether an item may be taken, dropped or worn is \"takes if\", \"drops if\", \"equips if\" or \"unequips if\"",
                  "108: refers to undeclared scene \"epilogue\"",
              }));
}

// A local belongs to its block. A second one of the same name in that block is refused, but an
// inner block may reuse an outer name. Names the engine or a stat owns cannot be locals.
TEST(CheckStmts, LocalsAndTheirScopes) {
    Game g;
    world(g);
    // The inner "x" at 104 draws no message although "x" is already an outer local. "y" at 105
    // reads the local declared at 103.
    Node* shadow = ifThen({let(104, "x", num(2)), print(name("y", 105))});
    g.verb(100, {
                    let(101, "x", num(1)),
                    let(102, "x", num(1)),
                    let(103, "y", name("y", 103)),  // reads before it is declared
                    shadow,
                    print(name("x", 106)),
                    let(107, "hp", num(1)),
                    let(108, "luck", num(1)),
                    let(109, "h", nullptr, "stats"),
                    let(110, "k", nullptr, "nothing"),
                    let(111, "m", name("hero", 111), "other"),
                    let(112, "t", str("x"), "stats"),
                    let(113, "u", name("n", 113), "stats"),
                    let(114, "w", name("hero", 114), "stats"),
                    print(field(115, "h", "hp")),
                    print(field(116, "w", "mana")),
                });
    // The record "other" is added after the verb that names it at 111. That line is still reported
    // as a type mismatch rather than an unknown record, because the check runs after every add.
    g.add(record(30, "other", {{"a", num(0)}}));
    Lines msgs = g.check();
    // Nine messages are expected: the eight in expect, in that order, then the unknown field at
    // 116. 109, 114 and 115 pass, since "h" and "w" hold "stats" and "hp" is one of its fields.
    ASSERT_EQ(msgs.size(), 9u);
    Lines expect = {
        "102: \"x\" is already a local here",
        "103: refers to undeclared flag \"y\"",
        "107: \"hp\" is the engine's own name and cannot be a local",
        "108: \"luck\" is a stat, and a stat cannot be shadowed by a local — every later \"luck\" in this block would read the stat. Give the local another name",
        "110: \"nothing\" is not a record, so \"k\" has no fields to hold",
        "111: \"m\" holds a \"stats\", not a \"other\"",
        "112: that is text, so it cannot be held as \"t of stats\" — only something declared \"of stats\" has those fields",
        "113: \"n\" is a flag with no fields, so it cannot be held as \"u of stats\" — only something declared \"of stats\" has those fields",
    };
    // Comparing entry by entry reports which message differs rather than a mismatch of the whole
    // list.
    for (size_t i = 0; i < expect.size(); i++) EXPECT_EQ(msgs[i], expect[i]);
    // The message ends by listing the record's fields; for "stats" these are hp, name and tags.
    EXPECT_EQ(msgs[8], "116: \"mana\" is not a field of \"stats\" — it has: hp, name, tags");
}

// Each set is also marked deep or not. The mark is true when the subscripts go past the target's
// own dimensions: two on one-row "row" (102), three on "grid" (104), one on "seen" with two (116),
// one on plain "n" (105) or on the local "loc" (106). A matching count leaves it false, and fewer
// subscripts are refused.
TEST(CheckStmts, AssignmentsAndTheDeepMark) {
    Game g;
    world(g);
    // The local starts out as an empty list, and the single subscript on it at 106 is expected to
    // be marked deep.
    Node* loc = let(99, "loc", node_new(N_LIST));
    // Each case pairs a statement with the deep mark it should carry after check.
    struct Case {
        Node* stmt;
        bool deep;
    } cases[] = {
        {set(101, "row", num(1), {num(0)}), false},
        {set(102, "row", num(1), {num(0), num(1)}), true},
        {set(103, "grid", num(1), {num(0), num(1)}), false},
        {set(104, "grid", num(1), {num(0), num(1), num(2)}), true},
        {set(105, "n", num(1), {num(0)}), true},
        {set(106, "loc", num(1), {num(0)}), true},
        {set(107, "seen", num(1), {num(0)}), false},
        {set(108, "tbl", num(1), {num(0), num(1)}), false},
        {set(109, "grid", num(1), {num(0)}), false},
        {set(110, "ghost", num(1), {num(0)}), false},
        {set(111, "hp", num(5)), false},
        {set(112, "score", num(1)), false},
        {set(113, "turn", num(0)), false},
        {set(114, "playervehicle", str("x")), false},
        {set(115, "tbl", num(1), {num(0)}), false},
        {set(116, "seen", num(1), {num(0), num(1)}), true},
        {set(117, "ghost", num(1)), false},
        {set(118, "reply", num(1)), false},
    };
    // The local goes first in the body so "loc" is declared before 106 writes into it.
    std::vector<Node*> body{loc};
    for (auto& c : cases) body.push_back(c.stmt);
    g.verb(100, body);
    // "hp" and "score" may be set. "turn", "playervehicle" and "reply" are read-only, each with
    // its own reason. The rest of the reported errors are shape and undeclared-name errors.
    EXPECT_EQ(g.check(), (Lines{
                             "109: \"grid\" has 3 rows of 4, so it needs two subscripts: \"grid[0][0]\"",
                             "110: refers to undeclared flag \"ghost\"",
                             "113: \"turn\" is read-only — the engine advances it",
                             "114: \"playervehicle\" is read-only — BOARD and DISEMBARK are what put the player in one and take them out",
                             "115: \"tbl\" is a table the game grows, so it needs two subscripts: \"tbl[0][0]\"",
                             "117: refers to undeclared flag \"ghost\"",
                             "118: \"reply\" is read-only — it is what the player answered",
                         }));
    // Streaming the line into the failure makes a wrong mark name its case.
    for (auto& c : cases) EXPECT_EQ(c.stmt->deep, c.deep) << c.stmt->line;
}

// A valid field set on a flag is rewritten from N_SET_FIELD to N_SET and marked deep. A misuse
// gets a message saying what the subscript can or cannot reach.
TEST(CheckStmts, RecordFieldsAreSetThroughSubscripts) {
    Game g;
    world(g);
    // Builds a field set on x. f is the field, sub is a subscript before the dot, after holds
    // subscripts into the field, and the value set is 1.
    auto setField = [](int line, Str x, Str f, Node* sub, std::vector<Node*> after) {
        Node* n = at(N_SET_FIELD, line, x);
        n->text = f;
        n->b = sub;
        n->items = std::move(after);
        n->a = num(1);
        return n;
    };
    Node* heroHp = setField(101, "hero", "hp", nullptr, {});
    Node* partyTags = setField(102, "party", "tags", num(2), {num(0)});
    Node* wolfHp = setField(106, "wolf", "hp", nullptr, {});
    // A flag with rows and columns whose slots hold "stats". At 112 a single subscript on it names
    // a row rather than one record.
    Node* board = g.add(flag(30, "board", 2, 2));
    board->ofRecord() = "stats";
    // 101, 102 and 106 pass. 102 writes into the tags of party[2], and 106 sets a field of the
    // creature "wolf".
    g.verb(100, {heroHp, partyTags, setField(103, "hero", "name", nullptr, {num(0)}),
                 setField(104, "party", "hp", num(1), {num(0)}), setField(105, "hero", "hp", num(1), {}), wolfHp,
                 setField(107, "dir", "north", nullptr, {}), setField(108, "lamp", "damage", nullptr, {num(1)}),
                 // A refusal of the name itself is not followed by a message about its number.
                 setField(109, "ghost", "hp", nullptr, {num(1)}), setField(110, "dir", "north", nullptr, {num(0)}),
                 setField(111, "lamp", "colour", nullptr, {num(1)}),
                 // One subscript of a table of records names a row, not a record.
                 setField(112, "board", "hp", num(1), {})});
    EXPECT_EQ(g.check(),
              (Lines{
                  "103: \"hero.name\" is text, and text is not changed in place — build the new value with replace() or substr() and assign that",
                  "104: \"party[...].hp\" is a number, so \"[...]\" names nothing in it",
                  "105: \"hero\" holds one \"stats\", so \"hero[...]\" names nothing — write \"hero.hp\", or declare slots as \"flag hero[n] of stats\" for a table of them",
                  "107: \"dir.north\" is one of the names in \"dir\", which stand for numbers, so it cannot be set",
                  "108: \"lamp.damage\" is a number, so \"[...]\" names nothing in it",
                  "109: refers to undeclared item or creature \"ghost\"",
                  "110: \"dir.north\" is one of the names in \"dir\", which stand for numbers, so it cannot be set",
                  "111: \"colour\" is not one of an item's own numbers — those are \"damage\", \"defense\", \"count\" and \"uses\"",
                  "112: \"board\" has rows and columns, so \"board[...].hp\" names no single \"stats\" — a field is reached through a local holding one: \"let one = board[0][0]\", then \"one.hp\"",
              }));
    // hero.hp becomes a deep plain set, with b carrying 0 and no c(). party[2].tags below carries
    // 2 in both b and c(), and keeps its one trailing subscript in items.
    ASSERT_EQ(heroHp->kind, N_SET);
    EXPECT_TRUE(heroHp->deep);
    EXPECT_EQ(heroHp->b->number, 0);
    EXPECT_EQ(heroHp->c(), nullptr);
    ASSERT_EQ(partyTags->kind, N_SET);
    EXPECT_TRUE(partyTags->deep);
    EXPECT_EQ(partyTags->b->number, 2);
    EXPECT_EQ(partyTags->c()->number, 2);
    ASSERT_EQ(partyTags->items.size(), 1u);
    // The creature's field set is accepted but not rewritten, so it keeps its kind.
    EXPECT_EQ(wolfHp->kind, N_SET_FIELD);
}

// grow takes only a flag the game grows. shuffle and sort take only a flag of one row, never a
// group or a series.
TEST(CheckStmts, FlagsThatChangeShape) {
    Game g;
    world(g);
    // Two one-row flags of 3 and 5 slots, so sorting the longer by the shorter can be refused at
    // 110 on length alone.
    g.add(flag(30, "short", 3));
    g.add(flag(31, "long", 5));
    // Builds a sort of x keyed by the flag y. An empty y, as at 112, draws no message of its own.
    auto sortBy = [](int line, Str x, Str y) {
        Node* n = at(N_SORT, line, x);
        n->place() = y;
        return n;
    };
    // 101 "seen", 105 "row" and 111 pass; at 111 "row" and "long" both have 5 slots.
    g.verb(100, {
                    at(N_GROW, 101, "seen"),
                    at(N_GROW, 102, "row"),
                    at(N_GROW, 103, "n"),
                    at(N_GROW, 104, "ghost"),
                    at(N_SHUFFLE, 105, "row"),
                    at(N_SHUFFLE, 106, "grid"),
                    at(N_SHUFFLE, 107, "n"),
                    at(N_SHUFFLE, 108, "coins"),
                    at(N_SHUFFLE, 109, "ghost"),
                    sortBy(110, "long", "short"),
                    sortBy(111, "row", "long"),
                    sortBy(112, "tbl", ""),
                    sortBy(113, "n", "wolves"),
                });
    // At 113 a sort's target and its key are checked separately, so both being wrong gives two
    // messages on the same line.
    EXPECT_EQ(g.check(),
              (Lines{
                  "102: \"row\" was declared with a length, so it is that many for ever — declare it as \"flag row[] = ...\" for a flag the game grows",
                  "103: \"n\" is one flag, so there are no slots of it to grow — declare it as \"flag n[] = ...\" for a flag the game grows",
                  "104: refers to undeclared flag the game grows \"ghost\"",
                  "106: \"grid\" has rows and columns, and shuffle fills a flag's slots with a drawing order — shuffle a flag of one row and use it to reach them",
                  "107: \"n\" is one flag, so there is nothing in it to shuffle — give it slots, and shuffle fills them with 0 up to one less than how many",
                  "108: \"coins\" is a group or a series, and shuffle fills a flag's slots — shuffle a flag of the same length and use it to reach the members",
                  "109: refers to undeclared flag with slots \"ghost\"",
                  "110: \"long\" has 5 slots and \"short\" has 3 — sorting by a shorter flag would read past the end of it",
                  "112: \"tbl\" has rows and columns, and sort arranges a flag's slots — sort a flag of one row and use it to reach them",
                  "113: \"n\" is one flag, so there is nothing in it to sort — give it slots",
                  "113: \"wolves\" is a group or a series, and sort arranges a flag's slots",
              }));
}

// HELP show and hide accept HELP's own commands and the names of the game's verbs. They refuse a
// verb's extra words, and they never accept "quit".
TEST(CheckStmts, HelpWords) {
    Game g;
    world(g);
    Node* juggle = g.add(decl(N_VERB, 30, "juggle"));
    // "toss" is an extra word of the verb "juggle", so only "juggle" passes at 101 and "toss" is
    // refused at 102.
    juggle->D().words() = {"toss"};
    // Builds a HELP show or hide naming w both in the statement and as a text value, with number
    // set to 1.
    auto show = [](int line, Str w) {
        Node* n = at(N_HELP_SHOWHIDE, line, w);
        n->a = str(w);
        n->number = 1;
        return n;
    };
    // A word given by a name rather than text is checked as an ordinary expression, so the
    // undeclared flag "ghost" is reported at 105.
    Node* computed = at(N_HELP_SHOWHIDE, 105);
    computed->a = name("ghost", 105);
    g.verb(100, {show(101, "juggle"), show(102, "toss"), show(103, "inventory"), show(104, "quit"), computed});
    EXPECT_EQ(g.check(),
              (Lines{
                  "102: HELP has nothing called \"toss\" to show or hide — name one of its own commands, or one of this game's verbs",
                  "104: \"quit\" is the way out of the program, so HELP always says it — it is not the game's to take away",
                  "105: refers to undeclared flag \"ghost\"",
              }));
}

// Each placement checks what is placed against where it goes. People and creatures go only into
// rooms, vehicles or named places. Things do not go into hulls. Vehicles are never carried. Series
// members need a subscript.
TEST(CheckStmts, PlacingThings) {
    Game g;
    world(g);
    // These pass: lamp "at hall" (114), boarding ferry (115) and ships[1] (124), equipping "sword"
    // (121), and provoking wolves[0] (122). 123 fails because "guard" is looked up as an enemy.
    g.verb(100, {
                    placing(N_SPAWN, 101, "guard", "inventory"),
                    placing(N_SPAWN, 102, "lamp", "vehicle"),
                    placing(N_SPAWN, 103, "crowd", "inventory", Str(), num(0)),
                    placing(N_SPAWN, 104, "coins", "vehicle", Str(), num(0)),
                    placing(N_SPAWN, 105, "wolf", "at", "car"),
                    placing(N_SPAWN, 106, "lamp", "at", "quiz"),
                    placing(N_SPAWN, 107, "ferry", "inventory"),
                    placing(N_SPAWN, 108, "wolves", "room"),
                    placing(N_REMOVE, 109, "ghost", "room"),
                    placing(N_MOVE, 110, "guard", "inventory"),
                    placing(N_MOVE, 111, "lamp", "vehicle"),
                    placing(N_MOVE, 112, "guard", "at", "ships"),
                    placing(N_MOVE, 113, "ghost", "room"),
                    placing(N_MOVE, 114, "lamp", "at", "hall"),
                    ref(N_BOARD, 115, "ferry"),
                    ref(N_BOARD, 116, "ferry", num(1)),
                    ref(N_BOARD, 117, "ships"),
                    ref(N_BOARD, 118, "hall"),
                    ref(N_BOARD, 119, "coins", num(0)),
                    ref(N_EQUIP, 120, "lamp"),
                    ref(N_EQUIP, 121, "sword"),
                    ref(N_PROVOKE, 122, "wolves", num(0)),
                    ref(N_PROVOKE, 123, "guard"),
                    ref(N_BOARD, 124, "ships", num(1)),
                });
    // For a single declaration the message names it (101, 107). The subscripted forms at 103 and
    // 104 name only the kind.
    EXPECT_EQ(g.check(),
              (Lines{
                  "101: npc \"guard\" can only be spawned or removed \"in room\", \"in vehicle\" or in a named place",
                  "102: \"lamp\" is a thing, and a thing is not put into a hull — what is in one got there in somebody's hands",
                  "103: a creature or a person can only be spawned or removed \"in room\", \"in vehicle\" or in a named place",
                  "104: a thing is not put into a hull — what is in one got there in somebody's hands",
                  "105: vehicle \"car\" declares rooms of its own, so somebody \"in the ship\" is in no particular part of her — name one of her rooms",
                  "106: \"quiz\" is a question, and nothing is ever in a question but the player — only a room can be named here",
                  "107: vehicle \"ferry\" can only be spawned or removed \"in room\" or in a named room — there is no carrying one",
                  "108: \"wolves\" is a series of 3, so it needs a subscript: \"wolves[0]\"",
                  "109: refers to undeclared item, enemy or vehicle \"ghost\"",
                  "110: \"guard\" is not a thing, so it cannot be moved into the player's hands",
                  "111: \"lamp\" is a thing, and a thing is not moved into a hull — what is in one got there in somebody's hands",
                  "112: \"ships\" is a series of 3, and a place has to be one of them — put them in the room and drive it, or name the hull that is standing there",
                  "113: refers to undeclared item, npc, enemy or vehicle \"ghost\"",
                  "116: \"ferry\" is one vehicle, so it has no members — write \"vehicle ferry[3]\" for a fleet of them, or put several in a \"group\" and subscript that",
                  "117: \"ships\" is a series of 3, so it needs a subscript: \"ships[0]\"",
                  "118: \"hall\" is a place, not a vehicle — `goto hall` sends the player there",
                  "119: \"coins\" does not name vehicles, so the player cannot get into one of it",
                  "120: item \"lamp\" is neither a weapon nor armor, so it can never be equipped",
                  "123: refers to undeclared enemy \"guard\"",
              }));
}

// A member form the series table does not know gets the lookup's message and no second
// one about where it is put.
TEST(CheckStmts, PlacingAMemberOfNoSeries) {
    Game g;
    world(g);
    // Each of these fails its own lookup first, so that message is the only one: "ghost" is no
    // series, and "lamp" is one item that takes no subscript.
    g.verb(100, {
                    placing(N_SPAWN, 101, "ghost", "inventory", Str(), num(0)),
                    placing(N_REMOVE, 102, "lamp", "inventory", Str(), num(0)),
                });
    EXPECT_EQ(g.check(),
              (Lines{
                  "101: refers to undeclared enemy \"ghost\"",
                  "102: \"lamp\" is one item, so it has no \"[...]\" — put it in a group if it should be reached by number",
              }));
}
