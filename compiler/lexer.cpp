// The lexer: turns source text into tokens one at a time (words, numbers, texts and
// punctuation, each with its line); lexical errors are fatal.
#include "compiler/lexer.h"

#include <cstdlib>
#include <string>

#include "compiler/diag.h"

namespace {

// Caps the decoded bytes of one string literal. It is checked before each append of a plain run
// and before each single pushed character, so a literal may reach exactly 8190 bytes and fails on
// the next one.
constexpr size_t kMaxStringBytes = 8190;

bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }
// These take unsigned char, so a byte of 0x80 or above is neither a letter nor a digit. Such a
// byte falls through to the "unexpected character" error in next().
bool isLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

// Punctuation texts are string literals: they live for the whole run without a copy.
const char* twoCharPunct(char a, char b) {
    // Callers try this before oneCharPunct, so that "->" becomes one token rather than "-" and
    // ">". A null result means the pair is not a two-character token, and the caller falls back to
    // the single character.
    switch (a) {
        case '-': return b == '>' ? "->" : nullptr;
        case '=': return b == '=' ? "==" : nullptr;
        case '!': return b == '=' ? "!=" : nullptr;
        case '<': return b == '=' ? "<=" : nullptr;
        case '>': return b == '=' ? ">=" : nullptr;
        default: return nullptr;
    }
}

const char* oneCharPunct(char c) {
    switch (c) {
        case '{': return "{";
        case '}': return "}";
        case '[': return "[";
        case ']': return "]";
        case '(': return "(";
        case ')': return ")";
        case ':': return ":";
        case ',': return ",";
        case '=': return "=";
        case '<': return "<";
        case '>': return ">";
        case '+': return "+";
        case '-': return "-";
        case '*': return "*";
        case '/': return "/";
        case '%': return "%";
        case '.': return ".";
        default: return nullptr;
    }
}

// The character starting at text[i] for an "unexpected character" message: a whole
// UTF-8 sequence when one stands there, so that the message stays valid UTF-8;
// otherwise the single byte.
std::string characterAt(std::string_view text, size_t i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = 1;
    // These are the UTF-8 lead-byte ranges for two-, three- and four-byte sequences. For example,
    // "é" is C3 A9: C3 gives n = 2, and A9 passes the continuation check below.
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF)
        n = 3;
    else if (c >= 0xF0 && c <= 0xF4)
        n = 4;
    if (n > 1) {
        // A sequence cut off by the end of the text, or one whose next bytes are not 10xxxxxx
        // continuation bytes, is reported as its first byte alone.
        if (i + n > text.size()) return std::string(1, text[i]);
        for (size_t k = 1; k < n; k++)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return std::string(1, text[i]);
    }
    return std::string(text.substr(i, n));
}

}  // namespace

// Cutting the text at the first NUL means no token's text can contain a NUL, which the parser's
// keyword comparison relies on.
Lexer::Lexer(std::string_view text, Str path) : text_(text), path_(path) {
    size_t nul = text_.find('\0');
    if (nul != std::string_view::npos) text_ = text_.substr(0, nul);
}

