// Saving and restoring a compiled game in process: the exact file, what a restore
// changes, files that must be refused without a change, and the round trip of many
// states (save, restore into a fresh run, save again: the same bytes).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <regex>
#include <tuple>

#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/save/save.h"
#include "player/world/engine.h"
#include "tests/roundtrip/compile.h"

using namespace qtest;

namespace {

// A small game that uses each part of the language a save must carry: player numbers, a stat,
// flags of every shape, items with counts, contents, uses and damage, people, creatures, vehicles
// with rooms inside, a question, a region, and things that start nowhere.
const char* kKeep = R"(title: "The Keep"
start: hall
player {
  hp: 30
  maxhp: 40
  attack: 4
  defense: 1
  score: 2
  maxscore: 100
}
stat luck {
  max: 10
  start: 3
}
flag plain = 1
flag words = "hello"
flag row[3] = 0
flag grid[2][3] = false
flag log[] = ""
flag web[][] = 0
flag pairs[] = [0, 0]
room hall "The Hall" {
  description: "A hall."
  exit north -> yard
  exit east -> riddle
  item lamp
  item coin
  item box
  item sword
  npc guard "a guard" { }
  enemy rat "a rat" {
    hp: 3
    attack: 1
    defense: 0
  }
  vehicle cart "a handcart" { }
}
room yard "The Yard" {
  exit south -> hall
  item chest
  vehicle ferry "a ferry" {
    room deck "The deck" {
      controls: true
      exit down -> hold
    }
    room hold "The hold" {
      exit up -> deck
    }
  }
}
question riddle "A riddle" {
  description: "What walks on four legs?"
  on answer {
    print "Maybe."
  }
}
region keep {
  hall, yard
}
item lamp "a lamp" { }
item coin "a coin" {
  count: 2
  plural: "coins"
}
item box "a box" {
  contains: gem
}
item chest "a chest" {
  open: false
  contains: ring
}
item gem "a gem" { }
item ring "a ring" { }
item sword "a sword" {
  weapon: true
  damage: 3
  uses: 5
  empty: "Blunt."
}
item shield "a shield" {
  armor: true
  defense: 2
}
npc sage "the sage" { }
enemy ghost "a ghost" {
  hp: 4
}
)";

// The file with the seconds of play taken out, which no two runs need agree on.
std::string withoutElapsed(std::string text) {
    // Built once and shared by every call; the fixed 0 lets two files made at different moments
    // compare equal byte for byte.
    static const std::regex elapsed("\"elapsed\":[0-9]+");
    return std::regex_replace(text, elapsed, "\"elapsed\":0");
}

// The compiled game is shared by the whole suite, but each test gets its own world, started in
// SetUp and freed in TearDown, so no state leaks between tests.
class Save : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        // release() takes the game out of the returned owner so game_ holds it for the whole
        // suite; TearDownTestSuite frees it with gameFree.
        game_ = compileAndLoad(kKeep, &error).release();
        // A failed compile leaves game_ null; the check in SetUp then fails each test instead of
        // letting it touch a null game.
        ASSERT_NE(game_, nullptr) << error;
    }
    static void TearDownTestSuite() {
        gameFree(game_);
        game_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(game_, nullptr);
        // The world functions work on the globals G and W, so G must be set before worldInit.
        G = game_;
        queltaCaptureBegin();
        worldInit(G);
        worldStart();
    }
    void TearDown() override {
        // W is checked because a SetUp that failed before worldInit leaves no world to free.
        if (W) worldFree();
        queltaCaptureEnd();
        G = nullptr;
    }
    // A new run of the same game, as a player who starts it again has it.
    static void freshRun() {
        // Same order as SetUp: free, init on the same game, start. Restoring into this proves a
        // file carries everything needed, not only what differs from the old world.
        worldFree();
        worldInit(G);
        worldStart();
    }
    // Raw worldSaveJSON output still holds real elapsed seconds; use it when the text is to be
    // loaded, and this when texts are compared.
    static std::string saved() { return withoutElapsed(worldSaveJSON()); }

    // at() throws on a name the game lacks, so a mistyped name fails the test loudly instead of
    // yielding a wrong index.
    static int32_t room(const char* n) { return static_cast<int32_t>(G->roomIndex.at(n)); }
    static int32_t item(const char* n) { return static_cast<int32_t>(G->itemIndex.at(n)); }
    static int32_t npc(const char* n) { return static_cast<int32_t>(G->npcIndex.at(n)); }
    static int32_t enemy(const char* n) { return static_cast<int32_t>(G->enemyIndex.at(n)); }
    static int32_t vehicle(const char* n) { return static_cast<int32_t>(G->vehicleIndexOf.at(n)); }
    // Linear search by name; an unknown name throws with that name as the message.
    static FlagState& flag(const char* n) {
        for (FlagState& f : W->flags)
            if (std::string_view(f.name) == n) return f;
        throw std::runtime_error(n);
    }
    // Grows a growing flag by one step, as the game's "grow" does.
    static void grow(FlagState& f) {
        if (f.shape == 3) {
            // Only the first slotCount slots are copied, because slots can be longer than the
            // count: an empty growing flag keeps a spare slot 0 with slotCount 0, and growing it
            // must yield exactly [initial] with count 1.
            std::vector<Value> slots(f.slots.begin(), f.slots.begin() + f.slotCount);
            slots.push_back(f.initial);
            f.slots = std::move(slots);
            f.slotCount++;
        } else if (f.shape == 4) {
            // Grows an s by s table to t by t, t = s + 1, new cells holding f.initial. With s = 2,
            // t = 3: old cell (1, 2) at 1*2+2 = 4 moves to 1*3+2 = 5. From s = 0 the loops do
            // nothing and one cell is made.
            int32_t s = f.columns, t = s + 1;
            std::vector<Value> slots(static_cast<size_t>(t * t), f.initial);
            for (int32_t r = 0; r < s; r++)
                for (int32_t c = 0; c < s; c++) slots[static_cast<size_t>(r * t + c)] = f.slots[static_cast<size_t>(r * s + c)];
            f.slots = std::move(slots);
            f.slotCount = t * t;
            f.columns = t;
        }
    }

    static Game* game_;
};
Game* Save::game_ = nullptr;

