// Command words: folding, splitting into verb, phrases and nouns, the synonym table and
// the first word of a line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/world/command.h"

namespace {

// Puts "|" between the strings and none at the ends, so {"a","b"} gives "a|b" and an empty vector
// gives "", letting a whole list be compared as one string.
std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); i++) out += (i ? "|" : "") + v[i];
    return out;
}

// One row of the split table: a line as typed and the fields commandSplit should leave behind,
// where "" means the field stays empty.
struct SplitCase {
    const char* line;
    const char* verb;
    const char* object;
    const char* prep;
    const char* second;
    // Per the rows, the object phrase cut at commas and "and" with articles kept: "lamp, key and
    // rope" gives lamp|key|rope, and "a, and b" gives a|b with no empty noun.
    const char* nouns;  // joined with |
    // Per the rows, the words after the verb, with a leading preposition dropped only when
    // something follows it: "look at the lamp" gives the|lamp, but "look in" keeps in.
    const char* args;   // joined with |
};

TEST(CommandSplit, TableOfLines) {
    // "N" folds to "n", whose synonym target "go:north" gives the verb go and puts north before
    // the rest, so "n e" has the object "north e". In "take coin from under table" only "from"
    // splits the phrases; "under" stays inside the second one.
    const SplitCase cases[] = {
        {"N", "go", "north", "", "", "north", "north"},
        {"walk north", "go", "north", "", "", "north", "north"},
        {"n e", "go", "north e", "", "", "north e", "north|e"},
        {"look at the lamp", "look", "the lamp", "at", "", "the lamp", "the|lamp"},
        {"look at lamp", "look", "lamp", "at", "", "lamp", "lamp"},
        {"put the red coin in the old box", "put", "the red coin", "in", "the old box", "the red coin",
         "the|red|coin|in|the|old|box"},
        {"take lamp, key and rope", "take", "lamp, key and rope", "", "", "lamp|key|rope", "lamp,|key|and|rope"},
        {"ask guard about the king", "ask", "guard", "about", "the king", "guard", "guard|about|the|king"},
        {"put coin in", "put", "coin", "in", "", "coin", "coin|in"},
        {"look in", "look", "in", "", "", "in", "in"},
        {"look in box", "look", "box", "in", "", "box", "box"},
        {"ask about king", "ask", "king", "about", "", "king", "king"},
        {"take coin from under table", "take", "coin", "from", "under table", "coin", "coin|from|under|table"},
        {"look at lamp on table", "look", "lamp", "on", "table", "lamp", "lamp|on|table"},
        {"x\tlamp", "examine", "lamp", "", "", "lamp", "lamp"},
        {"get  ,lamp ,", "take", ",lamp ,", "", "", ",lamp", ",lamp|,"},
        {"take a, and b", "take", "a, and b", "", "", "a|b", "a,|and|b"},
        {"frobnicate the widget", "frobnicate", "the widget", "", "", "the widget", "the|widget"},
        {"inventory", "inventory", "", "", "", "", ""},
        {"ENTER Boat", "board", "boat", "", "", "boat", "boat"},
        {"d", "go", "down", "", "", "down", "down"},
        {"?", "help", "", "", "", "", ""},
    };
    // commandParse fills the Command and commandSplit then works on that same Command, the order
    // each test here keeps.
    for (const SplitCase& k : cases) {
        SCOPED_TRACE(k.line);
        Command c;
        ASSERT_TRUE(commandParse(k.line, c));
        commandSplit(c);
        EXPECT_EQ(c.verb, k.verb);
        EXPECT_EQ(c.objectPhrase, k.object);
        EXPECT_EQ(c.prep, k.prep);
        EXPECT_EQ(c.secondPhrase, k.second);
        EXPECT_EQ(joined(c.nouns), k.nouns);
        EXPECT_EQ(joined(c.args), k.args);
    }
}

