// Game code: every expression and statement tag with its operand order, flag literals,
// nesting limits and unknown tags.
#include <gtest/gtest.h>

#include "player/decode.h"
#include "tests/player/bytes.h"
#include "tests/player/dump.h"

using namespace qtest;
using namespace qfmt;

namespace {

// Decodes the bytes and gives "loaded" on success or the decoder's own message, without the
// "error: " prefix that exprOf and stmtOf add; GamePtr owns the decoded game, so it is released
// before the function returns.
std::string loadResult(const std::vector<uint8_t>& bytes) {
    GamePtr g(decodeGameOrNull(bytes.data(), bytes.size()));
    return g ? "loaded" : decodeError();
}

// Wraps `code` as the single line of scene "s" and decodes the game. Success returns the dump of
// that line; failure returns "error: " plus the decoder's message, so both outcomes compare as
// plain strings.
std::string exprOf(const Piece& code) {
    auto bytes = exprGame(code);
    GamePtr g(decodeGameOrNull(bytes.data(), bytes.size()));
    if (!g) return std::string("error: ") + decodeError();
    return dumpExpr(g->scenes.at(0).lines.at(0));
}

// Same as exprOf, but `code` becomes the one statement of the top-level on turn block. dumpStmts
// prints a list, so expected results are wrapped in "[...]".
std::string stmtOf(const Piece& code) {
    auto bytes = stmtGame(code);
    GamePtr g(decodeGameOrNull(bytes.data(), bytes.size()));
    if (!g) return std::string("error: ") + decodeError();
    return dumpStmts(g->onTurn.stmts);
}

// Operands are told apart by value: X is the name x, O the number 1, Z the text z.
void X(Asm& a) { a.name("x"); }
void O(Asm& a) { a.num(1); }
void Z(Asm& a) { a.text("z"); }

// A group of tags that share one operand layout. `operands` writes the bytes that follow the tag
// byte, and `fields` is the expected dump after "E_<name>{" or "S_<name>{", closing brace
// included.
struct Family {
    std::vector<int> tags;
    Piece operands;
    std::string fields;  // the dump after "<tag>{"
};

}  // namespace