// Every reverse index agrees with the lists it indexes.
void expectIndexesMatchLists() {
    using Key = std::tuple<int, int32_t, int32_t>;
    // Keys are (kind, place, id). Items use their own place kind, people add 10 and creatures 20,
    // so the three kinds never share a key in one map.
    std::map<Key, int> fromLists, fromIndex;
    // Counts each entry, so an id listed twice in one place must be held twice (times 2) in the
    // reverse index.
    auto count = [&](int kind, int32_t place, const PlaceList& list) {
        for (int32_t x : list) fromLists[{kind, place, x}]++;
    };
    // The inventory has no place number and is keyed with -1.
    count(AT_INVENTORY, -1, W->inventory);
    for (size_t r = 0; r < G->rooms.size(); r++) {
        count(AT_ROOM, static_cast<int32_t>(r), W->roomItems[r]);
        count(10 + PlaceRef::ROOM, static_cast<int32_t>(r), W->roomNpcs[r]);
        count(20 + PlaceRef::ROOM, static_cast<int32_t>(r), W->roomEnemies[r]);
    }
    for (size_t c = 0; c < G->items.size(); c++) count(AT_CONTAINER, static_cast<int32_t>(c), W->contents[c]);
    for (size_t v = 0; v < G->vehicles.size(); v++) {
        count(AT_VEHICLE, static_cast<int32_t>(v), W->vehicleItems[v]);
        count(10 + PlaceRef::VEHICLE, static_cast<int32_t>(v), W->vehicleNpcs[v]);
        count(20 + PlaceRef::VEHICLE, static_cast<int32_t>(v), W->vehicleEnemies[v]);
    }
    // The reverse side sums times over every holding of every item, person and creature; the two
    // maps must match key for key and count for count.
    for (size_t i = 0; i < G->items.size(); i++)
        for (const Holding& h : itemHoldings(static_cast<int32_t>(i)))
            fromIndex[{h.where, h.place, static_cast<int32_t>(i)}] += h.times;
    for (size_t p = 0; p < G->npcs.size(); p++)
        for (const Holding& h : castHoldings(false, static_cast<int32_t>(p)))
            fromIndex[{10 + h.where, h.place, static_cast<int32_t>(p)}] += h.times;
    for (size_t e = 0; e < G->enemies.size(); e++)
        for (const Holding& h : castHoldings(true, static_cast<int32_t>(e)))
            fromIndex[{20 + h.where, h.place, static_cast<int32_t>(e)}] += h.times;
    EXPECT_EQ(fromLists, fromIndex);
    // Each parked vehicle must also appear in the list of vehicles standing in its room; a vehicle
    // at a negative place is parked nowhere and is skipped.
    for (size_t v = 0; v < G->vehicles.size(); v++) {
        int32_t at = W->vehicleAt[v];
        if (at >= 0) {
            const IdList& here = W->vehicleAt.standingIn(at);
            EXPECT_NE(std::find(here.begin(), here.end(), static_cast<int32_t>(v)), here.end());
        }
    }
}

