// Reference checks: the group rules, the walk over declarations, and the name lookups.
#include "check_world.h"

using namespace ct;

// Group members are looked up across the whole game. So "later" draws no message, though it is
// declared at 17, after the group at 16 that names it. A wrong or undeclared member is reported on
// that member's own line, while a group of rooms is refused once, on the group's own line.
TEST(CheckRefs, GroupsHoldOneKindOfDeclaredThing) {
    Game g;
    g.add(decl(N_ITEM, 1, "lamp"));
    g.add(decl(N_ENEMY, 2, "wolf"));
    g.add(decl(N_ROOM, 3, "hall"));
    g.add(decl(N_ROOM, 4, "yard"));
    g.add(series(N_NPC, 5, "crowd", 2));
    // "lamp" comes first and sets the group's kind as item, so "wolf" at 12 is the member
    // reported. "ghost" is not declared at all, so it gets the undeclared message rather than a
    // kind mismatch.
    g.add(group(10, "mixed", {{"lamp", 11}, {"wolf", 12}, {"ghost", 13}}));
    g.add(group(20, "places", {{"hall", 21}, {"yard", 22}}));
    // "crowd", a series, and "mixed", a group, are both refused as members. "later" is accepted
    // because it is a series of creatures declared further down.
    g.add(group(30, "nested", {{"crowd", 31}, {"mixed", 32}, {"later", 33}}));
    g.add(series(N_ENEMY, 40, "later", 2));
    // A creature declared inside a room is a creature too.
    Node* cave = g.add(decl(N_ROOM, 50, "cave"));
    // The bat lives only in the cave's own list of enemies, yet the group at 21 finds it with no
    // message.
    cave->D().enemies.push_back(decl(N_ENEMY, 51, "bat"));
    g.add(group(52, "bats", {{"bat", 53}}));
    // Neither reference is reported. "bats" resolves to creatures for the alive test, and "mixed",
    // though faulted at its members, draws no second message where it is used.
    g.add(proc(60, "pr", {print(ref(N_ALIVE, 61, "bats", num(0))), print(ref(N_HAS, 62, "mixed", num(0)))}));
    EXPECT_EQ(g.check(), (Lines{
                             "12: \"wolf\" is a creature but \"lamp\" is an item — a group holds one kind of thing",
                             "13: refers to undeclared item, creature, person, vehicle, room or question \"ghost\"",
                             "20: \"places\" groups rooms, and rooms are not grouped — use \"room(<expr>)\" to reach one by a name worked out while the game runs",
                             "31: \"crowd\" is itself a series or a group, and a group cannot hold one",
                             "32: \"mixed\" is itself a series or a group, and a group cannot hold one",
                         }));
}

// A bare name read as a value must stand for one value. "reply" passes only inside a question's
// "on answer" block, so 92 passes while 91 in "on enter" and 101 in the verb fail. Names with
// slots, procs, name sets and records each get a message saying how to write them instead.
TEST(CheckRefs, BareNamesAsValues) {
    Game g;
    world(g);
    // The question offers "reply" two places to be read: its "on enter" block, where it is
    // refused, and its "on answer" block, where it is accepted.
    Node* quiz = g.add(decl(N_QUESTION, 90, "ask"));
    quiz->D().onEnter = block({print(name("reply", 91))});
    quiz->D().onAnswer = block({print(name("reply", 92)), print(name("playervehicle", 93))});
    // 104 "n", 109 "luck" and 110 "maxluck" are expected to pass, which relies on world declaring
    // a plain flag "n" and a stat "luck" with a maximum. "maxgrit" fails because "grit" has no
    // maximum.
    g.verb(100, {
                    print(name("reply", 101)),
                    print(name("hp", 102)),
                    print(name("playervehicle", 103)),
                    print(name("n", 104)),
                    print(name("row", 105)),
                    print(name("grid", 106)),
                    print(name("seen", 107)),
                    print(name("tbl", 108)),
                    print(name("luck", 109)),
                    print(name("maxluck", 110)),
                    print(name("maxgrit", 111)),
                    print(name("p", 112)),
                    print(name("dir", 113)),
                    print(name("stats", 114)),
                    print(name("ghost", 115)),
                    print(name("score", 116)),
                });
    // The shapes quoted come from world: "row" has 5 slots and "grid" 3 rows of 4, while "seen"
    // and "tbl" are grown by the game. Each suggested form carries one subscript per dimension.
    EXPECT_EQ(g.check(),
              (Lines{
                  "91: \"reply\" is the line the player typed in answer to a question, so it can only be read inside a question's \"on answer\" block",
                  "101: \"reply\" is the line the player typed in answer to a question, so it can only be read inside a question's \"on answer\" block",
                  "105: \"row\" has 5 slots, so it needs a subscript: \"row[0]\"",
                  "106: \"grid\" has 3 rows of 4, so it needs two subscripts: \"grid[0][0]\"",
                  "107: \"seen\" is a row the game grows, so it needs a subscript: \"seen[0]\"",
                  "108: \"tbl\" is a table the game grows, so it needs two subscripts: \"tbl[0][0]\"",
                  "111: \"grit\" has no maximum, so there is no \"maxgrit\" to read — give it a \"max:\" if it should have a ceiling",
                  "112: \"p\" is a proc, so it is written with its brackets: \"p(...)\" where a value belongs, or \"do p\" as a statement",
                  "113: \"dir\" is a set of names, not a value — write one of them, as \"dir.north\"",
                  "114: \"stats\" is a record, not a value — \"stats()\" is a fresh one, and a flag declared \"of stats\" holds one",
                  "115: refers to undeclared flag \"ghost\"",
              }));
}

