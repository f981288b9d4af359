// Shared by the parser's files: the token cursor, the error path, and the expression
// and statement parsers that the declaration parsers call.
#pragma once

#include <string>

#include "compiler/diag.h"
#include "compiler/lexer.h"
#include "compiler/tree.h"

// Thrown by the error path when the declaration loop has a recovery point.
struct ParseBail {};

// The parser reads tokens as it goes: the lexer makes them on demand into a small ring,
// which holds the tokens looked ahead at and the last few consumed (a token stays valid
// for several advances after it was consumed, no longer).
inline constexpr size_t kTokenRing = 16;

struct ParserState {
    Lexer* lexer = nullptr;  // null before a file is being parsed
    Token ring[kTokenRing];
    size_t lexed = 0;        // tokens made so far
    bool ended = false;      // the END token was made (as token lexed - 1)
    size_t pos = 0;          // the current token (counted from the file's first)
    long braceDepth = 0;     // "{" minus "}" among the tokens consumed
    int exprDepth = 0;      // expressions open at the moment (limit 100)
    int blockDepth = 0;     // statement blocks open at the moment
    bool bailReady = false; // the declaration loop can recover
    Node* pending = nullptr;  // the declaration being parsed, for recovery
    size_t inCopies = 0;    // nodes copied by "in (...)" rewrites in the whole compile
};
ParserState& ps();
// Starts parsing the tokens of `lexer` (which outlives the parse); endTokens stops.
void beginTokens(Lexer& lexer);
void endTokens();

// Cursor.
const Token& cur();
const Token& peekAt(int n);
bool is(const char* word);          // identifier or punctuation token with exactly that text
bool isAt(int n, const char* word); // the same for the token n places ahead
const Token& advance();
void expectVal(const char* word);
Str expectIdent();
Str expectString();
double expectNumber(bool* isFloat = nullptr);
Node* node_at(NodeKind kind);
// Text of a token for messages: its text, or "<end of input>" when it has none.
Str tokenText(const Token& t);

// Error path: records the diagnostic, then throws ParseBail (or, without a recovery
// point, prints every diagnostic and throws CompileExit{1}).
[[noreturn]] void perrAtMsg(int line, const std::string& message);
template <class... A> [[noreturn]] void perrAt(int line, const char* fmt, const A&... a) {
    perrAtMsg(line, strf(fmt, a...));
}
template <class... A> [[noreturn]] void perr(const char* fmt, const A&... a) {
    perrAtMsg(cur().line, strf(fmt, a...));
}

// Expressions.
Node* parseExpr();
// Forget the expression parser's and the declaration parser's own state (called by
// parserReset).
void exprReset();
void declReset();
Node* parseOperand();
// "(", any number of expressions separated by ",", ")".
NodeList parseCallArgs();
// A literal value (number, text, truth or a list of them). With pack, lists keep their
// plain elements packed (NodeExt::lits) instead of as nodes: for flags' starting values,
// which only the writer reads.
Node* parseLiteralValue(bool pack = false);
void parseNameRef(Node* node);
// Where a place reference puts the place's name: `place`, or `name` (goto).
enum class PlaceInto { PLACE, NAME };
void parsePlaceRefInto(Node* node, PlaceInto into, bool allowIndex);
Node* parseIsPredicate(Str name, Node* subscript);

// Statements.
Node* parseStmt();
NodeList parseStmtListUntilBrace();
Node* parseIfStmt();
// "{" statements "}" as an N_BLOCK.
Node* parseBlock();
// Statement-block nesting (limit 200). parseStmtListUntilBrace enters one level itself; a
// body whose statements are parsed one by one with parseStmt (a verb's) enters one level
// around them. blockEnter reports the limit as a syntax error.
void blockEnter();
void blockLeave();
struct OnBlock {
    Str event;
    Node* block;
};
OnBlock parseAnyOnBlock();
void parseWhereInto(Node* node);
// label may be null (scene lines).
Node* parseProse(const char* label, const char* kindWord, Str ownerName);