TEST_F(Save, TheFileOfAKnownState) {
    int32_t coin = item("coin"), hall = room("hall");
    // Moves one of the hall's two coins; the file then records the count split as {"":1,"hall":1}.
    moveStack(AT_ROOM, hall, AT_INVENTORY, -1, coin, 1);
    itemListRemoveOne(AT_ROOM, hall, item("sword"));
    itemListAdd(AT_INVENTORY, -1, item("sword"));
    // Equipping the sword and setting the flag beside its damage override makes the file carry
    // itemProps with damage 2.5; the defense side is left unset, so no defense entry appears.
    W->equippedWeapon = item("sword");
    W->itemUses[static_cast<size_t>(item("sword"))] = 4;
    W->damageOverride[static_cast<size_t>(item("sword"))] = 2.5;
    W->damageOverridden[static_cast<size_t>(item("sword"))] = 1;
    W->openItems[static_cast<size_t>(item("chest"))] = 1;
    moveNpc(npc("sage"), PlaceRef::vehicle(vehicle("cart")));
    // Closing a declared exit lands in exitShut; opening a new one lands in exitAdded as a flat
    // pair of direction then target room.
    exitClose(hall, "east");
    exitOpen(hall, "down", room("ferry.hold"));
    W->turn = 12;
    // The largest uint32 value, so the file must write rngState as a whole number without sign
    // trouble or an exponent.
    W->rngState = 4294967295u;
    g_askedFrom = hall;
    // A real 3 is written as {"r":3}, unlike a plain number, so its kind survives; row shows the
    // same split, whole 1e20 written as 100000000000000000000 and real 1e20 as {"r":1e+20}.
    flag("plain").slots[0] = vreal(3);
    flag("words").slots[0] = vstr("a\t\"b\x01");
    flag("row").slots[0] = vnum(3);
    flag("row").slots[1] = vnum(1e20);
    flag("row").slots[2] = vreal(1e20);
    Value list = vlist();
    vlist_push(list, vnum(0.5));
    vlist_push(list, vbool(1));
    // The expected file writes infinity as 1e999 and NaN as {"r":"NaN"}, forms a JSON reader can
    // hold; slot 4 of the 2 by 3 grid is row 1, column 1.
    vlist_push(list, vnum(INFINITY));
    vlist_push(list, vnum(NAN));
    flag("grid").slots[4] = std::move(list);
    grow(flag("log"));
    flag("log").slots[0] = vstr("first");
    W->enemies[static_cast<size_t>(enemy("rat"))].hp = 1;
    // luck is the game's only stat, so it sits at index 0.
    W->stats[0] = 7;

    // The expected bytes fix the order of every key. The question riddle is listed among the
    // rooms, the ferry's inner rooms are named ferry.deck and ferry.hold, no vehicle is entered
    // ("inVehicle":""), no armor is worn (null) and the untouched growing flags are empty lists.
    EXPECT_EQ(saved(),
              R"({"gameTitle":"The Keep","currentRoom":"hall","askedFrom":"hall","turn":12,"elapsed":0,)"
              R"("rngState":4294967295,"finished":false,"vehicleAt":{"cart":"hall","ferry":"yard"},)"
              R"("vehicleItems":{},"vehicleNpcs":{"cart":["sage"]},"vehicleEnemies":{},"inVehicle":"",)"
              R"("inventory":["coin","sword"],"askedTopics":[],"helpHidden":[],"helpShown":[],)"
              R"("player":{"hp":30,"maxHp":40,"attack":4,"defense":1,"score":2,"maxScore":100},)"
              R"("equippedWeapon":"sword","equippedArmor":null,"stats":{"luck":7},"statMaxes":{"luck":10},)"
              R"("flags":{"plain":{"r":3},"words":"a\t\"b\u0001","row":[3,100000000000000000000,{"r":1e+20}],)"
              R"("grid":[false,false,false,false,[0.5,true,1e999,{"r":"NaN"}],false],"log":["first"],"web":[],)"
              R"("pairs":[]},"roomItems":{"hall":["lamp","coin","box"],"yard":["chest"],"ferry.deck":[],)"
              R"("ferry.hold":[],"riddle":[]},"roomEnemies":{"hall":["rat"],"yard":[],"ferry.deck":[],)"
              R"("ferry.hold":[],"riddle":[]},"roomNpcs":{"hall":["guard"],"yard":[],"ferry.deck":[],)"
              R"("ferry.hold":[],"riddle":[]},"exitAdded":{"hall":["down","ferry.hold"],"yard":[],)"
              R"("ferry.deck":[],"ferry.hold":[],"riddle":[]},"exitShut":{"hall":["east"],"yard":[],)"
              R"("ferry.deck":[],"ferry.hold":[],"riddle":[]},"openItems":{"chest":true},)"
              R"("itemCounts":{"coin":{"":1,"hall":1}},"itemProps":{"sword":{"damage":2.5}},)"
              R"("itemUses":{"sword":4},"contents":{"box":["gem"],"chest":["ring"]},)"
              R"("enemies":{"rat":{"hp":1,"maxHp":3,"attack":1,"defense":0,"title":"a rat"}}})");
}

