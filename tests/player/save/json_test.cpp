// The save file's JSON reader and writer: what is a document and what is not, the
// limits, strings with every kind of escape, and the number forms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "player/save/json.h"

namespace {

bool parses(std::string_view text) {
    json::Document doc;
    return doc.parse(text);
}

// The one string a document holds.
std::string stringOf(std::string_view text) {
    json::Document doc;
    EXPECT_TRUE(doc.parse(text)) << text;
    return std::string(doc.root().str());
}

std::string written(std::string_view s) {
    std::string out;
    json::putString(out, s);
    return out;
}

std::string number(double x) {
    std::string out;
    json::putNumber(out, x);
    return out;
}

TEST(JsonReader, WhatIsADocument) {
    struct Case {
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"{}", true},
        {" \t\n\v\f\r{ \"a\" : [ 1 , 2 ] , \"b\" : null } \r\n", true},
        {"[true,false,null,-0,1.5,2e3,\"x\"]", true},
        {"7", true},
        {"\"\"", true},
        {"{\"a\":{\"b\":{}}}", true},
        {"", false},
        {"   ", false},
        {"{} x", false},          // trailing text
        {"{}{}", false},
        {"{", false},             // cut
        {"{\"a\":1", false},
        {"{\"a\":1,}", false},    // trailing comma
        {"[1,]", false},
        {"[,1]", false},
        {"{\"a\" 1}", false},     // no colon
        {"{a:1}", false},         // key not a string
        {"{1:1}", false},
        {"\"abc", false},         // string does not end
        {"\"abc\\", false},
        {"tru", false},
        {"nul", false},
        {"'x'", false},
        {"+1", false},
        {".5", false},
        {"-", false},
        {"1e", false},
        {"1e+", false},
        {"--1", false},
    };
    for (const Case& c : cases) EXPECT_EQ(parses(c.text), c.ok) << c.text;
    // A NUL byte is neither white space nor part of a string.
    EXPECT_FALSE(parses(std::string_view("{}\0", 3)));
    EXPECT_FALSE(parses(std::string_view("\"a\0b\"", 5)));
}

TEST(JsonReader, KeepsTheWordsRecognisedByTheirLetters) {
    // The words are recognised by their letters; what follows them is the next token.
    EXPECT_FALSE(parses("truex"));
    EXPECT_TRUE(parses("[true ]"));
    EXPECT_FALSE(parses("[truefalse]"));
}

TEST(JsonReader, NestingLimit) {
    auto nested = [](int depth, char open, char close) {
        return std::string(static_cast<size_t>(depth), open) + std::string(static_cast<size_t>(depth), close);
    };
    EXPECT_TRUE(parses(nested(100, '[', ']')));
    EXPECT_FALSE(parses(nested(101, '[', ']')));
    std::string objects;
    for (int i = 0; i < 100; i++) objects += "{\"a\":";
    EXPECT_TRUE(parses(objects + "1" + std::string(100, '}')));
    EXPECT_FALSE(parses("[" + objects + "1" + std::string(100, '}') + "]"));
    // Deep input is refused quickly, however deep it goes.
    EXPECT_FALSE(parses(nested(100000, '[', ']')));
    EXPECT_FALSE(parses(std::string(100000, '[')));
}

TEST(JsonReader, Numbers) {
    json::Document doc;
    ASSERT_TRUE(doc.parse("[3,-3,3.0,3e0,0.1,1e999,-1e999,1e-999,007]"));
    std::vector<std::pair<double, bool>> got;
    doc.root().forEach([&](json::Ref r) { got.emplace_back(r.num(), r.real()); });
    ASSERT_EQ(got.size(), 9u);
    EXPECT_EQ(got[0], std::make_pair(3.0, false));
    EXPECT_EQ(got[1], std::make_pair(-3.0, false));
    EXPECT_EQ(got[2], std::make_pair(3.0, true));  // a fraction marks it real
    EXPECT_EQ(got[3], std::make_pair(3.0, true));  // so does an exponent
    EXPECT_EQ(got[4].first, 0.1);
    EXPECT_TRUE(std::isinf(got[5].first) && got[5].first > 0);
    EXPECT_TRUE(std::isinf(got[6].first) && got[6].first < 0);
    EXPECT_EQ(got[7].first, 0.0);
    EXPECT_EQ(got[8], std::make_pair(7.0, false));

    // The longest number the writer makes reads back; a 10,000-digit one is refused.
    std::string longest;
    json::putWholeDigits(longest, -1.7976931348623157e308);
    EXPECT_EQ(longest.size(), 310u);
    ASSERT_TRUE(doc.parse(longest));
    EXPECT_EQ(doc.root().num(), -1.7976931348623157e308);
    EXPECT_FALSE(doc.root().real());
    EXPECT_TRUE(parses(std::string(json::kMaxNumberText, '9')));
    EXPECT_FALSE(parses(std::string(json::kMaxNumberText + 1, '9')));
    std::string many(10000, '1');
    EXPECT_FALSE(parses(std::string("[").append(many).append("]")));
    many[1] = '.';
    EXPECT_FALSE(parses(many));
}

