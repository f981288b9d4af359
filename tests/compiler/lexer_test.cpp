// The lexer: token shapes, lines, number values, fatal errors and limits.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "compiler/diag.h"
#include "compiler/lexer.h"

namespace {

// Runs the lexer on `src`; on a fatal error returns the printed line in `err`.
struct LexRun {
    TokenList toks;
    std::string err;
    bool failed = false;
};

// Points diagnostics at a fresh temporary file for one lex call and catches the CompileExit a
// fatal error throws, so the test keeps running and can read the printed message back.
LexRun lexRun(std::string_view src) {
    LexRun r;
    std::FILE* f = std::tmpfile();
    diagSetStream(f);
    try {
        // The name given here is the one every token carries and the one fatal messages print, as
        // in "queltac: g.quelta:2: ...".
        r.toks = lex(src, "g.quelta");
    } catch (const CompileExit& e) {
        r.failed = true;
        // Every fatal lexer error must exit with status 1.
        EXPECT_EQ(e.status, 1);
    }
    // Flush, then rewind, so the read starts at the first byte written; one read of up to 16384
    // bytes covers the one-line messages these tests expect.
    std::fflush(f);
    std::rewind(f);
    char buf[16384];
    size_t n = std::fread(buf, 1, sizeof buf, f);
    r.err.assign(buf, n);
    std::fclose(f);
    diagSetStream(nullptr);
    return r;
}

// Renders tokens as space-separated kind:text pairs. A number is cut to the first five characters
// of std::to_string's six-decimal form, with "f" added when it was written as a float: 15 gives
// "15.00", 2E+2 gives "200.0f", and 1.5e-3 (0.0015) gives "0.001f".
std::string kinds(const TokenList& toks) {
    std::string s;
    for (const Token& t : toks) {
        if (!s.empty()) s += ' ';
        switch (t.kind) {
            case Token::IDENT: s += "i:" + std::string(t.text); break;
            case Token::STRING: s += "s:" + std::string(t.text); break;
            case Token::NUMBER: s += "n:" + std::to_string(t.number).substr(0, 5) + (t.isFloat ? "f" : ""); break;
            case Token::PUNCT: s += "p:" + std::string(t.text); break;
            case Token::END: s += "END"; break;
        }
    }
    return s;
}

}  // namespace

// A dot or exponent marker with no digits after it is not part of the number: "1.x" gives the
// integer 1, a dot and x, and "2e" gives 2 and the identifier e. The minus in "-5" is a token of
// its own.
TEST(Lexer, TokenShapes) {
    using namespace std::literals;
    // src is a string_view so the NUL case keeps all three of its bytes; a const char* would stop
    // at the NUL.
    struct Case {
        std::string_view src;
        const char* want;
    } cases[] = {
        {"", "END"},
        {"a->b", "i:a p:-> i:b END"},
        {"x>=1", "i:x p:>= n:1.000 END"},
        {"a==b!=c<=d<e>f", "i:a p:== i:b p:!= i:c p:<= i:d p:< i:e p:> i:f END"},
        {"{}[]():,=+-*/%.", "p:{ p:} p:[ p:] p:( p:) p:: p:, p:= p:+ p:- p:* p:/ p:% p:. END"},
        {"1.5e-3 15 2E+2", "n:0.001f n:15.00 n:200.0f END"},
        {"1.x", "n:1.000 p:. i:x END"},
        {"2e", "n:2.000 i:e END"},
        {"2e+x", "n:2.000 i:e p:+ i:x END"},
        {"-5", "p:- n:5.000 END"},
        {"_a1 B_2", "i:_a1 i:B_2 END"},
        {"a // note\nb # more\nc", "i:a i:b i:c END"},
        {"wolf#0", "i:wolf END"},
        {"a / b", "i:a p:/ i:b END"},
        {"\"if\"", "s:if END"},
        {"\"a\\n\\t\\\\\\\"b\"", "s:a\n\t\\\"b END"},
        {"x\0y"sv, "i:x END"},  // the text ends at its first NUL byte
    };
    for (const Case& c : cases) {
        LexRun r = lexRun(c.src);
        ASSERT_FALSE(r.failed) << c.src << ": " << r.err;
        EXPECT_EQ(kinds(r.toks), c.want) << c.src;
    }
}