// Each tag is written as its byte followed by its family's operands. X, O and Z differ in kind and
// value, so a swapped read order shows up as a wrong field in the dump.
TEST(DecodeCode, ExpressionTagsReadTheirOperandsInOrder) {
    const std::vector<Family> families = {
        {{E_NUMBER, E_REAL}, [](Asm& a) { a.real(2.5); }, "#2.5}"},
        {{E_TEXT, E_NAME, E_MEMBER_HERE}, [](Asm& a) { a.ref("w"); }, "'w'}"},
        {{E_TRUTH}, [](Asm& a) { a.u8(7); }, "t=1}"},
        {{E_NOT, E_CHANCE, E_TONUMBER, E_ISNUMBER, E_FLAGREF, E_HAS_FLAG, E_GROUPSIZE, E_ISINT}, X,
         "a=E_NAME{'x'}}"},
        {{E_AND, E_OR, E_CONTAINS, E_FLAGREF1, E_IN, E_SPLIT, E_JOIN, E_AT, E_APPEND},
         [](Asm& a) { X(a), O(a); }, "a=E_NAME{'x'} b=E_NUMBER{#1}}"},
        {{E_IF, E_SUBSTR, E_REPLACE, E_FLAGREF2}, [](Asm& a) { X(a), O(a), Z(a); },
         "a=E_NAME{'x'} b=E_NUMBER{#1} c=E_TEXT{'z'}}"},
        {{E_BINOP, E_MATH2, E_PAD}, [](Asm& a) { a.u8(9), X(a), O(a); }, "op=9 a=E_NAME{'x'} b=E_NUMBER{#1}}"},
        {{E_MATH1, E_TEXT1}, [](Asm& a) { a.u8(3), X(a); }, "op=3 a=E_NAME{'x'}}"},
        {{E_ONEOF, E_LIST}, [](Asm& a) { a.varint(3), X(a), O(a), Z(a); },
         "items=[E_NAME{'x'},E_NUMBER{#1},E_TEXT{'z'}]}"},
        {{E_HAS, E_HERE, E_ALIVE, E_EHP, E_ISOPEN, E_NOUN_IS, E_OTHER_IS, E_NPCHERE, E_NOUN_IS_NPC,
          E_OTHER_IS_NPC, E_COUNT, E_COUNT_HERE, E_NOUN_IS_ENEMY, E_OTHER_IS_ENEMY, E_MAXEHP,
          E_EXITCOUNT, E_ITEMCOUNT, E_NPCCOUNT, E_ENEMYCOUNT, E_REGIONOF, E_ROOMTITLE},
         [](Asm& a) { a.ref("w"), X(a); }, "'w' arg=E_NAME{'x'}}"},
        {{E_ALIVE_M, E_EHP_M, E_NPCHERE_M, E_NOUN_IS_NPC_M, E_OTHER_IS_NPC_M, E_HAS_M, E_HERE_M,
          E_ISOPEN_M, E_NOUN_IS_M, E_OTHER_IS_M, E_COUNT_M, E_COUNT_HERE_M, E_NOUN_IS_ENEMY_M,
          E_OTHER_IS_ENEMY_M, E_MAXEHP_M, E_SUBSCRIPT, E_IS_HERE},
         [](Asm& a) { a.ref("w"), X(a); }, "'w' a=E_NAME{'x'}}"},
        {{E_EXITNAME, E_EXITTO, E_EXITOPEN, E_ITEMNAME, E_NPCNAME, E_ENEMYNAME},
         [](Asm& a) { a.ref("w"), X(a), O(a); }, "'w' a=E_NUMBER{#1} arg=E_NAME{'x'}}"},
        {{E_EQUIPPED, E_ROOMOF}, [](Asm& a) { a.ref("w"), X(a), O(a); }, "'w' a=E_NAME{'x'} arg=E_NUMBER{#1}}"},
        {{E_INDEX, E_SUBSCRIPT2}, [](Asm& a) { a.ref("w"), X(a), O(a); }, "'w' a=E_NAME{'x'} b=E_NUMBER{#1}}"},
        {{E_CALL}, [](Asm& a) { a.ref("w").varint(2), X(a), O(a); }, "'w' items=[E_NAME{'x'},E_NUMBER{#1}]}"},
        {{E_FIELD}, [](Asm& a) { a.ref("w").ref("f"), X(a), O(a); }, "'w' .f a=E_NAME{'x'} arg=E_NUMBER{#1}}"},
        {{E_SIZE}, [](Asm& a) { a.u8(2).ref("w"); }, "'w' op=2}"},
        {{E_RANDOM0}, [](Asm&) {}, "}"},
        // npcin: the place text becomes a text expression of its own.
        {{E_NPCIN}, [](Asm& a) { a.ref("w"), X(a), a.ref("cellar"), O(a); },
         "'w' a=E_TEXT{'cellar'} arg=E_NAME{'x'} pa=E_NUMBER{#1}}"},
        {{E_NPCIN_M}, [](Asm& a) { a.ref("w"), X(a), a.ref("cellar"), a.none(); },
         "'w' a=E_NAME{'x'} b=E_TEXT{'cellar'}}"},
        // random(a): the only argument is b; random(a, b): a and b.
        {{E_RANDOM}, [](Asm& a) { X(a), a.u8(0); }, "b=E_NAME{'x'}}"},
        {{E_RANDOM}, [](Asm& a) { X(a), a.u8(1), O(a); }, "a=E_NAME{'x'} b=E_NUMBER{#1}}"},
    };
    // Holds one slot per possible tag byte. Marking every tested tag lets the loop below demand
    // that every tag from 1 up to E_TAG_LIMIT belongs to some family, so a new tag without a test
    // fails here.
    std::vector<bool> seen(256);
    for (const Family& f : families)
        for (int tag : f.tags) {
            seen[static_cast<size_t>(tag)] = true;
            // The expected text comes from exprTagName, which checks the name and the operands
            // together; for E_NOT with X it is "E_NOT{a=E_NAME{'x'}}".
            EXPECT_EQ(exprOf([&](Asm& a) { a.u8(tag), f.operands(a); }),
                      "E_" + std::string(exprTagName(static_cast<unsigned>(tag))) + "{" + f.fields)
                << "tag " << tag;
        }
    // Tag 0 is left out because a 0 byte in an operand slot means an absent operand (none()), as
    // the E_IF case at the end shows.
    for (int tag = 1; tag < E_TAG_LIMIT; tag++) EXPECT_TRUE(seen[static_cast<size_t>(tag)]) << tag;
    // Only the tag byte is written: the limit itself and 255 are refused before any operand is
    // read.
    for (int tag : {int(E_TAG_LIMIT), 255})
        EXPECT_EQ(exprOf([&](Asm& a) { a.u8(tag); }), "error: unknown expression tag") << tag;
    // Absent operands load as null.
    EXPECT_EQ(exprOf([](Asm& a) { a.u8(E_IF).none(), O(a), a.none(); }), "E_IF{b=E_NUMBER{#1}}");
}

