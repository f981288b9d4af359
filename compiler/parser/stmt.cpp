// The statement parser: statements, blocks, conditionals, event blocks, destinations,
// and text that is read out to the player.
#include <cstdio>
#include <string>

#include "compiler/parser/internal.h"

namespace {

// blockEnter checks before counting, so at most 200 blocks can be open at once, and opening the
// 201st reports an error.
constexpr int kMaxBlockNesting = 200;

// Words such as equip, shuffle, sort and all act as keywords only when a name comes next;
// otherwise parseStmt falls through to later checks and in the end to its error.
bool identFollows() { return peekAt(1).kind == Token::IDENT; }

// The node of a statement whose position is that of the current token (the one after
// its keyword or keywords).
Node* stmtAt(NodeKind kind) { return node_at(kind); }

// pass and return take a value only when one follows on the keyword's own line.
void optionalValue(Node* n, int keywordLine) {
    // The value must start on the keyword's line, so in "return" followed by a newline and "x",
    // the x is left to be parsed as the next statement.
    const Token& t = cur();
    // At end of input, on a later line, or at a closing brace, n->a stays unset and the statement
    // carries no value.
    if (t.kind == Token::END || t.line != keywordLine || is("}")) return;
    n->a = parseExpr();
}

// Any number of [ e ] in a row.
NodeList subscriptList() {
    // With no "[" the list comes back empty. Each subscript is a full expression closed by "]".
    NodeList subs;
    while (is("[")) {
        advance();
        subs.push_back(parseExpr());
        expectVal("]");
    }
    return subs;
}

// Subscripts after a name: the first two go to slots (b and c of a set, c and d of a set
// of flag(e)), the rest to items.
void storeSubscripts(Node* n, NodeList& subs, bool flagRef) {
    // Example: "set grid[1][2][3] = v" puts 1 in b, 2 in c and 3 in items. For flag(e), b already
    // holds e, so "set flag(f)[1][2] = v" puts 1 in c and 2 in d.
    if (!subs.empty()) {
        if (flagRef)
            n->c() = subs[0];
        else
            n->b = subs[0];
    }
    if (subs.size() > 1) {
        if (flagRef)
            n->d() = subs[1];
        else
            n->c() = subs[1];
    }
    for (size_t i = 2; i < subs.size(); i++) n->items.push_back(subs[i]);
}

Node* parseSet() {
    advance();  // set
    // The built-in counters name their thing in brackets, as in "set count(x) = 5".
    if ((is("ehp") || is("maxehp") || is("count") || is("count_here"))) {
        // A word that is none of ehp, maxehp or count can only be count_here, given the test
        // above.
        NodeKind kind = is("ehp") ? N_SET_EHP : is("maxehp") ? N_SET_MAXEHP : is("count") ? N_SET_COUNT
                                                                                           : N_SET_COUNT_HERE;
        Node* n = stmtAt(kind);
        advance();
        expectVal("(");
        parseNameRef(n);
        expectVal(")");
        expectVal("=");
        n->a = parseExpr();
        return n;
    }
    // "flag" without a following "(" is not this form and is parsed below as a plain name.
    if (is("flag") && isAt(1, "(")) {
        advance();
        advance();
        // The node is made after the two skipped tokens, so it takes the position of the flag
        // expression's first token.
        Node* n = stmtAt(N_SET_FLAGREF);
        n->b = parseExpr();
        expectVal(")");
        NodeList subs = subscriptList();
        storeSubscripts(n, subs, true);
        expectVal("=");
        n->a = parseExpr();
        return n;
    }
    if ((is("item") || is("enemy")) && isAt(1, "(")) {
        // Unlike the ehp branch, the current token is still item or enemy when parseNameRef is
        // called.
        Node* n = stmtAt(N_SET_FIELD);
        parseNameRef(n);
        expectVal(".");
        n->text = expectIdent();
        expectVal("=");
        n->a = parseExpr();
        return n;
    }
    Node* n = stmtAt(N_SET);
    n->name = expectIdent();
    NodeList subs = subscriptList();
    // A "." after the subscripts turns the statement into a field set, with one optional subscript
    // before the dot and any number after the field name.
    if (is(".")) {
        if (subs.size() >= 2) perrAt(n->line, "\"%s\" is a value here, not a thing, so it has no \".\" to set", n->name);
        advance();
        n->kind = N_SET_FIELD;
        // The subscript before the dot goes to b, and the subscripts after the field name go to
        // items.
        if (!subs.empty()) n->b = subs[0];
        n->text = expectIdent();
        n->items = subscriptList();
    } else {
        storeSubscripts(n, subs, false);
    }
    expectVal("=");
    n->a = parseExpr();
    return n;
}

Node* parseHelpShowHide() {
    bool show = is("show");
    const char* keyword = show ? "show" : "hide";
    int keywordLine = cur().line;
    advance();
    Node* n = stmtAt(N_HELP_SHOWHIDE);
    // number records the direction: 1 for show, 0 for hide.
    n->number = show ? 1 : 0;
    Str shown;
    // The bracketed form takes an expression worked out while the game runs, and the messages
    // below then print <that> where the word would go.
    if (is("(")) {
        advance();
        n->a = parseExpr();
        expectVal(")");
        shown = "<that>";
    } else {
        const Token& w = cur();
        // A bare word followed by "(" looks like a call, so it is reported with the bracketed
        // spelling to use instead.
        if (w.kind == Token::IDENT && isAt(1, "("))
            perrAt(keywordLine, "a word %s works out while the game runs goes in brackets: %s (%s(...)) %s help",
                   keyword, keyword, w.text, show ? "in" : "from");
        // Otherwise the word itself, whether an identifier or a string, becomes a string node, and
        // its text is also kept in name.
        Node* s = node_at(N_STRING);
        s->text = w.text;
        n->a = s;
        n->name = w.text;
        shown = w.text;
        advance();
    }
    // show must be followed by "in help" and hide by "from help", each checked with two tokens of
    // lookahead.
    if (show) {
        if (!(is("in") && isAt(1, "help")))
            perrAt(keywordLine, "\"show\" says where it is putting it back: show %s in help", shown);
    } else {
        if (!(is("from") && isAt(1, "help")))
            perrAt(keywordLine, "\"hide\" says where it is taking it from: hide %s from help", shown);
    }
    // These two calls step over "in help" or "from help".
    advance();
    advance();
    return n;
}

Node* parseRemove() {
    advance();  // remove
    // "remove all from <where>" takes no name and clears a place, so it is checked before the "all
    // <name>" form.
    if (is("all") && isAt(1, "from")) {
        advance();
        advance();
        Node* n = stmtAt(N_REMOVE_ALL);
        parseWhereInto(n);
        return n;
    }
    bool all = false;
    // "all" sets truth only when a name follows. Otherwise it is left for parseNameRef to read as
    // the name itself.
    if (is("all") && identFollows()) {
        advance();
        all = true;
    }
    Node* n = stmtAt(N_REMOVE);
    n->truth = all;
    parseNameRef(n);
    expectVal("from");
    parseWhereInto(n);
    return n;
}

[[noreturn]] void blockTooDeep() {
    // Both depth counters go back to zero before the error is reported, so parsing that runs after
    // the error starts from a clean count.
    ps().exprDepth = 0;
    ps().blockDepth = 0;
    perr("this block nests too deeply — move the inner part into a proc of its own");
}

bool isEventWord(Str w) {
    // A linear scan over the 15 event words that "on" accepts.
    static const char* const events[] = {"enter", "exit",   "take",   "drop",  "use",     "talk",   "open",  "close",
                                         "read",  "search", "turn",   "equip", "unequip", "answer", "arrive"};
    for (const char* e : events)
        if (w == e) return true;
    return false;
}

}  // namespace