TEST_F(Save, FlagValuesKeepTheirKindThroughARestore) {
    flag("plain").slots[0] = vreal(3);
    // Built with std::string(1, '\0') because a literal would end at the zero byte; the file must
    // carry an embedded zero and UTF-8 bytes intact.
    flag("words").slots[0] = vstr("tab\tquote\"one\x01nul" + std::string(1, '\0') + "\xc3\xa9");
    flag("row").slots[0] = vnum(1e20);
    flag("row").slots[1] = vnum(NAN);
    flag("row").slots[2] = vnum(-INFINITY);
    // Raw text including elapsed, because it is loaded, not compared.
    std::string text = worldSaveJSON();
    freshRun();
    ASSERT_EQ(worldLoadJSON(text), 1);
    const Value& plain = flag("plain").slots[0];
    EXPECT_EQ(plain.num(), 3);
    EXPECT_TRUE(plain.isReal());
    EXPECT_EQ(flag("words").slots[0].str(), "tab\tquote\"one\x01nul" + std::string(1, '\0') + "\xc3\xa9");
    EXPECT_EQ(flag("row").slots[0].num(), 1e20);
    EXPECT_FALSE(flag("row").slots[0].isReal());
    EXPECT_TRUE(std::isnan(flag("row").slots[1].num()));
    EXPECT_EQ(flag("row").slots[2].num(), -INFINITY);

    // The reader's own forms: a fraction or exponent in the text marks a number real,
    // {"r": n} is a real n, null and objects without "r" are 0.
    ASSERT_EQ(worldLoadJSON(R"({"flags":{"row":[3.0,3,{"r":2}],"plain":null,"words":{"x":1}}})"), 1);
    EXPECT_TRUE(flag("row").slots[0].isReal());
    EXPECT_FALSE(flag("row").slots[1].isReal());
    EXPECT_TRUE(flag("row").slots[2].isReal());
    // Both a null and an object lacking "r" come back as the number 0, not as an error.
    EXPECT_EQ(flag("plain").slots[0].kind(), V_NUM);
    EXPECT_EQ(flag("words").slots[0].kind(), V_NUM);
    EXPECT_EQ(flag("words").slots[0].num(), 0);
}

TEST_F(Save, FlagShapes) {
    // A fixed row takes as many elements as it has slots; the rest keep their values.
    flag("row").slots[2] = vnum(9);
    // grid is 2 by 3 and keeps 6 slots though 8 values are given, and row keeps slot 2 at 9
    // because only one value came for it: fixed shapes never change size on load.
    ASSERT_EQ(worldLoadJSON(R"({"flags":{"row":[1],"grid":[true,true,true,true,true,true,true,true]}})"), 1);
    EXPECT_EQ(flag("row").slots[0].num(), 1);
    EXPECT_EQ(flag("row").slots[2].num(), 9);
    EXPECT_EQ(flag("grid").slotCount, 6);
    // A one-value flag takes a whole list; any value but a list sets slot 0 of a row.
    ASSERT_EQ(worldLoadJSON(R"({"flags":{"plain":[1,2],"row":"x"}})"), 1);
    EXPECT_EQ(vlist_count(flag("plain").slots[0]), 2);
    EXPECT_EQ(flag("row").slots[0].str(), "x");

    // Growing flags are rebuilt to the saved size, well beyond a thousand slots, up to the
    // most growing could make; a growing table to the largest square.
    std::string big = "[";
    // Builds ["0","1",...,"4999"].
    for (int i = 0; i < 5000; i++) big += (i ? ",\"" : "\"") + std::to_string(i) + "\"";
    big += "]";
    ASSERT_EQ(worldLoadJSON(R"({"flags":{"log":)" + big + R"(,"web":[1,2,3,4,5,6,7,8,9,10]}})"), 1);
    EXPECT_EQ(flag("log").slotCount, 5000);
    EXPECT_EQ(flag("log").slots[4999].str(), "4999");
    // Ten values for a growing table give the largest square that fits: 3 by 3 = 9 slots, with
    // value 9 at slot 8 (row 2, column 2); the tenth value is dropped.
    EXPECT_EQ(flag("web").slotCount, 9);
    EXPECT_EQ(flag("web").columns, 3);
    EXPECT_EQ(flag("web").slots[8].num(), 9);
    std::string pairs = "[";
    // 130000 elements of 7; the test expects the count to stop at 125000 slots.
    for (int i = 0; i < 130000; i++) pairs += i ? ",7" : "7";
    pairs += ']';
    ASSERT_EQ(worldLoadJSON(R"({"flags":{"pairs":)" + pairs + "}}"), 1);
    EXPECT_EQ(flag("pairs").slotCount, 125000);  // each slot holds a list of two
    // Empty lists shrink growing flags back to nothing, columns included.
    ASSERT_EQ(worldLoadJSON(R"({"flags":{"log":[],"web":[]}})"), 1);
    EXPECT_EQ(flag("log").slotCount, 0);
    EXPECT_EQ(flag("web").slotCount, 0);
    EXPECT_EQ(flag("web").columns, 0);
    EXPECT_EQ(flag("log").slots.size(), 1u);  // the spare slot 0 of an empty flag
}

