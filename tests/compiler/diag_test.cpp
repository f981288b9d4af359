// Diagnostics: printing order, the cap, duplicates, local names shown as written, long cuts.
#include "compiler/diag.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "capture.h"

namespace {

// Runs diagFlush into a temporary file and returns what it printed.
std::string flushed(int* errors = nullptr) {
    return captureDiagnostics([&] {
        int n = diagFlush();
        if (errors) *errors = n;
    });
}

class DiagTest : public ::testing::Test {
  protected:
    void SetUp() override { diagReset(); }
    void TearDown() override { diagReset(); }
};

TEST_F(DiagTest, SortsByFileOrderThenLineThenRecordingOrder) {
    diagFile("main.quelta");
    diagFile("inc.quelta");
    diagAt("inc.quelta", 1, "in the included file");
    diagAt("main.quelta", 9, "second on line 9");
    diagAt("main.quelta", 2, "line %d", 2);
    diagAt("main.quelta", 9, "first on line 9 recorded later");
    diagAt("zzz.quelta", 1, "never registered");
    diagAt(Str(), 0, "about the whole game");
    int errors = 0;
    EXPECT_EQ(flushed(&errors),
              "queltac: about the whole game\n"
              "queltac: main.quelta:2: line 2\n"
              "queltac: main.quelta:9: second on line 9\n"
              "queltac: main.quelta:9: first on line 9 recorded later\n"
              "queltac: inc.quelta:1: in the included file\n"
              "queltac: zzz.quelta:1: never registered\n");
    EXPECT_EQ(errors, 6);
}

TEST_F(DiagTest, CapKeepsTheFirstTwentyRecordedAndSaysThereAreMore) {
    diagFile("g.quelta");
    for (int i = 25; i >= 1; i--) diagAt("g.quelta", i, "error %d", i);
    std::string out = flushed();
    // Recorded were lines 25 down to 6; printed in source order.
    EXPECT_EQ(out.find("g.quelta:5:"), std::string::npos);
    EXPECT_EQ(out.find("queltac: g.quelta:6: error 6\n"), 0u);
    EXPECT_NE(out.find("queltac: g.quelta:25: error 25\nqueltac: stopped after 20 errors; there are more\n"),
              std::string::npos);
}

TEST_F(DiagTest, DuplicatesAreDroppedWarningsArePrefixedAndCappedSilently) {
    diagFile("g.quelta");
    diagAt("g.quelta", 3, "same words");
    diagAt("g.quelta", 3, "same words");
    diagWarnAt("g.quelta", 3, "same words");  // the warning flag takes no part in the comparison
    for (int i = 0; i < 30; i++) diagWarnAt("g.quelta", 10 + i, "careful %d", i);
    std::string out = flushed();
    EXPECT_EQ(out.find("queltac: g.quelta:3: same words\nqueltac: g.quelta:10: warning: careful 0\n"), 0u);
    EXPECT_NE(out.find("g.quelta:29: warning: careful 19\n"), std::string::npos);
    EXPECT_EQ(out.find("careful 20"), std::string::npos);
    EXPECT_EQ(out.find("stopped after"), std::string::npos);
    EXPECT_EQ(diagErrorCount(), 1);
}

TEST_F(DiagTest, LocalNamesShowAsWritten) {
    diagFile("castle.quelta");
    // A shorter internal name registered first must not eat the start of a longer one.
    diagLocalName("a@x", "a");
    diagLocalName("lamp@castle", "lamp");
    diagLocalName("a@xy", "a");
    diagLocalName("n@a", "n");
    diagLocalName("n@a.b", "n");
    diagLocalName("ship@x", "ship");
    diagAt("castle.quelta", 4, "\"%s\" is declared more than once (%s)", Str("lamp@castle"), std::string("lamp@castle"));
    diagAt("castle.quelta", 5, "a@xy, a@x, n@a.b, ship@x.deck, ship@x#2, ba@x");
    EXPECT_EQ(flushed(), "queltac: castle.quelta:4: \"lamp\" is declared more than once (lamp)\n"
                         "queltac: castle.quelta:5: a, a, n, ship.deck, ship#2, ba\n");
}

// Long messages are cut to 511 bytes, never inside a character, and only after local
// names are shown as written (so no piece of an internal name is left at the end).
TEST_F(DiagTest, LongMessagesAreCutAt511BytesOnACharacterBoundary) {
    diagFile("g.quelta");
    diagLocalName("lamp@castle", "lamp");
    const std::pair<std::string, std::string> cases[] = {
        {std::string(2000, 'x'), std::string(511, 'x')},
        {std::string(510, 'x') + "\u2014 and more", std::string(510, 'x')},
        {std::string(505, 'x') + " lamp@castle", std::string(505, 'x') + " lamp"},
        {std::string(500, 'x') + " lamp@castle and more", std::string(500, 'x') + " lamp and m"},
    };
    int line = 1;
    std::string want;
    for (const auto& [message, shown] : cases) {
        diagAt("g.quelta", line, "%s", message);
        want += "queltac: g.quelta:" + std::to_string(line++) + ": " + shown + "\n";
    }
    EXPECT_EQ(flushed(), want);
}

}  // namespace
