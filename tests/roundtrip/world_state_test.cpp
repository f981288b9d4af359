// The world state built from a compiled game: start-up lists and stack counts, the
// item and cast operations of the game's statements, and the reverse indexes that answer
// "where is it" without a scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <tuple>

#include "player/driver/output.h"
#include "player/world/engine.h"
#include "tests/roundtrip/compile.h"

using namespace qtest;

namespace {

// A small game for the state tests: the hall lists the coin on two lines with a count of 2 each,
// so it starts with 4 coins. The box starts holding the gem. The chest is closed, holds the ring
// and lies in no room. The coin is the only item given a count, so it is the only stack; the lamp
// is a plain item.
const char* kPlaces = R"(title: "Places"
start: hall
room hall "The Hall" {
  exit north -> yard
  item lamp
  item coin
  item coin
  item box
  npc guard "a guard" { }
  npc sage
  enemy rat "a rat" {
    hp: 3
  }
}
room yard "The Yard" {
  exit south -> hall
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
npc sage "the sage" { }
)";

// Each test compiles the game afresh, points the global G at it and builds W with worldInit, so
// every test starts from the opening state and no test sees another's moves.
class WorldState : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        game_ = compileAndLoad(kPlaces, &error);
        ASSERT_TRUE(game_) << error;
        G = game_.get();
        queltaCaptureBegin();
        worldInit(G);
    }
    // W is checked before freeing; the capture begun in SetUp is always ended, and G is cleared so
    // no later test reads a freed game.
    void TearDown() override {
        if (W) worldFree();
        queltaCaptureEnd();
        G = nullptr;
    }
    // Each helper turns a name from kPlaces into the index the compiled game gives it.
    static int32_t room(const char* n) { return static_cast<int32_t>(G->roomIndex.at(n)); }
    static int32_t item(const char* n) { return static_cast<int32_t>(G->itemIndex.at(n)); }
    static int32_t npc(const char* n) { return static_cast<int32_t>(G->npcIndex.at(n)); }
    static int32_t enemy(const char* n) { return static_cast<int32_t>(G->enemyIndex.at(n)); }
    // A place may have no list, and then the pointer is null; it is compared as an empty list.
    static IdList ids(const PlaceList* l) { return l ? l->ids() : IdList{}; }

    GamePtr game_;
};

// Every reverse index agrees with a count made from the lists themselves.
void expectIndexesMatchLists() {
    using Key = std::tuple<int, int, int32_t>;  // kind of list, place, thing
    // Both maps use the key kind, place, thing. Item entries use the AT_ value as the kind, NPC
    // entries add 10 and enemy entries add 20, so one map holds all three without mixing them.
    std::map<Key, int> fromLists, fromIndex;
    // Each occurrence counts once, so a name listed twice gives 2, which must match a Holding
    // whose times is 2.
    auto count = [&](int kind, int32_t place, const PlaceList& list) {
        for (int32_t x : list) fromLists[{kind, place, x}]++;
    };
    count(AT_INVENTORY, -1, W->inventory);
    for (size_t r = 0; r < G->rooms.size(); r++) {
        count(AT_ROOM, static_cast<int32_t>(r), W->roomItems[r]);
        count(10 + PlaceRef::ROOM, static_cast<int32_t>(r), W->roomNpcs[r]);
        count(20 + PlaceRef::ROOM, static_cast<int32_t>(r), W->roomEnemies[r]);
    }
    // Every item has a contents list, so every item is checked as a possible container.
    for (size_t c = 0; c < G->items.size(); c++) count(AT_CONTAINER, static_cast<int32_t>(c), W->contents[c]);
    for (size_t i = 0; i < G->items.size(); i++)
        for (const Holding& h : itemHoldings(static_cast<int32_t>(i)))
            fromIndex[{h.where, h.place, static_cast<int32_t>(i)}] += h.times;
    for (size_t p = 0; p < G->npcs.size(); p++)
        for (const Holding& h : castHoldings(false, static_cast<int32_t>(p)))
            fromIndex[{10 + h.where, h.place, static_cast<int32_t>(p)}] += h.times;
    for (size_t e = 0; e < G->enemies.size(); e++)
        for (const Holding& h : castHoldings(true, static_cast<int32_t>(e)))
            fromIndex[{20 + h.where, h.place, static_cast<int32_t>(e)}] += h.times;
    // Map equality fails both on a listing that the index lacks and on a stale index entry that no
    // list backs.
    EXPECT_EQ(fromLists, fromIndex);
}