// The statement families are checked the same way, through the on turn block.
TEST(DecodeCode, StatementTagsReadTheirOperandsInOrder) {
    const std::vector<Family> families = {
        {{S_SET, S_LET}, [](Asm& a) { a.ref("w"), X(a); }, "'w' v=E_NAME{'x'}}"},
        {{S_PRINT, S_FINISH, S_HEAL, S_HURT, S_PASS}, X, "v=E_NAME{'x'}}"},
        {{S_PLAY, S_CLOSE_EXIT, S_SHUFFLE, S_GROW}, [](Asm& a) { a.ref("w"); }, "'w'}"},
        {{S_GOTO}, [](Asm& a) { a.ref("group"), X(a), O(a); }, "'group' nth=E_NUMBER{#1} pa=E_NAME{'x'}}"},
        {{S_MOVE}, [](Asm& a) { a.ref("w"), X(a), a.ref("p"), O(a), a.u8(2); },
         "'w' w=2 @'p' arg=E_NAME{'x'} pa=E_NUMBER{#1}}"},
        {{S_MOVE_M}, [](Asm& a) { a.ref("w"), X(a), a.ref(""), a.none().u8(3); },
         "'w' w=3 @'' nth=E_NAME{'x'}}"},
        {{S_DO}, [](Asm& a) { a.ref("w").varint(2), X(a), O(a); }, "'w' args=[E_NAME{'x'},E_NUMBER{#1}]}"},
        {{S_REPEAT, S_WHILE}, [](Asm& a) { X(a), a.varint(2).u8(S_BREAK).u8(S_CONTINUE); },
         "v=E_NAME{'x'} body=[S_BREAK{},S_CONTINUE{}]}"},
        {{S_PROVOKE, S_BOARD}, [](Asm& a) { a.ref("w"), X(a); }, "'w' arg=E_NAME{'x'}}"},
        {{S_SET1, S_SET_COUNT_M, S_SET_COUNT_HERE_M, S_SET_EHP_M, S_SET_MAXEHP_M},
         [](Asm& a) { a.ref("w"), X(a), O(a); }, "'w' v=E_NUMBER{#1} i1=E_NAME{'x'}}"},
        {{S_SET_COUNT, S_SET_COUNT_HERE, S_SET_EHP, S_SET_MAXEHP},
         [](Asm& a) { a.ref("w"), X(a), O(a); }, "'w' v=E_NUMBER{#1} arg=E_NAME{'x'}}"},
        {{S_SET_FLAGREF}, [](Asm& a) { X(a), O(a); }, "v=E_NUMBER{#1} i1=E_NAME{'x'}}"},
        {{S_OPEN_EXIT}, [](Asm& a) { a.ref("w").ref("p"), X(a); }, "'w' @'p' pa=E_NAME{'x'}}"},
        {{S_PROVOKE_M}, [](Asm& a) { a.ref("w"), X(a); }, "'w' nth=E_NAME{'x'}}"},
        {{S_RETURN}, [](Asm& a) { a.u8(1), X(a); }, "hv v=E_NAME{'x'}}"},
        {{S_RETURN}, [](Asm& a) { a.u8(0); }, "}"},
        {{S_SET_FLAGREF1}, [](Asm& a) { X(a), O(a), Z(a); }, "v=E_TEXT{'z'} i1=E_NUMBER{#1} arg=E_NAME{'x'}}"},
        {{S_EQUIP, S_UNEQUIP}, [](Asm& a) { a.ref("w"), X(a), O(a); }, "'w' nth=E_NUMBER{#1} arg=E_NAME{'x'}}"},
        {{S_SET_FIELD}, [](Asm& a) { a.ref("w").ref("f"), X(a), O(a), Z(a); },
         "'w' .f v=E_TEXT{'z'} i1=E_NAME{'x'} arg=E_NUMBER{#1}}"},
        {{S_REFUSE, S_BREAK, S_CONTINUE, S_DISEMBARK, S_RESET_TURN, S_RESET_ELAPSED}, [](Asm&) {}, "}"},
        {{S_SET2}, [](Asm& a) { a.ref("w"), X(a), O(a), Z(a); }, "'w' v=E_TEXT{'z'} i1=E_NAME{'x'} i2=E_NUMBER{#1}}"},
        {{S_SET_FLAGREF2}, [](Asm& a) { X(a), O(a), Z(a), a.text("v"); },
         "v=E_TEXT{'v'} i1=E_NUMBER{#1} i2=E_TEXT{'z'} arg=E_NAME{'x'}}"},
        {{S_HELP}, [](Asm& a) { a.u8(1), Z(a); }, "mode=1 v=E_TEXT{'z'}}"},
        {{S_HELP}, [](Asm& a) { a.u8(0), Z(a); }, "v=E_TEXT{'z'}}"},
        {{S_SET_DEEP}, [](Asm& a) { a.ref("w").varint(3), X(a), O(a), Z(a), a.num(9); },
         "'w' v=E_NUMBER{#9} subs=[E_NAME{'x'},E_NUMBER{#1},E_TEXT{'z'}]}"},
        {{S_SET_FLAGREF_DEEP}, [](Asm& a) { X(a), a.varint(1), O(a), Z(a); },
         "v=E_TEXT{'z'} arg=E_NAME{'x'} subs=[E_NUMBER{#1}]}"},
        {{S_BOARD_M}, [](Asm& a) { a.ref("w"), X(a); }, "'w' i1=E_NAME{'x'}}"},
        {{S_SORT}, [](Asm& a) { a.ref("w").ref("k"); }, "'w' @'k'}"},
        // Where-clauses: room, inventory, a named place, the vehicle.
        {{S_SPAWN}, [](Asm& a) { a.ref("w"), X(a), a.u8(0); }, "'w' notinv arg=E_NAME{'x'}}"},
        {{S_SPAWN_M}, [](Asm& a) { a.ref("w"), X(a), a.u8(1); }, "'w' nth=E_NAME{'x'}}"},
        {{S_REMOVE}, [](Asm& a) { a.ref("w"), a.none(), a.u8(2).ref("p"), O(a), a.u8(1); },
         "'w' mode=1 notinv @'p' pa=E_NUMBER{#1}}"},
        {{S_REMOVE_M}, [](Asm& a) { a.ref("w"), X(a), a.u8(3).u8(0); }, "'w' veh notinv nth=E_NAME{'x'}}"},
        {{S_REMOVE_ALL}, [](Asm& a) { a.u8(2).ref("p").none(); }, "notinv @'p'}"},
        {{S_IF}, [](Asm& a) { X(a), a.varint(1).u8(S_REFUSE).u8(1).varint(1).u8(S_BREAK); },
         "v=E_NAME{'x'} body=[S_REFUSE{}] else=[S_BREAK{}]}"},
        {{S_IF}, [](Asm& a) { X(a), a.varint(0).u8(0); }, "v=E_NAME{'x'}}"},
    };
    std::vector<bool> seen(256);
    for (const Family& f : families)
        for (int tag : f.tags) {
            seen[static_cast<size_t>(tag)] = true;
            // The brackets come from dumpStmts printing the block as a list of one statement.
            EXPECT_EQ(stmtOf([&](Asm& a) { a.u8(tag), f.operands(a); }),
                      "[S_" + std::string(stmtTagName(static_cast<unsigned>(tag))) + "{" + f.fields + "]")
                << "tag " << tag;
        }
    // Unlike expressions, 0 is not a statement tag, so it is tested below as unknown together with
    // S_TAG_LIMIT and 200.
    for (int tag = 1; tag < S_TAG_LIMIT; tag++) EXPECT_TRUE(seen[static_cast<size_t>(tag)]) << tag;
    for (int tag : {0, int(S_TAG_LIMIT), 200})
        EXPECT_EQ(stmtOf([&](Asm& a) { a.u8(tag); }), "error: unknown statement tag") << tag;
}

