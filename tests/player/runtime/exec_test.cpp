// The evaluator, the executor, flags and procs on code built by hand: the paths that a
// checked game never takes but a crafted file may, and the rules no golden game shows.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "player/runtime/internal.h"
#include "tests/player/runtime/fake.h"

namespace {

using rtest::Fake;
using rtest::show;
using Lines = std::vector<std::string>;
using namespace qfmt;

TEST(Flags, ErrorsOncePerPlaceAndText) {
    Fake f;
    f.flag("row", vnum(5), 1, 3);
    Expr* i = f.name("i");
    Stmt* loop = f.s(S_REPEAT);
    loop->value = f.num(3);
    loop->body = {f.print(f.sub("row", i)), f.set("i", f.bin(OP_ADD, i, f.num(1)))};
    f.verb("v", {f.let("i", f.num(2)), loop});
    f.start();
    f.run(0);
    EXPECT_EQ(f.lines(), (Lines{"5", "(runtime error: row has slots 0 to 2, so [3] names nothing.)", "0",
                                "(runtime error: row has slots 0 to 2, so [4] names nothing.)", "0"}));
    f.run(0);  // the same place and text later: nothing more
    EXPECT_EQ(f.lines(), (Lines{"5", "0", "0"}));
}

TEST(Flags, GrowingLimitsCountTheValuesOfAList) {
    Fake f;
    Value ten = vlist();
    for (int i = 0; i < 10; i++) vlist_push(ten, vnum(i));
    f.flag("party", ten, 3, 0);
    f.flag("fixed", vnum(0), 1, 2);
    f.flag("sq", vstr("."), 4, 0);
    f.start();
    for (int i = 0; i < 25001; i++) growFlag("party");
    EXPECT_EQ(f.state("party").slotCount, 25000);
    growFlag("fixed");
    growFlag("nothing");
    EXPECT_EQ(f.lines(), (Lines{
                             "(runtime error: party holds 25000 slots of 10, which is as many values as a flag may have (250000).)",
                             "(runtime error: fixed was declared with a length, so it cannot be grown.)",
                             "(runtime error: no flag is called \"nothing\".)",
                         }));
    // Growing shares the starting value: a write to one slot leaves the others alone.
    FlagState& p = f.state("party");
    p.slots[0].ownItem(0) = vstr("changed");
    EXPECT_EQ(show(p.slots[1]), "0, 1, 2, 3, 4, 5, 6, 7, 8, 9");
}

TEST(Flags, CraftedShapesStayInBounds) {
    Fake f;
    f.flag("t", vnum(1), 4, 5, 2);  // a growing table of 5 slots in rows of 2: not 2 x 2
    f.flag("empty", vnum(0), 1, 0);
    f.start();
    f.state("empty").slots.clear();  // not even the spare slot
    EXPECT_EQ(flagGridAt("t", 2, 0, nullptr), nullptr);  // rows = 5 / 2 = 2
    ASSERT_NE(flagGridAt("t", 1, 1, nullptr), nullptr);
    f.state("t").slots.resize(3);  // fewer values than the slot count says
    EXPECT_EQ(flagGridAt("t", 1, 1, nullptr), nullptr);
    growFlag("t");
    EXPECT_EQ(f.state("t").columns, 3);
    EXPECT_EQ(f.state("t").slots.size(), 9u);
    EXPECT_EQ(flagSlotAt("empty", 0, nullptr), nullptr);
    f.lines();
    // A bare read of a flag without slots is 0; a write gives it its spare slot.
    Expr* read = f.name("empty");
    Stmt* write = f.set("empty", f.num(4));
    Block& b = f.verb("v", {f.print(read), write, f.print(read)});
    linkGame(f.game);
    stepsReset();
    execBlock(b);
    EXPECT_EQ(f.lines(), (Lines{"false", "4"}));
}

TEST(Flags, TextCharactersAndOneValue) {
    Fake f;
    f.start();
    EXPECT_EQ(charOfValue(vstr("h\xc3\xa9llo"), 1, "w", nullptr).str(), "\xc3\xa9");
    EXPECT_EQ(charOfValue(vstr("h\xc3\xa9llo"), 5, "w", nullptr).str(), "");
    EXPECT_EQ(charOfValue(vstr(""), 0, "e", nullptr).str(), "");
    EXPECT_EQ(charOfValue(vbool(1), 0, "b", nullptr).num(), 0);
    EXPECT_EQ(f.lines(), (Lines{"(runtime error: w is 5 characters long, so [5] names nothing.)",
                                "(runtime error: e is 0 characters long, so [0] names nothing.)",
                                "(runtime error: b holds one value, so [0] names nothing in it.)"}));
    outOnceAt(&f, "%s", std::string(600, 'x').c_str());
    EXPECT_EQ(f.lines().at(0).size(), 511u);
}

TEST(Exec, SetMakesAFlagThatLaterCodeFinds) {
    Fake f;
    f.verb("make", {f.set("fresh", f.num(41)), f.set("fresh", f.bin(OP_ADD, f.name("fresh"), f.num(1)))});
    Expr* byName = f.e(E_FLAGREF);
    byName->a = f.text("fresh");
    f.verb("read", {f.print(f.name("fresh")), f.print(byName)});
    f.start();
    f.run(0);
    f.run(1);
    EXPECT_EQ(f.lines(), (Lines{"42", "42"}));
}

TEST(Procs, ArgumentsParametersAndResults) {
    Fake f;
    f.flag("b", vstr("flag b"));
    f.proc("pair", {"a", "b"}, {f.ret(f.bin(OP_ADD, f.bin(OP_ADD, f.name("a"), f.text("/")), f.name("b")))});
    f.proc("none", {}, {f.ret(nullptr)});
    f.proc("silent", {"a"}, {f.set("b", f.name("a"))});
    f.verb("v", {
                    f.print(f.call("pair", {f.num(1), f.num(2), f.num(3)})),  // the extra one is dropped
                    f.print(f.call("pair", {f.num(1)})),                      // b reads the flag
                    f.print(f.call("none", {})),
                    f.print(f.call("silent", {f.text("set")})),
                    f.print(f.name("b")),
                    f.print(f.call("missing", {f.num(1)})),
                    f.doCall("missing", {}),
                });
    f.start();
    f.run(0);
    EXPECT_EQ(f.lines(), (Lines{"1/2", "1/flag b", "0", "0", "set", "0"}));
}

TEST(Procs, CodeTheEngineRunsSeesTheLocalsOfTheCodeRunningIt) {
    Fake f;
    f.flag("x", vstr("flag x"));
    f.verb("inner", {f.print(f.name("x")), f.let("y", f.num(1))});
    // The proc's locals are visible to the block the engine runs from inside it; the
    // proc itself sees no local of its caller.
    Stmt* engine = f.s(S_REFUSE);
    f.proc("p", {}, {f.print(f.name("x")), f.let("x", f.text("proc x")), engine});
    f.verb("outer", {f.let("x", f.text("verb x")), engine, f.doCall("p", {}), f.print(f.name("y"))});
    f.start();
    static Block* innerBlock;
    innerBlock = &f.game.verbs[0].body;  // taken once no verb is added: the list may move
    engine->ex = [](const Stmt*) { execBlock(*innerBlock); };
    f.run(1);
    EXPECT_EQ(f.lines(), (Lines{"verb x", "flag x", "proc x", "false"}));
}

TEST(Exec, DeepWriteChecksThePathAgainAfterTheValue) {
    Fake f;
    Value row = vlist();
    vlist_push(row, vnum(1));
    vlist_push(row, vnum(2));
    Value rows = vlist();
    vlist_push(rows, row);
    f.flag("t", rows);
    // shrink() replaces t[0] by a list of one while the value of the write is worked out.
    f.proc("shrink", {}, {f.set("t", f.list({f.list({f.num(7)})})), f.ret(f.num(5))});
    Stmt* deep = f.s(S_SET_DEEP);
    deep->name = "t";
    deep->subs = {f.num(0), f.num(1)};
    deep->value = f.call("shrink", {});
    Stmt* fine = f.s(S_SET_DEEP);
    fine->name = "t";
    fine->subs = {f.num(0), f.num(0)};
    fine->value = f.num(8);
    f.verb("v", {deep, f.print(f.name("t")), fine, f.print(f.name("t"))});
    f.start();
    f.run(0);
    EXPECT_EQ(f.lines(), (Lines{"7", "8"}));
}

// The insertion sort the rule describes, as the oracle for the sort in n log n.
std::vector<Value> insertionSort(std::vector<Value> v) {
    for (size_t i = 1; i < v.size(); i++)
        for (size_t j = i; j > 0 && valueBefore(v[j], v[j - 1]); j--) std::swap(v[j], v[j - 1]);
    return v;
}

TEST(Exec, SortAgreesWithTheStableInsertionSort) {
    std::mt19937 rng(7);
    for (int round = 0; round < 200; round++) {
        Fake f;
        int n = 1 + static_cast<int>(rng() % 40);
        f.flag("x", vnum(0), 1, n);
        f.flag("key", vnum(0), 1, n);
        f.flag("order", vnum(0), 1, n);
        f.verb("v", {f.sort("x"), f.sort("order", "key")});
        f.start();
        std::vector<Value> values;
        for (int i = 0; i < n; i++) {
            Value v;
            switch (rng() % 6) {
            case 0: v = vnum(std::nan("")); break;
            case 1: v = vbool(rng() % 2); break;
            case 2: v = vstr(std::string(1, static_cast<char>('a' + rng() % 3))); break;
            case 3: v = vreal(static_cast<double>(rng() % 5) / 2.0); break;
            default: v = vnum(static_cast<double>(rng() % 4)); break;
            }
            values.push_back(v);
            f.state("x").slots[static_cast<size_t>(i)] = v;
            f.state("key").slots[static_cast<size_t>(i)] = v;
        }
        f.run(0);
        std::vector<Value> want = insertionSort(values);
        for (int i = 0; i < n; i++) {
            const Value& got = f.state("x").slots[static_cast<size_t>(i)];
            ASSERT_EQ(got.kind(), want[static_cast<size_t>(i)].kind()) << round << " at " << i;
            ASSERT_EQ(show(got), show(want[static_cast<size_t>(i)])) << round << " at " << i;
            // The keyed sort lists the key's slots in the same order.
            size_t k = static_cast<size_t>(f.state("order").slots[static_cast<size_t>(i)].num());
            ASSERT_EQ(show(values[k]), show(want[static_cast<size_t>(i)])) << round << " at " << i;
        }
    }
}

TEST(Steps, CountedExactlyAndReportedOnce) {
    Fake f;
    Stmt* loop = f.s(S_WHILE);
    loop->value = f.e(E_TRUTH);
    loop->value->truth = 1;
    loop->body = {f.set("n", f.bin(OP_ADD, f.name("n"), f.num(1)))};
    f.flag("n", vnum(0));
    f.verb("v", {loop, f.print(f.text("not reached"))});
    f.start();
    // 1 for the while; each pass: 1, the test 1, the set 4. The budget ends at the start of
    // the 167th pass.
    g_stepLimit = 997;
    f.run(0);
    EXPECT_EQ(f.state("n").slots[0].num(), 166);
    EXPECT_EQ(g_steps, 998);
    EXPECT_TRUE(g_overBudget);
    EXPECT_EQ(f.lines(), (Lines{"(runtime error: execution limit exceeded (possible infinite loop); stopping.)"}));
    // Every evaluation after it is 0, silently.
    EXPECT_EQ(evalNum(f.num(5)), 0);
    EXPECT_TRUE(f.lines().empty());
    // Cut inside a statement, the statement ends with neutral values: n = n + 1 stores 0
    // when its name and literal come after the last step.
    g_stepLimit = 1000;
    f.state("n").slots[0] = vnum(0);
    f.run(0);
    EXPECT_EQ(f.state("n").slots[0].num(), 0);
}

TEST(Exec, AbsentFieldsAndUnknownTagsAreNeutral) {
    Fake f;
    f.flag("row", vnum(0), 1, 2);
    Expr* unknown = f.e(95);
    Expr* holes = f.bin(OP_ADD, nullptr, nullptr);
    Expr* sub = f.e(E_SUBSCRIPT);
    sub->name = "row";
    Expr* index = f.e(E_INDEX);
    Expr* flagRef = f.e(E_FLAGREF2);
    Expr* substr = f.e(E_SUBSTR);
    Expr* at = f.e(E_AT);
    Expr* oneof = f.e(E_ONEOF);
    Stmt* setDeep = f.s(S_SET_FLAGREF_DEEP);
    Stmt* set1 = f.s(S_SET1);
    Stmt* ifs = f.s(S_IF);
    Stmt* loop = f.s(S_REPEAT);
    Stmt* bad = f.s(77);
    f.verb("v", {f.print(unknown), f.print(holes), f.print(sub), f.print(index), f.print(flagRef),
                 f.print(substr), f.print(at), f.print(oneof), setDeep, set1, ifs, loop, bad, f.print(nullptr)});
    f.start();
    f.run(0);
    Lines got = f.lines();
    EXPECT_EQ(got.front(), "false");
    EXPECT_EQ(got.at(1), "0");
    EXPECT_EQ(got.back(), "false");
}

}  // namespace