TEST_F(WorldState, StartsWhereTheGameSays) {
    EXPECT_EQ(W->currentRoom, room("hall"));
    EXPECT_EQ(ids(itemListAt(AT_ROOM, room("hall"))), (IdList{item("lamp"), item("coin"), item("box")}));
    EXPECT_EQ(ids(itemListAt(AT_CONTAINER, item("box"))), IdList{item("gem")});
    // Two lines of a stack of 2 make 4; only non-zero counts are kept.
    EXPECT_EQ(itemCountAt(AT_ROOM, room("hall"), item("coin")), 4);
    // Only the coins in the hall have a non-zero count, so there is one room entry and no
    // container entry.
    EXPECT_EQ(W->itemCountsInRoom.size(), 1u);
    EXPECT_TRUE(W->itemCountsInItem.empty());
    // NPCs are listed in the order the room declares them.
    EXPECT_EQ(ids(castListAt(PlaceRef::room(room("hall")), false)), (IdList{npc("guard"), npc("sage")}));
    EXPECT_EQ(enemyInst(enemy("rat"))->hp, 3);
    EXPECT_FALSE(W->openItems[static_cast<size_t>(item("chest"))]);
    expectIndexesMatchLists();
}

TEST_F(WorldState, WhereThingsAreIsAnsweredByTheIndex) {
    EXPECT_EQ(npcRoom(npc("sage")), room("hall"));
    EXPECT_EQ(itemRoom(item("gem")), room("hall"));  // in an open box lying there
    EXPECT_EQ(itemRoom(item("ring")), -1);           // the chest is closed and lies nowhere
    EXPECT_EQ(holderOf(item("gem")), item("box"));
    EXPECT_TRUE(itemHere(item("gem")));
    // The move must update the reverse index, or npcRoom would still answer with the hall.
    moveNpc(npc("sage"), PlaceRef::room(room("yard")));
    EXPECT_EQ(npcRoom(npc("sage")), room("yard"));
    EXPECT_FALSE(npcIsIn(npc("sage"), PlaceRef::room(room("hall"))));
    EXPECT_EQ(ids(castListAt(PlaceRef::room(room("hall")), false)), IdList{npc("guard")});
    // With an empty PlaceRef the sage is taken out of the yard, as the -1 from npcRoom shows.
    removeFromCast(PlaceRef{}, false, npc("sage"));
    EXPECT_EQ(npcRoom(npc("sage")), -1);
    moveEnemy(enemy("rat"), PlaceRef::vehicle(0));  // no vehicles: it ends up nowhere
    EXPECT_EQ(enemyRoom(enemy("rat")), -1);
    expectIndexesMatchLists();
}

TEST_F(WorldState, StacksMoveAsCounts) {
    int32_t coin = item("coin"), hall = room("hall"), yard = room("yard");
    // moveStack returns how many moved: 3 of the 4 coins go to the inventory and 1 stays in the
    // hall.
    EXPECT_EQ(moveStack(AT_ROOM, hall, AT_INVENTORY, -1, coin, 3), 3);
    EXPECT_EQ(itemCount(coin), 3);
    EXPECT_EQ(itemCountAt(AT_ROOM, hall, coin), 1);
    EXPECT_TRUE(carrying(coin));
    // moveItemTo gathers every count: 3 carried and 1 in the hall make 4 in the yard.
    moveItemTo(coin, true, yard);
    EXPECT_EQ(itemCountAt(AT_ROOM, yard, coin), 4);
    EXPECT_EQ(itemCount(coin), 0);
    EXPECT_FALSE(carrying(coin));
    EXPECT_FALSE(itemLooseIn(coin, hall));
    // A count of 0 removes the name; a count where the name was missing appends it.
    countSetAt(AT_ROOM, yard, coin, 0);
    EXPECT_TRUE(itemListAt(AT_ROOM, yard)->empty());
    countSetAt(AT_ROOM, hall, coin, 3);
    EXPECT_EQ(ids(itemListAt(AT_ROOM, hall)).back(), coin);
    // Nothing anywhere: the move puts one there.
    removeItemAt(AT_ROOM, hall, coin, true);
    moveItemTo(coin, false, -1);
    EXPECT_EQ(itemCount(coin), 1);
    // Placing adds the item's declared count of 2 to the 1 already carried, giving 3.
    placeItemAt(coin, -1);
    EXPECT_EQ(itemCount(coin), 3);
    // A count of 0 moves the whole stack, all 3 coins, into the box.
    EXPECT_EQ(moveStack(AT_INVENTORY, -1, AT_CONTAINER, item("box"), coin, 0), 3);
    EXPECT_EQ(itemCountAt(AT_CONTAINER, item("box"), coin), 3);
    // No coins remain in any room, so the room count map is empty.
    EXPECT_EQ(W->itemCountsInRoom.size(), 0u);
    removeAllItemsAt(AT_CONTAINER, item("box"));
    EXPECT_TRUE(W->itemCountsInItem.empty());
    EXPECT_TRUE(itemListAt(AT_CONTAINER, item("box"))->empty());
    // Counts never overflow.
    countSetAt(AT_INVENTORY, -1, coin, INT64_MAX);
    // Adding 2 more to INT64_MAX must not wrap to a negative count.
    placeItemAt(coin, -1);
    EXPECT_GT(itemCount(coin), 0);
    expectIndexesMatchLists();
}