// Each declaration kind has rules of its own. A fault is reported on the declaration's line, or,
// for a topic, on the line of the topic block.
TEST(CheckRefs, DeclarationRules) {
    Game g;
    world(g);
    g.add(decl(N_QUESTION, 100, "riddle"));  // no "on answer"
    Node* flask = g.add(decl(N_ITEM, 101, "flask"));
    // "uses:" and "empty:" must come as a pair. The flask has only uses and is reported, and the
    // jar at 79 has only empty and is reported the other way round.
    flask->D().uses = num(3);
    Node* jar = g.add(decl(N_ITEM, 102, "jar"));
    jar->D().empty = str("Empty.");
    Node* stat = g.add(decl(N_STAT, 103, "mood"));
    // The label is present but set to empty text, and that is what draws the message at 103.
    stat->D().label = str("");
    // The intro's own name is looked up as a scene, so "prologue", never declared as one, is
    // reported at 104.
    g.add(decl(N_INTRO, 104, "prologue"));
    Node* bob = g.add(decl(N_NPC, 105, "bob"));
    // The block's second argument gives the topic its line, 106. Setting a condition in a without
    // setting truth makes a "when" with no "suggest", which is refused on that line. The print
    // inside is still checked and passes.
    Node* topic = block({print(name("n", 107))}, 106);
    topic->a = truth(true);
    bob->D().topics.push_back(topic);
    // With truth set, the condition gates a suggestion and is accepted as such. It is still
    // checked as an expression, so the undeclared "ghost" is reported at 108.
    Node* suggested = block({}, 108);
    suggested->a = name("ghost", 108);
    suggested->truth = true;
    bob->D().topics.push_back(suggested);
    Node* van = g.add(decl(N_VEHICLE, 109, "van"));
    // Each name in itemNames must be a declared item. "lamp" passes, which relies on world
    // declaring it, and "crate" is reported on the vehicle's line, 109.
    van->D().itemNames = {"lamp", "crate"};
    // A series declaration is checked through its members only.
    Node* pack = g.add(series(N_ENEMY, 110, "pack", 2));
    // This per-member expression on the series declaration draws no message.
    pack->D().hp = at(N_MEMBER, 110);
    EXPECT_EQ(g.check(),
              (Lines{
                  "100: question \"riddle\" has no \"on answer\", so nothing reads what the player types and nothing can send them anywhere else",
                  "101: item \"flask\" has \"uses:\" but no \"empty:\" — give it the words it says when there is nothing left in it",
                  "102: item \"jar\" has \"empty:\" but no \"uses:\" — there is nothing for it to run out of",
                  "103: stat \"mood\" has an empty label — a label is what STATUS heads the number with, so leave it off entirely to keep the stat off the line",
                  "104: refers to undeclared scene \"prologue\"",
                  "106: `when` on a topic only means something with `suggest` — it gates the suggestion, not the answer",
                  "108: refers to undeclared flag \"ghost\"",
                  "109: vehicle \"van\" holds \"crate\", which is not a declared item",
              }));
}

