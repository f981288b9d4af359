// Declaration checks on hand-built trees: the messages of each family, and the values
// the checks fill in for the emitter (player hit points, stat starts, counts, plurals).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compiler/check/internal.h"
#include "compiler/diag.h"
#include "compiler/driver.h"
#include "compiler/tree.h"

namespace {

// Builds a named declaration node at the given line, always in file "g.quelta", which is why every
// expected message below reads "queltac: g.quelta:<line>: ...".
Node* mk(NodeKind kind, Str name, int line) {
    Node* n = node_new(kind);
    n->name = name;
    n->line = line;
    n->file = "g.quelta";
    return n;
}

// A string literal node; tests use it for titles and plurals, and the checks read its text, for
// example "a brass key", to make the plural "brass keys".
Node* text(const char* s) {
    Node* n = node_new(N_STRING);
    n->text = s;
    return n;
}

// A number node, used for counts such as count: 3 and for the guard expressions ("boards if",
// "equips if") that the tests set to 1.
Node* num(double v) {
    Node* n = node_new(N_NUMBER);
    n->number = v;
    return n;
}

// A game under construction; by default it starts in room "hall".
struct Game {
    // Every top-level declaration is pushed here in call order, so with the default start,
    // items[0] is the start and items[1] is room "hall", which the tests reach as
    // g.prog->items[1].
    Node* prog = node_new(N_PROGRAM);
    // Passing false leaves the program empty, which StartRoom uses to test a game with no start or
    // with starts of its own.
    explicit Game(bool withStart = true) {
        if (withStart) {
            add(N_START, "hall", 1);
            add(N_ROOM, "hall", 2);
        }
    }
    // Rooms, questions, items, people, creatures and vehicles get the title "Something"; tests
    // that care about plurals set their own title afterwards, as with key's "a brass key".
    Node* add(NodeKind kind, Str name, int line) {
        Node* n = mk(kind, name, line);
        if (kind == N_ROOM || kind == N_QUESTION || kind == N_ITEM || kind == N_NPC || kind == N_ENEMY ||
            kind == N_VEHICLE)
            n->D().title = text("Something");
        prog->items.push_back(n);
        return n;
    }
    // An exit goes into the room's own items, not the program's, named by its direction and with
    // its target in place(); so exits never shift the program indexes that tests read.
    Node* exit(Node* room, Str way, Str to, int line) {
        Node* e = mk(N_EXIT, way, line);
        e->place() = to;
        room->items.push_back(e);
        return e;
    }
    // A series is marked shaped and folded with len() as its member count; the checks compare that
    // count against the limits, so 100 passes and 101 is reported in SeriesAndFlagShapes.
    Node* series(NodeKind kind, Str name, long long len, int line) {
        Node* n = add(kind, name, line);
        n->shaped = true;
        n->folded = true;
        n->len() = len;
        return n;
    }
    // A flag with slots (cols 0: a row; grows: a flag the game grows).
    Node* flag(Str name, int line, long long len = -1, long long cols = 0) {
        // Every flag starts with the value 0 in a; only the shape set below distinguishes a row or
        // grid from a plain flag.
        Node* f = add(N_FLAG, name, line);
        f->a = num(0);
        // With len left at -1 the flag stays unshaped and counts as one slot, shown as "one 1" in
        // SlotLimit; twoD is set only for a positive column count, so a 3-by-0 grid must set twoD
        // itself.
        if (len >= 0) {
            f->shaped = true;
            f->folded = true;
            f->len() = len;
            f->twoD = cols > 0;
            f->cols() = cols;
        }
        return f;
    }
};

// What diagFlush prints, one line each.
std::vector<std::string> flushLines() {
    // Sends the diagnostics to a temporary file just long enough for diagFlush to print what is
    // pending, then reads the file back line by line.
    std::FILE* f = std::tmpfile();
    diagSetStream(f);
    diagFlush();
    // The file is detached before it is read and closed, so nothing printed later goes to a closed
    // stream.
    diagSetStream(nullptr);
    std::rewind(f);
    std::vector<std::string> lines;
    char buf[2048];
    // Each fgets call reads up to 2047 bytes; the expected messages are far shorter, so each
    // printed line comes back as one entry with its newline dropped.
    while (std::fgets(buf, sizeof buf, f)) {
        std::string line(buf);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        lines.push_back(line);
    }
    std::fclose(f);
    return lines;
}

class CheckDecls : public ::testing::Test {
protected:
    // Each test starts with no pending diagnostics; TearDown clears them again and calls
    // zcFreeAll.
    void SetUp() override { diagReset(); }
    void TearDown() override {
        diagReset();
        zcFreeAll();
    }

