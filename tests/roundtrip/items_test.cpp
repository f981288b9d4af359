// The item verbs and the reach rules on a compiled game, where a golden transcript cannot
// set the scene: counts read off a phrase, reach from a vehicle the test seats the player
// in, stacks that ride in a vehicle, and typed phrases of any length or bytes.
#include <gtest/gtest.h>

#include <chrono>

#include "player/driver/output.h"
#include "player/world/engine.h"
#include "tests/roundtrip/compile.h"

using namespace qtest;

namespace {

TEST(PhraseCount, ReadsALeadingWholeNumber) {
    struct Case {
        const char* phrase;
        int64_t count;
        const char* rest;  // what the rest is left as
    } cases[] = {
        {"3 coins", 3, "coins"},
        {"  12   gold coins", 12, "gold coins"},
        {"007 coins", 7, "coins"},
        {"3coins", 3, "coins"},
        {"999999 coins", 999999, "coins"},
        {"1000000 coins", 0, "1000000 coins"},
        {"99999999999999999999999 coins", 0, "99999999999999999999999 coins"},
        {"0 coins", 0, "0 coins"},
        {"3", 0, "3"},
        {"3   ", 0, "3   "},
        {"coins", 0, "coins"},
        {"", 0, ""},
        {"-3 coins", 0, "-3 coins"},
    };
    for (const Case& c : cases) {
        std::string_view rest = c.phrase;
        EXPECT_EQ(phraseCount(c.phrase, rest), c.count) << c.phrase;
        EXPECT_EQ(rest, c.rest) << c.phrase;
    }
}

const char* kGame = R"(title: "Reach"
start: yard
room yard "The Yard" {
  item lamp
  item cash
  item crate
  vehicle cart "a handcart" {
    item nails
    item rope
  }
  npc groom "a groom" { }
}
item lamp "a lamp" { }
item cash "coin" {
  count: 3
  plural: "coins"
}
item nails "a nail" {
  count: 10
  plural: "nails"
}
item rope "rope" { }
item crate "crate" {
  contains: apple
}
item apple "an apple" { }
)";

class Items : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        game_ = compileAndLoad(kGame, &error);
        ASSERT_TRUE(game_) << error;
        G = game_.get();
        queltaCaptureBegin();
        worldInit(G);
        queltaCaptureEnd();
    }
    void TearDown() override {
        if (W) worldFree();
        G = nullptr;
    }
    // What one command prints.
    static std::string play(std::string_view command) {
        queltaCaptureBegin();
        worldHandle(command);
        return queltaCaptureEnd();
    }
    static std::string playLine(const std::string& line) {
        queltaCaptureBegin();
        worldHandleLine(line.c_str());
        return queltaCaptureEnd();
    }
    static int32_t item(const char* n) { return static_cast<int32_t>(G->itemIndex.at(n)); }
    static void sitIn(const char* vehicle) { W->inVehicle = static_cast<int32_t>(G->vehicleIndexOf.at(vehicle)); }

    GamePtr game_;
};

TEST_F(Items, FromASimpleVehicleOnlyWhatIsInItIsWithinReach) {
    sitIn("cart");
    int32_t cart = W->inVehicle;
    EXPECT_EQ(play("take lamp"), "You would have to get out of a handcart first.\n");
    EXPECT_EQ(play("open crate"), "You would have to get out of a handcart first.\n");
    EXPECT_EQ(play("take apple from crate"), "You would have to get out of a handcart first.\n");
    EXPECT_FALSE(carrying(item("lamp")));
    EXPECT_EQ(play("take rope"), "Taken: rope.\n");
    EXPECT_EQ(play("drop rope"), "Dropped: rope.\n");
    EXPECT_TRUE(itemListHas(AT_VEHICLE, cart, item("rope")));
    EXPECT_FALSE(itemLooseIn(item("rope"), W->currentRoom));
    EXPECT_EQ(play("take all"), "Taken: a nail.\nTaken: rope.\n");
    // A vehicle keeps no counts: the nails arrive as one stack's worth, which can be
    // counted and dropped outside.
    EXPECT_EQ(itemCount(item("nails")), 10);
    EXPECT_EQ(play("inventory"), "You are carrying: 10 nails, rope.\n");
    W->inVehicle = -1;
    EXPECT_EQ(play("drop 4 nails"), "Dropped: 4 nails.\n");
    EXPECT_EQ(itemCountAt(AT_ROOM, W->currentRoom, item("nails")), 4);
    EXPECT_EQ(play("take lamp"), "Taken: a lamp.\n");
}

TEST_F(Items, PuttingFromAVehicleLeavesItInOnePlace) {
    sitIn("cart");
    int32_t cart = W->inVehicle;
    EXPECT_EQ(play("take crate"), "You would have to get out of a handcart first.\n");
    W->inVehicle = -1;
    EXPECT_EQ(play("take crate"), "Taken: crate.\n");
    sitIn("cart");
    EXPECT_EQ(play("put rope in crate"), "You put the rope in the crate.\n");
    EXPECT_FALSE(itemListHas(AT_VEHICLE, cart, item("rope")));
    EXPECT_EQ(holderOf(item("rope")), item("crate"));
    // A stack lying in a vehicle has no count there, so none of it goes in.
    EXPECT_EQ(play("put nails in crate"), "You don't have \"a nail\" and don't see it here.\n");
    EXPECT_TRUE(itemListHas(AT_VEHICLE, cart, item("nails")));
}

