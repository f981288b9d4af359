// Topics asked about on a compiled game: which of them the turn forgets again, also after
// the whole list was written at once (as a restore writes it).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/world/engine.h"
#include "tests/roundtrip/compile.h"

using namespace qtest;

namespace {

const char* kCourt = R"(title: "Court"
start: hall
flag open = true
verb shut {
  set open = false
}
verb reopen {
  set open = true
}
room hall "The Hall" {
  npc guard "the guard" {
    topic "gate", "door" suggest when open { }
    topic "gate" suggest { }
    topic "king" suggest { }
    topic "wall" { }
  }
  npc sage
}
npc sage "the sage" {
  topic "stars" suggest when open { }
}
)";

class Topics : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        game_ = compileAndLoad(kCourt, &error);
        ASSERT_TRUE(game_) << error;
        G = game_.get();
        linkGame(*G);
        queltaCaptureBegin();
        worldInit(G);
        worldStart();
    }
    void TearDown() override {
        if (W) worldFree();
        queltaCaptureEnd();
        G = nullptr;
    }
    static std::vector<std::string> asked() { return W->askedTopics.items; }

    GamePtr game_;
};

TEST_F(Topics, AskedTopicsComeBackOnlyWhenTheirConditionFails) {
    for (const char* c : {"ask guard about door", "ask guard about king", "ask guard about wall", "ask sage about stars",
                          "ask guard about door"})
        worldHandle(c);
    EXPECT_EQ(asked(), (std::vector<std::string>{"guard/gate", "guard/king", "guard/wall", "sage/stars"}));
    worldHandle("shut");
    // The first "gate" topic's condition failed, so the entry that both "gate" topics
    // share goes; "wall" is never suggested and the sage stands in the room only by name,
    // so theirs stay.
    EXPECT_EQ(asked(), (std::vector<std::string>{"guard/king", "guard/wall", "sage/stars"}));
    worldHandle("ask guard about gate");
    worldHandle("wait");
    EXPECT_EQ(asked(), (std::vector<std::string>{"guard/king", "guard/wall", "sage/stars"}));
    worldHandle("reopen");
    worldHandle("ask guard about gate");
    worldHandle("wait");
    EXPECT_EQ(asked(), (std::vector<std::string>{"guard/king", "guard/wall", "sage/stars", "guard/gate"}));
}

TEST_F(Topics, AListWrittenWholeIsLookedAtAfresh) {
    worldHandle("ask guard about king");
    StrVec restored;
    for (const char* e : {"guard/gate", "nobody/gate", "guard", "/", "guard/", "sage/stars", "guard/gate", "guard/king"})
        sv_push(restored, e);
    W->askedTopics = restored;
    worldHandle("shut");
    EXPECT_EQ(asked(), (std::vector<std::string>{"nobody/gate", "guard", "/", "guard/", "sage/stars", "guard/king"}));
    // A second rewrite after the index caught up with the first.
    W->askedTopics = restored;
    worldHandle("wait");
    EXPECT_EQ(asked(), (std::vector<std::string>{"nobody/gate", "guard", "/", "guard/", "sage/stars", "guard/king"}));
}

}  // namespace
