// The player's numbers as the game writes them, creature hit points, and the lists of
// HELP entries the game shows or hides, on a compiled game.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "player/driver/output.h"
#include "player/world/engine.h"
#include "tests/roundtrip/compile.h"

using namespace qtest;

namespace {

const char* kArena = R"(title: "Arena"
start: pit
player {
  hp: 10
  maxhp: 20
  score: 5
  maxscore: 50
}
stat strength {
  max: 10
  start: 7
  label: "Strength"
}
stat gold {
  start: 12
}
room pit "The Pit" {
  enemy rat "a rat" {
    hp: 4
  }
}
verb dance {
  print "You dance."
}
)";

class Combat : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        game_ = compileAndLoad(kArena, &error);
        ASSERT_TRUE(game_) << error;
        G = game_.get();
        queltaCaptureBegin();
        worldInit(G);
    }
    void TearDown() override {
        if (W) worldFree();
        queltaCaptureEnd();
        G = nullptr;
    }
    static double stat(const char* name) {
        bool isMax = false;
        return W->stats[static_cast<size_t>(statIndex(name, &isMax))];
    }
    static double statMax(const char* name) {
        bool isMax = false;
        return W->statMaxes[static_cast<size_t>(statIndex(name, &isMax))];
    }
    GamePtr game_;
};

TEST_F(Combat, WritesToThePlayersNumbersAreClamped) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double value;
        double hp, maxHp, score, maxScore, strength, strengthMax, gold;
    };
    // Each row writes one number after the rows above it.
    const Case cases[] = {
        {"strength", 15, 10, 20, 5, 50, 10, 10, 12},   // held at its maximum
        {"strength", -2, 10, 20, 5, 50, 0, 10, 12},    // never below 0
        {"gold", 1e9, 10, 20, 5, 50, 0, 10, 1e9},      // no maximum, no ceiling
        {"maxstrength", 0, 10, 20, 5, 50, 0, 1, 1e9},  // a maximum is at least 1
        {"strength", 4, 10, 20, 5, 50, 1, 1, 1e9},
        {"score", 70, 10, 20, 50, 50, 1, 1, 1e9},      // held at maxscore
        {"score", -4, 10, 20, -4, 50, 1, 1, 1e9},      // and not clamped below
        {"score", 30, 10, 20, 30, 50, 1, 1, 1e9},
        {"maxscore", 20, 10, 20, 20, 20, 1, 1, 1e9},   // lowers the score with it
        {"maxscore", 0, 10, 20, 20, 0, 1, 1, 1e9},
        {"score", 99, 10, 20, 99, 0, 1, 1, 1e9},       // no maximum
        {"hp", 25, 20, 20, 99, 0, 1, 1, 1e9},          // held at maxhp
        {"maxhp", 0, 1, 1, 99, 0, 1, 1, 1e9},          // at least 1, hp follows
        {"hp", nan, 1, 1, 99, 0, 1, 1, 1e9},           // not a finite number: ignored
        {"maxhp", inf, 1, 1, 99, 0, 1, 1, 1e9},
    };
    for (const Case& c : cases) {
        writePlayerStat(c.name, c.value);
        SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(c.value));
        EXPECT_EQ(W->hp, c.hp);
        EXPECT_EQ(W->maxHp, c.maxHp);
        EXPECT_EQ(W->score, c.score);
        EXPECT_EQ(W->maxScore, c.maxScore);
        EXPECT_EQ(stat("strength"), c.strength);
        EXPECT_EQ(statMax("strength"), c.strengthMax);
        EXPECT_EQ(stat("gold"), c.gold);
    }
    EXPECT_FALSE(W->finished);
    writePlayerStat("hp", -5);  // no "on death" block: the story ends
    EXPECT_EQ(W->hp, 0);
    EXPECT_TRUE(W->finished);
}

TEST_F(Combat, CreatureHitPointsStayWithinTheirMaximum) {
    int32_t rat = static_cast<int32_t>(G->enemyIndex.at("rat"));
    EnemyState* s = enemyInst(rat);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->hp, 4);
    EXPECT_EQ(s->maxHp, 4);
    setEnemyHp(rat, 9);
    EXPECT_EQ(s->hp, 4);
    setEnemyMaxHp(rat, 2);
    EXPECT_EQ(s->maxHp, 2);
    EXPECT_EQ(s->hp, 2);
    setEnemyMaxHp(rat, -3);
    EXPECT_EQ(s->maxHp, 1);
    EXPECT_EQ(s->hp, 1);
    // A number that is no number changes nothing: NaN hit points would make a creature
    // neither alive nor dead.
    setEnemyHp(rat, std::nan(""));
    setEnemyMaxHp(rat, std::nan(""));
    EXPECT_EQ(s->hp, 1);
    EXPECT_EQ(s->maxHp, 1);
    setEnemyHp(rat, -7);
    EXPECT_EQ(s->hp, 0);
    EXPECT_EQ(enemyInst(-1), nullptr);
    setEnemyHp(-1, 3);  // nothing to change, nothing to crash
}

TEST_F(Combat, HelpEntriesAreShownOrHiddenOnce) {
    helpSetShown("wait", false);
    helpSetShown("dance", false);
    EXPECT_EQ(W->helpHidden.items, (std::vector<std::string>{"wait", "dance"}));
    helpSetShown("wait", true);
    helpSetShown("wait", true);
    EXPECT_EQ(W->helpHidden.items, (std::vector<std::string>{"dance"}));
    EXPECT_EQ(W->helpShown.items, (std::vector<std::string>{"wait"}));
    // Unknown words and verb aliases are refused with a line; the empty word is ignored.
    queltaCaptureEnd();
    queltaCaptureBegin();
    helpSetShown("juggle", true);
    helpSetShown("", true);
    EXPECT_EQ(queltaCaptureEnd(), "(runtime error: HELP has nothing called \"juggle\" to show or hide.)\n");
    queltaCaptureBegin();
    EXPECT_EQ(W->helpShown.items, (std::vector<std::string>{"wait"}));
    EXPECT_TRUE(helpKnowsWord("restore"));
    EXPECT_TRUE(helpKnowsWord("dance"));
    EXPECT_FALSE(helpKnowsWord("steer"));
    EXPECT_FALSE(helpKnowsWord("Wait"));
}

}  // namespace