// A flags section holding a single flag "f". The bytes after the name are fixed, and `lit`
// supplies the flag's starting value, which is read back as `initial`.
TEST(DecodeCode, FlagLiterals) {
    auto literal = [](const Piece& lit) {
        auto bytes = gameBytes({{Section::FLAGS, [&](Asm& a) {
                                     a.varint(1).ref("f").u8(0).varint(1).varint(0);
                                     lit(a);
                                 }}});
        GamePtr g(decodeGameOrNull(bytes.data(), bytes.size()));
        EXPECT_TRUE(g) << decodeError();
        // A failed decode yields a default Value, so the checks below still run and report a
        // mismatch instead of dereferencing null.
        return g ? g->flags.at(0).initial : Value();
    };
    Value v = literal([](Asm& a) { a.u8(FL_NUMBER).real(2); });
    EXPECT_EQ(v.kind(), V_NUM);
    EXPECT_EQ(v.num(), 2);
    // FL_NUMBER marks a value as real only when it has a fraction (2 gives 0, 2.5 gives 1), while
    // FL_REAL marks it real even for a whole 2.
    EXPECT_EQ(v.isReal(), 0);
    EXPECT_EQ(literal([](Asm& a) { a.u8(FL_NUMBER).real(2.5); }).isReal(), 1);
    v = literal([](Asm& a) { a.u8(FL_REAL).real(2); });
    EXPECT_EQ(v.num(), 2);
    EXPECT_EQ(v.isReal(), 1);
    v = literal([](Asm& a) { a.u8(FL_TEXT).ref("abc"); });
    EXPECT_EQ(v.kind(), V_STR);
    EXPECT_EQ(v.str(), "abc");
    // FL_TRUTH and the unlisted tags 9 and 255 all load as a boolean, and a nonzero byte such as 5
    // reads as true.
    for (int tag : {int(FL_TRUTH), 9, 255}) {
        v = literal([&](Asm& a) { a.u8(tag).u8(5); });
        EXPECT_EQ(v.kind(), V_BOOL) << tag;
        EXPECT_EQ(v.truth(), 1) << tag;
    }
    // Builds the list [1, [], false]: a count of 3, then a number, an empty list with count 0, and
    // a false truth byte.
    v = literal([](Asm& a) {
        a.u8(FL_LIST).varint(3).u8(FL_NUMBER).real(1).u8(FL_LIST).varint(0).u8(FL_TRUTH).u8(0);
    });
    ASSERT_EQ(vlist_count(v), 3);
    EXPECT_EQ(v.items()[0].num(), 1);
    EXPECT_EQ(v.items()[1].kind(), V_LIST);
    EXPECT_EQ(vlist_count(v.items()[1]), 0);
    EXPECT_EQ(v.items()[2].kind(), V_BOOL);
    EXPECT_EQ(v.items()[2].truth(), 0);
}