void blockEnter() {
    if (ps().blockDepth + 1 > kMaxBlockNesting) blockTooDeep();
    ps().blockDepth++;
}

// Must pair with blockEnter. parseStmtListUntilBrace and the else-if path in parseIfStmt both call
// them in matched pairs.
void blockLeave() { ps().blockDepth--; }

Node* parseStmt() {
    const Token& t = cur();
    // Only identifiers can start a statement. Any other token, or a word that no branch claims,
    // reaches the error at the end.
    if (t.kind == Token::IDENT) {
        if (is("let")) {
            advance();
            Node* n = stmtAt(N_LET);
            n->name = expectIdent();
            // "let x of R" names a record, and its "= e" is optional. Plain "let x" must have "=
            // e".
            if (is("of")) {
                advance();
                n->ofRecord() = expectIdent();
                if (is("=")) {
                    advance();
                    n->a = parseExpr();
                }
                return n;
            }
            expectVal("=");
            n->a = parseExpr();
            return n;
        }
        if (is("set")) return parseSet();
        if (is("print")) {
            advance();
            Node* n = node_new(N_PRINT);
            n->a = parseExpr();
            return n;
        }
        if (is("if")) return parseIfStmt();
        if (is("repeat") || is("while")) {
            NodeKind kind = is("repeat") ? N_REPEAT : N_WHILE;
            advance();
            Node* n = stmtAt(kind);
            n->a = parseExpr();
            n->b = parseBlock();
            return n;
        }
        if (is("break") || is("continue")) {
            NodeKind kind = is("break") ? N_BREAK : N_CONTINUE;
            advance();
            return stmtAt(kind);
        }
        if ((is("equip") || is("unequip")) && identFollows()) {
            NodeKind kind = is("equip") ? N_EQUIP : N_UNEQUIP;
            advance();
            Node* n = stmtAt(kind);
            parseNameRef(n);
            return n;
        }
        if (is("refuse")) {
            advance();
            return stmtAt(N_REFUSE);
        }
        // "the blow does not land" is another way to write refuse. Every one of its words is
        // required, in order.
        if (is("the") && isAt(1, "blow")) {
            advance();
            advance();
            expectVal("does");
            expectVal("not");
            expectVal("land");
            return stmtAt(N_REFUSE);
        }
        if ((is("shuffle") || is("grow")) && identFollows()) {
            NodeKind kind = is("shuffle") ? N_SHUFFLE : N_GROW;
            advance();
            Node* n = stmtAt(kind);
            n->name = expectIdent();
            return n;
        }
        if (is("sort") && identFollows()) {
            advance();
            Node* n = stmtAt(N_SORT);
            n->name = expectIdent();
            if (is("by")) {
                advance();
                n->place() = expectIdent();
            }
            return n;
        }
        // hide and show are dispatched only when an identifier, a string or "(" comes next.
        // Otherwise the checks go on below.
        if (is("hide") || is("show")) {
            const Token& w = peekAt(1);
            if (w.kind == Token::IDENT || w.kind == Token::STRING || isAt(1, "(")) return parseHelpShowHide();
        }
        if (is("spawn")) {
            advance();
            Node* n = stmtAt(N_SPAWN);
            parseNameRef(n);
            expectVal("in");
            parseWhereInto(n);
            return n;
        }
        if (is("remove")) return parseRemove();
        if (is("pass") || is("return")) {
            NodeKind kind = is("pass") ? N_PASS : N_RETURN;
            // The keyword's line is kept before advance() moves past it, because optionalValue
            // compares the value's line against it.
            int line = t.line;
            advance();
            Node* n = stmtAt(kind);
            optionalValue(n, line);
            return n;
        }
        if (is("reset")) {
            advance();
            // After reset, any word other than elapsed must be turn, or expectVal reports it.
            if (is("elapsed")) {
                advance();
                return stmtAt(N_RESET_ELAPSED);
            }
            expectVal("turn");
            return stmtAt(N_RESET_TURN);
        }
        if (is("open")) {
            advance();
            expectVal("exit");
            Node* n = stmtAt(N_OPEN_EXIT);
            n->name = expectIdent();
            expectVal("->");
            parsePlaceRefInto(n, PlaceInto::PLACE, false);
            return n;
        }
        if (is("close")) {
            advance();
            expectVal("exit");
            Node* n = stmtAt(N_CLOSE_EXIT);
            n->name = expectIdent();
            return n;
        }
        if (is("go") || is("goto")) {
            bool go = is("go");
            advance();
            // "go" needs "to" after it, but "goto" does not.
            if (go) expectVal("to");
            Node* n = stmtAt(N_GOTO);
            parsePlaceRefInto(n, PlaceInto::NAME, true);
            return n;
        }
        if (is("finish") || is("heal") || is("hurt")) {
            NodeKind kind = is("finish") ? N_FINISH : is("heal") ? N_HEAL : N_HURT;
            advance();
            Node* n = node_new(kind);
            n->a = parseExpr();
            return n;
        }
        if (is("play")) {
            advance();
            Node* n = stmtAt(N_PLAY);
            n->name = expectIdent();
            return n;
        }
        if (is("move")) {
            advance();
            Node* n = stmtAt(N_MOVE);
            parseNameRef(n);
            expectVal("to");
            parseWhereInto(n);
            return n;
        }
        if (is("make")) {
            advance();
            // "make X attack" builds the same node kind as "provoke X".
            Node* n = stmtAt(N_PROVOKE);
            parseNameRef(n);
            expectVal("attack");
            return n;
        }
        if (is("provoke") || is("board")) {
            NodeKind kind = is("provoke") ? N_PROVOKE : N_BOARD;
            advance();
            Node* n = stmtAt(kind);
            parseNameRef(n);
            return n;
        }
        if (is("disembark")) {
            advance();
            return stmtAt(N_DISEMBARK);
        }
        if (is("do")) {
            advance();
            Node* n = stmtAt(N_DO);
            n->name = expectIdent();
            // Arguments are read only when "(" follows the proc name, so "do p" leaves items
            // empty.
            if (is("(")) n->items = parseCallArgs();
            return n;
        }
    }
    perr("unexpected \"%s\" — expected a statement", tokenText(t));
}