TEST_F(Save, AnEmptyObjectRestoresAndChangesOnlyWhatIsAlwaysReset) {
    // Sets the three fields a restore resets whatever the file says, puts currentRegion out of
    // step with the current room, and moves the elapsed base and turn away from their start.
    W->inVehicle = vehicle("cart");
    W->damageOverridden[static_cast<size_t>(item("sword"))] = 1;
    W->defenseOverridden[static_cast<size_t>(item("shield"))] = 1;
    W->currentRegion = -1;
    W->elapsedBase = 500;
    W->turn = 3;
    std::string before = saved();
    // "{}" is a well-formed file naming nothing, and it is accepted.
    ASSERT_EQ(worldLoadJSON("{}"), 1);
    EXPECT_EQ(W->inVehicle, -1);
    EXPECT_EQ(W->damageOverridden[static_cast<size_t>(item("sword"))], 0);
    EXPECT_EQ(W->defenseOverridden[static_cast<size_t>(item("shield"))], 0);
    // The region is worked out again from where the player stands, hall, which lies in keep,
    // instead of keeping the -1 set above.
    EXPECT_EQ(W->currentRegion, static_cast<int32_t>(G->regionIndex.at("keep")));
    // The 500 of elapsedBase does not survive a restore of a file with no elapsed value; the bound
    // leaves room for a slow test.
    EXPECT_LT(worldElapsed(), 5);
    // Fields the file does not name keep their values.
    EXPECT_EQ(W->turn, 3);
    // Put back the three, and the rest is as it was.
    W->inVehicle = vehicle("cart");
    W->damageOverridden[static_cast<size_t>(item("sword"))] = 1;
    W->defenseOverridden[static_cast<size_t>(item("shield"))] = 1;
    // saved() strips elapsed, and the region is not a field of the file, so once the three are set
    // back the bytes are the same.
    EXPECT_EQ(saved(), before);
}

TEST_F(Save, CountsAndListsAreRestoredAsTheFileHasThem) {
    int32_t coin = item("coin"), hall = room("hall"), yard = room("yard");
    // The counts of an item in the file replace all of its counts; lists are not touched.
    ASSERT_EQ(worldLoadJSON(R"({"itemCounts":{"coin":{"":5,"yard":2,"box":1,"yard":9,"nowhere":3}}})"), 1);
    EXPECT_EQ(itemCount(coin), 5);
    EXPECT_EQ(itemCountAt(AT_ROOM, hall, coin), 0);
    EXPECT_EQ(itemCountAt(AT_ROOM, yard, coin), 2);  // the first entry for a place counts
    EXPECT_EQ(itemCountAt(AT_CONTAINER, item("box"), coin), 1);
    // Counts and list membership are kept apart: the coin is still listed loose in the hall and
    // missing from the inventory, though the inventory count "" is 5.
    EXPECT_TRUE(itemLooseIn(coin, hall));
    EXPECT_FALSE(carrying(coin));
    // Lists keep their order and repeats; people and creatures stand where the file says.
    ASSERT_EQ(worldLoadJSON(R"({"inventory":["lamp","gem","lamp",7],"roomNpcs":{"yard":["sage","guard"]},)"
                            R"("roomEnemies":{"hall":[]},"vehicleEnemies":{"cart":["ghost"]},"vehicleAt":{"ferry":"hall"},)"
                            R"("contents":{"box":[],"lamp":["ring"]},"inVehicle":"ferry","currentRoom":"ferry.deck"})"),
              1);
    // The 7 is not a name and is skipped; the repeated lamp stays twice, in file order.
    EXPECT_EQ(W->inventory.ids(), (IdList{item("lamp"), item("gem"), item("lamp")}));
    EXPECT_EQ(castListAt(PlaceRef::room(yard), false)->ids(), (IdList{npc("sage"), npc("guard")}));
    // An empty list in the file empties that place; the rat is gone from the hall.
    EXPECT_TRUE(castListAt(PlaceRef::room(hall), true)->empty());
    EXPECT_EQ(castListAt(PlaceRef::vehicle(vehicle("cart")), true)->ids(), IdList{enemy("ghost")});
    EXPECT_EQ(W->vehicleAt[static_cast<size_t>(vehicle("ferry"))], hall);
    EXPECT_EQ(W->vehicleAt[static_cast<size_t>(vehicle("cart"))], -1);  // absent from vehicleAt: nowhere
    EXPECT_TRUE(itemListAt(AT_CONTAINER, item("box"))->empty());
    EXPECT_TRUE(itemListAt(AT_CONTAINER, item("lamp"))->empty());  // not a container: passed over
    EXPECT_EQ(W->inVehicle, vehicle("ferry"));
    EXPECT_EQ(W->currentRegion, static_cast<int32_t>(G->regionIndex.at("keep")));  // where the ferry stands
    expectIndexesMatchLists();
    // Restoring the exits reopens the added ones, which come off the shut list.
    ASSERT_EQ(worldLoadJSON(R"({"exitShut":{"hall":["north","east"]},"exitAdded":{"hall":["north","yard","odd"]}})"), 1);
    EXPECT_EQ(addedExitTarget(hall, "north"), yard);
    EXPECT_FALSE(exitIsShut(hall, "north"));
    EXPECT_TRUE(exitIsShut(hall, "east"));
    EXPECT_EQ(W->exitAdded[static_cast<size_t>(hall)].size(), 1u);
}