// Expressions, flag literals and statement blocks each allow at most 200 levels, so 200 loads and
// 201 fails with the nesting message.
TEST(DecodeCode, NestingLimits) {
    const std::string tooDeep = "error: bytecode nests too deeply";
    // An expression tree of n nodes from root to leaf: n - 1 nots around a name.
    auto nots = [](int n) {
        return [n](Asm& a) {
            // n - 1 E_NOT tags and then the name make a chain exactly n nodes deep; nots(201) is
            // one level past the limit.
            for (int i = 1; i < n; i++) a.u8(E_NOT);
            X(a);
        };
    };
    EXPECT_NE(exprOf(nots(200)), tooDeep);
    EXPECT_EQ(exprOf(nots(201)), tooDeep);
    // A left-leaning sum of 200 terms nests 200 deep; 201 terms are too deep.
    auto sum = [](int terms) {
        return [terms](Asm& a) {
            // Each binop reads its left operand first, and that left operand is the next E_BINOP
            // header. 200 terms therefore give 199 headers and then 200 ones, and the outermost
            // sum sits 200 deep.
            for (int i = 1; i < terms; i++) a.u8(E_BINOP).u8(OP_ADD);
            O(a);
            for (int i = 1; i < terms; i++) O(a);
        };
    };
    EXPECT_NE(exprOf(sum(200)), tooDeep);
    EXPECT_EQ(exprOf(sum(201)), tooDeep);

    // List literals of a flag's starting value.
    auto lists = [](int n) {
        return gameBytes({{Section::FLAGS, [n](Asm& a) {
                               a.varint(1).ref("f").u8(0).varint(1).varint(0);
                               // Each list holds one item, the next list, except the innermost,
                               // which is empty; n lists nest n deep.
                               for (int i = 0; i < n; i++) a.u8(FL_LIST).varint(i + 1 < n ? 1 : 0);
                           }}});
    };
    EXPECT_EQ(loadResult(lists(200)), "loaded");
    EXPECT_EQ(loadResult(lists(201)), "bytecode nests too deeply");

    // Statements: ifs nested n deep, the innermost holding an expression m deep. The two
    // limits are separate.
    auto ifs = [&](int n, int m) {
        // Writes each if's condition and body count, with the body being the next if. The trailing
        // zero bytes are else flags read as the nesting unwinds, innermost if first. ifs(200, 200)
        // puts 200 statement levels over a 200-deep expression and still loads, so the two depths
        // are counted apart.
        return [=](Asm& a) {
            for (int i = 0; i < n; i++) {
                a.u8(S_IF);
                if (i + 1 == n)
                    nots(m)(a);
                else
                    X(a);
                // Only the innermost if has an empty body.
                a.varint(i + 1 < n ? 1 : 0);
            }
            for (int i = 0; i < n; i++) a.u8(0);  // no else
        };
    };
    EXPECT_NE(stmtOf(ifs(200, 200)), tooDeep);
    EXPECT_EQ(stmtOf(ifs(201, 1)), tooDeep);
    // Loop bodies and else branches nest the same way.
    auto whiles = [](int n) {
        return [n](Asm& a) {
            for (int i = 0; i < n; i++) {
                // A while has no else byte, so after the condition and the body count the next
                // while follows directly.
                a.u8(S_WHILE);
                X(a);
                a.varint(i + 1 < n ? 1 : 0);
            }
        };
    };
    EXPECT_NE(stmtOf(whiles(200)), tooDeep);
    EXPECT_EQ(stmtOf(whiles(201)), tooDeep);
    auto elses = [](int n) {
        return [n](Asm& a) {
            for (int i = 0; i < n; i++) {
                a.u8(S_IF);
                X(a);
                // An empty body (count 0), then else flag 1 and an else block of one statement,
                // the next if; the innermost else block is empty. Depth here grows through else
                // branches only.
                a.varint(0).u8(1).varint(i + 1 < n ? 1 : 0);
            }
        };
    };
    EXPECT_NE(stmtOf(elses(200)), tooDeep);
    EXPECT_EQ(stmtOf(elses(201)), tooDeep);
}