NodeList parseStmtListUntilBrace() {
    blockEnter();
    NodeList stmts;
    while (!is("}") && cur().kind != Token::END) stmts.push_back(parseStmt());
    blockLeave();
    return stmts;
}

Node* parseBlock() {
    // The block node takes the position of the "{" token, because the node is made before
    // expectVal consumes it.
    Node* block = node_at(N_BLOCK);
    expectVal("{");
    block->items = parseStmtListUntilBrace();
    expectVal("}");
    return block;
}

Node* parseIfStmt() {
    Node* n = node_new(N_IF);
    advance();  // if
    n->a = parseExpr();
    n->b = parseBlock();
    if (is("else")) {
        advance();
        if (is("if")) {
            // An else-if is a block holding one nested if, and nests one level deeper.
            Node* block = node_at(N_BLOCK);
            blockEnter();
            block->items.push_back(parseIfStmt());
            blockLeave();
            n->c() = block;
        } else {
            n->c() = parseBlock();
        }
    }
    return n;
}

OnBlock parseAnyOnBlock() {
    expectVal("on");
    const Token& w = cur();
    // The event word must be an identifier in isEventWord's list, otherwise the block is refused.
    if (w.kind != Token::IDENT || !isEventWord(w.text)) perr("unknown event \"on %s\"", tokenText(w));
    Str event = advance().text;
    return OnBlock{event, parseBlock()};
}

