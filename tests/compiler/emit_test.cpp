// The file image and the game's sections, checked against byte strings assembled by
// hand from hand-built collected games.
#include <gtest/gtest.h>

#include "compiler/emit.h"
#include "emit_fixture.h"

using namespace emitfx;
using namespace qfmt;

namespace {

// The twenty sections of a body; each defaults to what an empty game writes.
// Pool indices: the title is 0 and the start 1 in every game below.
struct Body {
    // Each section defaults to a single zero, the bytes an empty game writes for it. title{0} and
    // start{1} are pool indices rather than counts.
    Bytes title{0}, start{1}, player{0}, onDeath{0}, onTurn{0}, seed{0}, scenes{0}, intro{0}, verbs{0},
        procs{0}, flags{0}, rooms{0}, creatures{0}, groups{0}, people{0}, items{0}, score{0}, stats{0},
        regions{0}, vehicles{0};
    // Concatenates the sections in one fixed order. That order must match the order the emitter
    // writes them, or every expected body breaks.
    std::vector<uint8_t> all() const {
        Bytes b;
        for (const Bytes* s : {&title, &start, &player, &onDeath, &onTurn, &seed, &scenes, &intro, &verbs,
                               &procs, &flags, &rooms, &creatures, &groups, &people, &items, &score, &stats,
                               &regions, &vehicles})
            b.add(*s);
        return b.v;
    }
};

// Title "T" and start "hall" put those two strings at pool indices 0 and 1.
CollectedGame baseGame() {
    CollectedGame g;
    g.title = "T";
    g.start = "hall";
    return g;
}

// Writes only the sections into out.buf, with no magic, features or pool in front, and leaves the
// strings it met in out.pool.
Out emitBody(const CollectedGame& g, const Node* program = nullptr) {
    Out out;
    emitSections(out, g, program);
    return out;
}

// The title is stored as a string expression, so it is written as tag 2 followed by a pool index.
Node* decl(NodeKind kind, const char* name, const char* title = nullptr) {
    Node* n = node_new(kind);
    n->name = name;
    if (title) n->D().title() = str(title);
    return n;
}

Node* program(std::initializer_list<Node*> decls) { return withItems(node_new(N_PROGRAM), decls); }

}  // namespace

TEST(Emit, WholeImageOfATinyGame) {
    CollectedGame g = baseGame();
    g.title = "Cave";
    Node* hall = decl(N_ROOM, "hall", "The Hall");
    Node* north = named(N_EXIT, "north");
    north->place() = "hall";
    hall->items.push_back(north);
    g.places.push_back(hall);

    Bytes want;
    // The feature varint is 0 because the one room has an exit and nothing else in the game calls
    // for a feature.
    want.u8('Q').u8('L').u8('T').u8('A').u8(16).var(0);  // no feature applies
    // Five pool strings are written. The empty one, at index 4, is what the room writes for the
    // hull it does not name.
    want.var(5).str("Cave").str("hall").str("The Hall").str("north").str("");
    Body body;
    // The room record holds name 1, title tag 2 and index 2, no description, kind 0, no dark if,
    // and no when texts. Then come one exit north (name 3, place 1, six zeros), seven empty lists
    // and events, hull index 4 and four zeros.
    body.rooms = Bytes{1, 1, 2, 2, 0, 0, 0, 0, 1, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0};
    std::vector<uint8_t> bodyBytes = body.all();
    want.v.insert(want.v.end(), bodyBytes.begin(), bodyBytes.end());
    EXPECT_EQ(hex(emitImage(g, nullptr)), hex(want.v));
}

