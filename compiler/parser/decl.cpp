// The declaration loop: one declaration at a time, with recovery after a syntax error,
// and the dispatch on a declaration's first word.
#include <cstring>
#include <initializer_list>

#include "compiler/parser.h"
#include "compiler/parser/decls.h"


namespace {

// Declarations nested inside one another (a room in a vehicle in a room ...). Real games
// go a few levels deep; the bound keeps hostile input from exhausting the stack.
constexpr int kMaxDeclNesting = 100;

struct DeclState {
    bool localNext = false; // the declaration being parsed was written after "local"
    int nesting = 0;
};

DeclState& dst() {
    static DeclState s;
    return s;
}

}  // namespace

void declReset() { dst() = DeclState(); }

namespace {

// Words at which parsing may resume after an error. "group" is deliberately absent.
bool isRecoveryWord(const Token& t) {
    return isWordIn(t, {"title", "start", "flag", "room", "question", "item", "enemy", "npc",
                        "player", "stat", "seed", "turns", "status", "verb", "proc", "scene",
                        "intro", "region", "vehicle", "on", "include", "local", "record", "enum"});
}

bool isPunct(const Token& t, const char* p) {
    return t.kind == Token::PUNCT && t.text == p;
}

// After a syntax error in the declaration that began at token `start`, when the brace
// depth was `startDepth`: skip to where parsing can go on.
void skipAfterError(size_t start, long startDepth) {
    ParserState& s = ps();
    long depth = s.braceDepth - startDepth;
    for (;;) {
        const Token& t = cur();
        if (t.kind == Token::END) return;
        if (isPunct(t, "{")) {
            depth++;
        } else if (isPunct(t, "}")) {
            if (depth >= 2) {
                depth--;
            } else {
                advance();
                return;
            }
        } else if (depth <= 0 && isRecoveryWord(t)) {
            if (s.pos == start) advance();
            return;
        }
        advance();
    }
}

}  // namespace

Node* declNodeAt(NodeKind kind, const Token& at) {
    Node* n = node_new(kind);
    n->line = at.line;
    n->file = at.file;
    ParserState& s = ps();
    if (!s.pending) {
        s.pending = n;
        if (dst().localNext) n->isLocal = true;
    }
    return n;
}

Node* declNode(NodeKind kind) { return declNodeAt(kind, cur()); }

bool isWordIn(const Token& t, std::initializer_list<const char*> words) {
    if (t.kind != Token::IDENT && t.kind != Token::PUNCT) return false;
    for (const char* w : words)
        if (t.text == w) return true;
    return false;
}

Str textOrQuery(const Token& t) { return t.text.data() ? Str(t.text) : Str("?"); }

void parseExprList(NodeList& into) {
    into.push_back(parseExpr());
    while (is(",")) {
        advance();
        into.push_back(parseExpr());
    }
}

void enterDeclNesting() {
    if (++dst().nesting > kMaxDeclNesting)
        perr("this declaration nests too deeply — declare the inner one at top level");
}

void leaveDeclNesting() { dst().nesting--; }

Node* parseDeclaration() {
    if (is("local")) {
        advance();
        if (!isWordIn(cur(), {"room", "question", "item", "npc", "enemy", "vehicle", "scene",
                              "proc", "flag", "stat"}))
            perr("\"local\" goes on room, question, item, npc, enemy, vehicle, scene, proc, flag "
                 "or stat, not \"%s\"",
                 tokenText(cur()));
        dst().localNext = true;
        Node* n = parseDeclaration();
        dst().localNext = false;
        n->isLocal = true;
        return n;
    }
    if (is("room")) return parseRoom();
    if (is("question")) return parseQuestion();
    if (is("item")) return parseItem();
    if (is("enemy")) return parseEnemy();
    if (is("npc")) return parseNpc();
    if (is("vehicle")) return parseVehicle();
    if (is("title")) return parseTitleDecl();
    if (is("start")) return parseStartDecl();
    if (is("flag")) return parseFlagDecl();
    if (is("player")) return parsePlayerDecl();
    if (is("stat")) return parseStatDecl();
    if (is("seed")) return parseSeedDecl();
    if (is("turns")) refuseTurnsDecl();
    if (is("status") && isAt(1, "{")) return parseStatusDecl();
    if (is("verb")) return parseVerbDecl();
    if (is("proc")) return parseProcDecl();
    if (is("group")) return parseGroupDecl();
    if (is("enum")) return parseEnumDecl();
    if (is("record")) return parseRecordDecl();
    if (is("region")) return parseRegionDecl();
    if (is("scene")) return parseSceneDecl();
    if (is("intro")) return parseIntroDecl();
    if (is("on")) return parseTopEventDecl();
    if (is("include")) return parseIncludeDecl();
    perr("unexpected \"%s\" at top level", tokenText(cur()));
}

void parseDeclsInto(Node* program) {
    ParserState& s = ps();
    while (cur().kind != Token::END) {
        size_t start = s.pos;
        long startDepth = s.braceDepth;
        int exprDepth = s.exprDepth;
        s.pending = nullptr;
        dst() = DeclState();
        try {
            program->items.push_back(parseDeclaration());
        } catch (ParseBail&) {
            // Keep what was parsed of a named declaration, so its name is still declared.
            if (s.pending && !s.pending->name.empty()) program->items.push_back(s.pending);
            s.exprDepth = exprDepth;
            s.blockDepth = 0;
            dst() = DeclState();
            skipAfterError(start, startDepth);
        }
    }
    s.pending = nullptr;
}

Node* parseProgram(Lexer& lexer) {
    Node* program = node_new(N_PROGRAM);
    ParserState& s = ps();
    beginTokens(lexer);
    s.exprDepth = 0;
    s.blockDepth = 0;
    s.pending = nullptr;
    s.bailReady = true;
    dst() = DeclState();
    // The recovery point and the token source end with the parse, however it ends.
    struct Unready {
        ~Unready() {
            ps().bailReady = false;
            endTokens();
        }
    } unready;
    parseDeclsInto(program);
    return program;
}

Node* parseProgram(std::string_view text, Str path) {
    Lexer lexer(text, path);
    return parseProgram(lexer);
}
