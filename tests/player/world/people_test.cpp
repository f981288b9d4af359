// The forgiving word match of ASK.
#include <gtest/gtest.h>

#include "player/world/internal.h"

namespace {

TEST(NearlySameWord, Table) {
    const struct {
        const char* a;
        const char* b;
        bool near;
    } cases[] = {
        {"coin", "coins", true},    // a final "s" is dropped from either
        {"coins", "coin", true},
        {"bus", "bu", true},
        {"s", "ss", true},
        {"king", "kingdom", true},  // a prefix of at least 4 bytes
        {"kingdom", "king", true},
        {"coins", "coinss", true},
        {"coin", "coin", false},    // equal words are the exact pass's business
        {"", "coin", false},
        {"coin", "", false},
        {"", "", false},
        {"lamp", "lantern", false},  // 4 bytes, but not a prefix
        {"cat", "catalogue", false},  // a prefix of only 3 bytes
        {"s", "", false},
        {"s", "x", false},
        {"ss", "s", true},
        {"kings", "kingdom", false},  // the prefix test takes the words as they are, not their stems
        {"king", "KINGDOM", false},  // bytes as given: the caller folds
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        EXPECT_EQ(nearlySameWord(c.a, c.b), c.near);
    }
}

}  // namespace