// The ends lose their space, tab, CR and LF, and text keeps the case as typed while folded and the
// words are lower case; the run of two spaces yields no empty word, and restCount counts the one
// word after the verb.
TEST(CommandSplit, KeepsTheWordsAsTyped) {
    Command c;
    ASSERT_TRUE(commandParse("  \tWalk  North\r\n", c));
    EXPECT_EQ(c.text, "Walk  North");
    EXPECT_EQ(c.folded, "walk  north");
    commandSplit(c);
    EXPECT_EQ(joined(c.words), "walk|north");
    EXPECT_EQ(c.verbWord, "walk");
    EXPECT_EQ(c.restCount(), 1u);
    // Other white space inside the command stays part of a word.
    ASSERT_TRUE(commandParse("take a\vb", c));
    commandSplit(c);
    EXPECT_EQ(joined(c.words), "take|a\vb");
    // A line of nothing but white space, \v and \f included, is refused like the empty line, even
    // though \v inside a command does not split words.
    EXPECT_FALSE(commandParse(" \t\r\n\v\f", c));
    EXPECT_FALSE(commandParse("", c));
}

// Rows where folding is not a plain letter-for-letter swap: no final sigma is chosen, U+0130
// stays, Ǆ and ǅ both become ǆ, and Ⱥ of 2 bytes becomes ⱥ of 3.
TEST(CommandFold, Table) {
    const std::pair<const char*, const char*> cases[] = {
        {"ÉCLAIR", "éclair"},
        {"ΣΟΦΙΑ", "σοφια"},         // no final sigma
        {"İstanbul", "İstanbul"},  // U+0130 stays
        {"ẞ", "ß"},                // U+1E9E
        {"ЖЁЛТЫЙ Ӏ", "жёлтый ӏ"},  // U+04C0 -> U+04CF
        {"ĀĂĄ ŸŹ", "āăą ÿź"},
        {"ΆΈΉΊΌΎΏ", "άέήίόύώ"},
        {"ȺȾ", "ⱥⱦ"},              // two bytes become three
        {"ǄǅǆǇ", "ǆǆǆǉ"},
        {"ḀẔẞỾ", "ḁẕßỿ"},
        {"ΪΫ", "ϊϋ"},
        {"Ω≠ǅ", "ω≠ǆ"},
        {"ABC xyz 123", "abc xyz 123"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(commandFold(in), out) << in;
}

// Code points the table leaves out come back unchanged, even letters that have a lower case
// elsewhere, such as 0x1F08 and 0x2C00.
TEST(CommandFold, CodePointsOutsideTheTableStay) {
    for (uint32_t c : {0x00D7u, 0x00F7u, 0x0130u, 0x03A2u, 0x0250u, 0x1F08u, 0x2C00u, 0x10400u})
        EXPECT_EQ(commandFoldCp(c), c) << std::hex << c;
    // These pairs lie at different distances, for example 0x0178 to 0x00FF and 0x01F6 to 0x0195,
    // so each is checked on its own.
    EXPECT_EQ(commandFoldCp('Q'), static_cast<uint32_t>('q'));
    EXPECT_EQ(commandFoldCp(0x0178), 0x00FFu);
    EXPECT_EQ(commandFoldCp(0x0181), 0x0253u);
    EXPECT_EQ(commandFoldCp(0x01F6), 0x0195u);
    EXPECT_EQ(commandFoldCp(0x0220), 0x019Eu);
    EXPECT_EQ(commandFoldCp(0x0401), 0x0451u);
    EXPECT_EQ(commandFoldCp(0x0410), 0x0430u);
}

// Broken bytes are copied unchanged while the ASCII beside them is still folded; an over-long form
// is read as its code point, so C1 81 becomes 'A' and then "a". The NUL in the middle is kept.
TEST(CommandFold, BrokenUtf8IsCopiedAndOverlongFormsShrink) {
    EXPECT_EQ(commandFold(std::string("A\xC3", 2)), std::string("a\xC3", 2));        // cut sequence
    EXPECT_EQ(commandFold(std::string("\xC3" "A", 2)), std::string("\xC3" "a", 2));  // lead byte alone
    EXPECT_EQ(commandFold(std::string("\x80\xFF", 2)), std::string("\x80\xFF", 2));  // stray bytes
    EXPECT_EQ(commandFold(std::string("\xC1\x81", 2)), "a");                          // over-long 'A'
    EXPECT_EQ(commandFold(std::string("\xE0\x81\x81", 3)), "a");
    EXPECT_EQ(commandFold(std::string("\xF0\x9F\x98\x80", 4)), "\xF0\x9F\x98\x80");  // beyond the table
    EXPECT_EQ(commandFold(std::string("a\0B", 3)), std::string("a\0b", 3));
}

// The table has entries 0 to 71, so 72 and -1 are refused; a target such as "go:north" holds a
// verb before the colon, which commandVerbFor returns, as "go" for "u".
TEST(CommandWords, SynonymsAndPrepositions) {
    const char* word = nullptr;
    const char* target = nullptr;
    ASSERT_TRUE(commandSynonymAt(0, &word, &target));
    EXPECT_STREQ(word, "go");
    ASSERT_TRUE(commandSynonymAt(3, &word, &target));
    EXPECT_STREQ(target, "go:north");
    ASSERT_TRUE(commandSynonymAt(71, &word, &target));
    EXPECT_STREQ(word, "?");
    EXPECT_STREQ(target, "help");
    EXPECT_FALSE(commandSynonymAt(72, &word, &target));
    EXPECT_FALSE(commandSynonymAt(-1, &word, &target));

    EXPECT_STREQ(commandVerbFor("u"), "go");
    EXPECT_STREQ(commandVerbFor("climb"), "board");
    EXPECT_STREQ(commandVerbFor("z"), "wait");
    EXPECT_EQ(commandVerbFor("North"), nullptr);  // the table holds folded words
    EXPECT_EQ(commandVerbFor("xyzzy"), nullptr);

    // Each of the 16 words must be found; matching is by exact bytes, so "In" is not a
    // preposition.
    int count = 0;
    for (const char* p : {"in", "into", "inside", "on", "onto", "at", "to", "with", "from", "under", "behind", "over",
                          "against", "about", "for", "through"})
        count += commandIsPreposition(p);
    EXPECT_EQ(count, 16);
    EXPECT_FALSE(commandIsPreposition("In"));
    EXPECT_FALSE(commandIsPreposition("and"));
}

// A typed word of 16 bytes or more gives "". "ȺȺȺȺȺȺȺ" is 14 bytes typed but would be 21 bytes
// folded, so it comes back as typed, while "ȺȺȺ" folds from 6 bytes to 9.
TEST(CommandWords, FirstWordOfALine) {
    EXPECT_EQ(firstWordOf("  SAVE my.game"), "save");
    EXPECT_EQ(firstWordOf("\tRestore"), "restore");
    EXPECT_EQ(firstWordOf("   "), "");
    EXPECT_EQ(firstWordOf("abcdefghijklmno x"), "abcdefghijklmno");  // 15 bytes
    EXPECT_EQ(firstWordOf("abcdefghijklmnop x"), "");                // 16 bytes
    // Folding may make a word longer; a folded form of 16 bytes or more is not used.
    EXPECT_EQ(firstWordOf("ȺȺȺȺȺȺȺ"), "ȺȺȺȺȺȺȺ");
    EXPECT_EQ(firstWordOf("ȺȺȺ"), "ⱥⱥⱥ");
    EXPECT_TRUE(sameWord("LAMP", "lamp"));
    EXPECT_FALSE(sameWord("lamp", "lamps"));
    // joinWords takes the words from the first index up to, but not including, the second; when
    // the first index is not below the second the result is empty.
    EXPECT_EQ(joinWords({"a", "b", "c"}, 1, 3), "b c");
    EXPECT_EQ(joinWords({"a", "b", "c"}, 2, 1), "");
}

}  // namespace