TEST_F(Items, TakingOutOfAContainerKeepsCountsAndListsInStep) {
    int32_t crate = item("crate"), coins = item("cash"), yard = W->currentRoom;
    EXPECT_EQ(play("take 2 coin"), "Taken: 2 coins.\n");
    EXPECT_EQ(play("put all in crate"), "You put 2 coins in the crate.\n");
    EXPECT_EQ(play("take 1 coins from crate"), "There is no \"1 coins\" in the crate.\n");
    EXPECT_EQ(play("take 1 coin from crate"), "You take the coin out of the crate.\nTaken: coin.\n");
    EXPECT_EQ(itemCountAt(AT_CONTAINER, crate, coins), 1);
    EXPECT_TRUE(itemListHas(AT_CONTAINER, crate, coins));
    EXPECT_EQ(play("take coin from crate"), "You take the coin out of the crate.\nTaken: coin.\n");
    EXPECT_EQ(itemCountAt(AT_CONTAINER, crate, coins), 0);
    EXPECT_FALSE(itemListHas(AT_CONTAINER, crate, coins));
    EXPECT_EQ(itemCount(coins), 2);
    EXPECT_EQ(itemCountAt(AT_ROOM, yard, coins), 1);
    EXPECT_EQ(play("put 5 coin in crate"), "You put 2 coins in the crate.\n");
    EXPECT_EQ(itemCount(coins), 0);
    EXPECT_FALSE(carrying(coins));
    // The one left on the floor goes in from there.
    EXPECT_EQ(play("put coin in crate"), "You put the coin in the crate.\n");
    EXPECT_EQ(itemCountAt(AT_CONTAINER, crate, coins), 3);
    EXPECT_TRUE(itemListAt(AT_ROOM, yard)->ids() == (IdList{item("lamp"), crate}));
}

TEST_F(Items, ResolutionCountsEachThingOnceAndRemembersIt) {
    int32_t lamp = item("lamp"), cash = item("cash"), crate = item("crate");
    // A name listed twice is one candidate; the question names each thing once, in
    // list order.
    EXPECT_EQ(resolveIn("lamp", {lamp, cash, lamp}), lamp);
    EXPECT_EQ(g_lastNoun, lamp);
    W->itemAliases[static_cast<size_t>(cash)].items.push_back("Lamp");
    EXPECT_EQ(resolveIn("the lamp", {cash, lamp, cash, lamp}), -1);
    EXPECT_TRUE(g_ambiguous);
    EXPECT_EQ(g_ambiguousWith, (std::vector<std::string>{"coin", "a lamp"}));
    EXPECT_EQ(playLine("take lamp then take crate"), "Which do you mean: a lamp or coin?\n");
    // "it" is the last thing resolved while it is among the names, else an ordinary word.
    EXPECT_EQ(resolveIn("crate", {crate}), crate);
    EXPECT_EQ(resolveIn("it", {lamp, crate}), crate);
    EXPECT_EQ(resolveIn("it", {lamp}), -1);
    EXPECT_FALSE(g_ambiguous);
    EXPECT_EQ(resolveIn("", {lamp}), -1);
    // Asking whether a phrase names something leaves the resolution state alone.
    EXPECT_TRUE(namesSomething("lamp"));
    EXPECT_TRUE(namesSomething("groom"));
    EXPECT_FALSE(namesSomething("crate lid"));
    EXPECT_EQ(g_lastNoun, crate);
    EXPECT_FALSE(g_ambiguous);
}

// Typed phrases are outside input: any length and any bytes get a message, in time
// that grows with the length, and the phrase comes back whole.
TEST_F(Items, PhrasesOfAnyLengthOrBytesGetAMessage) {
    std::string longWord(1 << 18, 'x');
    std::string bytes = "\xff\xc3(\xe2\x80 \xf0\x9f";
    for (const char* verb : {"take ", "drop ", "open ", "close ", "read ", "search ", "use ", "take 3 "}) {
        for (const std::string& phrase : {longWord, bytes}) {
            std::string out = play(verb + phrase);
            EXPECT_NE(out.find(phrase + "\""), std::string::npos) << verb;
        }
    }
    EXPECT_EQ(play("put x in " + longWord), "You don't see \"" + longWord + "\" here.\n");
    EXPECT_EQ(play("take x from " + bytes), "You don't see \"" + bytes + "\" here.\n");
    // A verb of two things tries each preposition as the split: a long line full
    // of them must not take time by the square of its length.
    std::string manyWords;
    for (int i = 0; i < 50000; i++) manyWords += i % 2 ? "in " : "x ";
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(play("put " + manyWords + "lamp").substr(0, 15), "You don't see \"");
    EXPECT_EQ(play("take all from " + manyWords + "crate").substr(0, 15), "You don't see \"");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