// "refuse" is accepted in an "on attack" block wherever the creature is declared: at the top
// level, in a room or in a vehicle. It is refused in "on turn" (3) and in an item's "on take"
// (11), so exactly two messages are expected.
TEST(CheckRefs, RefuseOnlyInsideOnAttackWhereverTheCreatureIs) {
    Game g;
    Node* top = g.add(decl(N_ENEMY, 1, "wolf"));
    top->D().onAttack = block({at(N_REFUSE, 2)});
    top->D().onTurn = block({at(N_REFUSE, 3)});
    Node* room = g.add(decl(N_ROOM, 4, "den"));
    Node* inRoom = decl(N_ENEMY, 5, "rat");
    inRoom->D().onAttack = block({at(N_REFUSE, 6)});
    room->D().enemies.push_back(inRoom);
    Node* van = g.add(decl(N_VEHICLE, 7, "van"));
    Node* inVan = decl(N_ENEMY, 8, "imp");
    inVan->D().onAttack = block({at(N_REFUSE, 9)});
    van->D().enemies.push_back(inVan);
    Node* item = g.add(decl(N_ITEM, 10, "box"));
    item->D().onTake = block({at(N_REFUSE, 11)});
    Lines msgs = g.check();
    ASSERT_EQ(msgs.size(), 2u);
    // Only each message's line prefix is compared, so the check holds whatever the wording. "3: "
    // is three characters and "11: " is four.
    EXPECT_EQ(msgs[0].substr(0, 3), "3: ");
    EXPECT_EQ(msgs[1].substr(0, 4), "11: ");
}

// A vehicle room is written "vehicle.room", and "#n" picks one hull of a vehicle series. The
// expected messages render that "#n" as "[n]".
TEST(CheckRefs, HullRoomNames) {
    Game g;
    world(g);
    // Only 101 "car.seat" passes. The others fail in turn for: a room the car lacks, index 3 on a
    // series of 3, an index on a single vehicle, a series with no hull chosen, an unknown vehicle,
    // a hull without that room, an undeclared room, and a bare vehicle name.
    g.verb(100, {
                    at(N_GOTO, 101, "car.seat"),
                    at(N_GOTO, 102, "car.boot"),
                    at(N_GOTO, 103, "ships#3.deck"),
                    at(N_GOTO, 104, "car#0.seat"),
                    at(N_GOTO, 105, "ships.deck"),
                    at(N_GOTO, 106, "cart.seat"),
                    at(N_GOTO, 107, "ships#1.hold"),
                    at(N_GOTO, 108, "nowhere"),
                    at(N_GOTO, 109, "ferry"),
                });
    EXPECT_EQ(g.check(),
              (Lines{
                  "102: vehicle \"car\" has no room called \"boot\"",
                  "103: \"ships[3]\" is past the end of a series of 3 — the last is \"ships[2]\"",
                  "104: \"car[0]\" is one vehicle rather than a series, so her rooms take no number — \"car.seat\"",
                  "105: \"ships\" is a series of 3, and each hull has a set of rooms of her own — say which hull: \"ships[0].deck\"",
                  "106: \"cart.seat\" is a room of a vehicle, and there is no vehicle called \"cart\"",
                  "107: vehicle \"ships[1]\" has no room called \"hold\"",
                  "108: refers to undeclared room or question \"nowhere\"",
                  "109: \"ferry\" is a vehicle, and a vehicle is a thing in a room rather than a place to be sent to — `board ferry` puts the player inside it",
              }));
}