TEST(Lexer, LinesAndFile) {
    LexRun r = lexRun("a\n\"two\nlines\" b\r\n\nc\n");
    ASSERT_FALSE(r.failed);
    ASSERT_EQ(r.toks.size(), 5u);
    EXPECT_EQ(r.toks[0].line, 1);
    EXPECT_EQ(r.toks[1].line, 2);  // a string's line is that of its opening quote
    EXPECT_EQ(r.toks[2].line, 3);
    EXPECT_EQ(r.toks[3].line, 5);
    EXPECT_EQ(r.toks[4].line, 6);  // the end token carries the last line
    for (const Token& t : r.toks) EXPECT_EQ(t.file, "g.quelta");
    // Token texts are NUL-terminated copies that outlive the source buffer.
    EXPECT_EQ(r.toks[1].text.data()[r.toks[1].text.size()], '\0');
}

TEST(Lexer, NumberValues) {
    // The second literal is above the signed 64-bit range yet is not a float, and the last is a 1
    // followed by 72 zeros.
    LexRun r = lexRun("0.1 12345678901234567890 1e999 "
                      "1000000000000000000000000000000000000000000000000000000000000000000000000");
    ASSERT_FALSE(r.failed);
    EXPECT_DOUBLE_EQ(r.toks[0].number, 0.1);
    EXPECT_DOUBLE_EQ(r.toks[1].number, 12345678901234567890.0);
    EXPECT_FALSE(r.toks[1].isFloat);
    EXPECT_TRUE(r.toks[2].isFloat);
    // A literal longer than 63 characters keeps its value.
    EXPECT_DOUBLE_EQ(r.toks[3].number, 1e72);
}

// A bad escape is reported on the line of the backslash, not of the opening quote, and an
// unterminated string on the line where it opens. A multi-byte UTF-8 sequence is quoted whole, and
// a lone invalid byte is quoted alone.
TEST(Lexer, FatalErrors) {
    struct Case {
        std::string src;
        const char* want;
    } cases[] = {
        {"a\n\"x\\q\"", "queltac: g.quelta:2: \"\\q\" is not an escape; the escapes are \\n \\t \\\\ \\\"\n"},
        {"\"x\\\ny\"", "queltac: g.quelta:1: a backslash must be followed by n, t, \\\\ or \\\"\n"},
        {"\"x\\\x01\"", "queltac: g.quelta:1: a backslash must be followed by n, t, \\\\ or \\\"\n"},
        {"\"\n\nx\\", "queltac: g.quelta:3: a backslash must be followed by n, t, \\\\ or \\\"\n"},
        {"\n\n\"never closed\nat all", "queltac: g.quelta:3: unterminated string\n"},
        {"a ! b", "queltac: g.quelta:1: unexpected character '!'\n"},
        {"a;", "queltac: g.quelta:1: unexpected character ';'\n"},
        {"\n?", "queltac: g.quelta:2: unexpected character '?'\n"},
        {"x@y", "queltac: g.quelta:1: unexpected character '@'\n"},
        {"caf\xC3\xA9", "queltac: g.quelta:1: unexpected character '\xC3\xA9'\n"},
        {"a \xFF", "queltac: g.quelta:1: unexpected character '\xFF'\n"},
    };
    for (const Case& c : cases) {
        LexRun r = lexRun(c.src);
        EXPECT_TRUE(r.failed) << c.src;
        EXPECT_EQ(r.err, c.want) << c.src;
    }
}

TEST(Lexer, StringLengthLimit) {
    // Escapes count as the one byte they stand for.
    std::string ok = "\n\"" + std::string(8188, 'a') + "\\n\\t\"";
    LexRun r = lexRun(ok);
    ASSERT_FALSE(r.failed) << r.err;
    EXPECT_EQ(r.toks[0].text.size(), 8190u);

    LexRun bad = lexRun("\n\"" + std::string(8191, 'a') + "\"");
    EXPECT_TRUE(bad.failed);
    EXPECT_EQ(bad.err, "queltac: g.quelta:2: string literal too long\n");
}

TEST(Lexer, LargeInputIsLinear) {
    // A few megabytes of mixed tokens lex quickly (no per-token copying of the rest).
    std::string src;
    for (int i = 0; i < 200000; i++) src += "abc = 12.5 + \"str\" # c\n";
    LexRun r = lexRun(src);
    ASSERT_FALSE(r.failed);
    EXPECT_EQ(r.toks.size(), 200000u * 5 + 1);
    EXPECT_EQ(r.toks.back().line, 200001);
}