TEST(JsonReader, StringEscapes) {
    struct Case {
        const char* text;
        const char* value;
    };
    const Case cases[] = {
        {R"("plain")", "plain"},
        {R"("\"\\\/")", "\"\\/"},
        {R"("\b\f\n\r\t")", "\b\f\n\r\t"},
        {R"("\q\'")", "q'"},                      // any other escaped character stands for itself
        {R"("\u0001\u001f\u007F")", "\x01\x1f\x7f"},
        {R"("\u00e9\u20AC")", "\xc3\xa9\xe2\x82\xac"},
        {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},  // a surrogate pair is one character
        {R"("\uD800")", "\xef\xbf\xbd"},            // lone high half
        {R"("\udc00x")", "\xef\xbf\xbdx"},          // lone low half
        {R"("\ud800\u0041")", "\xef\xbf\xbd" "A"},  // high half followed by no low half
        {R"("\ud800\ud800\udc00")", "\xef\xbf\xbd\xf0\x90\x80\x80"},
        {R"("\u12")", "\xef\xbf\xbd"},              // broken: the quote still ends the string
        {R"("\u12G4")", "\xef\xbf\xbdG4"},
        {R"("\u")", "\xef\xbf\xbd"},
        {"\"caf\xc3\xa9\"", "caf\xc3\xa9"},         // bytes stand as they are
        {"\"tab\tinside\"", "tab\tinside"},
    };
    for (const Case& c : cases) EXPECT_EQ(stringOf(c.text), c.value) << c.text;
    EXPECT_EQ(stringOf(R"("\u0000")"), std::string(1, '\0'));
    // A key with escapes is decoded like any string.
    json::Document doc;
    ASSERT_TRUE(doc.parse(R"({"a\u0062":1,"ab":2})"));
    EXPECT_EQ(doc.root().get("ab").num(), 1);  // the first member of a key counts
}

TEST(JsonWriter, StringsEscapeQuotesBackslashesAndControlBytes) {
    EXPECT_EQ(written("a\t\"b\x01"), R"("a\t\"b\u0001")");
    EXPECT_EQ(written("\\\n\r\x1f\x7f"), "\"\\\\\\n\\r\\u001f\x7f\"");
    EXPECT_EQ(written("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
    EXPECT_EQ(written(std::string(1, '\0')), R"("\u0000")");
    // Every byte survives a write and a read.
    std::string all;
    for (int b = 0; b < 256; b++) all.push_back(static_cast<char>(b));
    EXPECT_EQ(stringOf(written(all)), all);
}

TEST(JsonWriter, NumberForms) {
    EXPECT_EQ(number(0), "0");
    EXPECT_EQ(number(-0.0), "0");
    EXPECT_EQ(number(-42), "-42");
    EXPECT_EQ(number(999999999999999), "999999999999999");
    EXPECT_EQ(number(1e15), "1000000000000000");
    EXPECT_EQ(number(1e20), "1e+20");
    EXPECT_EQ(number(0.1), "0.10000000000000001");
    EXPECT_EQ(number(2.5), "2.5");
    EXPECT_EQ(number(4294967295.0), "4294967295");
    EXPECT_EQ(number(INFINITY), "1e999");
    EXPECT_EQ(number(-INFINITY), "-1e999");
    EXPECT_EQ(number(NAN), R"({"r":"NaN"})");
    std::string digits;
    json::putWholeDigits(digits, 1e20);
    EXPECT_EQ(digits, "100000000000000000000");
    // Every finite number reads back as itself.
    for (double x : {0.1, 1.0 / 3, -2.5e-300, 1.7976931348623157e308, 5e-324, 123456789.125}) {
        json::Document doc;
        ASSERT_TRUE(doc.parse(number(x)));
        EXPECT_EQ(doc.root().num(), x);
    }
}

}  // namespace
