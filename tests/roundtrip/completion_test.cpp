// Completion candidates and where they start, for lines typed in a compiled game with
// something of every kind (the game of the -C golden cases), in the world as it starts and
// as changed by the cases.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>

#include "player/driver/output.h"
#include "player/terminal/completion.h"
#include "player/world/engine.h"
#include "tests/roundtrip/compile.h"

using namespace qtest;

namespace {

class Completion : public ::testing::Test {
protected:
    void SetUp() override {
        std::ifstream in(std::string(QUELTA_TEST_DATA) + "/golden/terminal/complete/game.quelta");
        std::stringstream source;
        source << in.rdbuf();
        std::string error;
        game_ = compileAndLoad(source.str(), &error);
        ASSERT_TRUE(game_) << error;
        G = game_.get();
        queltaCaptureBegin();
        worldInit(G);
        worldStart();
        queltaCaptureEnd();
    }
    void TearDown() override {
        if (W) worldFree();
        G = nullptr;
    }
    static int32_t room(const char* n) { return static_cast<int32_t>(G->roomIndex.at(n)); }
    static int32_t item(const char* n) { return static_cast<int32_t>(G->itemIndex.at(n)); }
    static int32_t enemy(const char* n) { return static_cast<int32_t>(G->enemyIndex.at(n)); }
    static int32_t vehicle(const char* n) { return vehicleIndex(n); }

    struct Case {
        std::string line;
        size_t start;
        std::vector<std::string> candidates;
        size_t cursor = std::string::npos;  // npos: the end of the line
    };
    static void expectAll(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            size_t start = 12345;
            StrVec got = completionsFor(c.line, c.cursor == std::string::npos ? c.line.size() : c.cursor, start);
            EXPECT_EQ(got.items, c.candidates) << "line \"" << c.line << "\"";
            EXPECT_EQ(start, c.start) << "line \"" << c.line << "\"";
        }
    }

    GamePtr game_;
};

const std::vector<std::string> kEveryCommand = {
    "look", "examine", "go", "take", "drop", "inventory", "use", "open", "close", "search", "put",
    "enter", "disembark", "steer", "talk", "ask", "topics", "attack", "equip", "unequip", "wait",
    "status", "again", "help", "save", "restore", "quit", "ponder", "muse", "\xE2\xB1\xA5xe", "read",
    "north", "portal"};

TEST_F(Completion, CommandWord) {
    expectAll({
        // Every gated word (read belongs to a game verb, so it comes with the game's verbs),
        // the words always there, the game's verbs and the open exits; no synonym.
        {"", 0, kEveryCommand},
        {"   ", 3, kEveryCommand},
        // Synonyms once something is typed, of the verbs whose words were offered.
        {"n", 0, {"north", "n"}},
        {"  G", 2, {"go", "get", "grab"}},
        {"RE", 0, {"restore", "read"}},
        {"pe", 0, {}},  // peruse stands for read, which was not offered as a built-in
        {"w", 0, {"walk", "west", "w", "wield", "wear", "wait"}},
        // Only the text before the cursor counts.
        {"take", 0, {"take", "talk"}, 2},
        {"q", 0, {"question", "quit"}},
        {"zz", 0, {}},
        // A prefix that folds longer than it was typed.
        {"\xC8\xBA", 0, {"\xE2\xB1\xA5xe"}},
    });
    EXPECT_EQ(completionTypedLength("\xC8\xBA", 0, 2), 3u);
}

TEST_F(Completion, CommandWordsTheGameHidesOrShows) {
    sv_push(W->helpHidden, "search");
    sv_push(W->helpHidden, "status");
    sv_push(W->helpHidden, "wait");  // always offered all the same
    sv_push(W->helpShown, "read");
    expectAll({
        {"s", 0, {"steer", "south", "s", "shut", "speak", "subjects", "save"}},
        {"w", 0, {"walk", "west", "w", "wield", "wear", "wait"}},
        {"re", 0, {"read", "restore"}},
        {"pe", 0, {"peruse"}},
    });
}

TEST_F(Completion, CommandWordInAVehicle) {
    W->inVehicle = vehicle("cart");
    expectAll({
        {"h", 0, {"hit", "help", "hop off"}},
        {"p", 0, {"put", "punch", "place", "ponder", "portal", "push"}},
        {"hop", 0, {"hop off"}},
    });
}