TEST_F(Save, RefusedFilesChangeNothing) {
    // turn and the sage's place are changed first, so a refused file that half applied would show
    // up in saved().
    W->turn = 5;
    moveNpc(npc("sage"), PlaceRef::room(room("yard")));
    std::string before = saved();
    std::string deep(100000, '[');
    struct Case {
        std::string text;
        int result;
    };
    const Case cases[] = {
        {"", 0},
        {"   ", 0},
        {"{} x", 0},
        {"[]", 0},
        {"\"save\"", 0},
        {R"({"turn":1)", 0},
        {R"({"turn":1,"flags":{"plain":)" + deep + "}}", 0},
        {R"({"turn":1,"flags":{"plain":)" + std::string(10000, '7') + "}}", 0},
        {R"({"gameTitle":"Another Game","turn":1})", -1},
        {R"({"turn":1,"currentRoom":"nowhere"})", -1},
        {R"({"turn":1,"currentRoom":7})", -1},
        {R"({"turn":1,"askedFrom":"nowhere"})", -1},
        {R"({"turn":1,"inventory":["lamp","nothing"]})", -1},
        {R"({"turn":1,"roomItems":{"hall":["lamp"],"yard":["nothing"]}})", -1},
        {R"({"turn":1,"roomNpcs":{"hall":["rat"]}})", -1},  // a creature is not a person
        {R"({"turn":1,"roomEnemies":{"hall":["guard"]}})", -1},
        {R"({"turn":1,"vehicleAt":{"cart":"nowhere"}})", -1},
        {R"({"turn":1,"vehicleItems":{"cart":["nothing"]}})", -1},
        {R"({"turn":1,"equippedWeapon":"nothing"})", -1},
        {R"({"turn":1,"exitAdded":{"hall":["up","nowhere"]}})", -1},
        {R"({"turn":1,"contents":{"box":["nothing"]}})", -1},
    };
    for (const Case& c : cases) {
        // Only the first 80 characters, since the deep and long cases run to 100000.
        SCOPED_TRACE(c.text.substr(0, 80));
        std::optional<std::string> title;
        EXPECT_EQ(worldLoadJSON(c.text, &title), c.result);
        // In these cases the title is filled only for the file of another game.
        EXPECT_EQ(title.has_value(), c.text.find("Another") != std::string::npos);
        // Every refusal is all or nothing: the turn of 1 at the front of each file never lands.
        EXPECT_EQ(saved(), before);
    }
    std::optional<std::string> title;
    // 300 'a' and a two-byte é give a title cut to 255 bytes, all 'a'.
    EXPECT_EQ(worldLoadJSON(R"({"gameTitle":")" + std::string(300, 'a') + "\xc3\xa9\"}", &title), -1);
    EXPECT_EQ(*title, std::string(255, 'a'));
    // 254 'a' plus the two bytes of é would be 256, so the cut falls before the é, at 254.
    EXPECT_EQ(worldLoadJSON("{\"gameTitle\":\"" + std::string(254, 'a') + "\xc3\xa9\"}", &title), -1);
    EXPECT_EQ(*title, std::string(254, 'a'));  // not cut inside a character
}

TEST_F(Save, CutAndFlippedFilesAreRefusedOrRestoredInFull) {
    moveStack(AT_ROOM, room("hall"), AT_INVENTORY, -1, item("coin"), 1);
    grow(flag("web"));
    std::string good = worldSaveJSON();
    std::string before = saved();
    // Every proper prefix is refused.
    for (size_t n = 0; n < good.size(); n++) ASSERT_EQ(worldLoadJSON(good.substr(0, n)), 0) << n;
    EXPECT_EQ(saved(), before);
    // Each flipped bit gives a refusal that changes nothing or a restore that a save
    // and a restore into a fresh run then reproduce exactly.
    std::mt19937 rng(11);
    for (int k = 0; k < 3000; k++) {
        std::string bad = good;
        size_t at = rng() % bad.size();
        bad[at] = static_cast<char>(bad[at] ^ (1 << (rng() % 8)));
        // Taken each time, since a flip that restores changes the world before the good file is
        // loaded back at the loop's end.
        std::string was = saved();
        int result = worldLoadJSON(bad);
        ASSERT_TRUE(result == 0 || result == 1 || result == -1);
        if (result != 1) {
            ASSERT_EQ(saved(), was) << bad;
            continue;
        }
        // A damaged file that restores must hold a state that itself round-trips: its own save,
        // loaded into a fresh run, must give the same bytes.
        std::string now = saved();
        std::string raw = worldSaveJSON();
        freshRun();
        ASSERT_EQ(worldLoadJSON(raw), 1) << bad;
        ASSERT_EQ(saved(), now) << bad;
        // Back to the good state before the next flip.
        ASSERT_EQ(worldLoadJSON(good), 1);
    }
}

