// The token cursor and the parser's error path.
#include <algorithm>
#include <cstring>

#include "compiler/parser.h"
#include "compiler/parser/internal.h"

ParserState& ps() {
    static ParserState s;
    return s;
}

void parserReset() {
    ps() = ParserState();
    exprReset();
    declReset();
}

namespace {

// Stands in for the token list before any file is being parsed.
const Token& endToken() {
    static const Token t;
    return t;
}

}  // namespace

void beginTokens(Lexer& lexer) {
    ParserState& s = ps();
    s.lexer = &lexer;
    s.lexed = 0;
    s.ended = false;
    s.pos = 0;
    s.braceDepth = 0;
}

void endTokens() { ps().lexer = nullptr; }

const Token& peekAt(int n) {
    ParserState& s = ps();
    if (!s.lexer) return endToken();
    size_t at = s.pos + static_cast<size_t>(n > 0 ? std::min(n, 8) : 0);
    while (s.lexed <= at && !s.ended) {
        Token& t = s.ring[s.lexed % kTokenRing];
        t = s.lexer->next();
        if (t.kind == Token::END) s.ended = true;
        s.lexed++;
    }
    if (at >= s.lexed) at = s.lexed - 1;  // past the end: the END token
    return s.ring[at % kTokenRing];
}

const Token& cur() {
    // Most calls look again at a token already made.
    const ParserState& s = ps();
    if (s.lexer && s.pos < s.lexed) return s.ring[s.pos % kTokenRing];
    return peekAt(0);
}

// Compares without measuring `word` first: the parser asks this of every keyword it
// might see next. A token's text holds no NUL, so `word` is never read past its end.
static bool tokenIs(const Token& t, const char* word) {
    if (t.kind != Token::IDENT && t.kind != Token::PUNCT) return false;
    const char* text = t.text.data();
    size_t n = t.text.size();
    for (size_t i = 0; i < n; i++)
        if (text[i] != word[i]) return false;
    return word[n] == '\0';
}

bool is(const char* word) { return tokenIs(cur(), word); }
bool isAt(int n, const char* word) { return tokenIs(peekAt(n), word); }

const Token& advance() {
    ParserState& s = ps();
    const Token& t = cur();
    if (t.kind == Token::END || !s.lexer) return t;
    if (t.kind == Token::PUNCT && t.text.size() == 1) {
        if (t.text[0] == '{') s.braceDepth++;
        else if (t.text[0] == '}') s.braceDepth--;
    }
    s.pos++;
    return t;
}

Str tokenText(const Token& t) { return t.text.data() ? Str(t.text) : Str("<end of input>"); }

void expectVal(const char* word) {
    if (is(word)) {
        advance();
        return;
    }
    perr("expected \"%s\" but found \"%s\"", word, tokenText(cur()));
}

Str expectIdent() {
    if (cur().kind != Token::IDENT) perr("expected an identifier");
    return advance().text;
}

Str expectString() {
    if (cur().kind != Token::STRING) perr("expected a string literal");
    return advance().text;
}

double expectNumber(bool* isFloat) {
    if (cur().kind != Token::NUMBER) perr("expected a number");
    const Token& t = advance();
    if (isFloat) *isFloat = t.isFloat;
    return t.number;
}

Node* node_at(NodeKind kind) {
    Node* n = node_new(kind);
    n->line = cur().line;
    n->file = cur().file;
    return n;
}

void perrAtMsg(int line, const std::string& message) {
    Str file = cur().file;
    diagAt(file.data() ? file : Str("<input>"), line, "%s", message);
    if (ps().bailReady) throw ParseBail{};
    diagFlush();
    throw CompileExit{1};
}
