/*
 * Tests the expression parser by feeding source strings through parseWith and checking the
 * resulting Parsed record: its failure flag, whether all input was used, the dumped tree, its
 * messages and node positions. Most tests pick the entry point (parseExpr, parseLiteralValue or
 * parsePlaceRefInto) and build deep or wide inputs with repeat. The cases fix operator precedence
 * and the rewrite of "in (...)" into OR'ed equalities. They also fix error wording and line
 * numbers, and the limits on nesting depth, tree depth and copying. NestingLimitResetsDepth drives
 * the shared parser state through ps() directly, so it resets diagnostics and parser state before
 * and after itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/compiler/parser_test_util.h"

using parsetest::dump;
using parsetest::firstMessage;
using parsetest::Parsed;
using parsetest::parseWith;

namespace {

// Parses src as one full expression; parseWith runs the lambda and returns the tree, the failure
// flag, whether input ran out and the collected messages.
Parsed expr(const std::string& src) { return parseWith(src, [] { return parseExpr(); }); }

// Joins n copies of s, e.g. repeat("(", 3) gives "(((". The tests use it to build inputs far past
// the parser's limits without writing them out.
std::string repeat(const std::string& s, int n) {
    std::string out;
    out.reserve(s.size() * n);
    for (int i = 0; i < n; i++) out += s;
    return out;
}

// The exact first message every test expects when a nesting or tree-depth limit trips, whatever
// construct caused it.
const char* const kTooDeep = "this expression nests too deeply — take it apart into a few named steps";

}  // namespace

// Each case must parse cleanly, use up all its input and dump to the given prefix form. For
// example "x in (1, 2, 3)" becomes left-nested ORs of one equality per alternative, and "x in
// list" without brackets stays a plain IN node.
TEST(ParserExpr, Shapes) {
    struct Case {
        const char* src;
        const char* want;
    } cases[] = {
        // Precedence and associativity.
        {"1 + 2 * 3", "(+ 1 (* 2 3))"},
        {"10 - 4 - 3", "(- (- 10 4) 3)"},
        {"8 / 4 % 3 * 2", "(* (% (/ 8 4) 3) 2)"},
        {"(1 + 2) * 3", "(* (+ 1 2) 3)"},
        {"a or b and c", "(OR a (AND b c))"},
        {"not a and b", "(AND (NOT a) b)"},
        {"not not x", "(NOT (NOT x))"},
        {"not a == b", "(NOT (== a b))"},
        {"a == b < z", "(== a (< b z))"},
        {"a < b < z", "(< (< a b) z)"},
        {"a != b == c", "(== (!= a b) c)"},
        {"a contains b < z", "(< (CONTAINS a b) z)"},
        {"a contains b + 1", "(CONTAINS a (+ b 1))"},
        {"contains(a, b)", "(CONTAINS a b)"},
        {"x in (1, 2, 3)", "(OR (OR (== x 1) (== x 2)) (== x 3))"},
        {"x + 1 in (1, 2)", "(OR (== (+ x 1) 1) (== (+ x 1) 2))"},
        {"x in list == true", "(== (IN x list) true)"},
        {"x in a in b", "(IN (IN x a) b)"},
        // Literals.
        {"-5", "-5"},
        {"3 - -2.5", "(- 3 -2.5)"},
        {"\"s\" + true + false", "(+ (+ \"s\" true) false)"},
        {"[1, [2], []]", "(LIST [1 (LIST [2]) (LIST)])"},
        {"if a then 1 else 2", "(IFEXPR a 1 2)"},
        // Names, subscripts, fields and calls.
        {"count", "count"},
        {"count + 1", "(+ count 1)"},
        {"count(x)", "(COUNT x)"},
        {"m[1][2]", "(INDEX (SUBSCRIPT m 1) 2)"},
        {"f(x)[1]", "(INDEX (CALL f [x]) 1)"},
        {"p.hp", "(FIELD p .hp)"},
        {"p[2].hp", "(FIELD p .hp _ 2)"},
        {"item(k).weight", "(FIELD item .weight dyn=k)"},
        {"enemy(\"w\").hp", "(FIELD enemy .hp dyn=\"w\")"},
        {"f(1, g())", "(CALL f [1 (CALL g)])"},
        {"member + 1", "(+ (MEMBER) 1)"},
        {"noun means lamp", "(MEANS lamp)"},
        {"other means item(x)", "(MEANS item ! dyn=x)"},
        // Predicates.
        {"x[3] is a number", "(ISNUMBER (SUBSCRIPT x 3))"},
        {"x is an number", "(ISNUMBER x)"},
        {"x is a int", "(ISINT x)"},
        {"x is not an int", "(NOT (ISINT x))"},
        {"wolf is dead", "(NOT (ALIVE wolf))"},
        {"wolf is alive", "(ALIVE wolf)"},
        {"door is shut", "(NOT (ISOPEN door))"},
        {"sword is equipped", "(EQUIPPED sword)"},
        {"guard[1] is here", "(IS_HERE guard _ 1)"},
        {"bob is in hall", "(NPCIN bob @hall)"},
        {"north is passable from hall", "(EXITOPEN @hall \"north\")"},
        {"north is barred from room(r)", "(NOT (EXITOPEN @room \"north\" dp=r))"},
        {"there is a flag called \"x\" + y", "(HAS_FLAG (+ \"x\" y))"},
        {"there is no flag called n", "(NOT (HAS_FLAG n))"},
        {"there + 1", "(+ there 1)"},
        {"carrying item(k)", "(HAS item dyn=k)"},
        {"carrying lamp[2]", "(HAS lamp _ 2)"},
        {"carrying + 1", "(+ carrying 1)"},
        // Built-ins.
        {"aboard(ferry)", "(== playervehicle \"ferry\")"},
        {"aboard(ferry[2])", "(== playervehicle \"ferry#2\")"},
        {"has(flag(f)) and here(lamp) and alive(w)", "(AND (AND (HAS flag dyn=f) (HERE lamp)) (ALIVE w))"},
        {"ehp(wolf[1]) + maxehp(w)", "(+ (EHP wolf _ 1) (MAXEHP w))"},
        {"roomtitle(ship.deck)", "(ROOMTITLE @ship.deck)"},
        {"exitcount(question(q))", "(EXITCOUNT @question dp=q)"},
        {"exitname(s[2].deck, 1)", "(EXITNAME @s#2.deck 1)"},
        {"exitto(playerroom, \"n\")", "(EXITTO @room \"n\" dp=playerroom)"},
        {"exitopen(hall, d)", "(EXITOPEN @hall d)"},
        {"itemcount(roomof(bob))", "(ITEMCOUNT @room dp=(ROOMOF bob))"},
        {"npccount(exitto(hall, \"n\"))", "(NPCCOUNT @room dp=(EXITTO @hall \"n\"))"},
        {"regionof(hall) + enemycount(hall)", "(+ (REGIONOF @hall) (ENEMYCOUNT @hall))"},
        {"itemname(hall, 0) + npcname(hall, 1) + enemyname(hall, 2)",
         "(+ (+ (ITEMNAME @hall 0) (NPCNAME @hall 1)) (ENEMYNAME @hall 2))"},
        {"member_here(wolves)", "(MEMBER_HERE wolves)"},
        {"count_here(coin)", "(COUNT_HERE coin)"},
        {"equipped(s) or isopen(d)", "(OR (EQUIPPED s) (ISOPEN d))"},
        {"noun_is(a) and other_is(b)", "(AND (NOUN_IS a) (OTHER_IS b))"},
        {"noun_is_npc(a) and other_is_npc(b) and noun_is_enemy(c) and other_is_enemy(d)",
         "(AND (AND (AND (NOUN_IS_NPC a) (OTHER_IS_NPC b)) (NOUN_IS_ENEMY c)) (OTHER_IS_ENEMY d))"},
        {"flag(\"f\")[1][2]", "(FLAGREF \"f\" 1 2)"},
        {"flag(\"f\")[1][2][3]", "(INDEX (FLAGREF \"f\" 1 2) 3)"},
        {"has_flag(n)", "(HAS_FLAG n)"},
        {"upper(s) + trim(s)", "(+ (TEXT1 #1 s) (TEXT1 #3 s))"},
        {"padleft(s, 4)", "(PAD #1 s 4)"},
        {"replace(s, \"a\", \"b\")", "(REPLACE s \"a\" \"b\")"},
        {"substr(s, 1, 2)", "(SUBSTR s 1 2)"},
        {"split(a, b) + join(a, b) + at(a, b) + append(a, b)",
         "(+ (+ (+ (SPLIT a b) (JOIN a b)) (AT a b)) (APPEND a b))"},
        {"sqrt(x) + pow(2, 3)", "(+ (MATH1 #5 x) (MATH2 #2 2 3))"},
        {"size(group(\"g\")) + size(inv)", "(+ (SIZE \"g\") (SIZE inv))"},
        {"rows(t) * columns(t)", "(* (ROWSCOLS t) (ROWSCOLS t #1))"},
        {"isint(a) or tonumber(b) or isnumber(c)", "(OR (OR (ISINT a) (TONUMBER b)) (ISNUMBER c))"},
        {"npchere(bob) and npcin(bob, room(r))", "(AND (NPCHERE bob) (NPCIN bob @room dp=r))"},
        {"random() + random(6) + random(1, 6)", "(+ (+ (RANDOM) (RANDOM 6)) (RANDOM 1 6))"},
        {"chance(50)", "(CHANCE 50)"},
        {"oneof(\"a\", \"b\")", "(ONEOF [\"a\" \"b\"])"},
        // Built-in words without "(" are ordinary names.
        {"length + size", "(+ length size)"},
    };
    // ASSERT_FALSE returns from the test on the first failed parse, so dump is never reached for a
    // case that did not parse.
    for (const Case& c : cases) {
        Parsed r = expr(c.src);
        ASSERT_FALSE(r.failed) << c.src << "\n" << r.messages;
        EXPECT_TRUE(r.atEnd) << c.src;
        EXPECT_EQ(dump(r.node), c.want) << c.src;
    }
}

// r.node is the OR, its a and b are the two == nodes, and their a fields are the two copies of
// "p.x". Renaming the first copy must change only the first alternative in the dump, which shows
// that the rewrite did not share one node between alternatives.
TEST(ParserExpr, InAlternativesAreIndependentCopies) {
    Parsed r = expr("p.x in (1, 2)");
    ASSERT_FALSE(r.failed);
    Node* left = r.node->a->a;
    Node* right = r.node->b->a;
    EXPECT_NE(left, right);
    left->text = "changed";
    EXPECT_EQ(dump(r.node), "(OR (== (FIELD p .changed) 1) (== (FIELD p .x) 2))");
}

// Each case must fail, and only the first message is compared, so later follow-on errors do not
// matter. "x is not an int" parses in Shapes but "x is not here" is refused here, so "not" after
// "is" is accepted only before some of the words that follow "is".
TEST(ParserExpr, Errors) {
    struct Case {
        const char* src;
        const char* want;
    } cases[] = {
        {"-x", "unexpected \"-\" in expression"},
        {")", "unexpected \")\" in expression"},
        {"", "unexpected \"<end of input>\" in expression"},
        {"1 + {", "unexpected \"{\" in expression"},
        {"ehp", "expected \"(\" but found \"<end of input>\""},
        {"ehp x", "expected \"(\" but found \"x\""},
        {"random", "expected \"(\" but found \"<end of input>\""},
        {"f(1 x)", "expected \")\" but found \"x\""},
        {"if a then b", "expected \"else\" but found \"<end of input>\""},
        {"has(\"x\")", "expected an identifier"},
        {"oneof()", "unexpected \")\" in expression"},
        {"x in ()", "\"in\" needs something to look in: in (a, b, c), or a list"},
        {"x in (1)",
         "\"in (...)\" with one alternative is just \"==\"; for a list write \"x in theList\" without the brackets"},
        {"aboard(ferry[i])",
         "\"aboard(ferry[...])\" names one hull of a series, so the number is written out: `aboard(ferry[1])`"},
        {"roomtitle(s[i].deck)",
         "a room of one hull of a series is named with the number written out — \"s[0].<room>\": what is between "
         "the brackets here is worked out while the game runs, and a room is a name resolved before it"},
        {"roomtitle(hall[1])",
         "\"hall\" cannot be subscripted here: rooms are not grouped — use \"room(<expr>)\" to reach one by a name "
         "worked out while the game runs"},
        {"roomtitle(group(g)[1])",
         "\"group(<expr>)\" names one of a group, and nothing that can be one of a group belongs here"},
        {"x is big",
         "expected here, alive, dead, open, shut, equipped, \"a number\", \"an int\", \"in <room>\" or \"passable "
         "from <room>\" after \"is\""},
        {"x is not here",
         "expected here, alive, dead, open, shut, equipped, \"a number\", \"an int\", \"in <room>\" or \"passable "
         "from <room>\" after \"is\""},
        {"there is the flag called x", "expected \"a\" but found \"the\""},
    };
    // EXPECT rather than ASSERT, so every refused case is reported in one run.
    for (const Case& c : cases) {
        Parsed r = expr(c.src);
        EXPECT_TRUE(r.failed) << c.src;
        EXPECT_EQ(firstMessage(r), c.want) << c.src;
    }
}

TEST(ParserExpr, ErrorCarriesFileAndLine) {
    Parsed r = expr("1 +\n\n  -x");
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.messages, "queltac: t.quelta:3: unexpected \"-\" in expression\n");

    // Errors found only after the offending part has been read name the line where it
    // stands, not the line of whatever follows it.
    struct Case {
        // The line where the fault stands, which is earlier than the line where the parser noticed
        // it.
        const char* src;
        int line;
    } cases[] = {
        {"x in (1\n)\n\n+ 2", 2},
        {"roomtitle(hall\n[1]\n\n)", 2},
    };
    for (const Case& c : cases) {
        Parsed e = expr(c.src);
        EXPECT_TRUE(e.failed) << c.src;
        // Searching for ": " from index 17 skips the one after "queltac" (index 7) and finds the
        // one after the line number. For a line-2 error the cut keeps exactly "queltac:
        // t.quelta:2".
        EXPECT_EQ(e.messages.substr(0, e.messages.find(": ", 17)), "queltac: t.quelta:" + std::to_string(c.line))
            << c.src;
    }
}

TEST(ParserExpr, Positions) {
    Parsed r = expr("f(\n1, g(\nx)) + there is a flag called\n\"k\"");
    ASSERT_FALSE(r.failed) << r.messages;
    Node* call = r.node->a;
    EXPECT_EQ(r.node->line, 0);  // operators carry no position
    EXPECT_EQ(call->line, 1);
    EXPECT_EQ(call->file, "t.quelta");
    EXPECT_EQ(call->items[0]->line, 0);  // nor do literals
    EXPECT_EQ(call->items[1]->line, 2);
    EXPECT_EQ(call->items[1]->items[0]->line, 3);
    EXPECT_EQ(r.node->b->kind, N_HAS_FLAG);
    EXPECT_EQ(r.node->b->line, 4);  // the first token of the flag's name

    Parsed n = expr("not\nx is a number");
    ASSERT_FALSE(n.failed);
    EXPECT_EQ(n.node->line, 0);
    EXPECT_EQ(n.node->a->kind, N_ISNUMBER);
    EXPECT_EQ(n.node->a->line, 2);
    EXPECT_EQ(n.node->a->a->line, 0);  // the tested name
}

// 99 nested parentheses are accepted and 100 are refused, so the limit lies exactly between them.
TEST(ParserExpr, NestingOfParentheses) {
    Parsed ok = expr(repeat("(", 99) + "5" + repeat(")", 99));
    EXPECT_FALSE(ok.failed) << ok.messages;
    EXPECT_TRUE(ok.atEnd);

    Parsed deep = expr(repeat("(", 100) + "5" + repeat(")", 100));
    EXPECT_TRUE(deep.failed);
    EXPECT_EQ(firstMessage(deep), kTooDeep);

    // Calls, lists and subscripts open a level each, too; very deep input is refused
    // with the message rather than overflowing the stack.
    for (std::string open : {"(", "[", "f(", "x[", "abs(", "exitto("}) {
        // 100000 openers with no closers must fail with the depth message, not with a missing ")"
        // or a crash. Each opener kind in the list counts as a level.
        Parsed r = expr(repeat(open, 100000));
        EXPECT_TRUE(r.failed) << open;
        EXPECT_EQ(firstMessage(r), kTooDeep) << open;
    }
}

// Calls the parser directly rather than through parseWith, so it can read ps().exprDepth after the
// ParseBail thrown at the depth limit. Depth must unwind to 0, or the next parse would start with
// leftover depth. The state is reset again at the end so nothing leaks into later tests.
TEST(ParserExpr, NestingLimitResetsDepth) {
    diagReset();
    parserReset();
    std::string text = repeat("(", 150);
    Lexer lexer(text, "t.quelta");
    beginTokens(lexer);
    // The test expects ParseBail to be thrown out of parseExpr once this is set.
    ps().bailReady = true;
    EXPECT_THROW(parseExpr(), ParseBail);
    EXPECT_EQ(ps().exprDepth, 0);
    parserReset();
    diagReset();
}

// Tree depth is limited separately from parenthesis nesting. A chain of 200 "+" terms passes and
// 201 fails, and the same bound of 199 holds for "not" prefixes and trailing subscripts.
TEST(ParserExpr, TreeDepth) {
    struct Case {
        std::string src;
        bool ok;
    } cases[] = {
        {"1" + repeat(" + 1", 199), true},   // 200 terms
        {"1" + repeat(" + 1", 200), false},  // 201 terms
        {"1" + repeat(" + 1", 100000), false},
        {repeat("not ", 199) + "x", true},
        {repeat("not ", 200) + "x", false},
        {repeat("not ", 100000) + "x", false},
        {repeat("not ", 198) + "p.f", true},  // a field counts two levels
        {repeat("not ", 199) + "p.f", false},
        {"x" + repeat("[1]", 199), true},
        {"x" + repeat("[1]", 200), false},
        {"a" + repeat(" and a", 300), false},
        {"a" + repeat(" or a", 300), false},
        {"a" + repeat(" contains a", 300), false},
        {"a" + repeat(" in a", 300), false},
        // The left side of "in (...)" is measured before it is copied.
        {"1" + repeat(" + 1", 199) + " in (1, 2)", false},
        {"1" + repeat(" + 1", 100000) + " in (1, 2)", false},
        // Depth adds up across parentheses.
        {repeat("not (", 60) + "1" + repeat(" + 1", 150) + repeat(")", 60), false},
    };
    // c.ok says whether the parse must succeed; substr(0, 60) keeps failure output short for the
    // very long inputs.
    for (const Case& c : cases) {
        Parsed r = expr(c.src);
        EXPECT_EQ(!r.failed, c.ok) << c.src.substr(0, 60) << "\n" << r.messages;
        if (!c.ok) {
            // A refused case must fail with the depth message itself, not with some other error
            // raised along the way.
            EXPECT_EQ(firstMessage(r), kTooDeep) << c.src.substr(0, 60);
        }
    }
}

// A call with 3001 arguments tested against 151 alternatives is refused with a message about
// copying. The same 151 alternatives after f(1, 2) pass, so the refusal depends on how large the
// left side is, not only on how many alternatives there are.
TEST(ParserExpr, InCopiesAreBounded) {
    // A wide left side tested against many alternatives would be copied once per
    // alternative; past a bound the rewrite is refused instead of exhausting memory.
    std::string wide = "f(" + repeat("1, ", 3000) + "1)";
    // 150 copies of "1, " plus a final "1" make 151 alternatives.
    std::string alts = "(" + repeat("1, ", 150) + "1)";
    Parsed r = expr(wide + " in " + alts);
    EXPECT_TRUE(r.failed);
    EXPECT_NE(firstMessage(r).find("copies what stands before it"), std::string::npos) << r.messages;

    Parsed small = expr("f(1, 2) in " + alts);
    EXPECT_FALSE(small.failed);
}

// 100000 entries of "a + 1" plus the trailing 0 give 100001 list items, each shallow, so neither
// depth limit is reached.
TEST(ParserExpr, WideInput) {
    // Wide input is fine: only depth is limited.
    Parsed r = expr("[" + repeat("a + 1, ", 100000) + "0]");
    ASSERT_FALSE(r.failed);
    EXPECT_EQ(r.node->items.size(), 100001u);
}

// parseLiteralValue accepts only literal values. want null means the case must be refused with
// message, and an empty want checks only success and position, since the dump of 99 nested lists
// is long.
TEST(ParserExpr, LiteralValues) {
    struct Case {
        std::string src;
        const char* want;  // null: refused with `message`
        const char* message;
    } cases[] = {
        {"-3", "-3", nullptr},
        {"\"s\"", "\"s\"", nullptr},
        {"[1, [true, \"x\"], -2.5, []]", "(LIST [1 (LIST [true \"x\"]) -2.5 (LIST)])", nullptr},
        {"x", nullptr, "expected a literal value (true/false/number/string/list)"},
        {"1 + 2", "1", nullptr},  // only the literal is taken
        {"- x", nullptr, "expected a literal value (true/false/number/string/list)"},
        {"[1 2]", nullptr, "expected \"]\" but found \"<end of input>\""},
        {repeat("[", 99) + "1" + repeat("]", 99), "", nullptr},
        {repeat("[", 100) + "1" + repeat("]", 100), nullptr, "this value nests too deeply"},
        {repeat("[", 100000), nullptr, "this value nests too deeply"},
    };
    for (const Case& c : cases) {
        Parsed r = parseWith(c.src, [] { return parseLiteralValue(); });
        if (c.want) {
            ASSERT_FALSE(r.failed) << c.src.substr(0, 40) << r.messages;
            // An empty want skips the dump comparison.
            if (*c.want) {
                EXPECT_EQ(dump(r.node), c.want);
            }
            EXPECT_EQ(r.node->line, 1);  // literal values keep their position
        } else {
            EXPECT_TRUE(r.failed) << c.src.substr(0, 40);
            EXPECT_EQ(firstMessage(r), c.message) << c.src.substr(0, 40);
        }
    }
}

// parsePlaceRefInto fills a fresh ROOMTITLE node with a place, shown in dumps as "@name". A fixed
// series number is folded into the name ("s#2.deck"), a name worked out at run time becomes dp=,
// and an index after the place becomes pi=. Every case that ends in such an index passes
// allowIndex as true.
TEST(ParserExpr, PlaceReferences) {
    struct Case {
        const char* src;
        bool allowIndex;
        const char* want;
    } cases[] = {
        {"hall", false, "(ROOMTITLE @hall)"},
        {"ship.deck", false, "(ROOMTITLE @ship.deck)"},
        {"s[2].deck", false, "(ROOMTITLE @s#2.deck)"},
        {"hall[i + 1]", true, "(ROOMTITLE @hall pi=(+ i 1))"},
        {"s[1]", true, "(ROOMTITLE @s pi=1)"},
        {"group(g)[2]", true, "(ROOMTITLE @group dp=g pi=2)"},
        {"room(\"r\")", false, "(ROOMTITLE @room dp=\"r\")"},
        {"question(q)", true, "(ROOMTITLE @question dp=q)"},
        {"playerroom", false, "(ROOMTITLE @room dp=playerroom)"},
        {"roomof(bob)", false, "(ROOMTITLE @room dp=(ROOMOF bob))"},
    };
    for (const Case& c : cases) {
        bool allow = c.allowIndex;
        // The lambda captures allow by value, because parseWith calls it while the loop variable c
        // is in use only by reference.
        Parsed r = parseWith(c.src, [allow] {
            Node* n = node_new(N_ROOMTITLE);
            parsePlaceRefInto(n, PlaceInto::PLACE, allow);
            return n;
        });
        ASSERT_FALSE(r.failed) << c.src << r.messages;
        EXPECT_TRUE(r.atEnd) << c.src;
        EXPECT_EQ(dump(r.node), c.want) << c.src;
    }
}
