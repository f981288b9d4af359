/*
 * Table-driven tests of statement parsing. Most cases go through parseWith, which resets the
 * shared diagnostic and parser state, lexes the snippet as "t.quelta" and arms a recovery point so
 * that a syntax error throws ParseBail. It returns the tree, whether the parse bailed, whether
 * every token was consumed, and the flushed diagnostics. Shapes compares trees in dump's compact
 * form, Errors compares the first message with its prefix cut off, and ErrorLines and Positions
 * check line numbers. The last two tests drive the parser's globals directly and reset them on
 * both sides, because that state outlives a single parse.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/compiler/parser_test_util.h"

using parsetest::dump;
using parsetest::firstMessage;
using parsetest::Parsed;
using parsetest::parseWith;

namespace {

// Parses one statement only, so atEnd tells whether that statement took the whole snippet; Shapes
// requires this and Errors does not look at it.
Parsed stmt(const std::string& src) { return parseWith(src, [] { return parseStmt(); }); }

// A body: statements up to "}" or the end, as an N_BLOCK.
Parsed body(const std::string& src) {
    // parseStmtListUntilBrace yields only the list, so it is wrapped in a fresh N_BLOCK to make
    // dump print "(BLOCK [...])". A stray "}", as in "return }", ends the list, and whether it is
    // consumed is not checked here.
    return parseWith(src, [] {
        Node* b = node_new(N_BLOCK);
        b->items = parseStmtListUntilBrace();
        return b;
    });
}

// Concatenates n copies of s after a single reserve; BlockNesting builds sources of up to 700,000
// characters this way (100000 copies of "if x { ").
std::string repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * n);
    for (int i = 0; i < n; i++) out += s;
    return out;
}

// The exact first message that every refused case in BlockNesting must report, whichever construct
// nests too deeply.
const char* const kBlockTooDeep = "this block nests too deeply — move the inner part into a proc of its own";

}  // namespace

// Each source must parse without bailing, consume every token and dump to want. In these set cases
// the first slots hold the value and the first subscripts, and further subscripts spill into the
// bracketed items: "set a[1][2][3][4] = 0" gives 0, 1 and 2 in slots and then [3 4]. show and hide
// build one node kind and differ in its number: 1 for show (printed #1) and 0 for hide.
TEST(ParserStmt, Shapes) {
    struct Case {
        const char* src;
        const char* want;
    } cases[] = {
        {"let x = 1 + y", "(LET x (+ 1 y))"},
        {"let p of hero", "(LET p of=hero)"},
        {"let p of hero = hero()", "(LET p of=hero (CALL hero))"},
        {"set x = 1", "(SET x 1)"},
        {"set a[1][2][3][4] = 0", "(SET a 0 1 2 [3 4])"},
        {"set a[1].f = 0", "(SET_FIELD a .f 0 1)"},
        {"set a.f[1][2] = 0", "(SET_FIELD a .f 0 [1 2])"},
        {"set flag(n)[1][2][3] = 5", "(SET_FLAGREF 5 n 1 2 [3])"},
        {"set flag(n) = 5", "(SET_FLAGREF 5 n)"},
        {"set item(k).w = 2", "(SET_FIELD item .w 2 dyn=k)"},
        {"set enemy(e).hp = 2", "(SET_FIELD enemy .hp 2 dyn=e)"},
        {"set ehp(wolf[1]) = 3", "(SET_EHP wolf 3 1)"},
        {"set maxehp(wolf) = 3", "(SET_MAXEHP wolf 3)"},
        {"set count(coin) = 3", "(SET_COUNT coin 3)"},
        {"set count_here(item(c)) = 0", "(SET_COUNT_HERE item 0 dyn=c)"},
        {"print \"hi\"", "(PRINT \"hi\")"},
        {"repeat 3 { print 1 }", "(REPEAT 3 (BLOCK [(PRINT 1)]))"},
        {"while x < 3 { break continue }", "(WHILE (< x 3) (BLOCK [(BREAK) (CONTINUE)]))"},
        {"equip sword", "(EQUIP sword)"},
        {"unequip item(x)", "(UNEQUIP item dyn=x)"},
        {"refuse", "(REFUSE)"},
        {"the blow does not land", "(REFUSE)"},
        {"shuffle deck", "(SHUFFLE deck)"},
        {"grow list", "(GROW list)"},
        {"sort a", "(SORT a)"},
        {"sort a by b", "(SORT a @b)"},
        {"hide quit from help", "(HELP_SHOWHIDE quit \"quit\")"},
        {"show inventory in help", "(HELP_SHOWHIDE inventory #1 \"inventory\")"},
        {"hide \"xyzzy\" from help", "(HELP_SHOWHIDE xyzzy \"xyzzy\")"},
        {"show (w + \"s\") in help", "(HELP_SHOWHIDE #1 (+ w \"s\"))"},
        {"spawn wolf[2] in room", "(SPAWN wolf where=room _ 2)"},
        {"spawn coin in s[1].deck", "(SPAWN coin @s#1.deck where=at)"},
        {"spawn coin in room(r)", "(SPAWN coin @room where=at dp=r)"},
        {"remove all from room", "(REMOVE_ALL where=room)"},
        {"remove all from hall", "(REMOVE_ALL @hall where=at)"},
        {"remove all coins from room", "(REMOVE coins where=room !)"},
        {"remove key from inventory", "(REMOVE key where=inventory)"},
        {"pass", "(PASS)"},
        {"pass 3", "(PASS 3)"},
        {"reset turn", "(RESET_TURN)"},
        {"reset elapsed", "(RESET_ELAPSED)"},
        {"open exit north -> room(x)", "(OPEN_EXIT north @room dp=x)"},
        {"close exit north", "(CLOSE_EXIT north)"},
        {"go to hall[2]", "(GOTO hall pi=2)"},
        {"goto group(g)[i]", "(GOTO group dp=g pi=i)"},
        {"goto ship.deck", "(GOTO ship.deck)"},
        {"finish \"end\"", "(FINISH \"end\")"},
        {"heal 3", "(HEAL 3)"},
        {"hurt 2", "(HURT 2)"},
        {"play intro", "(PLAY intro)"},
        {"move lamp to vehicle", "(MOVE lamp where=vehicle)"},
        {"move lamp to ship.deck", "(MOVE lamp @ship.deck where=at)"},
        {"make wolf attack", "(PROVOKE wolf)"},
        {"provoke wolf[i]", "(PROVOKE wolf _ i)"},
        {"board car", "(BOARD car)"},
        {"disembark", "(DISEMBARK)"},
        {"return", "(RETURN)"},
        {"return x + 1", "(RETURN (+ x 1))"},
        {"do p", "(DO p)"},
        {"do p()", "(DO p)"},
        {"do p(1, x)", "(DO p [1 x])"},
        {"if a { }", "(IF a (BLOCK))"},
        {"if a { } else { print 1 }", "(IF a (BLOCK) (BLOCK [(PRINT 1)]))"},
        {"if y { } else if z { } else { }", "(IF y (BLOCK) (BLOCK [(IF z (BLOCK) (BLOCK))]))"},
    };
    // ASSERT stops the test at the first case that bails and prints the source and the captured
    // diagnostics, so atEnd and the dump are compared only for a successful parse.
    for (const Case& c : cases) {
        Parsed r = stmt(c.src);
        ASSERT_FALSE(r.failed) << c.src << "\n" << r.messages;
        EXPECT_TRUE(r.atEnd) << c.src;
        EXPECT_EQ(dump(r.node), c.want) << c.src;
    }
}

// Statements in a body need no separator, as "print 1 print 2 let a = 3" shows. A null want means
// the body must bail; only the failure is checked, not its message.
TEST(ParserStmt, StatementBoundaries) {
    struct Case {
        const char* src;
        const char* want;
    } cases[] = {
        {"pass\nprint \"x\"", "(BLOCK [(PASS) (PRINT \"x\")])"},
        {"pass 3", "(BLOCK [(PASS 3)])"},
        {"return }", "(BLOCK [(RETURN)])"},
        {"return 5 }", "(BLOCK [(RETURN 5)])"},
        {"return\nx = 1", nullptr},  // the value must be on the keyword's line
        {"print 1 print 2 let a = 3", "(BLOCK [(PRINT 1) (PRINT 2) (LET a 3)])"},
        {"equip = 1", nullptr},
    };
    for (const Case& c : cases) {
        Parsed r = body(c.src);
        if (!c.want) {
            EXPECT_TRUE(r.failed) << c.src;
            continue;
        }
        ASSERT_FALSE(r.failed) << c.src << "\n" << r.messages;
        EXPECT_EQ(dump(r.node), c.want) << c.src;
    }
}

// Each source must bail, and firstMessage must equal want. An empty source reports its end token
// as "<end of input>". A keyword with nothing after it, as in "equip", is reported as not being a
// statement rather than as a missing operand.
TEST(ParserStmt, Errors) {
    struct Case {
        const char* src;
        const char* want;
    } cases[] = {
        {"x = 1", "unexpected \"x\" — expected a statement"},
        {"\"str\"", "unexpected \"str\" — expected a statement"},
        {"", "unexpected \"<end of input>\" — expected a statement"},
        {"equip", "unexpected \"equip\" — expected a statement"},
        {"the end", "unexpected \"the\" — expected a statement"},
        {"show inventory", "\"show\" says where it is putting it back: show inventory in help"},
        {"show (w)", "\"show\" says where it is putting it back: show <that> in help"},
        {"hide x in help", "\"hide\" says where it is taking it from: hide x from help"},
        {"hide quit(x) from help",
         "a word hide works out while the game runs goes in brackets: hide (quit(...)) from help"},
        {"show quit(x) in help",
         "a word show works out while the game runs goes in brackets: show (quit(...)) in help"},
        {"set a[1][2].f = 0", "\"a\" is a value here, not a thing, so it has no \".\" to set"},
        {"set count = 1", "expected \"(\" but found \"=\""},
        {"set x 1", "expected \"=\" but found \"<end of input>\""},
        {"if a print 1", "expected \"{\" but found \"print\""},
        {"if a { } else print 1", "expected \"{\" but found \"print\""},
        {"the blow does land", "expected \"not\" but found \"land\""},
        {"make wolf", "expected \"attack\" but found \"<end of input>\""},
        {"reset game", "expected \"turn\" but found \"game\""},
        {"go hall", "expected \"to\" but found \"hall\""},
        {"open north", "expected \"exit\" but found \"north\""},
        {"open exit north hall", "expected \"->\" but found \"hall\""},
        {"spawn x at hall", "expected \"in\" but found \"at\""},
        {"remove x in room", "expected \"from\" but found \"in\""},
        {"move x to hall[1]",
         "\"hall\" cannot be subscripted here: rooms are not grouped — use \"room(<expr>)\" to reach one by a name "
         "worked out while the game runs"},
        {"repeat 3 { print 1", "expected \"}\" but found \"<end of input>\""},
        {"play \"s\"", "expected an identifier"},
    };
    // EXPECT rather than ASSERT keeps every case running, so one snippet that wrongly parses does
    // not hide the others.
    for (const Case& c : cases) {
        Parsed r = stmt(c.src);
        EXPECT_TRUE(r.failed) << c.src;
        EXPECT_EQ(firstMessage(r), c.want) << c.src;
    }
}

TEST(ParserStmt, ErrorLines) {
    // hide/show errors are reported at the keyword; the set-dot error at the statement.
    struct Case {
        const char* src;
        int line;
    } cases[] = {
        {"hide\nquit(x) from help", 1},
        {"show\ninventory\n", 1},
        {"set\na[1]\n[2].f = 0", 2},
        {"print\n\n-x", 3},
    };
    for (const Case& c : cases) {
        Parsed r = stmt(c.src);
        EXPECT_TRUE(r.failed) << c.src;
        // Searching from index 17 skips the ": " after "queltac": "queltac: t.quelta:" is 18
        // characters and index 17 is its last colon. The cut therefore falls after the line
        // number, so "queltac: t.quelta:2: ..." yields "queltac: t.quelta:2".
        EXPECT_EQ(r.messages.substr(0, r.messages.find(": ", 17)), "queltac: t.quelta:" + std::to_string(c.line))
            << c.src;
    }
}

// In these cases the wanted line is not the keyword's own: "break\n\nprint 1" expects 3, the line
// of the following print, and "go\nto\nhall" expects 3. A wanted 0 means the node carries no
// position, so the file name is checked only when a line is expected.
TEST(ParserStmt, Positions) {
    struct Case {
        const char* src;
        int line;
    } cases[] = {
        {"let\nx = 1", 2},
        {"set\nflag(\nn) = 1", 3},
        {"set\nx = 1", 2},
        {"print\n1", 0},
        {"finish\n1", 0},
        {"if\na { }", 0},
        {"break\n\nprint 1", 3},
        {"refuse\n\nprint 1", 3},
        {"remove all from\nroom", 2},
        {"reset\nturn\nprint 1", 3},
        {"go\nto\nhall", 3},
        {"do\np", 2},
    };
    for (const Case& c : cases) {
        Parsed r = stmt(c.src);
        ASSERT_FALSE(r.failed) << c.src << r.messages;
        EXPECT_EQ(r.node->line, c.line) << c.src;
        if (c.line) {
            EXPECT_EQ(r.node->file, "t.quelta") << c.src;
        }
    }
}

// parseAnyOnBlock returns the event separately from its block; copying the event into the block's
// name makes dump print it, as "(BLOCK take [...])".
TEST(ParserStmt, EventBlocks) {
    Parsed r = parseWith("on take { print 1 }", [] {
        OnBlock ob = parseAnyOnBlock();
        Node* n = ob.block;
        n->name = ob.event;
        return n;
    });
    ASSERT_FALSE(r.failed) << r.messages;
    EXPECT_EQ(dump(r.node), "(BLOCK take [(PRINT 1)])");

    for (const char* src : {"on fly { }", "on { }"}) {
        Parsed bad = parseWith(src, [] { return parseAnyOnBlock().block; });
        EXPECT_TRUE(bad.failed);
        // src[3] is the fourth character: 'f' in "on fly { }" and '{' in "on { }". The expected
        // message therefore quotes whichever word follows "on".
        EXPECT_EQ(firstMessage(bad), std::string("unknown event \"on ") + (src[3] == 'f' ? "fly" : "{") + "\"");
    }
}

// A bare true or false in prose still parses but draws a warning naming the property and its
// owner; with no property label, the warning speaks of "a line of" the owner instead.
TEST(ParserStmt, ProseWarnsAboutBareTruth) {
    Parsed r = parseWith("\n  true", [] { return parseProse("description:", "room", "hall"); });
    ASSERT_FALSE(r.failed);
    EXPECT_EQ(r.node->kind, N_TRUTH);
    EXPECT_EQ(r.messages,
              "queltac: t.quelta:2: warning: \"description:\" on room \"hall\" is read out to the player, and it was "
              "given true — so what they read is the word \"true\"; put it in quotes to mean the word itself, or "
              "write a sentence to mean a sentence\n");

    Parsed line = parseWith("false", [] { return parseProse(nullptr, "scene", "opening"); });
    EXPECT_EQ(line.messages,
              "queltac: t.quelta:1: warning: a line of scene \"opening\" is read out to the player, and it was given "
              "false — so what they read is the word \"false\"; put it in quotes to mean the word itself, or write a "
              "sentence to mean a sentence\n");

    // A quoted word, a comparison and a value inside a conditional expression give no warning at
    // all.
    for (const char* fine : {"\"true\"", "x == true", "(if a then true else false)"}) {
        Parsed ok = parseWith(fine, [] { return parseProse("text:", "item", "note"); });
        EXPECT_FALSE(ok.failed) << fine;
        EXPECT_EQ(ok.messages, "") << fine;
    }
}

// Every refused case must bail with kBlockTooDeep as its first message. This includes the
// 100000-deep while and repeat sources that never close a brace, so the depth error comes before
// any missing "}".
TEST(ParserStmt, BlockNesting) {
    // ifs(2) is "if x { if x { } } "; elseIfs(2) is "if x { } else if x { } else if x { }".
    auto ifs = [](int n) { return repeat("if x { ", n) + repeat("} ", n); };
    auto elseIfs = [](int n) { return "if x { }" + repeat(" else if x { }", n); };
    struct Case {
        std::string src;
        bool ok;
    } cases[] = {
        // The body is one level and each block inside one more: 199 ifs reach 200.
        {ifs(199), true},
        {ifs(200), false},
        {ifs(100000), false},
        {repeat("while x { ", 100000), false},
        {repeat("repeat 2 { ", 100000), false},
        // Each else-if is a block of its own around the nested if.
        {elseIfs(198), true},
        {elseIfs(199), false},
        {elseIfs(100000), false},
    };
    for (const Case& c : cases) {
        Parsed r = body(c.src);
        // Only the first 40 characters of the source and the first 200 of the messages are
        // printed, because the sources run to hundreds of thousands of characters.
        EXPECT_EQ(!r.failed, c.ok) << c.src.substr(0, 40) << "\n" << r.messages.substr(0, 200);
        if (!c.ok) {
            EXPECT_EQ(firstMessage(r), kBlockTooDeep);
        }
    }
}

// Runs the parser without parseWith so its globals can be read after the bail. 300 nested ifs pass
// the limit, and once ParseBail is thrown both depth counters must be back at 0, so a parse after
// recovery starts unnested. The resets at the end keep this state from reaching later tests.
TEST(ParserStmt, NestingLimitResetsDepths) {
    diagReset();
    parserReset();
    std::string text = repeat("if x { ", 300);
    Lexer lexer(text, "t.quelta");
    beginTokens(lexer);
    ps().bailReady = true;
    EXPECT_THROW(parseStmtListUntilBrace(), ParseBail);
    EXPECT_EQ(ps().blockDepth, 0);
    EXPECT_EQ(ps().exprDepth, 0);
    parserReset();
    diagReset();
}

// With no recovery point armed, an error ends the compile. parseStmt throws CompileExit with
// status 1, and the message is found in the temporary file given to diagSetStream without any
// diagFlush call.
TEST(ParserStmt, WithoutRecoveryPointTheErrorEndsTheCompile) {
    diagReset();
    parserReset();
    std::string text = "x = 1";
    Lexer lexer(text, "t.quelta");
    beginTokens(lexer);
    std::FILE* out = std::tmpfile();
    diagSetStream(out);
    // Starting at -1 makes the check fail if no CompileExit is thrown.
    int status = -1;
    try {
        parseStmt();
    } catch (const CompileExit& e) {
        status = e.status;
    }
    std::fflush(out);
    std::rewind(out);
    // Reads at most 255 bytes into the zeroed buffer and builds the string from the count read.
    char buf[256] = {};
    size_t got = std::fread(buf, 1, sizeof buf - 1, out);
    std::fclose(out);
    diagSetStream(nullptr);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(std::string(buf, got), "queltac: t.quelta:1: unexpected \"x\" — expected a statement\n");
    parserReset();
    diagReset();
}