// A subscripted reference must name a series or group of the kind the statement expects. An
// unsubscripted one must not name a series.
TEST(CheckRefs, MembersOfSeriesAndGroups) {
    Game g;
    world(g);
    // These groups each hold one of world's single declarations, so each can be reached by number.
    // "stops", a group of a question, is then a valid goto target at 113.
    g.add(group(30, "foes", {{"wolf", 30}}));
    g.add(group(31, "stops", {{"quiz", 31}}));
    g.add(group(32, "guards", {{"guard", 32}}));
    // Builds a goto whose target is member 0 of the named series or group. Each case therefore
    // exercises the member lookup rather than the plain room lookup.
    auto go = [](int line, Str group) {
        Node* n = at(N_GOTO, line, group);
        n->placeIndex() = num(0);
        return n;
    };
    // 101, 105 and 108 pass, since each names a series of the kind its test looks for. 110 and 111
    // drop the subscript on a series and are refused. 104 and 112 report an undeclared name
    // against the kind their statement looks up: enemy for the alive test, npc for the here test.
    g.verb(100, {
                    print(ref(N_ALIVE, 101, "wolves", num(1))),
                    print(ref(N_ALIVE, 102, "coins", num(1))),
                    print(ref(N_ALIVE, 103, "wolf", num(1))),
                    print(ref(N_ALIVE, 104, "ghost", num(1))),
                    print(ref(N_HAS, 105, "coins", num(1))),
                    print(ref(N_HAS, 106, "wolves", num(1))),
                    print(ref(N_HAS, 107, "lamp", num(1))),
                    print(ref(N_NPCHERE, 108, "crowd", num(1))),
                    print(ref(N_NPCHERE, 109, "guard", num(1))),
                    print(ref(N_ALIVE, 110, "wolves")),
                    print(ref(N_HAS, 111, "coins")),
                    print(ref(N_NPCHERE, 112, "ghost")),
                    go(113, "stops"),
                    go(114, "foes"),
                    go(115, "ships"),
                    go(116, "coins"),
                    go(117, "quiz"),
                    go(118, "ferry"),
                    go(119, "hall"),
                    go(120, "ghost"),
                });
    // Each kind of goto target that is not a place gets its own wording. Creatures, vehicles,
    // things, a single question, a room and an unknown name are all refused as members of places.
    EXPECT_EQ(g.check(),
              (Lines{
                  "102: \"coins\" names items, so it cannot be used where a person or a creature is expected",
                  "103: \"wolf\" is one creature, so it has no \"[...]\" — declare it as \"enemy wolf[n] ...\" if it should be a series",
                  "104: refers to undeclared enemy \"ghost\"",
                  "106: \"wolves\" does not name items, so it cannot be used where one is expected",
                  "107: \"lamp\" is one item, so it has no \"[...]\" — put it in a group if it should be reached by number",
                  "109: \"guard\" is one person, so it has no \"[...]\" — declare it as \"npc guard[n] ...\" if it should be a series",
                  "110: \"wolves\" is a series of 3, so it needs a subscript: \"wolves[0]\"",
                  "111: \"coins\" is a series of 2, so it needs a subscript: \"coins[0]\"",
                  "112: refers to undeclared npc \"ghost\"",
                  "114: \"foes\" names creatures, so the player cannot be sent to one of it",
                  "115: \"ships\" names vehicles, which are things rather than places — `board` gets the player into one, so the player cannot be sent to one of it",
                  "116: \"coins\" names things, so the player cannot be sent to one of it",
                  "117: \"quiz\" is one question, so it has no \"[...]\" — put it in a group if several questions belong together",
                  "118: \"ferry\" is a vehicle, and a vehicle is not a place to be sent to — `board ferry` puts the player inside it",
                  "119: \"hall\" cannot be subscripted: rooms are not grouped — use \"room(<expr>)\" to reach one by a name worked out while the game runs",
                  "120: refers to undeclared series or group of places \"ghost\"",
              }));
}

// A room's "sees out if" and "reaches out if" with its else text, a vehicle's "steer:"
// words and the aliases of a creature declared in a room are checked like the rest.
TEST(CheckRefs, EveryExpressionOfRoomsAndVehiclesIsChecked) {
    Game g;
    Node* room = g.add(decl(N_ROOM, 1, "bridge"));
    room->D().seesOutIf = name("fog", 2);
    room->D().reachesOutIf = name("reach", 3);
    room->D().reachesOutElse = name("why", 4);
    Node* bat = decl(N_ENEMY, 5, "bat");
    bat->D().aliases.push_back(name("wings", 6));
    room->D().enemies.push_back(bat);
    // Steer words are expressions, so an undeclared name among them is reported like any other
    // read.
    Node* boat = g.add(decl(N_VEHICLE, 7, "boat"));
    boat->D().steerWords.push_back(name("helm", 8));
    // Each of the five slots gives exactly one message, on its own line, showing that the walk
    // reaches every one of them.
    EXPECT_EQ(g.check(), (Lines{
                             "2: refers to undeclared flag \"fog\"",
                             "3: refers to undeclared flag \"reach\"",
                             "4: refers to undeclared flag \"why\"",
                             "6: refers to undeclared flag \"wings\"",
                             "8: refers to undeclared flag \"helm\"",
                         }));
}