void parseWhereInto(Node* node) {
    // "room" alone means the current room, while "room(" starts a place reference handled at the
    // end.
    if (is("room") && !isAt(1, "(")) {
        node->where() = "room";
        advance();
        return;
    }
    if (is("inventory") || is("vehicle")) {
        node->where() = is("inventory") ? "inventory" : "vehicle";
        advance();
        return;
    }
    // Any other place is read as a reference, and where is set to "at" after parsePlaceRefInto
    // returns.
    parsePlaceRefInto(node, PlaceInto::PLACE, false);
    node->where() = "at";
}

Node* parseProse(const char* label, const char* kindWord, Str ownerName) {
    const Token& first = cur();
    // The position is saved before parseExpr, because parseExpr advances past the first token.
    int line = first.line;
    Str file = first.file;
    Node* e = parseExpr();
    // A bare true or false given as prose is only warned about, and the expression is still
    // returned.
    if (e->kind == N_TRUTH) {
        std::string what = label ? strf("\"%s\" on %s \"%s\"", label, kindWord, ownerName)
                                 : strf("a line of %s \"%s\"", kindWord, ownerName);
        // The description is cut to 255 bytes so that a long owner name cannot make the warning
        // overlong.
        if (what.size() > 255) what.resize(255);
        const char* word = e->truth ? "true" : "false";
        // When the token has no file, the warning names "<input>" instead.
        diagWarnAt(file.data() ? file : Str("<input>"), line,
                   "%s is read out to the player, and it was given %s — so what they read is the word \"%s\"; put it "
                   "in quotes to mean the word itself, or write a sentence to mean a sentence",
                   what, word, word);
    }
    return e;
}