// pos_ and line_ are bound by reference, so each call resumes where the last one stopped. Once
// pos_ reaches the end, the loop is skipped and every further call returns END at the final line.
Token Lexer::next() {
    std::string_view text = text_;
    const size_t n = text.size();
    size_t& i = pos_;
    int& line = line_;
    Str path = path_;
    std::string& buf = buf_;

    auto make = [&](Token::Kind kind, Str s, int at) {
        Token t;
        t.kind = kind;
        t.text = s;
        t.line = at;
        t.file = path;
        return t;
    };

    while (i < n) {
        char c = text[i];
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') {
            line++;
            i++;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
            i++;
            continue;
        }
        // The newline is left unconsumed so that the next iteration counts it.
        if (c == '#' || (c == '/' && i + 1 < n && text[i + 1] == '/')) {
            while (i < n && text[i] != '\n') i++;
            continue;
        }
        if (c == '"') {
            // The token, the length error and the unterminated error all use the line where the
            // literal opens. Escape errors use the current line, which can be later because
            // strings may span lines.
            int startLine = line;
            i++;
            buf.clear();
            for (;;) {
                // A run of plain characters is taken whole.
                size_t run = i;
                int newlines = 0;
                // Newlines inside a string are kept in its content and counted here, so line stays
                // correct after the literal.
                while (run < n && text[run] != '"' && text[run] != '\\') {
                    if (text[run] == '\n') newlines++;
                    run++;
                }
                if (run > i) {
                    if (buf.size() + (run - i) > kMaxStringBytes) fatalAt(path, startLine, "string literal too long");
                    buf.append(text.data() + i, run - i);
                    line += newlines;
                    i = run;
                }
                if (i >= n) fatalAt(path, startLine, "unterminated string");
                char d = text[i];
                if (d == '"') {
                    i++;
                    break;
                }
                char out = d;
                if (d == '\\') {
                    if (i + 1 >= n) fatalAt(path, line, "a backslash must be followed by n, t, \\\\ or \\\"");
                    char e = text[i + 1];
                    switch (e) {
                        case 'n': out = '\n'; break;
                        case 't': out = '\t'; break;
                        case '\\': out = '\\'; break;
                        case '"': out = '"'; break;
                        default:
                            // A printable character after the backslash is named in the message;
                            // any other byte gets the general message.
                            if (e >= 0x20 && e <= 0x7E)
                                fatalAt(path, line,
                                        strf("\"\\%c\" is not an escape; the escapes are \\n \\t \\\\ \\\"", e));
                            fatalAt(path, line, "a backslash must be followed by n, t, \\\\ or \\\"");
                    }
                    i += 2;
                } else {
                    if (d == '\n') line++;
                    i++;
                }
                if (buf.size() >= kMaxStringBytes) fatalAt(path, startLine, "string literal too long");
                buf.push_back(out);
            }
            // buf is reused on the next call, so its content is kept before the token is returned.
            return make(Token::STRING, keepShared(buf), startLine);
        }
        // A fraction needs a digit after the '.', and an exponent needs a digit after its optional
        // sign. For example, "3.e5" lexes as NUMBER 3, "." and IDENT "e5", while "2e3" is a float
        // of value 2000.
        if (isDigit(u)) {
            size_t start = i;
            bool isFloat = false;
            while (i < n && isDigit(static_cast<unsigned char>(text[i]))) i++;
            if (i + 1 < n && text[i] == '.' && isDigit(static_cast<unsigned char>(text[i + 1]))) {
                isFloat = true;
                i++;
                while (i < n && isDigit(static_cast<unsigned char>(text[i]))) i++;
            }
            if (i < n && (text[i] == 'e' || text[i] == 'E')) {
                size_t j = i + 1;
                if (j < n && (text[j] == '+' || text[j] == '-')) j++;
                if (j < n && isDigit(static_cast<unsigned char>(text[j]))) {
                    isFloat = true;
                    i = j;
                    while (i < n && isDigit(static_cast<unsigned char>(text[i]))) i++;
                }
            }
            // The whole text is converted, however long, so that a long literal keeps
            // its value.
            buf.assign(text.substr(start, i - start));
            // A NUMBER token carries no text; its value and isFloat are set below.
            Token t = make(Token::NUMBER, Str(), line);
            // No sign is ever part of the text, since '-' is lexed as punctuation and a leading
            // minus is left to the parser.
            t.number = std::strtod(buf.c_str(), nullptr);
            t.isFloat = isFloat;
            return t;
        }
        if (isLetter(u)) {
            size_t start = i;
            while (i < n && (isLetter(static_cast<unsigned char>(text[i])) || isDigit(static_cast<unsigned char>(text[i]))))
                i++;
            // An identifier starts with a letter or '_' and continues with letters, digits or '_'.
            // Keywords are not told apart from other words here.
            return make(Token::IDENT, keepShared(text.substr(start, i - start)), line);
        }
        // The two-character check needs a following character to exist; at the last byte, only the
        // one-character table applies.
        if (i + 1 < n) {
            if (const char* p = twoCharPunct(c, text[i + 1])) {
                i += 2;
                return make(Token::PUNCT, p, line);
            }
        }
        if (const char* p = oneCharPunct(c)) {
            i++;
            return make(Token::PUNCT, p, line);
        }
        fatalAt(path, line, "unexpected character '" + characterAt(text, i) + "'");
    }
    return make(Token::END, Str(), line);
}

TokenList lex(std::string_view text, Str path) {
    Lexer lexer(text, path);
    TokenList toks;
    // The do-while pushes the END token before the loop test stops, so the list always ends with
    // exactly one END, even for empty text.
    do toks.push_back(lexer.next());
    while (toks.back().kind != Token::END);
    return toks;
}
