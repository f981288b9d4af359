// Directions as GO reads them: a leading preposition and article dropped from the phrase.
#include <gtest/gtest.h>

#include <string>

#include "player/world/engine.h"

namespace {

TEST(BareDirection, DropsOnePrepositionThenOneArticle) {
    const struct {
        const char* typed;
        const char* direction;
    } cases[] = {
        {"north", "north"},
        {"to the north", "north"},
        {"the north", "north"},
        {"to north", "north"},
        {"into the cellar door", "cellar door"},
        {"through a gap", "gap"},
        {"my way", "way"},
        {"some path", "path"},
        {"an arch", "arch"},
        // Only one of each, and only at the front.
        {"to to north", "to north"},
        {"the the north", "the north"},
        {"north to the sea", "north to the sea"},
        // A preposition or article with nothing after it stays.
        {"to", "to"},
        {"the", "the"},
        {"to the", "the"},
        {"in ", "in "},
        // Not prepositions or articles: words that only begin like one.
        {"tower", "tower"},
        {"theatre", "theatre"},
        {"another way", "another way"},
        // The first word is looked at only when it is at most 15 bytes long.
        {"throughthrough to north", "throughthrough to north"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(bareDirection(c.typed), c.direction);
    }
}

TEST(BareDirection, KeepsEveryByteOfALongPhrase) {
    std::string phrase = "to the " + std::string(5000, 'x') + "\xc3\xa9";
    EXPECT_EQ(bareDirection(phrase), std::string(5000, 'x') + "\xc3\xa9");
}

}  // namespace