TEST_F(Save, AMegabyteStringIsRestoredInFull) {
    // 1 << 20 = 1048576 bytes, loaded both as a flag string and as an asked topic.
    std::string big(1 << 20, 'x');
    ASSERT_EQ(worldLoadJSON(R"({"flags":{"words":")" + big + R"("},"askedTopics":[")" + big + "\"]}"), 1);
    EXPECT_EQ(flag("words").slots[0].str(), big);
    EXPECT_EQ(W->askedTopics.items.at(0), big);
}

TEST_F(Save, FlagsTheGameMadeWhilePlayingAreMadeAgain) {
    // Setting a name that nothing has makes a one-value flag at the end of the flags.
    FlagState made;
    // Six bytes: the five letters of tally and the terminating zero; name points into this buffer,
    // which the flag owns.
    made.ownedName = std::make_unique<char[]>(6);
    std::memcpy(made.ownedName.get(), "tally", 6);
    made.name = made.ownedName.get();
    made.slotCount = 1;
    made.slots.push_back(vstr("kept"));
    W->flags.push_back(std::move(made));
    std::string text = worldSaveJSON();
    // A flag made in play is written after all declared flags, here after pairs.
    EXPECT_NE(text.find(R"("pairs":[],"tally":"kept"})"), std::string::npos);
    freshRun();
    size_t declared = W->flags.size();
    ASSERT_EQ(worldLoadJSON(text), 1);
    // Restoring into a fresh run, where tally is unknown, makes it again as one extra flag.
    ASSERT_EQ(W->flags.size(), declared + 1);
    EXPECT_EQ(flag("tally").slots[0].str(), "kept");
    EXPECT_EQ(saved(), withoutElapsed(text));
    // A name that a game could not make is passed over; a repeated name counts once.
    std::string nul = R"({"flags":{"":1,"a\u0000b":1,"list":[1,2],"list":3}})";
    ASSERT_EQ(worldLoadJSON(nul), 1);
    // Plus two: tally from the earlier load and list from this one.
    ASSERT_EQ(W->flags.size(), declared + 2);
    EXPECT_EQ(vlist_count(flag("list").slots[0]), 2);
}

TEST_F(Save, AFileTheMemoryLimitOfValuesRefusesChangesNothing) {
    std::string before = saved();
    uint64_t limit = g_valueByteLimit;
    // Leaves 4096 bytes of headroom, far below the 100000-byte string, so the load must run out of
    // room.
    g_valueByteLimit = g_valueBytes + 4096;
    std::string big(100000, 'x');
    // Capture is restarted around the load alone so said holds only what the load printed.
    queltaCaptureEnd();
    queltaCaptureBegin();
    int result = worldLoadJSON(R"({"turn":9,"flags":{"words":")" + big + "\"}}");
    std::string said = queltaCaptureEnd();
    queltaCaptureBegin();
    // The limit is put back before any check, so a failing expectation cannot leave it low for
    // later tests.
    g_valueByteLimit = limit;
    EXPECT_EQ(result, 0);
    EXPECT_EQ(said, "");
    EXPECT_EQ(saved(), before);
    // The same file restores once the limit is back, so the refusal came from the limit and not
    // from the text.
    EXPECT_EQ(worldLoadJSON(R"({"turn":9,"flags":{"words":")" + big + "\"}}"), 1);
}

