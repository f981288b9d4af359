/*
 * Checks that parseProgram turns each kind of declaration into the expected node tree and refuses
 * bad input with exact, line-numbered messages. Each test goes through parse(), which resets the
 * diagnostic and parser state, parses, then flushes the collected diagnostics into a temporary
 * file and reads them back as one string. A clean parse therefore gives an empty string, and each
 * error gives one line in the format err() rebuilds. Declaration fields are read through the Decl
 * view from D(), while exits, statements and collection members sit in a node's items. The later
 * tests cover recovery: which declarations survive a failure, where parsing resumes, that the
 * shared state from ps() is reset, and that deep nesting, random tokens and large inputs still
 * finish.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "compiler/diag.h"
#include "compiler/lexer.h"
#include "compiler/parser.h"
#include "compiler/parser/internal.h"

namespace {

// Passed both to diagFile and to parseProgram; err() spells the same name into its expected
// messages, so all three must agree.
constexpr const char* kFile = "t.quelta";

struct Parsed {
    Node* program = nullptr;
    std::string diags;  // what diagFlush printed
};

// Diagnostics and parser state are reset and the file is set before parsing, so nothing from an
// earlier test leaks in. The temporary stream is installed only around diagFlush, so the string
// holds exactly what the flush prints.
Parsed parse(const std::string& src) {
    diagReset();
    parserReset();
    diagFile(kFile);
    Parsed p;
    p.program = parseProgram(src, kFile);
    std::FILE* f = std::tmpfile();
    diagSetStream(f);
    diagFlush();
    // Flush and rewind so the read loop starts at the first byte written; the loop reads until
    // fread returns 0, so output of any length is captured.
    std::fflush(f);
    std::rewind(f);
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) p.diags.append(buf, got);
    std::fclose(f);
    diagSetStream(nullptr);
    // Clears what was collected, so this parse's diagnostics cannot show up in the next one.
    diagReset();
    return p;
}

// The one declaration of a source that must parse cleanly.
Node* only(const std::string& src) {
    Parsed p = parse(src);
    EXPECT_EQ(p.diags, "") << src;
    EXPECT_EQ(p.program->items.size(), 1u) << src;
    // When nothing parsed, a fresh program node is returned, so callers are handed a node instead
    // of reading past an empty list while the EXPECT above reports the failure.
    return p.program->items.empty() ? node_new(N_PROGRAM) : p.program->items[0];
}

// Rebuilds one diagnostic line exactly as printed; for example, err(2, "x") is "queltac:
// t.quelta:2: x\n".
std::string err(int line, const std::string& msg) {
    return "queltac: t.quelta:" + std::to_string(line) + ": " + msg + "\n";
}

// Copies a StrList into std::string values, so name lists can be compared against vector literals
// with EXPECT_EQ.
std::vector<std::string> names(const StrList& l) { return {l.begin(), l.end()}; }

TEST(ParserDecl, RoomStoresEveryKindOfLine) {
    // Every line form a room accepts appears here, and the item line appears twice, to show which
    // accessor or list each one fills.
    Node* r = only(R"(room hall "The Hall" {
        description: "A hall."
        description when lit: "Bright."
        controls: true
        sees out if lit
        reaches out if lit else "Too far."
        dark if night
        exit north -> yard if open_gate else "Locked."
        exit down -> { print "x" }
        exit up -> attic else { print "no" }
        item lamp
        item lamp
        npc bob "Bob" { dialogue: "Hi." }
        npc alice
        vehicle car "Car" { description: "A car." }
        enemy rat "Rat" { hp: 3 }
        on enter { print "in" }
        on exit { print "out" }
        on turn { print "tick" }
    })");
    ASSERT_EQ(r->kind, N_ROOM);
    EXPECT_EQ(r->name, "hall");
    EXPECT_EQ(r->line, 1);
    const Decl& d = r->D();
    EXPECT_EQ(d.title()->text, "The Hall");
    EXPECT_EQ(d.description()->text, "A hall.");
    ASSERT_EQ(d.whenTexts().size(), 1u);
    EXPECT_EQ(d.whenTexts()[0]->kind, N_DESC_WHEN);
    EXPECT_EQ(d.whenTexts()[0]->a->name, "lit");
    EXPECT_EQ(d.whenTexts()[0]->b->text, "Bright.");
    EXPECT_TRUE(d.controls());
    EXPECT_EQ(d.seesOutIf()->name, "lit");
    EXPECT_EQ(d.reachesOutIf()->name, "lit");
    EXPECT_EQ(d.reachesOutElse()->text, "Too far.");
    EXPECT_EQ(d.darkIf()->name, "night");

    // Only exits go into the room's items, in source order. An exit's target is place() and its
    // guard is a; an "else" string goes to c() and an "else" block to b, while a block written in
    // place of a target goes to d(). North has a guard and a string, down has only a block, and up
    // has a target and an else block but no guard.
    ASSERT_EQ(r->items.size(), 3u);
    Node* north = r->items[0];
    EXPECT_EQ(north->kind, N_EXIT);
    EXPECT_EQ(north->line, 8);
    EXPECT_EQ(north->name, "north");
    EXPECT_EQ(north->place(), "yard");
    EXPECT_EQ(north->a->name, "open_gate");
    EXPECT_EQ(north->c()->text, "Locked.");
    EXPECT_EQ(north->b, nullptr);
    Node* down = r->items[1];
    EXPECT_TRUE(down->place().empty());
    ASSERT_NE(down->d(), nullptr);
    EXPECT_EQ(down->d()->kind, N_BLOCK);
    EXPECT_EQ(down->d()->items.size(), 1u);
    Node* up = r->items[2];
    EXPECT_EQ(up->place(), "attic");
    EXPECT_EQ(up->a, nullptr);
    ASSERT_NE(up->b, nullptr);
    EXPECT_EQ(up->b->kind, N_BLOCK);

    // An item line with no body is stored by name, and writing lamp twice keeps both. An npc with
    // a body becomes a node in npcs(), while a bare npc name goes to npcNames() instead.
    EXPECT_EQ(names(d.itemNames()), (std::vector<std::string>{"lamp", "lamp"}));
    ASSERT_EQ(d.npcs().size(), 1u);
    EXPECT_EQ(d.npcs()[0]->name, "bob");
    EXPECT_EQ(d.npcs()[0]->line, 13);
    EXPECT_EQ(d.npcs()[0]->D().dialogue()->text, "Hi.");
    EXPECT_EQ(names(d.npcNames()), (std::vector<std::string>{"alice"}));
    ASSERT_EQ(d.vehicles().size(), 1u);
    EXPECT_EQ(d.vehicles()[0]->kind, N_VEHICLE);
    EXPECT_EQ(d.vehicles()[0]->name, "car");
    EXPECT_EQ(d.vehicles()[0]->D().description()->text, "A car.");
    ASSERT_EQ(d.enemies().size(), 1u);
    EXPECT_EQ(d.enemies()[0]->name, "rat");
    EXPECT_EQ(d.enemies()[0]->D().hp()->number, 3);
    ASSERT_NE(d.onEnter(), nullptr);
    EXPECT_EQ(d.onEnter()->kind, N_BLOCK);
    EXPECT_EQ(d.onEnter()->items.size(), 1u);
    EXPECT_NE(d.onExit(), nullptr);
    EXPECT_NE(d.onTurn(), nullptr);
}

TEST(ParserDecl, QuestionHasItsOwnThreeEvents) {
    // The three events share one line, so event blocks need no line break between them.
    Node* q = only(R"(question riddle "Riddle" {
        description: "What walks?"
        on enter { print "a" } on answer { print "b" } on exit { print "c" }
    })");
    EXPECT_EQ(q->kind, N_QUESTION);
    EXPECT_EQ(q->D().description()->text, "What walks?");
    EXPECT_NE(q->D().onEnter(), nullptr);
    EXPECT_NE(q->D().onAnswer(), nullptr);
    EXPECT_NE(q->D().onExit(), nullptr);
}

TEST(ParserDecl, ItemStoresEveryField) {
    Node* it = only(R"(item box "Box" {
        count: 2  plural: "Boxes"  aliases: "crate", "chest"  examine: "Wooden."
        fixed: true  weapon: 1  armor: false  open: false
        uses: 3  empty: "Used up."  damage: 4  defense: 5  text: "Words."
        contains: coin, gem
        opens if key else "Stuck."
        takes if strong else "Heavy."  drops if yes  equips if ok else "No."  unequips if ok
        on take { print "t" } on drop { print "d" } on use { print "u" } on open { print "o" }
        on close { print "c" } on read { print "r" } on search { print "s" } on turn { print "n" }
        on equip { print "e" } on unequip { print "q" }
    })");
    // Fields, guards and events may share a line, separated only by spaces.
    const Decl& d = it->D();
    EXPECT_EQ(d.count()->number, 2);
    EXPECT_EQ(d.plural()->text, "Boxes");
    ASSERT_EQ(d.aliases().size(), 2u);
    EXPECT_EQ(d.aliases()[1]->text, "chest");
    EXPECT_EQ(d.examine()->text, "Wooden.");
    EXPECT_TRUE(d.fixed());
    EXPECT_FALSE(d.weapon());  // only the literal true counts
    EXPECT_FALSE(d.armor());
    // openWritten() records that an "open:" line was present at all, and open() holds its value;
    // here it is written as false, so the first is true and the second false.
    EXPECT_TRUE(d.openWritten());
    EXPECT_FALSE(d.open());
    EXPECT_EQ(d.uses()->number, 3);
    EXPECT_EQ(d.empty()->text, "Used up.");
    EXPECT_EQ(d.damage()->number, 4);
    EXPECT_EQ(d.defense()->number, 5);
    EXPECT_EQ(d.text()->text, "Words.");
    // "contains:" marks the item as a container and collects the comma-separated names after it.
    EXPECT_TRUE(d.container());
    EXPECT_EQ(names(d.contents()), (std::vector<std::string>{"coin", "gem"}));
    EXPECT_EQ(d.opensIf()->name, "key");
    EXPECT_EQ(d.opensElse()->text, "Stuck.");
    EXPECT_EQ(d.takesIf()->name, "strong");
    EXPECT_EQ(d.takesElse()->text, "Heavy.");
    EXPECT_EQ(d.dropsIf()->name, "yes");
    // A guard with no else part leaves its else text null.
    EXPECT_EQ(d.dropsElse(), nullptr);
    EXPECT_EQ(d.equipsElse()->text, "No.");
    EXPECT_NE(d.unequipsIf(), nullptr);
    for (Node* b : {d.onTake(), d.onDrop(), d.onUse(), d.onOpen(), d.onClose(), d.onRead(), d.onSearch(), d.onTurn(),
                    d.onEquip(), d.onUnequip()}) {
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->kind, N_BLOCK);
    }
}

TEST(ParserDecl, ContainsStopsBeforeTheNextLine) {
    // "on" right after "contains:" starts an event block, so the list is empty, but the item is
    // still a container.
    Node* a = only(R"(item bag "Bag" { contains: on take { print "x" } })");
    EXPECT_TRUE(a->D().container());
    EXPECT_TRUE(a->D().contents().empty());
    EXPECT_NE(a->D().onTake(), nullptr);

    // A field name followed by a colon ends the list after the one name before it.
    Node* b = only(R"(item bag "Bag" { contains: coin examine: "A bag." })");
    EXPECT_EQ(names(b->D().contents()), (std::vector<std::string>{"coin"}));
    EXPECT_EQ(b->D().examine()->text, "A bag.");

    // A guard line straight after "contains:" is a guard, not the name of an item.
    Node* g = only(R"(item bag "Bag" { contains: takes if ok else "No." contains: opens if k })");
    EXPECT_TRUE(g->D().contents().empty());
    EXPECT_EQ(g->D().takesIf()->name, "ok");
    EXPECT_EQ(g->D().takesElse()->text, "No.");
    EXPECT_EQ(g->D().opensIf()->name, "k");
    // When the words are joined by commas rather than followed by "if", guard keywords are plain
    // item names.
    EXPECT_EQ(names(only(R"(item bag "Bag" { contains: takes, drops })")->D().contents()),
              (std::vector<std::string>{"takes", "drops"}));

    Node* c = only(R"(item bag "Bag" { open: true })");
    EXPECT_TRUE(c->D().openWritten());
    EXPECT_TRUE(c->D().open());
    // Writing "open:" without "contains:" does not make the item a container.
    EXPECT_FALSE(c->D().container());
}

TEST(ParserDecl, NpcTopicsAndSeries) {
    Node* n = only(R"(npc guard[3] "Guard" {
        dialogue: "Halt."  examine: "Armed."  aliases: "soldier"
        topic "king", "crown" suggest when loyal { print "Long live." }
        topic "weather" { print "Rain." }
        otherwise { print "Hm." }
        on talk { print "Yes?" }
    })");
    EXPECT_EQ(n->kind, N_NPC);
    // The [3] after the name makes this npc a series: shaped is set and length() holds the count.
    EXPECT_TRUE(n->shaped);
    EXPECT_EQ(n->length()->number, 3);
    const Decl& d = n->D();
    EXPECT_EQ(d.title()->text, "Guard");
    EXPECT_EQ(d.dialogue()->text, "Halt.");
    EXPECT_EQ(d.examine()->text, "Armed.");
    EXPECT_EQ(d.aliases().size(), 1u);
    ASSERT_EQ(d.topics().size(), 2u);
    Node* t0 = d.topics()[0];
    EXPECT_EQ(t0->kind, N_BLOCK);
    EXPECT_EQ(names(t0->D().words()), (std::vector<std::string>{"king", "crown"}));
    // Each topic is an N_BLOCK whose quoted words are read through its own D().words(). The first
    // topic, written with "suggest when loyal", has truth set and its condition in a; the plain
    // second topic has neither.
    EXPECT_TRUE(t0->truth);
    EXPECT_EQ(t0->a->name, "loyal");
    EXPECT_EQ(t0->items.size(), 1u);
    EXPECT_FALSE(d.topics()[1]->truth);
    EXPECT_EQ(d.topics()[1]->a, nullptr);
    // The otherwise block and the on talk block are stored apart from the topics.
    EXPECT_NE(d.otherwise(), nullptr);
    EXPECT_NE(d.onTalk(), nullptr);
}

TEST(ParserDecl, EnemyFieldsAndEvents) {
    Node* e = only(R"(enemy wolf[2] "Wolf" {
        hp: 10 attack: 3 defense: 1 aliases: "beast" examine: "Grey."
        hostile: true retaliates: false ambush: "It leaps!"
        on defeat { print "d" } on attack { print "a" } on turn { print "t" }
    })");
    const Decl& d = e->D();
    EXPECT_TRUE(e->shaped);
    EXPECT_EQ(e->length()->number, 2);
    EXPECT_EQ(d.hp()->number, 10);
    EXPECT_EQ(d.attack()->number, 3);
    EXPECT_EQ(d.defense()->number, 1);
    EXPECT_EQ(d.aliases().size(), 1u);
    EXPECT_EQ(d.examine()->text, "Grey.");
    // Unlike an item's fixed(), which returns a bool, hostile() and retaliates() return nodes
    // whose truth carries the written value.
    EXPECT_TRUE(d.hostile()->truth);
    EXPECT_FALSE(d.retaliates()->truth);
    EXPECT_EQ(d.ambush()->text, "It leaps!");
    EXPECT_NE(d.onDefeat(), nullptr);
    EXPECT_NE(d.onAttack(), nullptr);
    EXPECT_NE(d.onTurn(), nullptr);
}

TEST(ParserDecl, VehicleWithHullRooms) {
    Node* v = only(R"(vehicle ferry "Ferry" {
        aliases: "boat" examine: "Rusty." description: "A ferry." description when moving: "Afloat."
        boards if ticket else "No ticket."  moves if fuel else "Empty tank."
        reaches out if near else "Too far."  bare if open_deck  sealed if storm
        disembark: "ashore", "land"  steer: "sail"
        item rope
        room deck "Deck" { exit down -> hold }
        room hold "Hold" { exit up -> deck }
        entry: deck
        npc captain "Captain" { dialogue: "Aye." }
        npc mate
        enemy rat "Rat" { hp: 1 }
        on enter { print "e" } on exit { print "x" } on turn { print "t" } on arrive { print "a" }
    })");
    const Decl& d = v->D();
    // There is no [n] after the name, so the vehicle is not a series and shaped stays false.
    EXPECT_FALSE(v->shaped);
    EXPECT_EQ(d.aliases().size(), 1u);
    EXPECT_EQ(d.examine()->text, "Rusty.");
    EXPECT_EQ(d.description()->text, "A ferry.");
    EXPECT_EQ(d.whenTexts().size(), 1u);
    EXPECT_EQ(d.boardsIf()->name, "ticket");
    EXPECT_EQ(d.boardsElse()->text, "No ticket.");
    EXPECT_EQ(d.movesIf()->name, "fuel");
    EXPECT_EQ(d.movesElse()->text, "Empty tank.");
    EXPECT_EQ(d.reachesOutIf()->name, "near");
    EXPECT_EQ(d.reachesOutElse()->text, "Too far.");
    EXPECT_EQ(d.bareIf()->name, "open_deck");
    EXPECT_EQ(d.sealedIf()->name, "storm");
    EXPECT_EQ(d.disembarkWords().size(), 2u);
    EXPECT_EQ(d.steerWords().size(), 1u);
    EXPECT_EQ(names(d.itemNames()), (std::vector<std::string>{"rope"}));
    // Rooms declared inside a vehicle are kept in rooms() with their own exits, and entry() holds
    // the name written after "entry:".
    ASSERT_EQ(d.rooms().size(), 2u);
    EXPECT_EQ(d.rooms()[0]->kind, N_ROOM);
    EXPECT_EQ(d.rooms()[1]->name, "hold");
    EXPECT_EQ(d.rooms()[1]->items[0]->place(), "deck");
    EXPECT_EQ(d.entry(), "deck");
    EXPECT_EQ(d.npcs().size(), 1u);
    EXPECT_EQ(names(d.npcNames()), (std::vector<std::string>{"mate"}));
    EXPECT_EQ(d.enemies().size(), 1u);
    EXPECT_NE(d.onEnter(), nullptr);
    EXPECT_NE(d.onExit(), nullptr);
    EXPECT_NE(d.onTurn(), nullptr);
    EXPECT_NE(d.onArrive(), nullptr);
    // Nothing in this declaration sets parkedIn, so it stays empty.
    EXPECT_TRUE(d.parkedIn().empty());
}

TEST(ParserDecl, SettingsAndEventBlocks) {
    Parsed p = parse(R"(title: "Quest"
start: ferry.deck
seed: 42
intro: opening
include "more.quelta"
on death { print "dead" }
on turn { print "a" print "b" }
)");
    // Each setting line becomes its own top-level node, seven in all, with no diagnostics.
    EXPECT_EQ(p.diags, "");
    NodeList& it = p.program->items;
    ASSERT_EQ(it.size(), 7u);
    EXPECT_EQ(it[0]->kind, N_TITLE);
    EXPECT_EQ(it[0]->text, "Quest");
    EXPECT_EQ(it[1]->kind, N_START);
    // A dotted start keeps the whole path, "ferry.deck", as one name.
    EXPECT_EQ(it[1]->name, "ferry.deck");
    EXPECT_EQ(it[2]->kind, N_SEED);
    EXPECT_EQ(it[2]->number, 42);
    EXPECT_EQ(it[3]->kind, N_INTRO);
    EXPECT_EQ(it[3]->name, "opening");
    EXPECT_EQ(it[4]->kind, N_INCLUDE);
    EXPECT_EQ(it[4]->name, "more.quelta");
    // The include keeps the quoted file name in name, and the line it was written on.
    EXPECT_EQ(it[4]->line, 5);
    EXPECT_EQ(it[5]->kind, N_ON_DEATH);
    EXPECT_EQ(it[5]->line, 6);
    EXPECT_EQ(it[5]->items.size(), 1u);
    EXPECT_EQ(it[6]->kind, N_ON_TURN);
    EXPECT_EQ(it[6]->items.size(), 2u);
    // "start:" also takes a plain room name.
    EXPECT_EQ(only("start: cellar")->name, "cellar");
}

TEST(ParserDecl, FlagShapesAndStarts) {
    // A scalar flag keeps its starting value in a and is not shaped.
    Node* one = only("flag visits = 0");
    EXPECT_FALSE(one->shaped);
    EXPECT_EQ(one->a->number, 0);

    Node* row = only("flag seen[]");
    EXPECT_TRUE(row->shaped);
    EXPECT_TRUE(row->grows);
    EXPECT_FALSE(row->twoD);
    // Empty brackets make a row the game grows. Even with no "= value" written, a is filled with
    // the number 0, whereas a bare "flag x" with no brackets is refused in the Refusals test.
    ASSERT_NE(row->a, nullptr);
    EXPECT_EQ(row->a->kind, N_NUMBER);
    EXPECT_EQ(row->a->number, 0);

    Node* table = only("flag board[][]");
    EXPECT_TRUE(table->grows);
    // "[][]" gives a two-dimensional table that grows.
    EXPECT_TRUE(table->twoD);

    Node* grid = only("flag grid[3][4] = 1");
    EXPECT_TRUE(grid->shaped);
    EXPECT_FALSE(grid->grows);
    EXPECT_TRUE(grid->twoD);
    // Two fixed lengths fill length() and columns(), and the value after "=" is still stored in a.
    EXPECT_EQ(grid->length()->number, 3);
    EXPECT_EQ(grid->columns()->number, 4);
    EXPECT_EQ(grid->a->number, 1);

    Node* slots = only("flag slots[5]");
    EXPECT_EQ(slots->length()->number, 5);
    // With a single length, columns() stays null.
    EXPECT_EQ(slots->columns(), nullptr);

    Node* party = only("flag party[] of hero");
    EXPECT_EQ(party->ofRecord(), "hero");
    // "of hero" names the record the flag holds, and for this series no default 0 is put in a,
    // unlike seen[] above.
    EXPECT_EQ(party->a, nullptr);
    EXPECT_EQ(only("flag leader of hero")->ofRecord(), "hero");
}

TEST(ParserDecl, PlayerStatAndStatus) {
    Node* pl = only("player { hp: 20 maxscore: 50 attack: 2 }");
    const Decl& d = pl->D();
    EXPECT_EQ(pl->kind, N_PLAYER);
    // The has*() accessors report which fields were written and the *Num() accessors give their
    // values; maxhp and defense are absent here.
    EXPECT_TRUE(d.hasHp());
    EXPECT_EQ(d.hpNum(), 20);
    EXPECT_FALSE(d.hasMaxhp());
    // "maxscore:" is what makes hasScore() true.
    EXPECT_TRUE(d.hasScore());
    EXPECT_EQ(d.maxscoreNum(), 50);
    EXPECT_TRUE(d.hasAttack());
    EXPECT_FALSE(d.hasDefense());

    Node* st = only(R"(stat mana { max: 10 label: "Mana" })");
    EXPECT_EQ(st->kind, N_STAT);
    EXPECT_TRUE(st->D().hasMax());
    EXPECT_EQ(st->D().maxNum(), 10);
    // An absent max or start reads as -1 from maxNum() and startNum().
    EXPECT_EQ(st->D().startNum(), -1);
    EXPECT_EQ(st->D().label()->text, "Mana");
    Node* plain = only("stat luck { start: 3 }");
    EXPECT_FALSE(plain->D().hasMax());
    EXPECT_EQ(plain->D().maxNum(), -1);
    EXPECT_EQ(plain->D().startNum(), 3);

    // status folds its fields into one number, where each field set to false adds a bit and true
    // adds nothing. hp and turns together give 33 and the other four together give 30, which is
    // six distinct bits: 1+32 and 2+4+8+16.
    EXPECT_EQ(only("status { turns: false hp: false }")->number, 33);
    EXPECT_EQ(only("status { hp: true }")->number, 0);
    EXPECT_EQ(only("status { attack: false defense: false score: false equipped: false }")->number, 30);
}

TEST(ParserDecl, VerbsAndProcs) {
    Node* v = only(R"(verb dance { aliases: "jig", "boogie" free: true print "You dance." print "Again." })");
    EXPECT_EQ(v->kind, N_VERB);
    // A verb's aliases land in words(), free() is a node whose truth holds the value, and the
    // print statements after the fields become the verb's items.
    EXPECT_EQ(names(v->D().words()), (std::vector<std::string>{"jig", "boogie"}));
    EXPECT_TRUE(v->D().free()->truth);
    EXPECT_EQ(v->items.size(), 2u);

    Node* p = only(R"(proc greet(who, h of hero) { print "hi" })");
    EXPECT_EQ(p->kind, N_PROC);
    EXPECT_EQ(names(p->D().params()), (std::vector<std::string>{"who", "h"}));
    // paramRecords() runs parallel to params(), with an empty string for a parameter written
    // without "of".
    EXPECT_EQ(names(p->D().paramRecords()), (std::vector<std::string>{"", "hero"}));
    EXPECT_EQ(p->items.size(), 1u);
    // Empty parentheses and no parentheses at all both give a proc with no parameters and an empty
    // body.
    for (const char* src : {"proc p() { }", "proc p { }"}) {
        Node* e = only(src);
        EXPECT_TRUE(e->D().params().empty()) << src;
        EXPECT_TRUE(e->items.empty()) << src;
    }
}

TEST(ParserDecl, Collections) {
    Node* g = only("group keys { brass, iron }");
    ASSERT_EQ(g->items.size(), 2u);
    // Group members are stored as N_NAME nodes in items.
    EXPECT_EQ(g->items[1]->kind, N_NAME);
    EXPECT_EQ(g->items[1]->name, "iron");

    // An enum accepts a trailing comma before the closing brace, though a group's "{ a, }" is
    // refused. truth marks a member with an explicit value and number holds it, negatives
    // included. Each member keeps its own line, 3 for south.
    Node* e = only("enum dir {\n north,\n south = 5,\n west = -1,\n}");
    ASSERT_EQ(e->items.size(), 3u);
    EXPECT_FALSE(e->items[0]->truth);
    EXPECT_TRUE(e->items[1]->truth);
    EXPECT_EQ(e->items[1]->number, 5);
    EXPECT_EQ(e->items[1]->line, 3);
    EXPECT_EQ(e->items[2]->number, -1);

    // Record fields are name = value pairs separated by spaces or commas, with the starting value
    // in a; a list literal is also accepted as a value.
    Node* r = only(R"(record r { x = 1 y = "a", z = [1, 2] })");
    ASSERT_EQ(r->items.size(), 3u);
    EXPECT_EQ(r->items[0]->name, "x");
    EXPECT_EQ(r->items[0]->a->number, 1);
    EXPECT_EQ(r->items[1]->a->text, "a");
    EXPECT_NE(r->items[2]->a, nullptr);

    Node* reg = only(R"(region town { square, market on enter { print "in" } on turn { print "t" } })");
    // A region's rooms come first as items, separated by commas, followed by its events; an event
    // that is not written stays null.
    EXPECT_EQ(reg->items.size(), 2u);
    EXPECT_NE(reg->D().onEnter(), nullptr);
    EXPECT_EQ(reg->D().onExit(), nullptr);
    EXPECT_NE(reg->D().onTurn(), nullptr);

    Node* sc = only(R"(scene opening { "Once." "Upon." })");
    // Each quoted string in a scene becomes one item, in order.
    ASSERT_EQ(sc->items.size(), 2u);
    EXPECT_EQ(sc->items[1]->text, "Upon.");
}

TEST(ParserDecl, LocalMarksTheDeclarationEvenWhenItFails) {
    // "local" is marked on the node even when the room then fails on "bogus". The failed room
    // stays in the program by name, and its error is the only diagnostic.
    Parsed p = parse("local flag count = 0\nlocal room cell \"Cell\" { bogus }\n");
    ASSERT_EQ(p.program->items.size(), 2u);
    EXPECT_TRUE(p.program->items[0]->isLocal);
    EXPECT_EQ(p.program->items[1]->name, "cell");
    EXPECT_TRUE(p.program->items[1]->isLocal);
    EXPECT_EQ(p.diags, err(2, "unexpected \"bogus\" inside room \"cell\""));
    // Inline declarations of a local room are not themselves local.
    Node* r = only("local room cell \"Cell\" { npc bob \"Bob\" { } }");
    EXPECT_FALSE(r->D().npcs()[0]->isLocal);
}

// One declaration per case; each must be refused with exactly this message on this line.
struct Refusal {
    // A source holding a single declaration.
    const char* src;
    // The line the message must be reported on, which can be the line after the offending word
    // when the source spans lines.
    int line;
    // The message text without the "queltac: t.quelta:N: " prefix that err() adds.
    const char* msg;
};

TEST(ParserDecl, Refusals) {
    const Refusal cases[] = {
        // top level
        {"bogus", 1, "unexpected \"bogus\" at top level"},
        {"\"room\"", 1, "unexpected \"room\" at top level"},
        {"turns\n: false", 2, "\"turns:\" is now one line of the status block — write \"status { turns: false }\""},
        {"local group g { a }", 1, "\"local\" goes on room, question, item, npc, enemy, vehicle, scene, proc, flag or stat, not \"group\""},
        {"local", 1, "\"local\" goes on room, question, item, npc, enemy, vehicle, scene, proc, flag or stat, not \"<end of input>\""},
        // rooms
        {"room r \"R\" { controls: yes }", 1, "\"controls:\" takes true or false"},
        {"room r \"R\" { steers: true }", 1, "\"steers:\" is \"controls:\" now -- one letter from the vehicle's \"steer:\" words and in the same declaration as them, which neither a reader nor this compiler could tell apart at a glance. The room has the controls; steering is what is done from them"},
        {"room r \"R\" { helm: true }", 1, "\"helm:\" is \"controls:\" now -- a helm is a ship's, and most of the vehicles in this language are not ships: a lift, a cart and a van have controls and none of them has a helm"},
        {"room r \"R\" { npc guard[2] }", 1, "\"guard\" is a series, so it belongs at top level and is placed with `spawn`"},
        {"room r \"R\" { vehicle bus[2] }", 1, "\"bus\" is a series, so it belongs at top level and is parked one member at a time with `spawn bus[i] in <room>`"},
        {"room r \"R\" { vehicle car }", 1, "\"car\" has no description here — a vehicle is declared where it stands, the way a creature is: `vehicle car \"The Car\" { description: \"...\" }`. The bare name no longer parks one declared elsewhere; that vehicle is put here with `spawn car in <room>`"},
        {"room r \"R\" { vehicle car\n item x }", 2, "\"car\" has no description here — a vehicle is declared where it stands, the way a creature is: `vehicle car \"The Car\" { description: \"...\" }`. The bare name no longer parks one declared elsewhere; that vehicle is put here with `spawn car in <room>`"},
        {"room r \"R\" {\n on answer { } }", 2, "\"on answer\" is not valid on a room"},
        {"room r \"R\" { 42 }", 1, "unexpected \"?\" inside room \"r\""},
        {"room r \"R\" { sees if x }", 1, "expected \"out\" but found \"if\""},
        {"room r \"R\" { dark x }", 1, "expected \"if\" but found \"x\""},
        {"room r \"R\" {", 1, "unexpected \"?\" inside room \"r\""},
        {"room r { }", 1, "unexpected \"{\" in expression"},
        // questions
        {"question q \"Q\" { exit n -> r }", 1, "a question has no exits — every line the player types there is an answer, so the way out is \"goto\" inside \"on answer\""},
        {"question q \"Q\" { npc bob }", 1, "a question holds no npc — nothing is in a question but the question"},
        {"question q \"Q\" { vehicle v }", 1, "a question holds no vehicle — nothing is in a question but the question"},
        {"question q \"Q\" { dark if x }", 1, "a question is not a room and cannot be dark"},
        {"question q \"Q\" { on turn { } }", 1, "\"on turn\" is not valid on a question (it has \"on enter\", \"on answer\" and \"on exit\")"},
        {"question q \"Q\" { controls: true }", 1, "unexpected \"controls\" inside question \"q\""},
        // items
        {"item coin[3] \"Coin\" { }", 1, "an item is not a series — use \"count:\" for several of one thing, or declare them and write \"group coin { ... }\""},
        {"item i \"I\" { on talk { } }", 1, "\"on talk\" is not valid on an item"},
        {"item i \"I\" { takes: 3 }", 1, "unexpected \"takes\" inside item \"i\""},
        {"item i \"I\" { opens x }", 1, "expected \"if\" but found \"x\""},
        {"item i \"I\" { count 3 }", 1, "expected \":\" but found \"<end of input>\""},
        // npcs
        {"npc n \"N\" { on enter { } }", 1, "only \"on talk\" is valid inside an npc block"},
        {"npc n \"N\" { topic king { } }", 1, "expected a string literal"},
        {"npc n \"N\" { topic \"a\", { } }", 1, "expected a string literal"},
        {"npc n \"N\" { hp: 3 }", 1, "unexpected \"hp\" inside npc \"n\""},
        // enemies
        {"enemy e \"E\" { hp 5 }", 1, "expected \":\" but found \"<end of input>\""},
        {"enemy e \"E\" { on talk { } }", 1, "\"on talk\" is not valid on an enemy (use \"on defeat\" or \"on attack\")"},
        {"enemy e \"E\" { on foo { } }", 1, "\"on foo\" is not valid on an enemy (use \"on defeat\" or \"on attack\")"},
        {"enemy e \"E\" { dialogue: \"x\" }", 1, "unexpected \"dialogue\" inside enemy \"e\""},
        // vehicles
        {"vehicle v \"V\" { at dock }", 1, "a vehicle does not say where it is; the room it is standing in does — write `vehicle v` in that room, the way the room names the items lying in it and the people standing in it. A vehicle no room names is nowhere until `spawn` or `move` puts it somewhere"},
        {"vehicle v \"V\" { boards: \"car\" }", 1, "a vehicle has no \"boards:\" list — the words that reach it are its \"aliases:\", the way an item's are, and any of them gets the player in: write `aliases: \"car\", \"motor\"`. (`boards if <cond> else \"...\"` is the guard on getting in, and is still here.)"},
        {"vehicle v \"V\" { bare x }", 1, "`bare` takes a condition: `bare if <cond>`"},
        {"vehicle v \"V\" { out: \"x\" }", 1, "\"out:\" is no longer a vehicle's field -- the extra words that get the player out are \"disembark:\" now, because OUT is a room's way out again and cannot also be the engine's"},
        {"vehicle v \"V\" { dark if x }", 1, "a vehicle is a thing in a room, and a thing is not dark — the ROOM is, and `dark if` written there hides what is in it, this among them"},
        {"vehicle v \"V\" { exit n -> r }", 1, "a vehicle has no exits of its own — the ways out of a boat are the ways out of the water it is floating on. Write the exit on the room, and say who may take it: `exit sea -> open_water if aboard(v) else \"You would have to swim.\"`"},
        {"vehicle v \"V\" { npc crew[2] }", 1, "\"crew\" is a series, so it belongs at top level and is placed with `spawn`"},
        {"vehicle v \"V\" { vehicle w \"W\" { } }", 1, "a vehicle cannot hold another vehicle: only a room parks one, and a car on a ferry is not this version's answer"},
        {"vehicle v \"V\" { on take { } }", 1, "\"on take\" is not valid on a vehicle — a vehicle has \"on enter\", \"on exit\", \"on turn\" and \"on arrive\""},
        {"vehicle v \"V\" { sealed x }", 1, "expected \"if\" but found \"x\""},
        {"vehicle v \"V\" { entry deck }", 1, "expected \":\" but found \"deck\""},
        {"vehicle v \"V\" { lamp }", 1, "unexpected \"lamp\" inside vehicle \"v\""},
        // settings
        {"title: Quest", 1, "expected a string literal"},
        {"seed: -1", 1, "expected a number"},
        {"include quest", 1, "expected a quoted file name after \"include\""},
        {"on enter { }", 1, "expected \"on death\" or \"on turn\" but found \"on enter\""},
        {"flag x", 1, "expected \"=\" and a starting value after \"flag x\""},
        {"flag grid\n[][2]", 1, "\"flag grid[][...]\" is a table the game grows, and it grows square -- write \"flag grid[][]\", or give both lengths for a fixed one"},
        {"flag grid\n[3][]", 1, "\"flag grid[n][]\" is half a shape — write \"flag grid[][]\" for a table the game grows, or give the second length too"},
        {"flag party[] of hero = 0", 1, "\"party\" holds a hero, so its starting value is one of those — there is nothing to write after \"of hero\""},
        {"player { hp: x }", 1, "expected a number"},
        {"player { luck: 3 }", 1, "unexpected \"luck\" inside player block"},
        {"player { hp: 1", 1, "expected \"}\" but found \"<end of input>\""},
        {"stat s { max: 1", 1, "expected \"}\" but found \"<end of input>\""},
        {"region g { a\n", 2, "expected \"}\" but found \"<end of input>\""},
        {"stat s { min: 0 }", 1, "unexpected \"min\" inside stat \"s\""},
        {"status { mana: false }", 1, "\"status\" takes hp, attack, defense, score, equipped or turns"},
        {"status { hp: 0 }", 1, "a \"status\" field takes true or false"},
        {"verb v { aliases: jump }", 1, "expected a string literal"},
        {"proc p(a b) { }", 1, "expected \")\" but found \"b\""},
        {"group g { }", 1, "a group needs at least one member"},
        {"group g { a, }", 1, "expected an identifier"},
        {"enum e { }", 1, "an enum needs at least one name"},
        {"enum e { a = 1.5 }", 1, "\"a\" needs a whole number, not 1.5"},
        {"enum e {\n a =\n 2.0 }", 2, "\"a\" needs a whole number, not 2"},
        {"enum e { a = b }", 1, "\"a = ...\" needs a whole number"},
        {"record r { }", 1, "a record needs at least one field"},
        {"record node { next of node = 0 }", 1, "a record cannot hold itself: \"node\" is being declared here, and a record is a fixed run of fields, so one containing another of itself would have no end — keep them in a flag of their own, \"flag nodes[] of node\", and let the field hold the position of one"},
        {"record r { pet of dog = 0 }", 1, "a record's field is declared by the value it starts as, so \"pet\" cannot be declared \"of dog\" — \"of\" says which record a flag, a slot or a parameter holds, and a field holds one value. For a record inside a record, keep the inner ones in a flag of their own, \"flag dogs[] of dog\", and let \"pet\" hold the position of one — which is how every other collection here is reached. Or write dog's own fields into this record"},
        {"region g { }", 1, "a region needs at least one room"},
        {"region g { on enter { } }", 1, "a region needs at least one room"},
        {"region g { a room(x) }", 1, "a region names its rooms outright, and a name worked out while the game runs cannot be one of them — spell the rooms out here, and use \"regionof(room(<expr>))\" to ask which region a computed name is in"},
        {"region g { a, b (x) }", 1, "a region names its rooms outright, and a name worked out while the game runs cannot be one of them — spell the rooms out here, and use \"regionof(room(<expr>))\" to ask which region a computed name is in"},
        {"region g { a on take { } }", 1, "\"on take\" is not valid on a region — a region has \"on enter\", \"on exit\" and \"on turn\""},
        {"region g { a b }", 1, "unexpected \"b\" inside region \"g\" — a region holds rooms, and then \"on enter\", \"on exit\" or \"on turn\""},
    };
    for (const Refusal& c : cases) {
        Parsed p = parse(c.src);
        // Comparing the whole diagnostic string checks both the wording and that exactly one error
        // was printed.
        EXPECT_EQ(p.diags, err(c.line, c.msg)) << c.src;
    }
}

TEST(ParserDecl, ProseWarningsDoNotStopTheDeclaration) {
    // A description that is not a string only warns, and the value is kept as a node with truth
    // set, so the declaration is not abandoned.
    Parsed p = parse("room r \"R\" { description: true }");
    EXPECT_NE(p.diags.find("warning: "), std::string::npos);
    ASSERT_EQ(p.program->items.size(), 1u);
    EXPECT_TRUE(p.program->items[0]->D().description()->truth);
}

// Recovery: one error per declaration, reported in order; parsing resumes at the next
// declaration and a failed declaration that has a name stays in the program.
TEST(ParserDecl, RecoveryReportsEachDeclarationOnce) {
    // Five declarations fail, with one error each, and every declaration here has a name or is the
    // title, so all seven remain.
    Parsed p = parse(R"(room a "A" {
  on enter { print }
  exit north -> b
}
room b "B" { exit south -> a }
item key "Key" { weight: 3 }
flag x
npc bob "Bob" { topic "hi" { oops } }
enemy rat "Rat" { hp 1 }
title: "T"
)");
    EXPECT_EQ(p.diags, err(2, "unexpected \"}\" in expression") +
                           err(6, "unexpected \"weight\" inside item \"key\"") +
                           err(8, "expected \"=\" and a starting value after \"flag x\"") +
                           err(8, "unexpected \"oops\" — expected a statement") +
                           err(9, "expected \":\" but found \"<end of input>\""));
    std::vector<std::string> got;
    // Nodes are identified by name, except the title, which has none.
    for (Node* n : p.program->items) got.push_back(n->kind == N_TITLE ? "title" : std::string(n->name));
    EXPECT_EQ(got, (std::vector<std::string>{"a", "b", "key", "x", "bob", "rat", "title"}));
    // The abandoned room keeps what was parsed before the error.
    EXPECT_TRUE(p.program->items[0]->items.empty());
    // Room b parsed its one exit, while room a's exit came after its error and was not kept.
    EXPECT_EQ(p.program->items[1]->items.size(), 1u);
}

TEST(ParserDecl, RecoverySkipsToTheRightPlace) {
    struct Case {
        const char* src;
        std::vector<std::string> kept;  // names (or kinds) of the declarations that remain
        // How many diagnostic lines the source must produce.
        int errors;
    };
    const Case cases[] = {
        // a group is not a recovery word: it goes down with the failed declaration
        {"flag x\ngroup g { a }\nroom r \"R\" { }", {"x", "r"}, 1},
        // the same failure followed by a room resumes at the room
        {"flag x\nroom r \"R\" { }", {"x", "r"}, 1},
        // an error at the top level inside braces skips the whole braced part
        {"bogus { room inner \"I\" { } }\nroom r \"R\" { }", {"r"}, 1},
        // a stray "}" is consumed and parsing resumes after it
        {"}\nroom r \"R\" { }", {"r"}, 1},
        // a recovery word that failed as the first token is consumed
        {"status hp\nroom r \"R\" { }", {"r"}, 2},
        // an error deep inside nested braces resumes after the declaration's last "}"
        {"room a \"A\" { npc b \"B\" { topic \"t\" { 5 } } item k }\nroom r \"R\" { }", {"a", "r"}, 1},
        // recovery words inside the failed declaration's braces do not resume
        {"room a \"A\" { on enter { print 1 room } }\nitem i \"I\" { }", {"a", "i"}, 1},
        // at depth 0, a recovery word resumes even in the middle of the failed line
        {"flag x = room r \"R\" { }", {"x", "r"}, 1},
        // unnamed nodes are not kept
        {"room \"R\" { }\nroom r \"R\" { }", {"r"}, 1},
    };
    for (const Case& c : cases) {
        Parsed p = parse(c.src);
        std::vector<std::string> got;
        for (Node* n : p.program->items) got.push_back(std::string(n->name));
        EXPECT_EQ(got, c.kept) << c.src << "\n" << p.diags;
        size_t lines = 0;
        // Each diagnostic ends with one newline, so counting newlines counts errors.
        for (char ch : p.diags) lines += ch == '\n';
        EXPECT_EQ(lines, static_cast<size_t>(c.errors)) << c.src << "\n" << p.diags;
    }
}

TEST(ParserDecl, RecoveryRestoresTheParserState) {
    // After an error deep inside blocks and expressions, the next declaration parses
    // as if it were the first.
    Parsed p = parse("room a \"A\" { on enter { print ((((( } }\nroom b \"B\" { on enter { print 1 } }");
    ASSERT_EQ(p.program->items.size(), 2u);
    // ps() is the parser's shared state. After the parse, the nesting counters are back to zero
    // and the bail flag is clear, even though the first room stopped inside five open parentheses.
    EXPECT_EQ(ps().exprDepth, 0);
    EXPECT_EQ(ps().blockDepth, 0);
    EXPECT_FALSE(ps().bailReady);
    EXPECT_EQ(ps().lexer, nullptr);  // the token source belongs to the caller
    EXPECT_NE(p.program->items[1]->D().onEnter(), nullptr);
}

TEST(ParserDecl, DeeplyNestedDeclarationsAreRefused) {
    std::string src;
    // 5000 repetitions open 10000 nested declarations on one line, and none of them is closed.
    for (int i = 0; i < 5000; i++) src += "room r \"R\" { vehicle v \"V\" { ";
    Parsed p = parse(src);
    // Only one error is expected for the whole chain, and the outermost room is the single
    // declaration kept.
    EXPECT_EQ(p.diags, err(1, "this declaration nests too deeply — declare the inner one at top level"));
    ASSERT_EQ(p.program->items.size(), 1u);
}

// No token sequence may hang the loop or crash it; every run ends at the end of input.
TEST(ParserDecl, RandomTokenSoupAlwaysEnds) {
    // "{" appears twice and "}" three times, so braces come up more often than any other word.
    const char* words[] = {"room", "item", "npc", "enemy", "vehicle", "question", "flag", "group",
                           "enum", "record", "region", "scene", "verb", "proc", "local", "on",
                           "enter", "exit", "->", "if", "else", "{", "}", "{", "}", "[", "]",
                           "(", ")", ":", ",", "=", "x", "\"s\"", "3", "print", "topic",
                           "contains", "status", "title", "player", "include", "}"};
    // A fixed seed makes every run produce the same 300 sources.
    std::mt19937 rng(7);
    for (int round = 0; round < 300; round++) {
        std::string src;
        // Each source has 0 to 59 words, and each word is followed by a newline about one time in
        // four.
        int n = static_cast<int>(rng() % 60);
        for (int i = 0; i < n; i++) {
            src += words[rng() % (sizeof words / sizeof *words)];
            src += (rng() % 4 == 0) ? "\n" : " ";
        }
        Parsed p = parse(src);
        // The real check is that parse returns at all; a program node must come back even for an
        // empty or hopeless source.
        EXPECT_NE(p.program, nullptr);
    }
}

TEST(ParserDecl, ManyFailedDeclarationsStayLinear) {
    // 20000 failing declarations, each with braces to skip: must finish quickly.
    std::string src;
    // Each line fails on "bad" inside the room and must skip a nested pair of braces before
    // parsing resumes.
    for (int i = 0; i < 20000; i++) src += "room r \"R\" { bad { { } } }\n";
    Parsed p = parse(src);
    // Every failed room has a name, so all 20000 stay in the program.
    EXPECT_EQ(p.program->items.size(), 20000u);
}

}  // namespace

namespace {

// Chained "in (...)" tests double their left side at each step, so a few lines can ask
// for millions of copies; the copies of the whole compile are bounded, and the refusal
// names the place.
TEST(ParserDecl, InCopiesOfTheWholeCompileAreBounded) {
    std::string chain = "x";
    // By the doubling described above, fourteen links give 2^14 = 16384 copies of x in each print.
    for (int i = 0; i < 14; i++) chain += " in (1, 2)";
    std::string src;
    for (int v = 0; v < 6; v++) src += "verb v" + std::to_string(v) + " {\n  print " + chain + "\n}\n";
    Parsed p = parse(src);
    EXPECT_EQ(p.diags, err(17, "\"in (...)\" copies what stands before it once for each alternative, and the copies "
                               "in this game would come to more than 1048576 parts of code — put that value in a "
                               "\"let\" first and test the name"));
    ASSERT_EQ(p.program->items.size(), 6u);  // the refused verb is kept by name
}

}  // namespace