    // Runs the declaration checks and returns what would be printed, one line each.
    static std::vector<std::string> check(Game& g) {
        // The checks both queue messages and fill values into the declarations in place, which is
        // why tests read fields such as p.hpNum after calling this.
        checkDeclarations(g.prog);
        return flushLines();
    }
};

using Lines = std::vector<std::string>;

// The cases show the rules: a leading article and spaces are dropped ("  An old CHURCH" gives "old
// CHURCHes"), letter case is kept, only the word before "of" changes, knife and wife take -ves
// while sheaf takes -s, and berry and SPY take -ies while key and day take -s.
TEST_F(CheckDecls, PluralsFollowTheEnglishEndings) {
    struct Case {
        const char* title;
        const char* plural;
    } cases[] = {
        {"a box of matches", "boxes of matches"}, {"the knife", "knives"}, {"a berry", "berries"},
        {"a key", "keys"}, {"a glass", "glasses"}, {"bus", "bus"},
        {"  An old CHURCH", "old CHURCHes"}, {"THE WIFE", "WIves"}, {"a sheaf of wheat of gold", "sheafs of wheat of gold"},
        {"Y", "Ys"}, {"a fox", "foxes"}, {"a red dish", "red dishes"}, {"a day", "days"}, {"a SPY", "SPies"},
    };
    // ASSERT_TRUE stops the whole test on the first title that cannot be made plural, so a later
    // case is never compared against a stale out.
    for (const Case& c : cases) {
        std::string out;
        ASSERT_TRUE(makePlural(c.title, out)) << c.title;
        EXPECT_EQ(out, c.plural) << c.title;
    }
    std::string out;
    // Nothing is left once the article and spaces are gone, so makePlural reports failure; the
    // empty title fails the same way.
    EXPECT_FALSE(makePlural("  the ", out));
    EXPECT_FALSE(makePlural("", out));
}

// Each row traces one rule: hp alone sets maxhp to it (7, 7), maxhp alone sets hp to it (9, 9),
// neither gives 20 and 20, and both are kept (5, 30).
TEST_F(CheckDecls, PlayerNumbersAreFilledIn) {
    struct Case {
        bool hasHp;
        double hp;
        bool hasMax;
        double max;
        double wantHp, wantMax;
    } cases[] = {
        {true, 7, false, 0, 7, 7},
        {false, 0, true, 9, 9, 9},
        {false, 0, false, 0, 20, 20},
        {true, 5, true, 30, 5, 30},
    };
    for (const Case& c : cases) {
        Game g;
        Decl& p = g.add(N_PLAYER, "", 3)->D();
        p.hasHp = c.hasHp;
        p.hpNum = c.hp;
        p.hasMaxhp = c.hasMax;
        p.maxhpNum = c.max;
        EXPECT_EQ(check(g), Lines{});
        EXPECT_EQ(p.hpNum, c.wantHp);
        EXPECT_EQ(p.maxhpNum, c.wantMax);
        // Clears the diagnostics between cases as SetUp does between tests, so each case's check
        // starts fresh.
        diagReset();
    }
}

// Score 50 over maxscore 40.5 and hp 12 over maxhp 10 are both reported on the first player's
// line, score first; the second player draws only the duplicate message.
TEST_F(CheckDecls, PlayerNumbersThatCouldNeverBe) {
    Game g;
    Decl& p = g.add(N_PLAYER, "", 3)->D();
    p.hasHp = p.hasMaxhp = p.hasScore = true;
    p.hpNum = 12;
    p.maxhpNum = 10;
    p.scoreNum = 50;
    p.maxscoreNum = 40.5;
    Decl& q = g.add(N_PLAYER, "", 4)->D();
    q.hasScore = true;
    q.scoreNum = 50;  // maxscore 0: no target, nothing to hold it to
    EXPECT_EQ(check(g), (Lines{
        "queltac: g.quelta:3: the player starts on 50 points with a maxscore of 40.5 — a score is held to its target, so it could never be that",
        "queltac: g.quelta:3: the player starts on 12 hit points with a maxhp of 10 — health is held to its maximum, so it could never be that",
        "queltac: g.quelta:4: \"player { ... }\" is declared more than once",
    }));
}

// A startNum of -1 reads as no start: with a max of 10 the start becomes 10, without a max it
// becomes 0, a given start (4 or 6) is kept, and a missing max stays -1.
TEST_F(CheckDecls, StatStartsAreFilledIn) {
    struct Case {
        bool hasMax;
        double max, start, wantStart, wantMax;
    } cases[] = {
        {true, 10, -1, 10, 10},
        {true, 10, 4, 4, 10},
        {false, -1, -1, 0, -1},
        {false, -1, 6, 6, -1},
    };
    // Each case uses its own Game, so the stat "luck" is never a duplicate across cases.
    for (const Case& c : cases) {
        Game g;
        Decl& s = g.add(N_STAT, "luck", 3)->D();
        s.hasMax = c.hasMax;
        s.maxNum = c.max;
        s.startNum = c.start;
        EXPECT_EQ(check(g), Lines{});
        EXPECT_EQ(s.startNum, c.wantStart);
        EXPECT_EQ(s.maxNum, c.wantMax);
        diagReset();
    }
}

// Covers a max of 0, a start of 6 over a max of 5, clashes with built-ins and flags, duplicates,
// and stats whose names overlap through the max prefix.
TEST_F(CheckDecls, StatRules) {
    Game g;
    Node* a = g.add(N_STAT, "luck", 3);
    a->D().hasMax = true;
    a->D().maxNum = 0;
    Node* b = g.add(N_STAT, "mana", 4);
    b->D().hasMax = true;
    b->D().maxNum = 5;
    b->D().startNum = 6;
    g.add(N_STAT, "hp", 5);
    g.add(N_STAT, "playervehicle", 6);
    g.flag("gold", 7);
    g.flag("maxgold", 8);
    g.add(N_STAT, "gold", 9);
    g.add(N_STAT, "luck", 10);
    // The overlap is reported on the later of the two declarations: "maxmana" at 11 against "mana"
    // at 4, and "wit" at 13 against "maxwit" at 12.
    g.add(N_STAT, "maxmana", 11);
    g.add(N_STAT, "maxwit", 12);
    g.add(N_STAT, "wit", 13);
    g.add(N_STAT, "score", 14);
    EXPECT_EQ(check(g), (Lines{
        "queltac: g.quelta:3: stat \"luck\" needs a positive max",
        "queltac: g.quelta:4: stat \"mana\" starts above its own max",
        "queltac: g.quelta:5: stat \"hp\" collides with the built-in \"hp\"",
        "queltac: g.quelta:5: stat \"hp\" collides with the built-in \"maxhp\"",
        "queltac: g.quelta:6: stat \"playervehicle\" collides with the built-in \"playervehicle\"",
        "queltac: g.quelta:9: stat \"gold\" collides with flag \"gold\"",
        "queltac: g.quelta:9: stat \"gold\" collides with flag \"maxgold\"",
        "queltac: g.quelta:10: stat \"luck\" is declared more than once",
        "queltac: g.quelta:11: stats \"maxmana\" and \"mana\" would share the name \"maxmana\"",
        "queltac: g.quelta:13: stats \"wit\" and \"maxwit\" would share the name \"maxwit\"",
        "queltac: g.quelta:14: stat \"score\" collides with the built-in \"score\"",
        "queltac: g.quelta:14: stat \"score\" collides with the built-in \"maxscore\"",
    }));
}

// Items named in more than one place, or both in a room and a container, are given a count of 1
// and a plural made from their title; containers and items with a given count are handled apart.
TEST_F(CheckDecls, ItemsNamedInSeveralPlacesAreCountedAndGetAPlural) {
    Game g;
    Node* cellar = g.add(N_ROOM, "cellar", 3);
    cellar->D().itemNames = {"key", "coin", "box"};
    // items[1] is the default room "hall", so key and box are placed in two rooms.
    g.prog->items[1]->D().itemNames = {"key", "box"};
    Node* key = g.add(N_ITEM, "key", 4);
    key->D().title = text("a brass key");
    Node* coin = g.add(N_ITEM, "coin", 5);
    coin->D().title = text("a coin");
    Node* box = g.add(N_ITEM, "box", 6);
    box->D().container = true;
    box->D().contents = {"coin"};
    Node* sack = g.add(N_ITEM, "sack", 7);  // a container that starts empty
    sack->D().container = true;
    Node* ring = g.add(N_ITEM, "ring", 8);  // given count: and a title worked out at run time
    ring->D().count = num(3);
    ring->D().title = mk(N_NAME, "ringname", 8);
    Node* gem = g.add(N_ITEM, "gem", 9);
    gem->D().count = num(-2);
    gem->D().plural = text("gems");
    // The sack is now named in two rooms too, yet draws no message and keeps a null count, unlike
    // box which holds coin.
    g.prog->items[1]->D().itemNames.push_back("sack");
    cellar->D().itemNames.push_back("sack");

    EXPECT_EQ(check(g), (Lines{
        "queltac: g.quelta:6: item \"box\" is placed 2 times and is a container — a second one would have to hold the same things the first does",
        "queltac: g.quelta:6: item \"coin\" starts both in room \"cellar\" and inside \"box\"",
        "queltac: g.quelta:8: item \"ring\" can be several and its title is worked out while the game runs, so the plural cannot be — give it a \"plural:\"",
        "queltac: g.quelta:9: item \"gem\" cannot start with -2 of it",
    }));
    // key stands in two rooms but each placing starts with one, so its count becomes the number 1
    // and its plural "brass keys" drops the article.
    ASSERT_NE(key->D().count, nullptr);
    EXPECT_EQ(key->D().count->kind, N_NUMBER);
    EXPECT_EQ(key->D().count->number, 1);
    ASSERT_NE(key->D().plural, nullptr);
    EXPECT_EQ(key->D().plural->text, "brass keys");
    EXPECT_EQ(coin->D().count->number, 1);  // a room and a container
    EXPECT_EQ(coin->D().plural->text, "coins");
    // A container placed twice is reported and keeps a null count.
    EXPECT_EQ(box->D().count, nullptr);
    EXPECT_EQ(sack->D().count, nullptr);  // contains: of its own, even empty
    EXPECT_EQ(ring->D().plural, nullptr);
    EXPECT_EQ(gem->D().plural->text, "gems");
}

// One game holding each item message: undeclared names, containers placed twice or counted, cycles
// of containment, and guards an item can never use.
TEST_F(CheckDecls, ItemRules) {
    Game g;
    Node* hall = g.prog->items[1];
    // "ghost" is named twice in the hall but is reported only once for the room.
    hall->D().itemNames = {"lamp", "ghost", "ghost"};
    Node* chest = g.add(N_ITEM, "chest", 3);
    chest->D().container = true;
    // chest lists itself and purse, and purse lists chest, so chest is placed twice by contents
    // alone and both the self-containment and the mutual containment are reported on chest's line.
    chest->D().contents = {"lamp", "ghost", "chest", "purse"};
    chest->D().count = num(2);
    Node* purse = g.add(N_ITEM, "purse", 4);
    purse->D().container = true;
    purse->D().contents = {"chest", "lamp"};
    Node* lamp = g.add(N_ITEM, "lamp", 5);
    // Of the three equip hooks set here, the expected output names only "equips if" and "on
    // unequip" for the lamp.
    lamp->D().equipsIf = num(1);
    lamp->D().unequipsIf = num(1);
    lamp->D().onUnequip = node_new(N_BLOCK);
    Node* statue = g.add(N_ITEM, "statue", 6);
    statue->D().fixed = true;
    statue->D().takesIf = num(1);
    statue->D().weapon = true;
    statue->D().onEquip = node_new(N_BLOCK);  // a weapon may be equipped
    EXPECT_EQ(check(g), (Lines{
        "queltac: g.quelta:2: room \"hall\" references undeclared item \"ghost\"",
        "queltac: g.quelta:3: item \"chest\" is placed 2 times and is a container — a second one would have to hold the same things the first does",
        "queltac: g.quelta:3: item \"chest\" is a container and declares \"count:\" — a second one would have to hold the same things the first does",
        "queltac: g.quelta:3: item \"lamp\" starts both in room \"hall\" and inside \"chest\"",
        "queltac: g.quelta:3: item \"chest\" contains undeclared item \"ghost\"",
        "queltac: g.quelta:3: item \"chest\" contains itself",
        "queltac: g.quelta:3: items \"chest\" and \"purse\" contain each other",
        "queltac: g.quelta:4: item \"lamp\" is inside both \"chest\" and \"purse\"",
        "queltac: g.quelta:4: item \"lamp\" starts both in room \"hall\" and inside \"purse\"",
        "queltac: g.quelta:5: item \"lamp\" has \"equips if\" but is neither a weapon nor armor, so it can never be equipped",
        "queltac: g.quelta:5: item \"lamp\" has \"on unequip\" but is neither a weapon nor armor, so it can never be equipped",
        "queltac: g.quelta:6: item \"statue\" is fixed, so it can never be taken and \"takes if\" can never be asked — take the \"fixed:\" off, or the guard",
    }));
}

// Each case totals 250001 or more slots: the big flag, pair as 3 records of 2 fields (6), and the
// four single flags one, two, three and four; grown, with 0 slots and grows set, adds nothing.
TEST_F(CheckDecls, SlotLimit) {
    struct Case {
        long long rows, cols;
        const char* message;
    } cases[] = {
        {250001 - 4 - 3 * 2, 0,
         "queltac: g.quelta:3: this game declares 250001 slots, and the limit is 250000 — every slot is written into every save file, which would be about 488 KB. The largest are: big 249991, pair 6, one 1"},
        {1024, 1024 - 0,
         "queltac: g.quelta:3: this game declares 1048586 slots, and the limit is 250000 — every slot is written into every save file, which would be about 2 MB. The largest are: big 1048576, pair 6, one 1"},
    };
    for (const Case& c : cases) {
        Game g;
        // First case: 249991 + 6 + 4 = 250001. Second: 1024 * 1024 = 1048576 plus the same 10
        // gives 1048586. The largest list takes three entries, and "one" is the first of the
        // single flags.
        g.flag("big", 3, c.rows, c.cols);
        g.flag("one", 4);
        Node* pair = g.flag("pair", 5, 3);
        pair->ofRecord() = "duo";
        Node* duo = g.add(N_RECORD, "duo", 6);
        duo->items = {mk(N_NAME, "x", 6), mk(N_NAME, "y", 6)};
        g.flag("two", 7);
        g.flag("grown", 8, 0)->grows = true;
        g.flag("three", 9);
        g.flag("four", 10);
        EXPECT_EQ(check(g), Lines{c.message});
        diagReset();
    }
    // 499 * 501 = 249999 slots plus "last" makes exactly 250000, which is allowed, so no message.
    Game under;
    under.flag("big", 3, 499, 501);
    under.flag("last", 4);
    EXPECT_EQ(check(under), Lines{});
    diagReset();

    // The list of the largest stops at 159 bytes, and never inside a character: here the
    // two-byte "ü" that would straddle the cut goes whole.
    std::string e, b(61, 'b'), u;
    // Each "é" and "ü" is two bytes in UTF-8, so e and u are 80 bytes each while b is 61.
    for (int i = 0; i < 40; i++) e += "é", u += "ü";
    Game wide;
    wide.flag(keep(e), 3, 200000);
    wide.flag(keep(b), 4, 30000);
    wide.flag(keep(u), 5, 20001);
    // 80 + 9 (" 200000, ") + 61 + 8 (" 30000, ") = 158 bytes; u's first two-byte "ü" would end at
    // 160, past the 159 cut, so the third entry is left out.
    std::string largest = e + " 200000, " + b + " 30000, ";
    ASSERT_EQ(largest.size(), 158u);
    EXPECT_EQ(check(wide), Lines{"queltac: g.quelta:3: this game declares 250001 slots, and the limit is 250000 — every slot is written into every save file, which would be about 488 KB. The largest are: " + largest});
}

// Series counts and flag shapes: 100 members pass and 101 fail, zero-member series fail with
// wording that depends on the kind, and a vehicle series of 50000 draws no message here.
TEST_F(CheckDecls, SeriesAndFlagShapes) {
    Game g;
    g.series(N_ENEMY, "wolves", 100, 3);
    g.series(N_ENEMY, "rats", 101, 4);  // not expanded: no members follow
    g.series(N_NPC, "nobody", 0, 5);
    g.series(N_NPC, "crowd", 5000000000LL, 6);
    g.series(N_VEHICLE, "fleet", 0, 7);
    g.series(N_VEHICLE, "armada", 50000, 8);
    Node* hall = g.prog->items[1];
    Node* bats = mk(N_ENEMY, "bats", 9);
    bats->shaped = true;
    hall->D().enemies.push_back(bats);
    // A row of 0 slots is refused, but "seen" with 0 slots and grows set is accepted; "score" as a
    // flag draws no message, while "turn" and "playervehicle" are reserved.
    g.flag("row", 10, 0);
    g.flag("grid", 11, 3, 0)->twoD = true;
    g.flag("seen", 12, 0)->grows = true;
    g.flag("turn", 13);
    g.flag("playervehicle", 14);
    g.flag("score", 15);
    EXPECT_EQ(check(g), (Lines{
        "queltac: g.quelta:4: series \"rats\" asks for 101; the limit is 100",
        "queltac: g.quelta:5: series \"nobody\" needs at least one person",
        "queltac: g.quelta:6: series \"crowd\" asks for 5000000000; the limit is 100",
        "queltac: g.quelta:7: vehicle \"fleet\" has no members — a series needs at least one",
        "queltac: g.quelta:9: \"bats\" is a series, so it belongs at top level and is placed with `spawn`",
        "queltac: g.quelta:10: flag \"row\" needs at least one slot",
        "queltac: g.quelta:11: flag \"grid\" needs at least one row and one column",
        "queltac: g.quelta:13: \"turn\" is a reserved identifier and cannot be used as a flag name",
        "queltac: g.quelta:14: \"playervehicle\" is a reserved identifier and cannot be used as a flag name",
    }));
}

// With no start at all, the message has no file or line.
TEST_F(CheckDecls, StartRoom) {
    Game none(false);
    EXPECT_EQ(check(none), Lines{"queltac: no \"start:\" room was declared"});
    diagReset();

    Game g(false);
    g.add(N_START, "nowhere", 1);
    g.add(N_START, "ship.deck", 2);  // the last one counts
    g.add(N_VEHICLE, "ship", 3)->D().entry = "ship.deck";
    g.add(N_ROOM, "ship.deck", 4)->D().hullOf = "ship";
    EXPECT_EQ(check(g), Lines{
        "queltac: g.quelta:4: room \"ship.deck\" is inside vehicle \"ship\", so it cannot be where the game starts — a game begins on the world map"});
    diagReset();

    Game lost(false);
    lost.add(N_START, "attic", 5);
    lost.add(N_ITEM, "attic", 6);
    EXPECT_EQ(check(lost), Lines{"queltac: g.quelta:5: start room \"attic\" was never declared"});
}

// Which kinds share a namespace, and that each duplicate is reported at its second declaration.
TEST_F(CheckDecls, NamespacesAndDuplicates) {
    Game g;
    g.add(N_ITEM, "hall", 3);  // a room and an item may share a name
    g.add(N_QUESTION, "hall", 4);
    g.add(N_ROOM, "hall", 5);
    g.add(N_VEHICLE, "cart", 6);
    g.add(N_ITEM, "cart", 7);
    g.add(N_VEHICLE, "cart", 8)->D().npcs = {mk(N_NPC, "ann", 8)};
    g.flag("f", 9);
    g.flag("f", 10);
    g.add(N_PROC, "p", 11);
    g.add(N_PROC, "p", 12);
    g.add(N_SCENE, "s", 13);
    g.add(N_SCENE, "s", 14);
    Node* cellar = g.add(N_ROOM, "cellar", 15);
    cellar->D().enemies = {mk(N_ENEMY, "rat", 16)};
    cellar->D().npcs = {mk(N_NPC, "ann", 17)};
    g.add(N_ENEMY, "rat", 18);
    g.series(N_ENEMY, "bat", 2, 19);  // the series is no creature of its own; its members are
    g.add(N_ENEMY, "bat#0", 19);
    g.add(N_ENEMY, "bat#1", 19);
    g.add(N_ON_TURN, "", 22);
    g.add(N_ON_TURN, "", 23);
    g.add(N_SEED, "", 24);
    g.add(N_SEED, "", 25);
    g.add(N_INTRO, "s", 26);
    g.add(N_INTRO, "s", 27);
    g.add(N_ON_DEATH, "", 28);
    g.add(N_ON_DEATH, "", 29);
    EXPECT_EQ(check(g), (Lines{
        "queltac: g.quelta:4: \"hall\" is already a room, and a room and a question are one kind of place and share one namespace",
        "queltac: g.quelta:5: room \"hall\" is declared more than once",
        "queltac: g.quelta:7: \"cart\" is already a vehicle, and an item and a vehicle are both things in a room and share one namespace",
        "queltac: g.quelta:8: vehicle \"cart\" is declared more than once",
        "queltac: g.quelta:10: flag \"f\" is declared more than once",
        "queltac: g.quelta:12: proc \"p\" is declared more than once",
        "queltac: g.quelta:14: scene \"s\" is declared more than once",
        "queltac: g.quelta:17: npc \"ann\" is declared more than once",
        "queltac: g.quelta:18: enemy \"rat\" is declared more than once",
        "queltac: g.quelta:23: \"on turn { ... }\" is declared more than once",
        "queltac: g.quelta:25: \"seed:\" is declared more than once",
        "queltac: g.quelta:27: \"intro:\" is declared more than once",
        "queltac: g.quelta:29: \"on death { ... }\" is declared more than once",
    }));
}

// Groups share a namespace with what they group, and each room may sit in one region at most.
TEST_F(CheckDecls, GroupsAndRegions) {
    Game g;
    g.add(N_ROOM, "yard", 3);
    g.add(N_QUESTION, "riddle", 4);
    g.add(N_VEHICLE, "boat", 5);
    g.add(N_ROOM, "boat", 6);  // a room may share a name with a vehicle
    g.add(N_VEHICLE, "cart", 7);
    g.add(N_ENEMY, "wolf", 8);
    g.add(N_GROUP, "wolf", 9);
    g.add(N_GROUP, "pack", 10);
    g.add(N_GROUP, "pack", 11);
    Node* north = g.add(N_REGION, "north", 12);
    north->items = {mk(N_NAME, "yard", 13), mk(N_NAME, "cart", 13), mk(N_NAME, "moon", 14),
                    mk(N_NAME, "yard", 15), mk(N_NAME, "boat", 15), mk(N_NAME, "riddle", 16)};
    Node* south = g.add(N_REGION, "south", 17);
    south->items = {mk(N_NAME, "riddle", 18), mk(N_NAME, "hall", 18)};
    g.add(N_REGION, "north", 19)->items = {mk(N_NAME, "hall", 20)};
    EXPECT_EQ(check(g), (Lines{
        "queltac: g.quelta:9: \"wolf\" is already the name of something else, and a group is named the same way its members are",
        "queltac: g.quelta:11: group \"pack\" is declared more than once",
        "queltac: g.quelta:13: \"cart\" is a vehicle, and a region names rooms — a vehicle's region is wherever it is parked, which \"regionof(roomof(cart))\" answers",
        "queltac: g.quelta:14: refers to undeclared room \"moon\"",
        "queltac: g.quelta:15: room \"yard\" is named twice in region \"north\"",
        "queltac: g.quelta:18: room \"riddle\" is already in region \"north\" — a room belongs to one region at most",
        "queltac: g.quelta:19: region \"north\" is declared more than once",
        "queltac: g.quelta:20: room \"hall\" is already in region \"south\" — a room belongs to one region at most",
    }));
}

// van has three guards with no else and both "sealed if" and "reaches out if"; ship has an else
// for reaching out, so its messages are only the sealed clash and those about a vehicle that has
// rooms of its own.
TEST_F(CheckDecls, VehicleRules) {
    Game g;
    Node* van = g.add(N_VEHICLE, "van", 3);
    van->D().boardsIf = num(1);
    van->D().movesIf = num(1);
    van->D().reachesOutIf = num(1);
    van->D().sealedIf = num(1);
    // ship has the hull room "ship.deck", so naming people and items "in the ship" is refused even
    // though ann and rope are declared.
    Node* ship = g.add(N_VEHICLE, "ship", 4);
    ship->D().entry = "ship.deck";
    ship->D().sealedIf = num(1);
    ship->D().reachesOutIf = num(1);
    ship->D().reachesOutElse = text("no");
    ship->D().npcNames = {"ann"};
    ship->D().itemNames = {"rope"};
    g.add(N_ROOM, "ship.deck", 5)->D().hullOf = "ship";
    Node* raft = g.add(N_VEHICLE, "raft", 6);
    raft->D().entry = "hall";
    // Entries are checked three ways: raft's is a room outside any hull, sub's is undeclared, and
    // tug's is another vehicle's hull room.
    Node* sub = g.add(N_VEHICLE, "sub", 7);
    sub->D().entry = "sub.hold";
    Node* tug = g.add(N_VEHICLE, "tug", 8);
    tug->D().entry = "ship.deck";
    Node* car = g.add(N_VEHICLE, "car", 9);
    car->D().parkedIn = "ship.deck";
    Node* hold = g.add(N_ROOM, "tug.hold", 10);
    hold->D().hullOf = "tug";
    hold->D().vehicles = {mk(N_VEHICLE, "bike", 11)};
    g.add(N_NPC, "ann", 12);
    g.add(N_ITEM, "rope", 13);
    EXPECT_EQ(check(g), (Lines{
        "queltac: g.quelta:3: vehicle \"van\" has \"boards if\" and no \"else\" — say what the player is told when they cannot get in",
        "queltac: g.quelta:3: vehicle \"van\" has \"moves if\" and no \"else\" — say what the player is told when it will not go",
        "queltac: g.quelta:3: vehicle \"van\" has \"reaches out if\" and no \"else\" — say what the player is told when they cannot reach out of it",
        "queltac: g.quelta:3: vehicle \"van\" is both \"sealed if\" and \"reaches out if\" — a hull nobody can see out of is one nobody can reach out of either",
        "queltac: g.quelta:4: vehicle \"ship\" is both \"sealed if\" and \"reaches out if\" — a hull nobody can see out of is one nobody can reach out of either",
        "queltac: g.quelta:4: vehicle \"ship\" declares rooms of its own, so \"sealed if\" has nothing to seal — a room that cannot be seen out of is \"dark if\", written on that room",
        "queltac: g.quelta:4: vehicle \"ship\" declares rooms of its own, so \"reaches out if\" is a fact about one of them — the player is standing in a room of the hull, not sitting in the hull, so write it on the room that can reach out",
        "queltac: g.quelta:4: vehicle \"ship\" declares rooms of its own, so somebody \"in the ship\" is in no particular part of her — put them in one of its rooms",
        "queltac: g.quelta:4: vehicle \"ship\" declares rooms of its own, so an item \"in the ship\" is in no particular part of her — put it in one of its rooms",
        "queltac: g.quelta:6: vehicle \"raft\" has `entry: hall`, and that room is not one of its own — boarding lands in a room the hull declares",
        "queltac: g.quelta:7: vehicle \"sub\" has `entry: sub.hold`, and no room of that name is declared",
        "queltac: g.quelta:8: vehicle \"tug\" has `entry: ship.deck`, and that room is not one of its own — boarding lands in a room the hull declares",
        "queltac: g.quelta:9: vehicle \"car\" stands in \"ship.deck\", which is inside vehicle \"ship\" — a vehicle cannot hold another vehicle, and a car on a ferry is not this version's answer",
        "queltac: g.quelta:11: vehicle \"bike\" stands in \"tug.hold\", which is inside vehicle \"tug\" — a vehicle cannot hold another vehicle, and a car on a ferry is not this version's answer",
    }));
}

// The members of a vehicle series are clones of one declaration: what they repeat is said
// once, under the names the author wrote (the series, and its rooms as "cab.cabin").
TEST_F(CheckDecls, VehicleSeriesMembersAreJudgedOnce) {
    // The series "cab" and its members cab#0 to cab#2 all set "boards if", yet the message appears
    // once under "cab", and member rooms are reported as "cab.cabin".
    Game g;
    Node* cab = g.series(N_VEHICLE, "cab", 3, 3);
    cab->D().boardsIf = num(1);
    for (int k = 0; k < 3; k++) {
        // Each member names "driver" and the undeclared "ghost", so "driver" is placed three times
        // and is reported once as placed in more than one place.
        Node* m = g.add(N_VEHICLE, keepf("cab#%d", k), 3);
        m->D().boardsIf = num(1);
        m->D().entry = keepf("cab#%d.cabin", k);
        m->D().npcNames = {"driver", "ghost"};
        Node* cabin = g.add(N_ROOM, keepf("cab#%d.cabin", k), 4);
        cabin->D().hullOf = keepf("cab#%d", k);
        cabin->D().controls = true;
        g.exit(cabin, "out", "street", 5);
        g.exit(cabin, "back", "hall", 5);
        cabin->D().itemNames = {"meter", "fare"};
        cabin->D().npcNames = {"ghost"};
        cabin->D().vehicles = {mk(N_VEHICLE, "bike", 4)};
    }
    g.add(N_NPC, "driver", 6);
    g.add(N_ITEM, "meter", 7)->D().title = text("a meter");
    g.add(N_START, "cab#2.cabin", 8);
    EXPECT_EQ(check(g), (Lines{
        "queltac: g.quelta:3: vehicle \"cab\" has \"boards if\" and no \"else\" — say what the player is told when they cannot get in",
        "queltac: g.quelta:3: vehicle \"cab\" declares rooms of its own, so somebody \"in the ship\" is in no particular part of her — put them in one of its rooms",
        "queltac: g.quelta:3: vehicle \"cab\" places npc \"ghost\", which is not declared",
        "queltac: g.quelta:3: npc \"driver\" is placed in more than one place",
        "queltac: g.quelta:4: vehicle \"bike\" stands in \"cab.cabin\", which is inside vehicle \"cab\" — a vehicle cannot hold another vehicle, and a car on a ferry is not this version's answer",
        "queltac: g.quelta:4: room \"cab.cabin\" references undeclared item \"fare\"",
        "queltac: g.quelta:4: room \"cab#2.cabin\" is inside vehicle \"cab#2\", so it cannot be where the game starts — a game begins on the world map",
        "queltac: g.quelta:4: room \"cab.cabin\" places npc \"ghost\", which is not declared",
        "queltac: g.quelta:5: room \"cab.cabin\" has an exit to undeclared room \"street\"",
        "queltac: g.quelta:5: room \"cab.cabin\" is inside vehicle \"cab\" and \"hall\" is not, so no way out leads from one to the other — the way off a hull is DISEMBARK",
    }));
    // Every hull holds a meter: several of it, so it is counted and has a plural.
    Node* meter = g.prog->items[g.prog->items.size() - 2];
    // The meter is the second to last declaration because the start was added after it; standing
    // in three hulls makes it counted, with the plural "meters" from "a meter".
    ASSERT_NE(meter->D().count, nullptr);
    EXPECT_EQ(meter->D().plural->text, "meters");
}

// Exits whose names are commands or verbs draw warnings, and exits into vehicles, into hull rooms,
// or between a hull and the map draw errors.
TEST_F(CheckDecls, ExitsAndHulls) {
    Game g;
    Node* hall = g.prog->items[1];
    g.exit(hall, "look", "yard", 3);
    g.exit(hall, "x", "yard", 4);
    g.exit(hall, "dance", "yard", 5);
    g.exit(hall, "z", "van", 6);
    g.exit(hall, "north", "moon", 7);
    g.exit(hall, "in", "ship.deck", 8);
    // With a target worked out at run time through dynPlace, the undeclared "room" draws no
    // message; neither does the block exit "maze" with an empty target.
    Node* dyn = g.exit(hall, "magic", "room", 9);
    dyn->dynPlace() = mk(N_NAME, "where", 9);
    Node* block = g.exit(hall, "maze", "", 9);
    block->d() = node_new(N_BLOCK);
    g.exit(hall, "east", "boat", 10);  // a room and a vehicle named alike: the room
    Node* yard = g.add(N_ROOM, "yard", 11);
    // "yard" sets three hull-only properties outside any hull, giving three messages plus the
    // missing else for "reaches out if".
    yard->D().controls = true;
    yard->D().seesOutIf = num(1);
    yard->D().reachesOutIf = num(1);
    g.add(N_VEHICLE, "van", 12);
    g.add(N_VEHICLE, "ship", 13)->D().entry = "ship.deck";
    Node* deck = g.add(N_ROOM, "ship.deck", 14);
    deck->D().hullOf = "ship";
    deck->D().controls = true;
    deck->D().reachesOutIf = num(1);
    deck->D().reachesOutElse = text("no");
    g.exit(deck, "down", "ship.hold", 15);
    g.exit(deck, "off", "yard", 16);
    g.exit(deck, "across", "raft.top", 17);
    g.add(N_ROOM, "ship.hold", 18)->D().hullOf = "ship";
    g.add(N_VEHICLE, "raft", 19)->D().entry = "raft.top";
    g.add(N_ROOM, "raft.top", 20)->D().hullOf = "raft";
    g.add(N_VEHICLE, "boat", 21);
    g.add(N_ROOM, "boat", 22);
    Node* dance = g.add(N_VERB, "dance", 23);
    dance->D().words = {"x"};
    EXPECT_EQ(check(g), (Lines{
        "queltac: g.quelta:3: warning: room \"hall\" has a way out called \"look\", and \"look\" is one of the engine's own commands — the word runs the command, so the way out is listed and cannot be walked by name; \"go look\" still walks it, and a verb of your own called \"look\" would take the word back",
        "queltac: g.quelta:4: warning: room \"hall\" has a way out called \"x\", and \"x\" is an alias of a verb this game declares — the word runs the verb, so the way out is listed and cannot be walked by name; \"go x\" still walks it",
        "queltac: g.quelta:5: warning: room \"hall\" has a way out called \"dance\", and \"dance\" is a verb this game declares — the word runs the verb, so the way out is listed and cannot be walked by name; \"go dance\" still walks it",
        "queltac: g.quelta:6: warning: room \"hall\" has a way out called \"z\", and \"z\" is one of the engine's own commands — the word runs the command, so the way out is listed and cannot be walked by name; \"go z\" still walks it, and a verb of your own called \"z\" would take the word back",
        "queltac: g.quelta:6: room \"hall\" has an exit to \"van\", which is a vehicle — a vehicle is a thing standing in a room rather than a place to go to, so write `board van` instead",
        "queltac: g.quelta:7: room \"hall\" has an exit to undeclared room \"moon\"",
        "queltac: g.quelta:8: \"ship.deck\" is inside vehicle \"ship\", so no way out of \"hall\" leads to it — the way aboard a hull is BOARD",
        "queltac: g.quelta:11: room \"yard\" is not inside a vehicle, so there is nothing for it to steer — \"controls:\" belongs to a room a hull declares",
        "queltac: g.quelta:11: room \"yard\" is not inside a vehicle, so there is nothing for it to see out of — \"sees out if\" belongs to a room a hull declares",
        "queltac: g.quelta:11: room \"yard\" is not inside a vehicle, so there is nothing for it to reach out of — \"reaches out if\" belongs to a room a hull declares",
        "queltac: g.quelta:11: room \"yard\" has \"reaches out if\" and no \"else\" — say what the player is told when they cannot reach out of it",
        "queltac: g.quelta:16: room \"ship.deck\" is inside vehicle \"ship\" and \"yard\" is not, so no way out leads from one to the other — the way off a hull is DISEMBARK",
        "queltac: g.quelta:17: room \"ship.deck\" is inside vehicle \"ship\" and \"raft.top\" is not, so no way out leads from one to the other — the way off a hull is DISEMBARK",
    }));
}

// Parameter names, placing of people, and verb words that clash with reserved words or with each
// other.
TEST_F(CheckDecls, ParametersPeopleAndVerbs) {
    Game g;
    g.add(N_STAT, "luck", 3);
    // "score" is refused as a parameter although a flag named "score" passes; "n" given three
    // times draws one message.
    g.add(N_PROC, "roll", 4)->D().params = {"score", "luck", "n", "n", "n", "playervehicle"};
    Node* hall = g.prog->items[1];
    hall->D().npcNames = {"guard", "crowd", "nobody", "ann"};
    hall->D().npcs = {mk(N_NPC, "ann", 5)};
    g.add(N_NPC, "guard", 6);
    g.series(N_NPC, "crowd", 4, 7);
    Node* bus = g.add(N_VEHICLE, "bus", 8);
    bus->D().npcNames = {"guard", "nobody"};
    Node* jump = g.add(N_VERB, "jump", 9);
    jump->D().words = {"leap", "quit", "leap"};
    Node* hop = g.add(N_VERB, "hop", 10);
    hop->D().words = {"jump", "exit"};
    g.add(N_VERB, "leap", 11);
    EXPECT_EQ(check(g), (Lines{
        "queltac: g.quelta:2: \"crowd\" is a series of 4, so it is placed one member at a time with `spawn crowd[i] in <room>`",
        "queltac: g.quelta:2: room \"hall\" places npc \"nobody\", which is not declared",
        "queltac: g.quelta:4: \"score\" is a reserved identifier and cannot be a parameter of \"roll\"",
        "queltac: g.quelta:4: \"luck\" is a stat, and a stat cannot be shadowed by a parameter — every \"luck\" in \"roll\" would read the stat",
        "queltac: g.quelta:4: \"n\" names two parameters of \"roll\"",
        "queltac: g.quelta:4: \"playervehicle\" is a reserved identifier and cannot be a parameter of \"roll\"",
        "queltac: g.quelta:8: npc \"guard\" is placed in more than one place",
        "queltac: g.quelta:8: vehicle \"bus\" places npc \"nobody\", which is not declared",
        "queltac: g.quelta:9: \"quit\" leaves the program rather than the story, so a verb of that name would never run — there is always a way to stop playing",
        "queltac: g.quelta:9: \"leap\" is defined by more than one verb",
        "queltac: g.quelta:10: \"jump\" is defined by more than one verb",
        "queltac: g.quelta:10: \"exit\" leaves the program rather than the story, so a verb of that name would never run — there is always a way to stop playing",
        "queltac: g.quelta:11: \"leap\" is defined by more than one verb",
    }));
}

// A large game built by hand. Run alone to time the checks: every lookup goes through
// tables built once, so this stays far below a second.
TEST_F(CheckDecls, ManyDeclarations) {
    // 8000 rooms in a ring, each exit pointing to the next with r7999 back to r0, every item named
    // in two rooms, and one region listing every room; the repeated room r7 is the only message.
    Game g;
    const int n = 8000;
    for (int i = 0; i < n; i++) {
        Node* r = g.add(N_ROOM, keepf("r%d", i), 10 + i);
        // Exits go into the room, so each pass adds six program items: room, item, npc, flag, stat
        // and verb.
        g.exit(r, "north", keepf("r%d", (i + 1) % n), 10 + i);
        r->D().itemNames = {keepf("i%d", i), keepf("i%d", (i + 1) % n)};
        r->D().npcNames = {keepf("p%d", i)};
        g.add(N_ITEM, keepf("i%d", i), 10 + i)->D().title = text("a brass key");
        g.add(N_NPC, keepf("p%d", i), 10 + i);
        g.flag(keepf("f%d", i), 10 + i);
        g.add(N_STAT, keepf("s%d", i), 10 + i);
        Node* v = g.add(N_VERB, keepf("v%d", i), 10 + i);
        v->D().words = {keepf("w%d", i)};
    }
    Node* reg = g.add(N_REGION, "all", 20000);
    for (int i = 0; i < n; i++) reg->items.push_back(mk(N_NAME, keepf("r%d", i), 20000));
    g.add(N_ROOM, "r7", 20001);
    EXPECT_EQ(check(g), Lines{"queltac: g.quelta:20001: room \"r7\" is declared more than once"});
    // Index 2 + 6 * 5 + 1 = 33 skips the start and hall, then five passes of six, landing on the
    // item of pass 5, i5, which stands in rooms r4 and r5.
    EXPECT_EQ(g.prog->items[2 + 6 * 5 + 1]->D().plural->text, "brass keys");
}

// "score" and "maxscore" are engine names but not reserved flag names, while "reply" and "roomof"
// are; the checks are case-sensitive, so "HP" and "Look" are not matched.
TEST(CheckNames, EngineNameLists) {
    for (Str n : {"hp", "score", "maxscore", "playervehicle", "exitopen", "carried_kinds"}) EXPECT_TRUE(isEngineName(n)) << n;
    for (Str n : {"hp", "playervehicle", "reply", "roomof"}) EXPECT_TRUE(isReservedFlagName(n)) << n;
    for (Str n : {"score", "maxscore", "lamp", "HP", ""}) EXPECT_FALSE(isReservedFlagName(n)) << n;
    EXPECT_EQ(engineNameList().size(), 23u);
    for (Str w : {"?", "look", "z", "x", "wield", "subjects"}) EXPECT_TRUE(isEngineCommand(w)) << w;
    for (Str w : {"north", "go", "dance", "Look"}) EXPECT_FALSE(isEngineCommand(w)) << w;
}

}  // namespace