TEST_F(Completion, Objects) {
    expectAll({
        {"take ", 5, {"lamp", "brass lamp", "lantern", "box", "wooden box", "chest", "iron chest", "coin",
                      "gold coin", "scroll", "statue", "all"}},
        {"Take  B", 6, {"brass lamp", "box"}},
        {"take brass l", 5, {"brass lamp"}},
        {"get a", 4, {"all"}},
        {"take zz", 5, {}},
        {"open ", 5, {"box", "wooden box", "chest", "iron chest"}},
        {"read ", 5, {"scroll"}},
        {"search ", 7, {"box", "wooden box", "chest", "iron chest", "statue"}},
        {"use ", 4, {"statue"}},
        {"drop ", 5, {}},
        {"equip ", 6, {}},
        {"talk ", 5, {"guard", "sentry", "sage"}},
        {"attack ", 7, {"rat", "vermin", "bat"}},
        {"board ", 6, {"cart", "handcart", "barrow", "ferry", "boat"}},
        {"go ", 3, {"north", "portal"}},
        {"walk p", 5, {"portal"}},
        {"steer ", 6, {}},
        {"examine g", 8, {"gold coin", "gem", "guard"}},
        {"ponder b", 7, {"brass lamp", "box", "bat", "barrow", "boat"}},
        {"\xC8\xBAXE b", 5, {"brass lamp", "box", "bat", "barrow", "boat"}},
        // "at" is not a preposition as the first word after the verb.
        {"look at ", 5, {}},
        {"talk to ", 5, {}},
    });
}

TEST_F(Completion, Prepositions) {
    expectAll({
        // in, into, inside, and any after take: the open containers within reach.
        {"put coin in ", 12, {"box", "wooden box"}},
        {"put coin into w", 14, {"wooden box"}},
        {"put the gold coin INSIDE ", 25, {"box", "wooden box"}},
        {"take gem from ", 14, {"box", "wooden box"}},
        {"take gem with b", 14, {"box"}},
        // Right after the preposition: nothing typed of the next word yet.
        {"put coin in", 11, {"box", "wooden box"}},
        // The last preposition counts; another one goes on by the verb.
        {"put coin on lamp in ", 20, {"box", "wooden box"}},
        {"examine lamp with s", 18, {"scroll", "statue", "sentry", "sage"}},
        // about and on: the topics of everyone here, or of the person named.
        {"ask about ", 10, {"king", "kingdom", "taxes", "stars"}},
        {"ask on k", 7, {"king", "kingdom"}},
        {"ask guard about ", 16, {"king", "kingdom", "taxes"}},
        {"ask SENTRY about ", 17, {"king", "kingdom", "taxes"}},
        {"ask sentry about ", 17, {"king", "kingdom", "taxes"}},
        {"ask guard about", 15, {"king", "kingdom", "taxes"}},
        {"ask sage about t", 15, {}},
        {"ask nobody about ", 17, {}},
        {"ask about", 4, {}},
    });
}

TEST_F(Completion, CarriedAndWorn) {
    moveItemTo(item("sword"), false, -1);
    moveItemTo(item("shield"), false, -1);
    moveItemTo(item("lamp"), false, -1);
    expectAll({
        {"drop ", 5, {"sword", "shield", "lamp", "brass lamp", "lantern", "all"}},
        {"put s", 4, {"sword", "shield"}},
        {"equip ", 6, {"sword", "shield"}},
        {"unequip ", 8, {}},
    });
    W->equippedWeapon = item("sword");
    expectAll({
        {"wield ", 6, {"shield"}},
        {"unequip ", 8, {"sword"}},
    });
}

TEST_F(Completion, DeadCreaturesAndTheVehicleYouAreIn) {
    W->enemies[static_cast<size_t>(enemy("rat"))].hp = 0;
    expectAll({{"attack ", 7, {"bat"}}});
    W->inVehicle = vehicle("cart");
    expectAll({
        {"attack ", 7, {}},  // the cart does not reach out
        {"board ", 6, {"ferry", "boat"}},
        // Steering a vehicle without rooms: the exits here, after the steer word and spaces.
        {"push ", 5, {"north", "portal"}},
        {"push  n", 6, {"north"}},
        {" push n", 6, {}},  // a leading space: not the steer word
        {"steer ", 6, {"north", "portal"}},
        {"go p", 3, {"portal"}},
    });
}

TEST_F(Completion, HullRooms) {
    W->inVehicle = vehicle("ferry");
    W->currentRoom = room("ferry.deck");
    expectAll({
        // From the controls: the exits of the room the ferry stands in.
        {"sail ", 5, {"north", "portal"}},
        {"pole n", 5, {"north"}},
        {"go ", 3, {"down", "north", "portal"}},
    });
    W->currentRoom = room("ferry.hold");
    expectAll({
        {"sail ", 5, {}},
        {"go ", 3, {"up"}},
    });
}

TEST_F(Completion, NothingInAQuestion) {
    W->currentRoom = room("riddle");
    expectAll({
        {"", 0, {}},
        {"take ", 5, {}},
    });
}

TEST_F(Completion, ChangesNothing) {
    uint32_t rng = W->rngState;
    size_t start = 0;
    completionsFor("examine ", 8, start);
    completionsFor("", 0, start);
    EXPECT_EQ(W->rngState, rng);
    EXPECT_FALSE(outCapturing());
    queltaCaptureBegin();
    completionsFor("take ", 5, start);
    EXPECT_TRUE(outCapturing());
    queltaCaptureEnd();
    // A cursor beyond the line counts as its end.
    EXPECT_EQ(completionsFor("go ", 99, start).items, (std::vector<std::string>{"north", "portal"}));
    EXPECT_EQ(start, 3u);
}

}  // namespace