// Random states made through the world's own operations: each one saved, restored into
// a fresh run and saved again gives the same bytes, and the restored world's indexes
// agree with its lists.
TEST_F(Save, ManyStatesRoundTrip) {
    std::mt19937 rng(3);
    auto pick = [&](size_t n) { return static_cast<int32_t>(rng() % n); };
    // Gives -1 to n-1; for n = 3, rng() % 4 is 0 to 3 and minus 1 gives -1 to 2, so "nothing" or
    // "nowhere" is drawn as often as any one index.
    auto maybe = [&](size_t n) { return static_cast<int32_t>(rng() % (n + 1)) - 1; };
    const char* words[] = {"", "north", "x y", "tab\there", "quote\"d", "\x01\x1f", "caf\xc3\xa9", "\\", "{\"r\":1}"};
    std::function<Value(int)> randomValue = [&](int depth) -> Value {
        switch (rng() % 12) {
        // Whole numbers from -1000 to 1000.
        case 0: return vnum(static_cast<double>(static_cast<int>(rng() % 2001) - 1000));
        case 1: return vreal(static_cast<double>(rng() % 50));
        case 2: return vnum(static_cast<double>(rng()) / 7.0);
        case 3: return vnum(std::ldexp(1.0, static_cast<int>(rng() % 1100)));  // whole, up to huge
        // Exponents above 1023 pass the double range, so ldexp gives infinity; cases 3 and 4 test
        // whole and real values near and past the limit.
        case 4: return vreal(std::ldexp(1.0, static_cast<int>(rng() % 1100)));
        case 5: return vnum(rng() % 2 ? INFINITY : -INFINITY);
        case 6: return vnum(NAN);
        case 7: return vbool(static_cast<int>(rng() % 2));
        case 8: return vstr(words[rng() % std::size(words)]);
        // With a factor of 0 this is negative zero, -1e-300 * 0.0 = -0.0; other factors give tiny
        // negative numbers.
        case 9: return vnum(-1e-300 * static_cast<double>(rng() % 100));
        // Both 10 and 11 land here, so lists come up often; each holds up to three values, nesting
        // to at most five levels since depth stops at 4.
        default: {
            Value list = vlist();
            if (depth < 4)
                for (uint32_t n = rng() % 4; n > 0; n--) vlist_push(list, randomValue(depth + 1));
            return list;
        }
        }
    };
    const size_t rooms = G->rooms.size(), items = G->items.size(), vehicles = G->vehicles.size();
    auto anyPlace = [&]() { return rng() % 2 ? PlaceRef::room(maybe(rooms)) : PlaceRef::vehicle(maybe(vehicles)); };
    for (int round = 0; round < 400; round++) {
        for (auto steps = 1 + rng() % 6; steps > 0; steps--) {
            int where = static_cast<int>(rng() % 4);
            // Draws a place that fits the kind drawn; any other kind gets -1.
            int32_t place = where == AT_ROOM ? pick(rooms) : where == AT_CONTAINER ? pick(items) : where == AT_VEHICLE ? pick(vehicles) : -1;
            int32_t it = pick(items);
            switch (rng() % 22) {
            case 0: itemListAdd(where, place, it); break;
            case 1: itemListAppend(where, place, it); break;
            case 2: itemListRemoveOne(where, place, it); break;
            case 3: countSetAt(where % 3, place, it, static_cast<int64_t>(rng() % 5)); break;
            case 4: moveNpc(pick(G->npcs.size()), anyPlace()); break;
            case 5: moveEnemy(pick(G->enemies.size()), anyPlace()); break;
            case 6: parkVehicle(pick(vehicles), maybe(rooms)); break;
            case 7: W->inVehicle = maybe(vehicles); break;
            case 8: W->currentRoom = pick(rooms), g_askedFrom = maybe(rooms); break;
            // Only the first four words, the empty string and names with a space or tab included,
            // are used as exit directions.
            case 9: exitOpen(pick(rooms), words[rng() % 4], pick(rooms)); break;
            case 10: exitClose(pick(rooms), words[rng() % 4]); break;
            case 11: {
                FlagState& f = W->flags[static_cast<size_t>(pick(W->flags.size()))];
                // Flags with no slots are left alone, since there is no slot to pick.
                if (f.slotCount > 0) f.slots[rng() % static_cast<size_t>(f.slotCount)] = randomValue(0);
                break;
            }
            case 12: grow(W->flags[static_cast<size_t>(pick(W->flags.size()))]); break;
            // One of the six player numbers, picked through an array of pointers.
            case 13: *std::array<double*, 6>{&W->hp, &W->maxHp, &W->attack, &W->defense, &W->score, &W->maxScore}[rng() % 6] =
                         randomValue(0).num();
                break;
            case 14: W->stats[0] = randomValue(0).num(), W->statMaxes[0] = static_cast<double>(rng() % 20); break;
            case 15: (rng() % 2 ? W->equippedWeapon : W->equippedArmor) = maybe(items); break;
            case 16: W->openItems[static_cast<size_t>(item("chest"))] = static_cast<uint8_t>(rng() % 2); break;
            case 17: {
                size_t i = static_cast<size_t>(it);
                (rng() % 2 ? W->damageOverride : W->defenseOverride)[i] = randomValue(0).num();
                (rng() % 2 ? W->damageOverridden : W->defenseOverridden)[i] = static_cast<uint8_t>(rng() % 2);
                break;
            }
            case 18: W->itemUses[static_cast<size_t>(item("sword"))] = rng() % 6; break;
            case 19: {
                EnemyState& e = W->enemies[static_cast<size_t>(pick(G->enemies.size()))];
                e.hp = randomValue(0).num(), e.maxHp = static_cast<double>(rng() % 9), e.attack = randomValue(0).num();
                e.title = words[rng() % std::size(words)], e.hasTitle = true;
                break;
            }
            case 20: sv_push(rng() % 3 == 0 ? W->askedTopics : rng() % 2 ? W->helpHidden : W->helpShown, words[rng() % std::size(words)]);
                break;
            // Case 21 and any other value land here: the finished flag, turn and rngState.
            default: W->finished = rng() % 2, W->turn = rng() % 100000, W->rngState = static_cast<uint32_t>(rng()); break;
            }
        }
        // Saved raw because it is loaded; compared with elapsed stripped.
        std::string first = worldSaveJSON();
        std::string expected = withoutElapsed(first);
        freshRun();
        ASSERT_EQ(worldLoadJSON(first), 1) << first;
        ASSERT_EQ(saved(), expected) << "round " << round;
        // The lists the load rebuilt must agree with the reverse indexes built beside them.
        expectIndexesMatchLists();
    }
}

}  // namespace
