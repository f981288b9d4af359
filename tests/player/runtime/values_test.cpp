// Values: the canonical text of numbers, the number syntax, sharing and copy on write,
// deeply nested lists, the memory limit of game values, and the power function.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

#include "player/runtime/runtime.h"
#include "player/runtime/value.h"
#include "tests/player/runtime/fake.h"

namespace {

// Whole values are written out in full up to at least 1e16, while 1e21 switches to an exponent.
// Small values stay plain down to 0.0000011, and 0.000001 already takes an exponent. Negative zero
// prints as "0".
TEST(Numbers, CanonicalText) {
    struct Case {
        double x;
        const char* text;
    } cases[] = {
        {0, "0"},
        {-0.0, "0"},
        {999999999999999, "999999999999999"},
        {1e15, "1000000000000000"},
        {1e16, "10000000000000000"},
        {123456789.125, "123456789.125"},
        {-2.5, "-2.5"},
        {1.0 / 3, "0.3333333333333333"},
        {2.0 / 3, "0.6666666666666666"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e21, "1e+21"},
        {1e300, "1e+300"},
        {0.00001, "0.00001"},
        {0.0000015, "0.0000015"},
        {0.0000011, "0.0000011"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {1e-7, "1e-7"},
        {-1.5e-300, "-1.5e-300"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247e-324"},
        {std::nan(""), "NaN"},
        {INFINITY, "Infinity"},
        {-INFINITY, "-Infinity"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(numToString(c.x), c.text) << c.text;
        // The buffer holds 5 bytes, so numText keeps the first four characters and its terminator:
        // 123456789.125 becomes "1234".
        char small[5];
        EXPECT_EQ(std::string(numText(c.x, small, sizeof small)), std::string(c.text).substr(0, 4)) << c.text;
    }
}

// White space and one sign are allowed around the number. There must be digits on both sides of a
// point, and exponents, hex, words and inner spaces are refused. x is only checked for the cases
// that are accepted.
TEST(Numbers, NumberSyntax) {
    struct Case {
        const char* text;
        bool ok;
        double x;
    } cases[] = {
        {"12", true, 12},          {" -3.5\t", true, -3.5}, {"+0", true, 0},     {"+7 ", true, 7},
        {"-0", true, 0},           {"003.250", true, 3.25}, {"1.", false, 0},    {".5", false, 0},
        {"1e3", false, 0},         {"1,5", false, 0},       {"", false, 0},      {" ", false, 0},
        {"12abc", false, 0},       {"-", false, 0},         {"0x10", false, 0},  {"Infinity", false, 0},
        {"1 2", false, 0},         {"+-1", false, 0},
    };
    for (const Case& c : cases) {
        double x = -99;
        EXPECT_EQ(stringIsNumber(c.text, &x), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(x, c.x) << c.text;
        }
    }
    EXPECT_TRUE(stringIsReal("4.0"));
    EXPECT_FALSE(stringIsReal("4"));
    EXPECT_FALSE(stringIsReal("4.x"));
    // The text "-0" is accepted as a number and converts to negative zero, though that value
    // prints as "0".
    EXPECT_EQ(std::signbit(valueToNumber(vstr("-0"))), true);
}

TEST(Numbers, WholeConversionsSaturate) {
    // Conversion truncates toward zero (-1.9 gives -1), values out of range clamp to the limits,
    // and NaN gives INT32_MIN.
    EXPECT_EQ(toInt32(-1.9), -1);
    EXPECT_EQ(toInt32(1e300), INT32_MAX);
    EXPECT_EQ(toInt32(-1e300), INT32_MIN);
    EXPECT_EQ(toInt32(std::nan("")), INT32_MIN);
    EXPECT_EQ(toInt64(9e18), 9000000000000000000);
    EXPECT_EQ(toInt64(INFINITY), INT64_MAX);
}

TEST(Values, EqualityOrderingAndText) {
    // Numbers equal each other across the number and real kinds, but never equal text or a bool.
    // NaN equals nothing.
    EXPECT_TRUE(sameValue(vnum(2), vreal(2)));
    EXPECT_FALSE(sameValue(vnum(1), vstr("1")));
    EXPECT_FALSE(sameValue(vnum(1), vbool(1)));
    EXPECT_FALSE(sameValue(vnum(std::nan("")), vnum(std::nan(""))));
    Value nanList = vlist();
    vlist_push(nanList, vnum(std::nan("")));
    Value same = nanList;
    EXPECT_FALSE(sameValue(nanList, same));  // element-wise, even for one shared list
    EXPECT_TRUE(sameValue(vlist(), vlistOf({})));

    // These checks pin an order by kind: bool before number, number before text, and a list before
    // text. NaN comes before nothing and nothing comes before it.
    EXPECT_TRUE(valueBefore(vnum(3), vstr("a")));
    EXPECT_TRUE(valueBefore(vbool(1), vnum(2)));
    EXPECT_TRUE(valueBefore(vstr("a"), vstr("b")));
    Value one = vlist();
    vlist_push(one, vnum(1));
    EXPECT_TRUE(valueBefore(one, vstr("b")));
    EXPECT_FALSE(valueBefore(vstr("b"), vnum(7)));
    EXPECT_FALSE(valueBefore(vnum(std::nan("")), vnum(1)));
    EXPECT_FALSE(valueBefore(vnum(1), vnum(std::nan(""))));

    Value inner = vlist();
    vlist_push(inner, vbool(1));
    vlist_push(inner, vreal(2.5));
    Value outer = vlist();
    vlist_push(outer, vnum(1));
    vlist_push(outer, vstr("a"));
    vlist_push(outer, inner);
    // Nested lists are flattened when printed, with every element joined by ", ".
    EXPECT_EQ(valueToString(outer), "1, a, true, 2.5");

    // NaN and the text "0" are true; zero, empty text and the empty list are false.
    for (auto [v, t] : {std::pair{vnum(0), false}, {vnum(std::nan("")), true}, {vstr(""), false}, {vstr("0"), true},
                        {vlist(), false}, {one, true}})
        EXPECT_EQ(truthy(v), t) << valueToString(v);
}

TEST(Values, SmallAndSharedWithCopyOnWrite) {
    EXPECT_EQ(sizeof(Value), 16u);
    Value a = vlist();
    for (int i = 0; i < 3; i++) vlist_push(a, vstr("x"));
    // The copy shares a's list. ownItem gives b its own list first, so a keeps "x, x, x".
    Value b = a;  // no copy of the elements
    EXPECT_EQ(a.listObj(), b.listObj());
    b.ownItem(1) = vnum(5);
    EXPECT_NE(a.listObj(), b.listObj());
    EXPECT_EQ(valueToString(a), "x, x, x");
    EXPECT_EQ(valueToString(b), "x, 5, x");
    // A list with one holder is written in place.
    const ListObj* before = b.listObj();
    b.ownItem(0) = vnum(4);
    EXPECT_EQ(b.listObj(), before);
    Value t = vstr("hello");
    Value u = t;
    // Text is shared on copy too: both values point at one text object.
    EXPECT_EQ(t.textObj(), u.textObj());
}

TEST(Values, DeepNestingNeedsNoDeepStack) {
    // Two lists nested a million deep: copied, compared, printed and released with an
    // explicit stack (the C++ stack would not hold a million frames of recursion).
    auto deep = [] {
        Value v = vlist();
        // Each pass moves the list built so far into a new outer list, so nothing is copied.
        for (int i = 0; i < 1000000; i++) {
            Value outer = vlist();
            vlist_push(outer, std::move(v));
            v = std::move(outer);
        }
        // The 1 goes on the outermost list next to its nested empty lists, which print as nothing.
        // That is why the text is ", 1".
        vlist_push(v, vnum(1));
        return v;
    };
    Value a = deep();
    Value b = deep();
    Value c = a;
    EXPECT_TRUE(sameValue(a, b));
    EXPECT_TRUE(sameValue(a, c));
    EXPECT_EQ(valueToString(a), ", 1");
    a = Value();
    b = Value();
    c = Value();
    // Tracked bytes under 1 MiB after all three are released show that the million lists were
    // freed.
    EXPECT_LT(g_valueBytes, uint64_t(1) << 20);
}

TEST(Values, MemoryLimitRefusesWithOneLine) {
    rtest::Fake f;
    uint64_t limit = g_valueByteLimit;
    // The limit is lowered to 4096 bytes above what is already in use, and restored below once the
    // refused allocations are done.
    g_valueByteLimit = g_valueBytes + 4096;
    stepsReset();
    Value big = vstr(std::string(10000, 'x'));
    EXPECT_EQ(big.str(), "");
    // Further refusals, by text and by list, add no second line: the check expects exactly one.
    Value again = vstr(std::string(20000, 'y'));
    Value list = vlist();
    for (int i = 0; i < 1000; i++) vlist_push(list, vnum(i));
    EXPECT_LT(list.listSize(), 1000u);
    g_valueByteLimit = limit;
    EXPECT_EQ(f.lines(), std::vector<std::string>{
                             "(runtime error: out of memory for the game's values; what could not be made is left empty.)"});
}

TEST(Pow, EdgesOfThePublishedFunction) {
    auto bits = [](double x) { return std::bit_cast<uint64_t>(x); };
    double nan = std::nan("");
    EXPECT_EQ(queltaPow(9, 0.5), 3);
    EXPECT_EQ(queltaPow(-3, 2), 9);
    EXPECT_EQ(queltaPow(-3, 3), -27);
    EXPECT_EQ(queltaPow(0, 0), 1);
    EXPECT_EQ(queltaPow(nan, 0), 1);
    EXPECT_EQ(queltaPow(nan, -0.0), 1);
    EXPECT_EQ(queltaPow(1, nan), 1);
    EXPECT_TRUE(std::isnan(queltaPow(2, nan)));
    EXPECT_EQ(queltaPow(-1, INFINITY), 1);
    EXPECT_EQ(queltaPow(0.5, INFINITY), 0);
    EXPECT_EQ(queltaPow(0.5, -INFINITY), INFINITY);
    EXPECT_EQ(queltaPow(2, -INFINITY), 0);
    EXPECT_EQ(queltaPow(2, 1024), INFINITY);
    EXPECT_EQ(queltaPow(-2, 1025), -INFINITY);
    EXPECT_EQ(queltaPow(-0.0, -3), -INFINITY);
    // Comparing bits tells -0.0 from +0.0, which EXPECT_EQ on doubles would treat as equal.
    EXPECT_EQ(bits(queltaPow(-0.0, 3)), bits(-0.0));
    // 2^-1080 is below the smallest subnormal, 2^-1074, so it rounds to positive zero.
    EXPECT_EQ(bits(queltaPow(2, -1080)), bits(0.0));
    EXPECT_EQ(queltaPow(2, -1074), std::numeric_limits<double>::denorm_min());
    EXPECT_TRUE(std::isnan(queltaPow(-8, 1.0 / 3)));
    // 2^-70 is below half an ulp of 1.0 on either side, so 1 + 0x1p-70 and 1 - 0x1p-70 are both
    // exactly 1.0; these two checks expect a result of 1.
    EXPECT_EQ(queltaPow(2, 0x1p-70), 1 + 0x1p-70);
    EXPECT_EQ(queltaPow(0.5, 0x1p-70), 1 - 0x1p-70);
    // denorm_min is 2^-1074, so its square root is exactly 2^-537.
    EXPECT_EQ(queltaPow(std::numeric_limits<double>::denorm_min(), 0.5), 0x1p-537);
    // The same bits on every build. The last three lie within a hair of halfway between two
    // doubles, where a product fused or not changes the result: these are the bits of the
    // fused form (correctly rounded here; the unfused form is off by one unit in each).
    struct Pin {
        double x, y;
        uint64_t want;
    } pins[] = {
        {10, 0.1, 0x3ff4248ef8fc2604},
        {1.0001, 10000, 0x4005bec34aabbfd3},
        {2, 0.5, 0x3ff6a09e667f3bcd},
        {0x1.4ef5ad287a542p+5, 40, 0x4d66d8114a01f757},
        {-0x1.2e9c54e7a017cp+5, 25, 0xc8205eb3bbf9a719},
        {0x1.cf748ead50fccp+4, -11, 0x3c97ee8274ea3f3b},
    };
    for (const Pin& p : pins) EXPECT_EQ(bits(queltaPow(p.x, p.y)), p.want) << p.x << " " << p.y;
}

TEST(Random, MulberryFromAKnownState) {
    rtest::Fake f;
    f.start(0);
    EXPECT_EQ(rnd(), 0.26642920868471265);
    // Starting from state 0, one draw leaves the state at the Mulberry32 step constant 0x6D2B79F5.
    EXPECT_EQ(W->rngState, 0x6D2B79F5u);
    W->rngState = 12;
    EXPECT_EQ(rnd(), 0.2881509135477245);
    uint32_t s = W->rngState;
    EXPECT_EQ(randInt(5, 5), 5);
    // A range holding a single value still takes a draw and moves the state on.
    EXPECT_NE(W->rngState, s);  // a draw even so
    for (int i = 0; i < 200; i++) {
        // Bounds given in reverse order still give a value between 1 and 3.
        int32_t r = randInt(3, 1);
        EXPECT_GE(r, 1);
        EXPECT_LE(r, 3);
        int32_t wide = randInt(INT32_MIN, INT32_MAX);  // a span of 2^32 numbers stays in range
        (void)wide;
        int32_t big = randInt(-2000000000, 2000000000);
        EXPECT_GE(big, -2000000000);
        EXPECT_LE(big, 2000000000);
    }
}

// After sbFree, later appends do nothing and the text stays empty.
TEST(StrBuf, AppendsAndIgnoresAfterFree) {
    StrBuf sb;
    sbInit(sb);
    sbAdd(sb, "a");
    sbAddf(sb, "%d-%s", 12, "b");
    EXPECT_EQ(sb.text, "a12-b");
    sbFree(sb);
    sbAdd(sb, "x");
    sbAddf(sb, "%d", 1);
    EXPECT_EQ(sb.text, "");
}

TEST(Output, CaptureAndEcho) {
    queltaCaptureBegin();
    EXPECT_EQ(queltaCaptureEnd(), "");
    queltaCaptureBegin();
    outRaw("");
    outLine("%d lines", 2);
    // Echoed text does not go into the capture.
    outEcho("not captured");
    for (int i = 0; i < 300; i++) outRaw("x");
    std::string got = queltaCaptureEnd();
    EXPECT_EQ(got.substr(0, 9), "\n2 lines\n");
    // After the first nine bytes, the 300 raw writes add 600 bytes, as the size check pins.
    EXPECT_EQ(got.size(), 9u + 600u);
    // While discarding is on, even captured output is dropped. It is turned off at the end so that
    // later captures work again.
    outDiscard(true);
    queltaCaptureBegin();
    outRaw("dropped");
    EXPECT_EQ(queltaCaptureEnd(), "");
    outDiscard(false);
}

}  // namespace