TEST(Emit, PoolHoldsEachStringOnceInFirstMetOrder) {
    CollectedGame g = baseGame();
    g.title = "hall";  // the title is index 0 even when other parts name it too
    g.start = "hall";
    // The name and title both repeat "hall", so they get index 0 too and the pool stays at one
    // string.
    Node* q = decl(N_QUESTION, "hall", "hall");
    g.places.push_back(q);
    Out out = emitBody(g);
    EXPECT_EQ(poolOf(out), (std::vector<std::string>{"hall"}));
    Body body;
    // The start names the same string as the title, so it is written as index 0.
    body.start = Bytes{0};
    // A question record holds name 0, title tag 2 with index 0, and no description, then 1 where a
    // room writes kind 0.
    body.rooms = Bytes{1, 0, 2, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(hex(out.buf.data), hex(body.all()));
}

TEST(Emit, FlagShapes) {
    // Builds a flag with its shape bits, lengths, and its start value in a.
    auto flag = [](const char* name, bool shaped, bool grows, bool twoD, long long len, long long cols, Node* start) {
        Node* f = decl(N_FLAG, name);
        f->shaped = shaped;
        f->grows = grows;
        f->twoD = twoD;
        f->len() = len;
        f->cols() = cols;
        f->a = start;
        return f;
    };
    CollectedGame g = baseGame();
    g.flags = {
        flag("a", false, false, false, 0, 0, num(1)),          // flag a = 1
        flag("b", true, false, false, 5, 0, str("x")),         // flag b[5] = "x"
        flag("c", true, false, true, 3, 4, truth(true)),       // flag c[3][4] = true
        flag("d", true, true, false, 0, 0, num(0)),            // flag d[]
        flag("e", true, true, true, 0, 0, num(2.5, true)),     // flag e[][] = 2.5
        flag("f", false, false, false, 0, 0,                   // flag f of a record
             withItems(mk(N_LIST), {num(1), str("x")})),
    };
    Body body;
    body.flags = Bytes{6};
    // Each flag is written as name index, shape byte, length, columns, value tag and value. Here
    // that is shape 0, length 1, and tag 0 with a raw real for a plain number.
    body.flags.u8(2).u8(0).var(1).var(0).u8(0).real(1);
    // A fixed row is shape 1 with length 5. The string start is tag 1 with pool index 4, "x".
    body.flags.u8(3).u8(1).var(5).var(0).u8(1).u8(4);
    // A fixed grid is shape 2, with length rows times columns (3 × 4 = 12) and columns 4. The
    // value true is written as tag 2 and 1.
    body.flags.u8(5).u8(2).var(12).var(4).u8(2).u8(1);
    // Growing rows and grids are shapes 3 and 4, with both lengths 0.
    body.flags.u8(6).u8(3).var(0).var(0).u8(0).real(0);
    // A number marked isFloat takes tag 4 instead of 0.
    body.flags.u8(7).u8(4).var(0).var(0).u8(4).real(2.5);
    // A list start is tag 3, a count, and each element tagged in turn. "x" reuses index 4 from
    // flag b.
    body.flags.u8(8).u8(0).var(1).var(0).u8(3).u8(2).u8(0).real(1).u8(1).u8(4);
    EXPECT_EQ(hex(emitBody(g).buf.data), hex(body.all()));
}

TEST(Emit, ItemFieldsFollowTheirFlagWordInBitOrder) {
    CollectedGame g = baseGame();
    Node* bare = decl(N_ITEM, "pebble", "a pebble");
    Node* full = decl(N_ITEM, "box", "a box");
    // Setting every optional field turns on every bit of the item's flag word, so each field is
    // written and their order shows in the bytes.
    Decl& d = full->D();
    // Each expression is a distinct number, so the order shows in the bytes.
    d.aliases() = {str("crate")};
    d.examine() = num(2);
    d.fixed() = d.weapon() = d.armor() = true;
    d.damage() = num(3);
    d.defense() = num(4);
    d.onTake() = block({});
    d.onDrop() = block({mk(N_BREAK)});
    d.onUse() = block({});
    d.openWritten() = d.open() = true;
    d.text() = num(5);
    d.onOpen() = block({});
    d.onClose() = block({});
    d.onRead() = block({});
    d.onSearch() = block({});
    d.container() = true;
    d.contents() = {"pebble"};
    d.opensIf() = num(6);
    d.opensElse() = num(7);
    d.onTurn() = block({});
    d.count() = num(8);
    d.plural() = num(9);
    d.uses() = num(10);
    d.empty() = num(11);
    d.onEquip() = block({});
    d.onUnequip() = block({});
    d.takesIf() = num(12);
    d.dropsIf() = num(13);
    d.dropsElse() = num(14);
    d.equipsIf() = num(15);
    d.unequipsIf() = num(16);
    d.unequipsElse() = num(17);
    g.items = {bare, full};

    // With no optional field set the word is 0; with all of them set, all 32 bits are on.
    EXPECT_EQ(itemFlagWord(bare), 0u);
    EXPECT_EQ(itemFlagWord(full), 0xFFFFFFFFu);

    Body body;
    // Items count 2, then pebble: name 2, title tag 2 with index 3, and flag word 0. Nothing more
    // follows because no bit asks for a field.
    body.items = Bytes{2, 2, 2, 3, 0};              // pebble "a pebble", flag word 0
    // The all-ones word takes five varint bytes.
    body.items.u8(4).u8(2).u8(5).var(0xFFFFFFFF);  // box "a box"
    body.items.u8(1).u8(2).u8(6);                   // aliases
    body.items.num(2).num(3).num(4);                // examine, damage, defense
    // These handler blocks are written as a statement count followed by the statements. The empty
    // ones are 0, and on drop is 1 with a break (46).
    body.items.u8(0).u8(1).u8(46).u8(0);            // on take, on drop, on use
    body.items.num(5);                              // text
    body.items.u8(0).u8(0).u8(0).u8(0);             // on open, close, read, search
    // contents is a count followed by pool indices; "pebble" reuses index 2.
    body.items.u8(1).u8(2);                         // contents
    body.items.num(6).num(7).u8(0);                 // opens if, else, on turn
    body.items.num(8).num(9).num(10).num(11);       // count, plural, uses, empty
    body.items.u8(0).u8(0);                         // on equip, on unequip
    // takes if and equips if have no else here, so a single 0 fills each of their else slots.
    body.items.num(12).u8(0).num(13).num(14).num(15).u8(0).num(16).num(17);
    EXPECT_EQ(hex(emitBody(g).buf.data), hex(body.all()));
}

TEST(Emit, ItemFlagWordRules) {
    struct Case {
        const char* what;
        void (*set)(Decl&);
        uint32_t flags;
    };
    const Case cases[] = {
        {"empty on take", [](Decl& d) { d.onTake() = block({}); }, IF_ON_TAKE},
        {"open: false", [](Decl& d) { d.openWritten() = true; }, IF_OPENABLE},
        {"open: true", [](Decl& d) { d.openWritten() = d.open() = true; }, IF_OPEN | IF_OPENABLE},
        {"opens if", [](Decl& d) { d.opensIf() = truth(true); }, IF_OPENS_IF | IF_OPENABLE},
        {"on close", [](Decl& d) { d.onClose() = block({}); }, IF_ON_CLOSE | IF_OPENABLE},
        {"empty contains:", [](Decl& d) { d.container() = true; }, IF_CONTAINER},
        {"takes if without else", [](Decl& d) { d.takesIf() = truth(true); }, IF_TAKES_IF},
    };
    // Each case starts from a bare item, so the word holds only the bits its one setting implies.
    // open: true also sets IF_OPENABLE, an empty handler still counts, and contains: with no
    // contents still sets IF_CONTAINER.
    for (const Case& c : cases) {
        Node* item = decl(N_ITEM, "x", "x");
        c.set(item->D());
        EXPECT_EQ(itemFlagWord(item), c.flags) << c.what;
    }
}

TEST(Emit, RoomsAndQuestions) {
    CollectedGame g = baseGame();
    // A room with nearly every part set, followed by a question. Pool indices follow the order the
    // records meet their strings, as listed at the end.
    Node* room = decl(N_ROOM, "hall", "Hall");
    Decl& d = room->D();
    d.description() = str("d");
    d.darkIf() = nm("dark");
    // A when text is a node with its condition in a and its text in b.
    Node* when = mk(N_DESC_WHEN, nm("lit"), str("w"));
    d.whenTexts() = {when};
    Node* exitA = named(N_EXIT, "up");
    exitA->place() = "group";
    exitA->dynPlace() = nm("g");
    exitA->placeIndex() = num(1);
    exitA->a = nm("ok");
    exitA->c() = str("no");
    exitA->b = block({});
    Node* exitB = named(N_EXIT, "down");
    exitB->d() = block({mk(N_BREAK)});
    room->items = {exitA, exitB};
    // Repeated names are merged: coin twice and key once are written as coin 2, key 1.
    d.itemNames() = {"coin", "key", "coin"};
    d.npcs() = {decl(N_NPC, "bob", "Bob")};
    d.npcNames() = {"ann"};
    d.enemies() = {decl(N_ENEMY, "rat", "Rat")};
    d.onEnter() = block({});
    d.onTurn() = block({mk(N_CONTINUE)});
    d.hullOf() = "ship";
    d.controls() = true;
    d.seesOutIf() = truth(true);
    d.reachesOutIf() = truth(false);
    d.reachesOutElse() = str("out");

    Node* question = decl(N_QUESTION, "riddle", "Riddle");
    question->D().onAnswer() = block({mk(N_REFUSE)});
    g.places = {room, question};

    Out out = emitBody(g);
    Body body;
    body.rooms = Bytes{2};
    body.rooms.add({1, 2, 2, 2, 3, 0, 4, 4});                          // hall "Hall" "d", room, dark if
    body.rooms.add({1, 4, 5, 2, 6});                                   // description when lit: "w"
    // The exit's condition and else come after the place, its name expression and its index. An
    // exit's blocks are a presence byte followed by the block, so up's empty {} is 1 0 and its
    // missing d() is 0.
    body.rooms.add({2, 7, 8, 4, 9}).num(1).add({4, 10, 2, 11, 1, 0, 0});  // exit up -> group(g)[1] if ok else "no" {}
    // An exit without a place names the empty string, index 13. Five empty slots precede d(),
    // which is written as 1 and then a one-statement block.
    body.rooms.add({12, 13, 0, 0, 0, 0, 0, 1, 1, 46});                 // exit down -> { break }
    body.rooms.add({2, 14, 2, 15, 1});                                 // coin 2, key 1
    body.rooms.add({1, 16, 2, 17, 0, 0, 0, 0, 0, 0});                  // npc bob "Bob"
    body.rooms.add({1, 18});                                           // npc ann placed here
    body.rooms.add({1, 19, 2, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // enemy rat "Rat"
    // Room events also take a presence byte. On enter is 1 and an empty block, on exit is absent,
    // and on turn is 1 with one statement, a continue (47).
    body.rooms.add({1, 0, 0, 1, 1, 47});                               // on enter, on exit, on turn
    // Hull name 21 and controls 1 come first. Then come the truth expressions, tag 3 with 1 and
    // tag 3 with 0, and the else as string 22.
    body.rooms.add({21, 1, 3, 1, 3, 0, 2, 22});                        // hull of ship, controls, sees/reaches out
    // The question writes kind 1 and ends with its on answer block: present, one statement, a
    // refuse (36).
    body.rooms.add({23, 2, 24, 0, 1, 0, 0, 1, 1, 36});                 // question riddle
    EXPECT_EQ(hex(out.buf.data), hex(body.all()));
    EXPECT_EQ(poolOf(out), (std::vector<std::string>{"T", "hall", "Hall", "d", "dark", "lit", "w", "up", "group", "g",
                                                     "ok", "no", "down", "", "coin", "key", "bob", "Bob", "ann", "rat",
                                                     "Rat", "ship", "out", "riddle", "Riddle"}));
}

TEST(Emit, EnemyNpcAndVehicleRecords) {
    Node* enemy = decl(N_ENEMY, "wolf", "Wolf");
    Decl& e = enemy->D();
    e.examine() = num(1);
    e.hp() = num(2);
    e.attack() = num(3);
    e.defense() = num(4);
    e.aliases() = {num(5)};
    e.onDefeat() = block({});
    e.onAttack() = block({mk(N_REFUSE)});
    e.hostile() = num(6);
    e.ambush() = num(7);
    e.onTurn() = block({});
    e.retaliates() = num(8);
    // A fresh Out has an empty pool, so wolf and Wolf are indices 0 and 1, and no title or start
    // is pooled.
    Out out;
    bcEnemy(out, enemy);
    // After the four numbers come the aliases, on defeat (present, empty), on attack (present, a
    // refuse), hostile, ambush, on turn and retaliates.
    EXPECT_EQ(hex(out.buf.data),
              hex(Bytes{0, 2, 1}.num(1).num(2).num(3).num(4).u8(1).num(5).u8(1).u8(0).u8(1).u8(1).u8(36)
                      .num(6).num(7).u8(1).u8(0).num(8).v));

    Node* npc = decl(N_NPC, "bob", "Bob");
    Decl& n = npc->D();
    n.aliases() = {num(1), num(2)};
    n.dialogue() = num(3);
    n.examine() = num(4);
    n.onTalk() = block({});
    Node* topic = block({mk(N_BREAK)});
    topic->D().words() = {"boat", "sea"};
    // truth marks the topic as suggested, and a holds its condition, so the topic writes 1 and the
    // name expression met.
    topic->truth = true;
    topic->a = nm("met");
    Node* plain = block({});
    plain->D().words() = {"sea"};
    n.topics() = {topic, plain};
    Out out2;
    bcNpc(out2, npc);
    EXPECT_EQ(hex(out2.buf.data),
              hex(Bytes{0, 2, 1, 2}.num(1).num(2).num(3).num(4).u8(1).u8(0)
                      .u8(2)                                   // two topics
                      .add({2, 2, 3, 1, 46, 1, 4, 4})          // topic "boat", "sea" suggest when met
                      .add({1, 3, 0, 0, 0})                    // topic "sea"
                      .u8(0).v));                              // no otherwise
    // "sea" is pooled once, and the second topic reuses index 3.
    EXPECT_EQ(poolOf(out2), (std::vector<std::string>{"bob", "Bob", "boat", "sea", "met"}));

    Node* car = decl(N_VEHICLE, "car", "Car");
    Decl& v = car->D();
    v.description() = num(1);
    v.examine() = num(2);
    v.whenTexts() = {mk(N_DESC_WHEN, num(3), num(4))};
    v.parkedIn() = "lot";
    v.boardsIf() = num(5);
    v.boardsElse() = num(6);
    v.movesIf() = num(7);
    v.movesElse() = num(8);
    v.reachesOutIf() = num(9);
    v.reachesOutElse() = num(10);
    v.sealedIf() = num(11);
    v.bareIf() = num(12);
    v.aliases() = {num(13)};
    v.disembarkWords() = {num(14), num(15)};
    // An empty list still writes its count, 0.
    v.steerWords() = {};
    v.itemNames() = {"map", "map"};
    v.onArrive() = block({});
    v.npcs() = {decl(N_NPC, "kid", "Kid")};
    v.npcNames() = {"bob"};
    v.enemies() = {decl(N_ENEMY, "bee", "Bee")};
    v.entry() = "car.seat";
    CollectedGame g = baseGame();
    g.vehicles = {car};
    Body body;
    // The record holds count 1, name 2, title index 3, description, examine, and one when text.
    // Then comes parked in as the bare pool index 4 with no tag.
    body.vehicles = Bytes{1, 2, 2, 3}.num(1).num(2).u8(1).num(3).num(4).u8(4);
    body.vehicles.num(5).num(6).num(7).num(8).num(9).num(10).num(11).num(12);
    body.vehicles.u8(1).num(13).u8(2).num(14).num(15).u8(0);
    body.vehicles.add({1, 5, 2});                                     // map twice
    body.vehicles.add({0, 0, 0, 1, 0});                               // on enter/exit/turn, on arrive
    body.vehicles.add({1, 6, 2, 7, 0, 0, 0, 0, 0, 0});                // npc kid
    body.vehicles.add({1, 8});                                        // bob placed
    body.vehicles.add({1, 9, 2, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});  // enemy bee
    body.vehicles.add({11});                                          // entry
    Out out3 = emitBody(g);
    EXPECT_EQ(hex(out3.buf.data), hex(body.all()));
    EXPECT_EQ(poolOf(out3), (std::vector<std::string>{"T", "hall", "car", "Car", "lot", "map", "kid", "Kid", "bob", "bee",
                                                      "Bee", "car.seat"}));
}

TEST(Emit, GroupsAndSeriesInDeclarationOrder) {
    Node* wolves = decl(N_ENEMY, "wolf", "Wolf");
    // A shaped enemy with length 3 stands for members wolf#0 to wolf#2, whose names the group
    // record lists.
    wolves->shaped = true;
    wolves->len() = 3;
    Node* member = decl(N_ENEMY, "wolf#0", "Wolf");
    Node* group = withItems(decl(N_GROUP, "keys"), {nm("brass"), nm("iron")});
    Node* crowd = decl(N_NPC, "fan", "Fan");
    crowd->shaped = true;
    crowd->len() = 1;
    Node* flagRow = decl(N_FLAG, "f");  // shaped flags are not series
    flagRow->shaped = true;
    flagRow->len() = 2;
    CollectedGame g = baseGame();
    // Groups come from the program node: the wolf series, the keys group with its item names, and
    // the fan series. The separately declared wolf#0 and the shaped flag add no group.
    Out out = emitBody(g, program({wolves, member, group, flagRow, crowd}));
    Body body;
    // Three groups are written, each as a name, a member count and member indices: wolf 2 with 3,
    // 4, 5; keys 6 with 7, 8; fan 9 with 10.
    body.groups = Bytes{3, 2, 3, 3, 4, 5, 6, 2, 7, 8, 9, 1, 10};
    EXPECT_EQ(hex(out.buf.data), hex(body.all()));
    EXPECT_EQ(poolOf(out), (std::vector<std::string>{"T", "hall", "wolf", "wolf#0", "wolf#1", "wolf#2", "keys", "brass",
                                                     "iron", "fan", "fan#0"}));
}

TEST(Emit, VerbsUseTheSecondNounThroughProcs) {
    // reader reads `other`; middle calls reader as a value; top does middle. The
    // callers come first, so marking has to go on until nothing changes.
    Node* top = withItems(decl(N_PROC, "top"), {named(N_DO, "middle")});
    Node* middle = withItems(decl(N_PROC, "middle"), {mk(N_PRINT, named(N_CALL, "reader"))});
    // reader reaches other only in the else branch and under a not, so the search must enter both.
    Node* reader = withItems(decl(N_PROC, "reader"),
                             {mk(N_IF, truth(true), block({}), block({mk(N_RETURN, mk(N_NOT, nm("other")))}))});
    Node* lonely = withItems(decl(N_PROC, "lonely"), {mk(N_PRINT, nm("noun"))});

    Node* viaProcs = withItems(decl(N_VERB, "ring"), {named(N_DO, "top")});
    Node* viaFree = decl(N_VERB, "tie");
    viaFree->D().free() = named(N_OTHER_IS_NPC, "bob");
    Node* viaTest = withItems(decl(N_VERB, "hit"), {mk(N_WHILE, named(N_OTHER_IS_ENEMY, "x", nullptr, nm("e")), block({}))});
    Node* notAtAll = withItems(decl(N_VERB, "wave"), {named(N_DO, "lonely"), mk(N_PRINT, named(N_NOUN_IS, "x"))});
    // A call to a proc that is not in the list does not make the verb use the other noun.
    Node* unknownCall = withItems(decl(N_VERB, "nod"), {named(N_DO, "nobody")});
    // other is tested inside the computed name of a has expression, so the search covers that slot
    // too.
    Node* deepInExpr = withItems(decl(N_VERB, "poke"), {mk(N_PRINT, named(N_HAS, "item", nullptr, named(N_OTHER_IS, "x")))});

    // Results line up with the verbs passed in, and only the procs in the second list are
    // followed.
    std::vector<bool> got = verbsUsingOther({viaProcs, viaFree, viaTest, notAtAll, unknownCall, deepInExpr},
                                            {top, middle, reader, lonely});
    EXPECT_EQ(got, (std::vector<bool>{true, true, true, false, false, true}));

    CollectedGame g = baseGame();
    viaFree->D().words() = {"knot"};
    g.verbs = {viaFree, notAtAll};
    g.procs = {lonely};
    Body body;
    // tie is name 2, uses other 1, word knot, a present free expression (tag 23, bob at 4, then
    // 0), and no statements. wave is 5, uses other 0, no words or free, and two statements: a do
    // of lonely (12, 6) and a print of noun is x.
    body.verbs = Bytes{2, 2, 1, 3, 1, 23, 4, 0, 0, 5, 0, 0, 0, 2, 12, 6, 0, 2, 18, 7, 0};
    // The procs section follows the verbs, so lonely reuses index 6 from wave's do, and noun is
    // pooled after it as 8.
    body.procs = Bytes{1, 6, 0, 1, 2, 4, 8};
    EXPECT_EQ(hex(emitBody(g).buf.data), hex(body.all()));
}

TEST(Emit, SettingsPlayerScoreStatsScenesRegions) {
    CollectedGame g = baseGame();
    Node* player = node_new(N_PLAYER);
    player->D().hpNum() = 10;
    player->D().hasHp() = true;
    player->D().attackNum() = 2;
    player->D().hasScore() = true;
    player->D().scoreNum() = 5;  // maxscore: not given
    g.player = player;
    g.onDeath = withItems(node_new(N_ON_DEATH), {mk(N_BREAK)});
    g.hasSeed = true;
    g.seed = 42;
    g.scenes = {withItems(decl(N_SCENE, "intro"), {str("a"), str("b")})};
    g.intro = "intro";
    Node* plainStat = decl(N_STAT, "luck");          // no max:, no start:
    Node* cappedStat = decl(N_STAT, "mana");         // max: 9, start filled in as 9
    cappedStat->D().hasMax() = true;
    cappedStat->D().maxNum() = 9;
    cappedStat->D().startNum() = 9;
    cappedStat->D().label() = str("Mana");
    g.stats = {plainStat, cappedStat};
    Node* region = withItems(decl(N_REGION, "woods"), {nm("hall"), nm("glade")});
    region->D().onExit() = block({});
    g.regions = {region};

    Body body;
    // hp 10 appears twice in the player record, followed by attack 2 and a 0. scoreNum goes to the
    // score section.
    body.player = Bytes{1}.real(10).real(10).real(2).real(0);
    body.onDeath = Bytes{1, 1, 46};
    body.seed = Bytes{1}.real(42);
    // One scene, intro at 2, holds two strings at 3 and 4. The intro then refers to the scene by
    // that pool index.
    body.scenes = Bytes{1, 2, 2, 2, 3, 2, 4};
    body.intro = Bytes{1, 2};
    // Score 5 is written, then 0 for the maximum, which is not given.
    body.score = Bytes{1}.real(5).real(0);
    // luck writes 0, 0 and no label. mana writes 9 twice and its label Mana as tag 2, index 7.
    body.stats = Bytes{2, 5}.real(0).real(0).u8(0).u8(6).real(9).real(9).u8(2).u8(7);
    // Region woods (8) lists hall by its existing index 1 and glade as 9. Then come its events, of
    // which only on exit is present, written as 1 and an empty block.
    body.regions = Bytes{1, 8, 2, 1, 9, 0, 1, 0, 0};
    EXPECT_EQ(hex(emitBody(g).buf.data), hex(body.all()));

    // Without a player block neither the player nor the score is written.
    CollectedGame bare = baseGame();
    EXPECT_EQ(hex(emitBody(bare).buf.data), hex(Body().all()));
}

TEST(Emit, FeatureWord) {
    struct Case {
        const char* what;
        std::function<void(CollectedGame&, Out&)> set;
        uint32_t features;
    };
    // Items made here are fixed, so FEAT_TAKE is set only by the case that clears fixed.
    auto item = [](void (*set)(Decl&)) {
        Node* n = decl(N_ITEM, "x", "x");
        n->D().fixed() = true;
        set(n->D());
        return n;
    };
    // A room with one exit, which is all it takes to drop FEAT_NO_EXITS.
    auto withExit = [](CollectedGame& g) {
        Node* room = decl(N_ROOM, "hall", "Hall");
        room->items.push_back(named(N_EXIT, "n"));
        g.places.push_back(room);
    };
    const Case cases[] = {
        {"empty game", [](CollectedGame&, Out&) {}, FEAT_NO_EXITS},
        {"one exit", [&](CollectedGame& g, Out&) { withExit(g); }, 0},
        {"a question has no exits", [](CollectedGame& g, Out&) { g.places.push_back(decl(N_QUESTION, "q", "q")); }, FEAT_NO_EXITS},
        {"takeable item", [&](CollectedGame& g, Out&) { g.items.push_back(item([](Decl& d) { d.fixed() = false; })); },
         FEAT_NO_EXITS | FEAT_TAKE},
        {"item events", [&](CollectedGame& g, Out&) {
             // onUse brings FEAT_USE, onClose brings FEAT_OPEN, and onSearch brings FEAT_SEARCH.
             // On the second item, text brings FEAT_READ and container brings FEAT_CONTAINER.
             g.items.push_back(item([](Decl& d) { d.onUse() = block({}); d.onClose() = block({}); d.onSearch() = block({}); }));
             g.items.push_back(item([](Decl& d) { d.text() = str("t"); d.container() = true; }));
         }, FEAT_NO_EXITS | FEAT_USE | FEAT_OPEN | FEAT_SEARCH | FEAT_READ | FEAT_CONTAINER},
        {"on read", [&](CollectedGame& g, Out&) { g.items.push_back(item([](Decl& d) { d.onRead() = block({}); })); }, FEAT_NO_EXITS | FEAT_READ},
        {"weapon and armor", [&](CollectedGame& g, Out&) {
             // A weapon and an armor each also bring FEAT_EQUIP.
             g.items.push_back(item([](Decl& d) { d.weapon() = true; }));
             g.items.push_back(item([](Decl& d) { d.armor() = true; }));
         }, FEAT_NO_EXITS | FEAT_EQUIP | FEAT_WEAPON | FEAT_ARMOR},
        {"top-level npc", [](CollectedGame& g, Out&) { g.npcs.push_back(decl(N_NPC, "bob", "Bob")); }, FEAT_NO_EXITS | FEAT_PEOPLE},
        {"npc placed by name", [](CollectedGame& g, Out&) {
             Node* room = decl(N_ROOM, "hall", "Hall");
             // Naming an NPC in a room is enough for FEAT_PEOPLE, with no NPC record at all.
             room->D().npcNames().push_back("bob");
             g.places.push_back(room);
         }, FEAT_NO_EXITS | FEAT_PEOPLE},
        {"suggested topic in a room's npc", [](CollectedGame& g, Out&) {
             Node* room = decl(N_ROOM, "hall", "Hall");
             Node* npc = decl(N_NPC, "bob", "Bob");
             Node* topic = block({});
             topic->truth = true;
             npc->D().topics().push_back(topic);
             room->D().npcs().push_back(npc);
             g.places.push_back(room);
         }, FEAT_NO_EXITS | FEAT_PEOPLE | FEAT_SUGGEST},
        {"suggested topic in a vehicle's npc", [](CollectedGame& g, Out&) {
             Node* car = decl(N_VEHICLE, "car", "Car");
             Node* npc = decl(N_NPC, "bob", "Bob");
             Node* topic = block({});
             topic->truth = true;
             npc->D().topics().push_back(topic);
             car->D().npcs().push_back(npc);
             g.vehicles.push_back(car);
         }, FEAT_NO_EXITS | FEAT_PEOPLE | FEAT_SUGGEST | FEAT_VEHICLES},
        {"enemy in a vehicle", [](CollectedGame& g, Out&) {
             Node* car = decl(N_VEHICLE, "car", "Car");
             // An enemy anywhere, even inside a vehicle, brings FEAT_HP along with FEAT_ENEMIES.
             car->D().enemies().push_back(decl(N_ENEMY, "bee", "Bee"));
             g.vehicles.push_back(car);
         }, FEAT_NO_EXITS | FEAT_ENEMIES | FEAT_HP | FEAT_VEHICLES},
        {"top-level enemy", [](CollectedGame& g, Out&) { g.enemies.push_back(decl(N_ENEMY, "rat", "Rat")); },
         FEAT_NO_EXITS | FEAT_ENEMIES | FEAT_HP},
        {"hp changed by code", [](CollectedGame&, Out& out) { out.sawHpChange = true; }, FEAT_NO_EXITS | FEAT_HP},
        {"score set by code", [](CollectedGame&, Out& out) { out.sawScoreWrite = true; }, FEAT_NO_EXITS | FEAT_SCORE},
        {"score in the player block", [](CollectedGame& g, Out&) {
             g.player = node_new(N_PLAYER);
             g.player->D().hasScore() = true;
         }, FEAT_NO_EXITS | FEAT_SCORE},
        {"status hides everything", [](CollectedGame& g, Out&) {
             g.hideHp = g.hideAttack = g.hideDefense = g.hideScore = g.hideEquipped = g.hideTurns = true;
         }, FEAT_NO_EXITS | FEAT_HIDE_HP | FEAT_HIDE_ATTACK | FEAT_HIDE_DEFENSE | FEAT_HIDE_SCORE | FEAT_HIDE_EQUIPPED |
                FEAT_HIDE_TURNS},
    };
    for (const Case& c : cases) {
        CollectedGame g = baseGame();
        Out out;
        // Cases can also set the sawHpChange and sawScoreWrite marks in Out, which featureWord
        // reads along with the game.
        c.set(g, out);
        EXPECT_EQ(featureWord(out, g), c.features) << c.what;
    }
}

TEST(Emit, FeatureWordComesFromTheStatementsOfTheBody) {
    // A `set score` deep inside a proc's loop is seen while the body is written.
    CollectedGame g = baseGame();
    Node* set = named(N_SET, "score");
    set->a = num(1);
    g.procs = {withItems(decl(N_PROC, "win"), {mk(N_WHILE, truth(true), block({set}))})};
    g.items = {decl(N_ITEM, "x", "x")};
    std::vector<uint8_t> image = emitImage(g, nullptr);
    // The magic and version take five bytes and the feature varint here takes three, so the file
    // must run past index 7.
    ASSERT_GT(image.size(), 7u);
    // 0x4000 | 0x8000 | 0x1 as a varint.
    EXPECT_EQ(hex({image.begin() + 5, image.begin() + 8}), hex(Bytes{0x81, 0x80, 0x03}.v));
}

TEST(Emit, CompiledFileIsTheScrambledImageOfTheCollectedGame) {
    // title: "Cave"  start: hall  enemy bat[2] "Bat" { }  room hall "The Hall" { }
    Node* title = node_new(N_TITLE);
    title->text = "Cave";
    Node* start = named(N_START, "hall");
    Node* bats = decl(N_ENEMY, "bat", "Bat");
    bats->shaped = true;
    bats->len() = 2;
    Node* hall = decl(N_ROOM, "hall", "The Hall");
    // The shaped bat comes with bat#0 and bat#1 declared as enemies of their own.
    Node* game = program({title, start, bats, decl(N_ENEMY, "bat#0", "Bat"), decl(N_ENEMY, "bat#1", "Bat"), hall});

    std::vector<uint8_t> file = compileToBytecode(game);
    ASSERT_GE(file.size(), 4u);
    EXPECT_NE(std::string(file.begin(), file.begin() + 4), "QLTA");  // the magic is scrambled too
    // XOR with the repeating 16-byte key takes the scrambling off.
    for (size_t i = 0; i < file.size(); i++) file[i] ^= QUELTA_XOR_KEY[i % 16];

    Bytes want;
    want.add({'Q', 'L', 'T', 'A', 16}).var(FEAT_ENEMIES | FEAT_HP | FEAT_NO_EXITS);
    // "bat" is pooled last because the groups section comes after the rooms and creatures.
    want.var(8).str("Cave").str("hall").str("The Hall").str("").str("bat#0").str("Bat").str("bat#1").str("bat");
    Body body;
    // The room record ends with hull index 3, the empty string, and four zeros.
    body.rooms = Bytes{1, 1, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0};
    // Two creature records, bat#0 (4) and bat#1 (6), share title index 5. The shaped bat writes no
    // record of its own.
    body.creatures = Bytes{2, 4, 2, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 6, 2, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // One group, bat (7), with members 4 and 6.
    body.groups = Bytes{1, 7, 2, 4, 6};
    std::vector<uint8_t> bodyBytes = body.all();
    want.v.insert(want.v.end(), bodyBytes.begin(), bodyBytes.end());
    EXPECT_EQ(hex(file), hex(want.v));
}
