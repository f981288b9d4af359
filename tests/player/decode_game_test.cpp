// The sections into the loaded records: defaults, flags, items, the creature and people
// arrays, the lookups, and files that end early.
#include <gtest/gtest.h>

#include <set>

#include "player/decode.h"
#include "tests/player/bytes.h"
#include "tests/player/dump.h"

using namespace qtest;
using namespace qfmt;

namespace {

// Decodes the bytes and records a test failure carrying decodeError() if nothing loads. It still
// returns the possibly null pointer, so callers must ASSERT before dereferencing it.
GamePtr load(const std::vector<uint8_t>& bytes) {
    GamePtr g(decodeGameOrNull(bytes.data(), bytes.size()));
    EXPECT_TRUE(g) << decodeError();
    return g;
}

// Reports the outcome as text rather than failing: "loaded" on success, otherwise the decoder's
// message. Tests can then compare error messages directly.
std::string loadResult(const std::vector<uint8_t>& bytes) {
    GamePtr g(decodeGameOrNull(bytes.data(), bytes.size()));
    return g ? "loaded" : decodeError();
}

// Writes a block that is present (byte 1) with a count of one statement: a print of the given
// text. It reads back as "[S_PRINT{v=E_TEXT{'...'}}]".
void printBlock(Asm& a, std::string_view text) { a.u8(1).varint(1).u8(S_PRINT).text(text); }
// A single zero byte marks a block that was not written, which decodes with present == 0 and dumps
// as "-". This differs from u8(1).varint(0), a written block with no statements.
void absent(Asm& a) { a.u8(0); }

// An npc with one suggested topic.
void npc(Asm& a, std::string_view name) {
    // Name reference first, then the title text, which is the same name here.
    a.ref(name).text(name).varint(0).none().none();
    absent(a);  // on talk
    // One topic with the two words "hello" and "hi", a refusal body, and the condition "met". The
    // sage checks at the top of RichGameLoadsEveryRecord read these back.
    a.varint(1).varint(2).ref("hello").ref("hi").varint(1).u8(S_REFUSE).u8(1).name("met");
    absent(a);  // otherwise
}

// A creature whose fields are texts naming them.
void enemy(Asm& a, std::string_view name) {
    // After the name come the title and examine texts, then the numbers 5, 2 and 1.
    // RichGameLoadsEveryRecord reads those numbers back as hp, attack and defense.
    a.ref(name).text("title").text("examine").num(5).num(2).num(1);
    // One alias, "beast", so aliases.at(0) names it.
    a.varint(1).text("beast");
    // The defeat block, which is the only block written for the creature.
    printBlock(a, "defeat");
    absent(a);  // on attack
    // The hostile expression is E_TRUTH with the value 1, dumped as "E_TRUTH{t=1}". The ambush
    // text "ambush" follows it.
    a.u8(E_TRUTH).u8(1).text("ambush");
    absent(a);  // on turn
    // No retaliates expression is written, so the field loads as nullptr.
    a.none();   // retaliates
}

// A game that uses every section, with rooms, people and creatures in every kind of place.
std::map<Section, Piece> richSections() {
    // Each entry maps a section to the writer for its body. PLAYER writes hp 30 above maxHp 25, so
    // the test can see hp lowered to 25. The three creatures and one person at top level sit
    // between the room creatures and the vehicle ones in load order.
    return {
        {Section::TITLE, [](Asm& a) { a.ref("Rich"); }},
        {Section::PLAYER, [](Asm& a) { a.u8(1).real(30).real(25).real(4).real(2); }},
        {Section::ON_DEATH, [](Asm& a) { printBlock(a, "dead"); }},
        {Section::SEED, [](Asm& a) { a.u8(1).real(42); }},
        {Section::SCENES, [](Asm& a) { a.varint(1).ref("opening").varint(2).text("Hello").text("World"); }},
        {Section::INTRO, [](Asm& a) { a.u8(1).ref("opening"); }},
        {Section::VERBS, [](Asm& a) {
             // One verb with the words dance and jig. The byte 1 loads as usesOther, and the free
             // expression is the name x.
             a.varint(1).ref("dance").varint(2).ref("dance").ref("jig").u8(1).name("x");
             // The body holds one refusal statement. The test checks only that the body is
             // present.
             a.varint(1).u8(S_REFUSE);
         }},
        {Section::PROCS, [](Asm& a) { a.varint(1).ref("helper").varint(2).ref("a").ref("b").varint(1).u8(S_RETURN).u8(0); }},
        {Section::FLAGS, [](Asm& a) { a.varint(1).ref("marks").u8(2).varint(6).varint(3).u8(FL_NUMBER).real(7); }},
        {Section::ROOMS, [](Asm& a) {
             // Four rooms in this order: hall, riddle, ferry.deck, cellar. Tests index rooms[0] to
             // rooms[2] by that order.
             a.varint(4);
             // hall: every room field.
             a.ref("hall").text("Hall").text("A hall.").u8(0);
             // No dark-if expression, so the hall is never dark by condition.
             a.none();                                             // dark if
             // One description-when pair whose condition is the name lit.
             a.varint(1).name("lit").text("Bright.");              // description when
             a.varint(2);                                          // exits
             // The north exit leads to cellar. Its guard g and refusal "No." follow two absent
             // expressions.
             a.ref("north").ref("cellar").none().none().name("g").text("No.");
             // Neither block of the north exit is written.
             absent(a), absent(a);
             // The west exit has an empty target string, which the test expects to stay "" rather
             // than become null.
             a.ref("west").ref("").none().none().none().none();
             // Only the second block of the west exit is written; it loads as its goBlock
             // "whoosh".
             absent(a), printBlock(a, "whoosh");
             // Each item name is followed by its count: coin 2, key 1, giving itemCounts {2, 1}.
             a.varint(2).ref("coin").varint(2).ref("key").varint(1);  // items
             // The guard is written inline, so it lives in rooms[0].npcs and comes first in
             // g->npcs.
             a.varint(1), npc(a, "guard");                         // people inside
             // The sage is only named here. Its record comes from the PEOPLE section, so it stays
             // in npcNames.
             a.varint(1).ref("sage");                              // people placed by name
             // The rat is the first creature in load order because room creatures are gathered
             // before top-level ones.
             a.varint(1), enemy(a, "rat");                         // creatures inside
             // u8(1).varint(0) writes an on-enter block that is present with no statements. It
             // gives onEnter.present == 1, while on exit, written absent, gives 0.
             a.u8(1).varint(0), absent(a), absent(a);              // on enter / exit / turn
             // The empty hull reference makes hullOf "" for the hall, unlike the riddle's nullptr.
             a.ref("").u8(0).none().none().none();
             // riddle: a question.
             a.ref("riddle").text("Riddle").text("Speak.").u8(1);
             // The third block loads as onAnswer.
             absent(a), absent(a), printBlock(a, "answered");
             // a hull room.
             a.ref("ferry.deck").text("Deck").none().u8(0).none().varint(0).varint(0).varint(0);
             a.varint(0).varint(0).varint(0);
             absent(a), absent(a), absent(a);
             // Hull of ferry, with controls 1 and the see-out condition clear.
             a.ref("ferry").u8(1).name("clear").none().none();
             // cellar: a second creature.
             a.ref("cellar").text("Cellar").none().u8(0).none().varint(0).varint(0).varint(0);
             // The bat is the cellar's only creature, second after the rat in load order.
             a.varint(0).varint(0).varint(1), enemy(a, "bat");
             absent(a), absent(a), absent(a);
             // An empty hull again: the cellar belongs to no vehicle.
             a.ref("").u8(0).none().none().none();
         }},
        {Section::CREATURES, [](Asm& a) { a.varint(3), enemy(a, "wolf#0"), enemy(a, "wolf#1"), enemy(a, "wolf#2"); }},
        {Section::GROUPS, [](Asm& a) { a.varint(1).ref("wolf").varint(3).ref("wolf#0").ref("wolf#1").ref("wolf#2"); }},
        {Section::PEOPLE, [](Asm& a) { a.varint(1), npc(a, "sage"); }},
        {Section::ITEMS, [](Asm& a) {
             // Coin has flag word 0, so no optional field follows: examine stays null and aliases
             // empty.
             a.varint(2).ref("coin").text("a coin").varint(0);
             // Only the examine and on-take bits are set. The examine text comes first, then the
             // take block as a bare count of 0. That is a block selected by its bit with no
             // statements, so it is present but empty.
             a.ref("lamp").text("a lamp").varint(IF_EXAMINE | IF_ON_TAKE).text("Shiny.").varint(0);
         }},
        {Section::SCORE, [](Asm& a) { a.u8(1).real(5).real(100); }},
        {Section::STATS, [](Asm& a) { a.varint(1).ref("str").real(10).real(5).text("Strength"); }},
        {Section::REGIONS, [](Asm& a) {
             // Two regions; both contain hall.
             a.varint(2);
             // House covers hall and cellar. Only its first block, "in", is written, and it loads
             // as onEnter.
             a.ref("house").varint(2).ref("hall").ref("cellar"), printBlock(a, "in"), absent(a), absent(a);
             // Wing also lists hall but writes no blocks.
             a.ref("wing").varint(1).ref("hall"), absent(a), absent(a), absent(a);
         }},
        {Section::VEHICLES, [](Asm& a) {
             // Name, title, description, then the examine text "Sturdy.".
             a.varint(1).ref("ferry").text("Ferry").text("A ferry.").text("Sturdy.");
             // One when-text: "It sways." while moving.
             a.varint(1).name("moving").text("It sways.");
             // The ferry starts parked in hall.
             a.ref("hall");
             // Seven absent expressions; the last, sealed if, is checked as nullptr.
             for (int i = 0; i < 7; i++) a.none();  // boards if ... sealed if
             // The bare-if expression is E_TRUTH 1.
             a.u8(E_TRUTH).u8(1);                   // bare if
             // Three word lists of one word each: "boat", then "out" read as disembark words, then
             // "row" read as steer words.
             a.varint(1).text("boat").varint(1).text("out").varint(1).text("row");
             // One item, oar, with count 3, giving itemCounts {3}.
             a.varint(1).ref("oar").varint(3);
             // Four blocks; only the fourth, onArrive, is present.
             absent(a), absent(a), absent(a), printBlock(a, "arrived");
             // The captain is inline in the vehicle, so it comes last in g->npcs.
             a.varint(1), npc(a, "captain");
             // The guard is named again from the vehicle; the test sees it in npcNames.
             a.varint(1).ref("guard");
             // The pirate is the last creature in load order.
             a.varint(1), enemy(a, "pirate");
             // The entry room is the hull room ferry.deck.
             a.ref("ferry.deck");
         }},
    };
}

// Gives "-" for a missing expression or one without a name. Absent text fields can then be
// compared as "-", the same as dumpExpr.
std::string text(const Expr* e) { return e && e->name ? e->name : "-"; }

}  // namespace