// The lamp has no count, so it exists only as names in lists, and a list may hold the same name
// twice.
TEST_F(WorldState, PlainItemsMoveByName) {
    int32_t lamp = item("lamp"), hall = room("hall"), yard = room("yard");
    itemListAppend(AT_INVENTORY, -1, lamp);
    itemListAppend(AT_INVENTORY, -1, lamp);
    EXPECT_EQ(itemListTimes(AT_INVENTORY, -1, lamp), 2);
    EXPECT_TRUE(itemListRemoveOne(AT_INVENTORY, -1, lamp));
    EXPECT_EQ(itemListTimes(AT_INVENTORY, -1, lamp), 1);
    EXPECT_EQ(moveStack(AT_ROOM, hall, AT_INVENTORY, -1, lamp, 0), 1);  // the caller moves the name
    // moveItemTo with true takes the lamp from the inventory and from the hall and leaves it only
    // in the yard.
    moveItemTo(lamp, true, yard);
    EXPECT_TRUE(itemLooseIn(lamp, yard));
    EXPECT_FALSE(itemLooseIn(lamp, hall));
    EXPECT_FALSE(carrying(lamp));
    // Placing the lamp where it already lies does not add a second name.
    placeItemAt(lamp, yard);
    EXPECT_EQ(itemListTimes(AT_ROOM, yard, lamp), 1);
    // A room index or item index out of range is refused with false and changes nothing.
    EXPECT_FALSE(itemListAdd(AT_ROOM, 9999, lamp));
    EXPECT_FALSE(itemListAdd(AT_ROOM, yard, 9999));
    expectIndexesMatchLists();
}

TEST_F(WorldState, IndexesSurviveAnyMixOfOperations) {
    // The fixed seed makes the same 4000 operations run every time, so a failure can be
    // reproduced.
    std::mt19937 rng(7);
    // This gives -1 to n-1. For n = 3, rng() % 4 is 0 to 3, so the result is -1 to 2; -1 stands
    // for the inventory or for no room.
    auto pick = [&](size_t n) { return static_cast<int32_t>(rng() % (n + 1)) - 1; };  // -1 included
    for (int step = 0; step < 4000; step++) {
        int32_t it = pick(G->items.size()), r = pick(G->rooms.size()), c = pick(G->items.size());
        int where = static_cast<int>(rng() % 3);
        // The place is a room index for AT_ROOM, a container index for AT_CONTAINER and -1
        // otherwise.
        int32_t place = where == AT_ROOM ? r : where == AT_CONTAINER ? c : -1;
        switch (rng() % 12) {
        case 0: itemListAdd(where, place, it); break;
        case 1: itemListAppend(where, place, it); break;
        case 2: itemListRemoveOne(where, place, it); break;
        case 3: itemListRemoveAll(where, place, it); break;
        case 4: countSetAt(where, place, it, static_cast<int64_t>(rng() % 5)); break;
        case 5: moveItemTo(it, rng() % 2, r); break;
        case 6: placeItemAt(it, r); break;
        // The destination index is drawn from the room count whatever the destination kind is.
        case 7: moveStack(where, place, static_cast<int>(rng() % 3), pick(G->rooms.size()), it, rng() % 4); break;
        case 8: removeItemAt(where, place, it, rng() % 2); break;
        case 9: moveNpc(pick(G->npcs.size()), PlaceRef::room(r)); break;
        case 10: removeFromCast(rng() % 2 ? PlaceRef::room(r) : PlaceRef{}, rng() % 2, pick(G->npcs.size())); break;
        // Lists are cleared only on every fiftieth step, so most of the time they stay full enough
        // for the other operations to act on.
        case 11: if (step % 50 == 0) itemListClear(where, place); break;
        }
    }
    expectIndexesMatchLists();
    // A stackable item's counts are exactly the places its count index names.
    int32_t coin = item("coin");
    size_t nonZero = 0;
    for (int32_t r = 0; r < static_cast<int32_t>(G->rooms.size()); r++) nonZero += itemCountAt(AT_ROOM, r, coin) > 0;
    for (int32_t c = 0; c < static_cast<int32_t>(G->items.size()); c++)
        nonZero += itemCountAt(AT_CONTAINER, c, coin) > 0;
    // countHeld for the coin must name exactly the rooms and containers where its count is
    // non-zero.
    EXPECT_EQ(nonZero, W->countHeld[static_cast<size_t>(coin)].size());
    // The coin is the only item with a count, so the room and container count maps together hold
    // one entry for each of its places.
    EXPECT_EQ(W->itemCountsInRoom.size() + W->itemCountsInItem.size(), nonZero);
}

}  // namespace
