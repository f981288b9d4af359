// Declaration checks on hand-built trees: the messages of each family, and the values
// the checks fill in for the emitter (player hit points, stat starts, counts, plurals).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compiler/check/internal.h"
#include "compiler/diag.h"
#include "compiler/tree.h"

namespace {

Node* mk(NodeKind kind, Str name, int line) {
    Node* n = node_new(kind);
    n->name = name;
    n->line = line;
    n->file = "g.quelta";
    return n;
}

Node* text(const char* s) {
    Node* n = node_new(N_STRING);
    n->text = s;
    return n;
}

Node* num(double v) {
    Node* n = node_new(N_NUMBER);
    n->number = v;
    return n;
}

// A game under construction; by default it starts in room "hall".
struct Game {
    Node* prog = node_new(N_PROGRAM);
    explicit Game(bool withStart = true) {
        if (withStart) {
            add(N_START, "hall", 1);
            add(N_ROOM, "hall", 2);
        }
    }
    Node* add(NodeKind kind, Str name, int line) {
        Node* n = mk(kind, name, line);
        if (kind == N_ROOM || kind == N_QUESTION || kind == N_ITEM || kind == N_NPC || kind == N_ENEMY ||
            kind == N_VEHICLE)
            n->D().title = text("Something");
        prog->items.push_back(n);
        return n;
    }
    Node* exit(Node* room, Str way, Str to, int line) {
        Node* e = mk(N_EXIT, way, line);
        e->place = to;
        room->items.push_back(e);
        return e;
    }
    Node* series(NodeKind kind, Str name, long long len, int line) {
        Node* n = add(kind, name, line);
        n->shaped = true;
        n->folded = true;
        n->len = len;
        return n;
    }
    // A flag with slots (cols 0: a row; grows: a flag the game grows).
    Node* flag(Str name, int line, long long len = -1, long long cols = 0) {
        Node* f = add(N_FLAG, name, line);
        f->a = num(0);
        if (len >= 0) {
            f->shaped = true;
            f->folded = true;
            f->len = len;
            f->twoD = cols > 0;
            f->cols = cols;
        }
        return f;
    }
};

class CheckDecls : public ::testing::Test {
protected:
    void SetUp() override { diagReset(); }
    void TearDown() override {
        diagReset();
        zcFreeAll();
    }

    // Runs the declaration checks and returns what would be printed, one line each.
    static std::vector<std::string> check(Game& g) {
        checkDeclarations(g.prog);
        std::FILE* f = std::tmpfile();
        diagSetStream(f);
        diagFlush();
        diagSetStream(nullptr);
        std::rewind(f);
        std::vector<std::string> lines;
        char buf[2048];
        while (std::fgets(buf, sizeof buf, f)) {
            std::string line(buf);
            if (!line.empty() && line.back() == '\n') line.pop_back();
            lines.push_back(line);
        }
        std::fclose(f);
        return lines;
    }
};

using Lines = std::vector<std::string>;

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
    for (const Case& c : cases) {
        std::string out;
        ASSERT_TRUE(makePlural(c.title, out)) << c.title;
        EXPECT_EQ(out, c.plural) << c.title;
    }
    std::string out;
    EXPECT_FALSE(makePlural("  the ", out));
    EXPECT_FALSE(makePlural("", out));
}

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
        diagReset();
    }
}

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

TEST_F(CheckDecls, ItemsNamedInSeveralPlacesAreCountedAndGetAPlural) {
    Game g;
    Node* cellar = g.add(N_ROOM, "cellar", 3);
    cellar->D().itemNames = {"key", "coin", "box"};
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
    g.prog->items[1]->D().itemNames.push_back("sack");
    cellar->D().itemNames.push_back("sack");

    EXPECT_EQ(check(g), (Lines{
        "queltac: g.quelta:6: item \"box\" is placed 2 times and is a container — a second one would have to hold the same things the first does",
        "queltac: g.quelta:6: item \"coin\" starts both in room \"cellar\" and inside \"box\"",
        "queltac: g.quelta:8: item \"ring\" can be several and its title is worked out while the game runs, so the plural cannot be — give it a \"plural:\"",
        "queltac: g.quelta:9: item \"gem\" cannot start with -2 of it",
    }));
    ASSERT_NE(key->D().count, nullptr);
    EXPECT_EQ(key->D().count->kind, N_NUMBER);
    EXPECT_EQ(key->D().count->number, 1);
    ASSERT_NE(key->D().plural, nullptr);
    EXPECT_EQ(key->D().plural->text, "brass keys");
    EXPECT_EQ(coin->D().count->number, 1);  // a room and a container
    EXPECT_EQ(coin->D().plural->text, "coins");
    EXPECT_EQ(box->D().count, nullptr);
    EXPECT_EQ(sack->D().count, nullptr);  // contains: of its own, even empty
    EXPECT_EQ(ring->D().plural, nullptr);
    EXPECT_EQ(gem->D().plural->text, "gems");
}

TEST_F(CheckDecls, ItemRules) {
    Game g;
    Node* hall = g.prog->items[1];
    hall->D().itemNames = {"lamp", "ghost", "ghost"};
    Node* chest = g.add(N_ITEM, "chest", 3);
    chest->D().container = true;
    chest->D().contents = {"lamp", "ghost", "chest", "purse"};
    chest->D().count = num(2);
    Node* purse = g.add(N_ITEM, "purse", 4);
    purse->D().container = true;
    purse->D().contents = {"chest", "lamp"};
    Node* lamp = g.add(N_ITEM, "lamp", 5);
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
        g.flag("big", 3, c.rows, c.cols);
        g.flag("one", 4);
        Node* pair = g.flag("pair", 5, 3);
        pair->ofRecord = "duo";
        Node* duo = g.add(N_RECORD, "duo", 6);
        duo->items = {mk(N_NAME, "x", 6), mk(N_NAME, "y", 6)};
        g.flag("two", 7);
        g.flag("grown", 8, 0)->grows = true;
        g.flag("three", 9);
        g.flag("four", 10);
        EXPECT_EQ(check(g), Lines{c.message});
        diagReset();
    }
    Game under;
    under.flag("big", 3, 499, 501);
    under.flag("last", 4);
    EXPECT_EQ(check(under), Lines{});
}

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

}  // namespace