TEST(DecodeGame, RichGameLoadsEveryRecord) {
    GamePtr g = load(gameBytes(richSections()));
    ASSERT_TRUE(g);
    EXPECT_STREQ(g->title, "Rich");
    // The title is written first, and the test expects it at the start of the string pool.
    EXPECT_STREQ(g->pool[0], "Rich");
    EXPECT_EQ(g->hasPlayer, 1);
    EXPECT_EQ(g->hp, 25);  // lowered to maxhp
    EXPECT_EQ(g->maxHp, 25);
    EXPECT_EQ(g->attack, 4);
    EXPECT_EQ(g->defense, 2);
    EXPECT_EQ(dumpBlock(g->onDeath), "[S_PRINT{v=E_TEXT{'dead'}}]");
    // No ON_TURN section is written, so the block is absent.
    EXPECT_EQ(dumpBlock(g->onTurn), "-");
    EXPECT_EQ(g->hasSeed, 1);
    EXPECT_EQ(g->seed, 42);
    ASSERT_EQ(g->scenes.size(), 1u);
    // lines[1] is the second line written for the scene, "World".
    EXPECT_EQ(text(g->scenes[0].lines[1]), "World");
    EXPECT_STREQ(g->introScene, "opening");

    ASSERT_EQ(g->verbs.size(), 1u);
    EXPECT_EQ(g->verbs[0].words.items, (std::vector<std::string>{"dance", "jig"}));
    EXPECT_EQ(g->verbs[0].usesOther, 1);
    EXPECT_EQ(dumpExpr(g->verbs[0].free), "E_NAME{'x'}");
    EXPECT_EQ(g->verbs[0].body.present, 1);
    EXPECT_EQ(g->procs[0].params.items, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(dumpBlock(g->procs[0].body), "[S_RETURN{}]");

    // Shape 2 with 6 slots in 3 columns. The FL_NUMBER 7 starting value fills every slot, up to
    // slots[5].
    const Flag& f = g->flags.at(0);
    EXPECT_EQ(f.shape, 2);
    EXPECT_EQ(f.slotCount, 6);
    EXPECT_EQ(f.columns, 3);
    ASSERT_EQ(f.slots.size(), 6u);
    EXPECT_EQ(f.slots[5].num(), 7);

    ASSERT_EQ(g->rooms.size(), 4u);
    const Room& hall = g->rooms[0];
    EXPECT_EQ(text(hall.title), "Hall");
    EXPECT_EQ(hall.isQuestion, 0);
    EXPECT_EQ(dumpExpr(hall.whenTexts.at(0).cond), "E_NAME{'lit'}");
    ASSERT_EQ(hall.exits.size(), 2u);
    EXPECT_STREQ(hall.exits[0].target, "cellar");
    EXPECT_EQ(text(hall.exits[0].refusal), "No.");
    EXPECT_EQ(dumpExpr(hall.exits[0].guard), "E_NAME{'g'}");
    // An exit target written as "" stays an empty string, not null.
    EXPECT_STREQ(hall.exits[1].target, "");
    EXPECT_EQ(dumpBlock(hall.exits[1].goBlock), "[S_PRINT{v=E_TEXT{'whoosh'}}]");
    EXPECT_EQ(hall.itemNames.items, (std::vector<std::string>{"coin", "key"}));
    EXPECT_EQ(hall.itemCounts, (std::vector<int>{2, 1}));
    EXPECT_EQ(hall.npcNames.items, (std::vector<std::string>{"sage"}));
    EXPECT_EQ(hall.onEnter.present, 1);
    EXPECT_EQ(hall.onExit.present, 0);
    EXPECT_STREQ(hall.hullOf, "");

    const Room& riddle = g->rooms[1];
    EXPECT_EQ(riddle.isQuestion, 1);
    EXPECT_EQ(dumpBlock(riddle.onAnswer), "[S_PRINT{v=E_TEXT{'answered'}}]");
    // hullOf tells apart a hull written empty (hall, "") from one never read (the question room,
    // nullptr).
    EXPECT_EQ(riddle.hullOf, nullptr);
    EXPECT_TRUE(riddle.exits.empty());
    const Room& deck = g->rooms[2];
    EXPECT_STREQ(deck.hullOf, "ferry");
    EXPECT_EQ(deck.controls, 1);
    EXPECT_EQ(dumpExpr(deck.seesOutIf), "E_NAME{'clear'}");

    // The sage is found through the top-level people, not through the room that only names it.
    const Npc* sage = findNpc(g.get(), "sage");
    ASSERT_TRUE(sage);
    ASSERT_EQ(sage->topics.size(), 1u);
    EXPECT_EQ(sage->topics[0].words.items, (std::vector<std::string>{"hello", "hi"}));
    EXPECT_EQ(sage->topics[0].suggest, 1);
    EXPECT_EQ(dumpExpr(sage->topics[0].when), "E_NAME{'met'}");
    EXPECT_EQ(sage->topics[0].body.present, 1);

    // The rat is found among creatures nested in a room.
    const Enemy* rat = findEnemy(g.get(), "rat");
    ASSERT_TRUE(rat);
    EXPECT_EQ(text(rat->title), "title");
    EXPECT_EQ(text(rat->examine), "examine");
    EXPECT_EQ(dumpExpr(rat->hp), "E_NUMBER{#5}");
    EXPECT_EQ(dumpExpr(rat->attack), "E_NUMBER{#2}");
    EXPECT_EQ(dumpExpr(rat->defense), "E_NUMBER{#1}");
    EXPECT_EQ(text(rat->aliases.at(0)), "beast");
    EXPECT_EQ(dumpBlock(rat->onDefeat), "[S_PRINT{v=E_TEXT{'defeat'}}]");
    EXPECT_EQ(dumpExpr(rat->hostile), "E_TRUTH{t=1}");
    EXPECT_EQ(text(rat->ambush), "ambush");
    EXPECT_EQ(rat->retaliates, nullptr);

    ASSERT_EQ(g->groups.size(), 1u);
    EXPECT_EQ(g->groups[0].members.items, (std::vector<std::string>{"wolf#0", "wolf#1", "wolf#2"}));

    const Item* lamp = findItem(g.get(), "lamp");
    ASSERT_TRUE(lamp);
    EXPECT_EQ(text(lamp->examine), "Shiny.");
    EXPECT_EQ(lamp->onTake.present, 1);  // an empty block that was written
    EXPECT_TRUE(lamp->onTake.stmts.empty());
    EXPECT_EQ(lamp->onDrop.present, 0);
    const Item* coin = findItem(g.get(), "coin");
    ASSERT_TRUE(coin);
    EXPECT_EQ(coin->examine, nullptr);
    EXPECT_TRUE(coin->aliases.empty());

    EXPECT_EQ(g->hasScore, 1);
    EXPECT_EQ(g->maxScore, 100);
    // The first number, 10, is not start; the second, 5, is.
    EXPECT_EQ(g->stats.at(0).start, 5);
    EXPECT_EQ(text(g->stats.at(0).label), "Strength");
    // regions[0] is house, the only region whose on-enter block was written.
    EXPECT_EQ(dumpBlock(g->regions.at(0).onEnter), "[S_PRINT{v=E_TEXT{'in'}}]");

    ASSERT_EQ(g->vehicles.size(), 1u);
    const Vehicle& ferry = g->vehicles[0];
    EXPECT_EQ(text(ferry.examine), "Sturdy.");
    EXPECT_EQ(text(ferry.whenTexts.at(0).text), "It sways.");
    EXPECT_STREQ(ferry.parkedIn, "hall");
    EXPECT_EQ(ferry.sealedIf, nullptr);
    EXPECT_EQ(dumpExpr(ferry.bareIf), "E_TRUTH{t=1}");
    EXPECT_EQ(text(ferry.disembarkWords.at(0)), "out");
    EXPECT_EQ(text(ferry.steerWords.at(0)), "row");
    EXPECT_EQ(ferry.itemCounts, (std::vector<int>{3}));
    EXPECT_EQ(dumpBlock(ferry.onArrive), "[S_PRINT{v=E_TEXT{'arrived'}}]");
    EXPECT_EQ(ferry.npcNames.items, (std::vector<std::string>{"guard"}));
    EXPECT_STREQ(ferry.entry, "ferry.deck");
}

TEST(DecodeGame, CreaturesAndPeopleInLoadOrder) {
    GamePtr g = load(gameBytes(richSections()));
    ASSERT_TRUE(g);
    std::vector<std::string> enemies, npcs;
    // Collects the names in the order the loader put them in the flat lists.
    for (const Enemy* e : g->enemies) enemies.push_back(e->name);
    for (const Npc* n : g->npcs) npcs.push_back(n->name);
    // Inside rooms (room by room), top level, inside vehicles.
    EXPECT_EQ(enemies, (std::vector<std::string>{"rat", "bat", "wolf#0", "wolf#1", "wolf#2", "pirate"}));
    EXPECT_EQ(npcs, (std::vector<std::string>{"guard", "sage", "captain"}));
    // Only the sage is top level; the guard and captain stay in their room and vehicle.
    EXPECT_EQ(g->topNpcs.size(), 1u);
    // findNpc reaches people inside rooms, at top level and inside vehicles.
    EXPECT_EQ(findNpc(g.get(), "guard"), &g->rooms[0].npcs[0]);
    EXPECT_EQ(findNpc(g.get(), "sage"), &g->topNpcs[0]);
    EXPECT_EQ(findNpc(g.get(), "captain"), &g->vehicles[0].npcs[0]);
    // Lookups return pointers into the nested vectors, not copies.
    EXPECT_EQ(findEnemy(g.get(), "pirate"), &g->vehicles[0].enemies[0]);
}

TEST(DecodeGame, Lookups) {
    // Two rooms, items, regions and vehicles of the same name: the first one wins.
    auto room = [](Asm& a, std::string_view name, std::string_view title) {
        // A minimal room: title, no description, not a question, no dark-if, then six empty lists,
        // three absent blocks and an empty hull record.
        a.ref(name).text(title).none().u8(0).none();
        for (int i = 0; i < 6; i++) a.varint(0);
        absent(a), absent(a), absent(a);
        a.ref("").u8(0).none().none().none();
    };
    // A minimal vehicle: no texts and no when-texts, an empty parked room, then eight absent
    // expressions.
    auto vehicle = [](Asm& a, std::string_view name) {
        a.ref(name).none().none().none().varint(0).ref("");
        for (int i = 0; i < 8; i++) a.none();
        // Four empty lists: the three word lists and the items.
        for (int i = 0; i < 4; i++) a.varint(0);
        for (int i = 0; i < 4; i++) absent(a);
        // No people inline, none by name, no creatures, and an empty entry room.
        a.varint(0).varint(0).varint(0).ref("");
    };
    GamePtr g = load(gameBytes({
        {Section::ROOMS, [&](Asm& a) { a.varint(3), room(a, "hall", "first"), room(a, "yard", "y"), room(a, "hall", "second"); }},
        {Section::ITEMS, [](Asm& a) { a.varint(2).ref("key").text("first").varint(0).ref("key").text("second").varint(0); }},
        {Section::REGIONS, [](Asm& a) {
             // East is declared twice; the second copy lists no rooms.
             a.varint(3);
             a.ref("east").varint(1).ref("yard"), absent(a), absent(a), absent(a);
             a.ref("house").varint(2).ref("hall").ref("yard"), absent(a), absent(a), absent(a);
             a.ref("east").varint(0), absent(a), absent(a), absent(a);
         }},
        {Section::VEHICLES, [&](Asm& a) { a.varint(3), vehicle(a, "cart"), vehicle(a, "boat"), vehicle(a, "cart"); }},
    }));
    ASSERT_TRUE(g);
    // rooms[2] is also hall, but the first match is returned.
    EXPECT_EQ(findRoom(g.get(), "hall"), &g->rooms[0]);
    EXPECT_EQ(findRoom(g.get(), "Hall"), nullptr);  // case matters
    EXPECT_EQ(findItem(g.get(), "key"), &g->items[0]);
    EXPECT_EQ(findRegion(g.get(), "east"), &g->regions[0]);
    EXPECT_EQ(findVehicle(g.get(), "cart"), &g->vehicles[0]);
    // Yard is in both east and house; east, declared first, is the answer.
    EXPECT_STREQ(regionOfRoom(g.get(), "yard"), "east");  // the region declared first
    // Hall appears only in house, since the first east lists only yard.
    EXPECT_STREQ(regionOfRoom(g.get(), "hall"), "house");
    EXPECT_EQ(regionOfRoom(g.get(), "attic"), nullptr);

    // Null names, a null game, and vehicleIndex before and after the game is G.
    EXPECT_EQ(findRoom(g.get(), nullptr), nullptr);
    EXPECT_EQ(findRegion(g.get(), nullptr), nullptr);
    EXPECT_EQ(findVehicle(nullptr, "cart"), nullptr);
    EXPECT_EQ(regionOfRoom(g.get(), nullptr), nullptr);
    // vehicleIndex searches the game in G, so with G unset it finds nothing.
    EXPECT_EQ(vehicleIndex("boat"), -1);
    G = g.get();
    // Indices follow declaration order, and the duplicate cart at 2 is never reached.
    EXPECT_EQ(vehicleIndex("boat"), 1);
    EXPECT_EQ(vehicleIndex("cart"), 0);
    EXPECT_EQ(vehicleIndex("ship"), -1);
    EXPECT_EQ(vehicleIndex(nullptr), -1);
    // The test expects that freeing the game through its pointer clears G, so later vehicleIndex
    // calls return -1.
    g.reset();
    EXPECT_EQ(G, nullptr);
    EXPECT_EQ(vehicleIndex("boat"), -1);
}

// Absent player data gives 20/20/3/0. Zero attack and defense are kept. hp 30 over maxHp 25
// becomes 25. maxHp 0 does not clamp, so hp stays 30.
TEST(DecodeGame, PlayerDefaultsAndClamp) {
    struct Case {
        Piece player;
        double hp, maxHp, attack, defense;
    } cases[] = {
        {absent, 20, 20, 3, 0},
        {[](Asm& a) { a.u8(1).real(10).real(10).real(0).real(0); }, 10, 10, 0, 0},
        {[](Asm& a) { a.u8(1).real(30).real(25).real(1).real(2); }, 25, 25, 1, 2},
        {[](Asm& a) { a.u8(1).real(30).real(0).real(1).real(2); }, 30, 0, 1, 2},
    };
    // Each case loads a game holding only the PLAYER section.
    for (const Case& c : cases) {
        GamePtr g = load(gameBytes({{Section::PLAYER, c.player}}));
        ASSERT_TRUE(g);
        EXPECT_EQ(g->hp, c.hp);
        EXPECT_EQ(g->maxHp, c.maxHp);
        EXPECT_EQ(g->attack, c.attack);
        EXPECT_EQ(g->defense, c.defense);
    }
}

// Each row lists what is written, then what is expected. For {2,4,5}, five columns exceed four
// slots, so columns becomes 0. For {9,0,0}, the unknown shape falls back to a scalar with one
// slot.
TEST(DecodeGame, FlagShapes) {
    struct Case {
        int shape, slots, columns;
        int wantShape, wantSlots, wantColumns;
    } cases[] = {
        {0, 1, 0, 0, 1, 0},     // scalar
        {1, 4, 0, 1, 4, 0},     // row
        {2, 6, 3, 2, 6, 3},     // table
        {3, 0, 0, 3, 0, 0},     // growing row: no slots yet
        {4, 0, 0, 4, 0, 0},     // growing table
        {0, 0, 0, 0, 1, 0},     // a scalar always has its slot
        {9, 0, 0, 0, 1, 0},     // unknown shape: scalar
        {2, 4, 5, 2, 4, 0},     // more columns than slots
    };
    for (const Case& c : cases) {
        GamePtr g = load(gameBytes({{Section::FLAGS, [&](Asm& a) {
                                         // Each flag is written with shape, slot count and
                                         // columns, then a starting list holding one text, v.
                                         a.varint(1).ref("f").u8(c.shape).varint(c.slots).varint(c.columns);
                                         a.u8(FL_LIST).varint(1).u8(FL_TEXT).ref("v");
                                     }}}));
        ASSERT_TRUE(g);
        const Flag& f = g->flags[0];
        EXPECT_EQ(f.shape, c.wantShape) << c.shape;
        EXPECT_EQ(f.slotCount, c.wantSlots) << c.shape;
        EXPECT_EQ(f.columns, c.wantColumns) << c.shape;
        // The slots vector must be exactly as long as slotCount says.
        ASSERT_EQ(f.slots.size(), static_cast<size_t>(c.wantSlots));
        for (const Value& v : f.slots) {
            ASSERT_EQ(vlist_count(v), 1);
            EXPECT_EQ(v.items()[0].str(), "v");
        }
        // Slots share the starting list until one is written; a write changes only that slot.
        if (!f.slots.empty()) {
            // ownItem on slot 0 changes its first item. The starting value and slot 1 must still
            // read "v".
            Value& first = g->flags[0].slots[0];
            first.ownItem(0) = vstr("w");
            EXPECT_EQ(f.initial.items()[0].str(), "v");
            if (f.slots.size() > 1) {
                EXPECT_EQ(f.slots[1].items()[0].str(), "v");
            }
        }
    }
}

TEST(DecodeGame, FlagSlotsCannotExplode) {
    // A few bytes asking for a million slots, each a copy of a long list: refused instead
    // of expanding into gigabytes.
    auto flags = [](int count, int slots, int listLength) {
        // Each flag is a row (shape 1) of the given slot count, starting with a list of listLength
        // truths.
        return gameBytes({{Section::FLAGS, [=](Asm& a) {
                               a.varint(count);
                               for (int i = 0; i < count; i++) {
                                   a.ref(std::string("f").append(std::to_string(i))).u8(1).varint(slots).varint(0);
                                   a.u8(FL_LIST).varint(listLength);
                                   for (int j = 0; j < listLength; j++) a.u8(FL_TRUTH).u8(1);
                               }
                           }}});
    };
    // 1,000,000 slots of 5 values each is refused before anything is expanded.
    EXPECT_EQ(loadResult(flags(1, 1000000, 5)), "bytecode asks for more memory than can exist");
    // 20 flags of 1,000,000 empty-list slots are refused as well, even though each list holds
    // nothing.
    EXPECT_EQ(loadResult(flags(20, 1000000, 0)), "bytecode asks for more memory than can exist");
    // The most slots a game can declare, each holding a record of three fields, loads.
    EXPECT_EQ(loadResult(flags(1, 250000, 3)), "loaded");
}

// With every bit set, each optional field is read in bit order. Missing a bit would shift every
// later field's text onto the wrong field.
TEST(DecodeGame, ItemFlagWordSelectsFieldsInBitOrder) {
    // Every bit set: each expression is a text naming its field, each block prints its name.
    GamePtr g = load(gameBytes({{Section::ITEMS, [](Asm& a) {
                                     // 0xFFFFFFFF selects every field, including flags that carry
                                     // no data.
                                     a.varint(1).ref("thing").text("Thing").varint(0xFFFFFFFFu);
                                     a.varint(2).text("alias1").text("alias2");
                                     a.text("examine").text("damage").text("defense");
                                     for (auto b : {"take", "drop", "use"}) a.varint(1).u8(S_PRINT).text(b);
                                     a.text("text");
                                     for (auto b : {"open", "close", "read", "search"}) a.varint(1).u8(S_PRINT).text(b);
                                     a.varint(2).ref("gem").ref("ring");
                                     a.text("opensIf").text("opensElse");
                                     a.varint(1).u8(S_PRINT).text("turn");
                                     a.text("count").text("plural").text("uses").text("empty");
                                     for (auto b : {"equip", "unequip"}) a.varint(1).u8(S_PRINT).text(b);
                                     // The none after takesIf leaves takesElse null, checked as
                                     // "-".
                                     a.text("takesIf").none().text("dropsIf").text("dropsElse");
                                     a.text("equipsIf").text("equipsElse").text("unequipsIf").text("unequipsElse");
                                 }}}));
    ASSERT_TRUE(g);
    const Item& it = g->items.at(0);
    EXPECT_EQ(text(it.aliases.at(1)), "alias2");
    std::pair<const Expr*, const char*> exprs[] = {
        {it.examine, "examine"},   {it.damage, "damage"},         {it.defense, "defense"},
        {it.text, "text"},         {it.opensIf, "opensIf"},       {it.opensElse, "opensElse"},
        {it.count, "count"},       {it.plural, "plural"},         {it.uses, "uses"},
        {it.empty, "empty"},       {it.takesIf, "takesIf"},       {it.takesElse, "-"},
        {it.dropsIf, "dropsIf"},   {it.dropsElse, "dropsElse"},   {it.equipsIf, "equipsIf"},
        {it.equipsElse, "equipsElse"}, {it.unequipsIf, "unequipsIf"}, {it.unequipsElse, "unequipsElse"},
    };
    for (auto& [e, want] : exprs) EXPECT_EQ(text(e), want);
    std::pair<const Block*, const char*> blocks[] = {
        {&it.onTake, "take"},   {&it.onDrop, "drop"},     {&it.onUse, "use"},
        {&it.onOpen, "open"},   {&it.onClose, "close"},   {&it.onRead, "read"},
        {&it.onSearch, "search"}, {&it.onTurn, "turn"},   {&it.onEquip, "equip"},
        {&it.onUnequip, "unequip"},
    };
    for (auto& [b, want] : blocks)
        EXPECT_EQ(dumpBlock(*b), "[S_PRINT{v=E_TEXT{'" + std::string(want) + "'}}]");
    EXPECT_EQ(it.contents.items, (std::vector<std::string>{"gem", "ring"}));
    // These fields take no bytes; their bits alone set them to 1.
    for (int flag : {it.fixed, it.weapon, it.armor, it.open, it.container, it.openable}) EXPECT_EQ(flag, 1);
}

TEST(DecodeGame, FileMayEndAfterTheItems) {
    auto sections = richSections();
    auto full = gameAsm(sections);
    auto bytes = full.file();
    size_t header = full.headerSize();
    // A section's end offset is the header size plus the body length gameAsm gives when it stops
    // at that section.
    auto endOf = [&](Section section) { return header + gameAsm(sections, section).body.size(); };
    // Keeps the first n bytes of the full file.
    auto cut = [&](size_t n) { return std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(n)); };

    // A file ending right after ITEMS loads, with score, stats, regions and vehicles left at their
    // empty defaults.
    GamePtr g = load(cut(endOf(Section::ITEMS)));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->items.size(), 2u);
    EXPECT_EQ(g->hasScore, 0);
    EXPECT_TRUE(g->vehicles.empty());
    // Five creatures: rat, bat and the three wolves. The pirate would have come from vehicles.
    EXPECT_EQ(g->enemies.size(), 5u);  // no creatures from vehicles
    // Ending after STATS keeps the score and stats but no regions.
    g = load(cut(endOf(Section::STATS)));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->hasScore, 1);
    EXPECT_EQ(g->stats.size(), 1u);
    EXPECT_TRUE(g->regions.empty());

    // Cut anywhere else: one of the two truncation messages, never anything worse.
    std::set<size_t> loads = {endOf(Section::ITEMS), endOf(Section::SCORE), endOf(Section::STATS), endOf(Section::REGIONS), bytes.size()};
    // Tries every length from 5 to the full size. Only the listed section ends load; every other
    // cut must report truncation.
    for (size_t n = 5; n <= bytes.size(); n++) {
        std::string result = loadResult(cut(n));
        if (loads.count(n))
            EXPECT_EQ(result, "loaded") << n;
        else
            EXPECT_TRUE(result == "truncated bytecode" || result == "truncated string pool")
                << n << ": " << result;
    }
}