// ---- On parsed games: the values the emitter reads, after the whole front end ----

#include <fstream>

#include "compiler/check.h"
#include "compiler/parser.h"
#include "compiler/passes.h"
#include "compiler/source.h"

namespace {

class CheckDeclsParsed : public ::testing::Test {
protected:
    // The parser, passes and source are reset too, and TearDown runs the same resets, so no parsed
    // state passes from one test to the next.
    void SetUp() override {
        diagReset();
        parserReset();
        passesReset();
        sourceReset();
    }
    void TearDown() override { SetUp(); }

    // Compiles the source up to the checks and returns the program.
    static Node* front(const std::string& source) {
        // One file per test, so that tests run side by side do not share it.
        std::string path = ::testing::TempDir() + "check_decls_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".quelta";
        // The temporary stream is closed at the end of this statement, so the whole source is on
        // disk before loadProgram reads it; binary mode writes the bytes unchanged.
        std::ofstream(path, std::ios::binary) << source;
        // Loads, runs the whole-game passes, then validates, in that order; any diagnostics are
        // left pending for the test to read with flushLines.
        Node* p = loadProgram(path);
        runWholeGamePasses(p);
        validate(p);
        return p;
    }
    // Searches only top-level declarations and returns the first match of kind and name, or null;
    // declarations written inside a room are not found.
    static Node* find(Node* p, NodeKind kind, Str name) {
        for (Node* d : p->items)
            if (d->kind == kind && d->name == name) return d;
        return nullptr;
    }
};

// The same filled values as the hand-built tests, after parsing: maxhp 15 gives hp 15, luck starts
// at its max of 10, and wit starts at 0 with max -1.
TEST_F(CheckDeclsParsed, FilledValues) {
    Node* p = front(R"(title: "Filled"
start: hall
player { maxhp: 15 attack: 2 }
stat luck { max: 10 }
stat wit { }
room hall "Hall" { item key item match item box }
room yard "Yard" { item key item match }
vehicle cab[2] "a cab" { room seat "Seat" { item knife } }
item key "a brass key" { }
item box "a box of candles" { contains: candle }
item candle "a candle" { }
item match "the match" { }
item knife "a knife" { }
item bread "some bread" { count: 2 plural: "loaves" }
)");
    EXPECT_EQ(flushLines(), std::vector<std::string>{});
    const Decl& player = find(p, N_PLAYER, "")->D();
    EXPECT_EQ(player.hpNum, 15);
    EXPECT_EQ(player.maxhpNum, 15);
    EXPECT_EQ(player.attackNum, 2);
    EXPECT_EQ(find(p, N_STAT, "luck")->D().startNum, 10);
    EXPECT_EQ(find(p, N_STAT, "wit")->D().startNum, 0);
    EXPECT_EQ(find(p, N_STAT, "wit")->D().maxNum, -1);
    struct Want {
        const char* item;
        const char* plural;  // null: not several
    } wants[] = {{"key", "brass keys"}, {"match", "matches"}, {"knife", "knives"}, {"box", nullptr}, {"candle", nullptr}, {"bread", "loaves"}};
    for (const Want& w : wants) {
        const Decl& it = find(p, N_ITEM, w.item)->D();
        if (!w.plural) {
            EXPECT_EQ(it.count, nullptr) << w.item;
            EXPECT_EQ(it.plural, nullptr) << w.item;
            continue;
        }
        ASSERT_NE(it.count, nullptr) << w.item;
        ASSERT_NE(it.plural, nullptr) << w.item;
        EXPECT_EQ(it.plural->kind, N_STRING) << w.item;
        EXPECT_EQ(it.plural->text, w.plural) << w.item;
    }
    // key stands in both hall and yard yet starts at 1, while bread keeps its given 2 and its
    // given plural "loaves".
    EXPECT_EQ(find(p, N_ITEM, "key")->D().count->number, 1);
    EXPECT_EQ(find(p, N_ITEM, "bread")->D().count->number, 2);
}

}  // namespace
