// The declarations of a game's settings, flags, code and collections: title, start,
// seed, intro, include, the top-level event blocks, flags, the player, stats, the status
// line, verbs, procs, groups, enums, records, regions and scenes.
#include <cmath>
#include <initializer_list>

#include "compiler/parser/decls.h"


namespace {

// The keyword, then ":".
void keywordColon() {
    // Consumes the keyword and then requires the colon after it.
    advance();
    expectVal(":");
}

// Lines of a body that must end with "}": stops at "}" or at the end of input, where
// the caller's expectVal("}") reports what is missing.
bool moreLines() { return !is("}") && cur().kind != Token::END; }

// A declaration's name after its keyword (the current token is the keyword).
Node* namedDecl(NodeKind kind) {
    // Created before advance, while the current token is still the keyword. The name must be an
    // identifier.
    Node* n = declNode(kind);
    advance();
    n->name = expectIdent();
    return n;
}

}  // namespace

Node* parseTitleDecl() {
    Node* n = node_at(N_TITLE);
    keywordColon();
    // The title must be a single quoted string, not an expression.
    n->text = expectString();
    return n;
}

Node* parseStartDecl() {
    Node* n = node_at(N_START);
    keywordColon();
    // "start: hall" gives the name hall. "start: ship.deck" joins the two identifiers into the
    // single name "ship.deck". Only one dot is read.
    Str first = expectIdent();
    if (is(".")) {
        advance();
        Str room = expectIdent();
        n->name = keepf("%s.%s", cstr(first), cstr(room));
    } else {
        n->name = first;
    }
    return n;
}

Node* parseSeedDecl() {
    Node* n = node_at(N_SEED);
    keywordColon();
    n->number = expectNumber();
    return n;
}

Node* parseIntroDecl() {
    Node* n = node_at(N_INTRO);
    keywordColon();
    n->name = expectIdent();
    return n;
}

Node* parseIncludeDecl() {
    Node* n = node_at(N_INCLUDE);
    advance();
    // The argument must be a string token. Its text is taken as written, and nothing is resolved
    // here.
    if (cur().kind != Token::STRING) perr("expected a quoted file name after \"include\"");
    n->name = advance().text;
    return n;
}

Node* parseTopEventDecl() {
    // The line and file of the "on" token are saved before it is consumed and then set on the node
    // by hand, because node_new is called only after the event word has been read.
    int line = cur().line;
    Str file = cur().file;
    advance();
    NodeKind kind;
    if (is("death"))
        kind = N_ON_DEATH;
    else if (is("turn"))
        kind = N_ON_TURN;
    else
        perr("expected \"on death\" or \"on turn\" but found \"on %s\"", tokenText(cur()));
    advance();
    Node* n = node_new(kind);
    n->line = line;
    n->file = file;
    // Only the statements are kept; the N_BLOCK node that parseBlock made is dropped.
    n->items = std::move(parseBlock()->items);
    return n;
}

void refuseTurnsDecl() {
    // Consumes "turns" and refuses it, pointing to the status block.
    advance();
    perr("\"turns:\" is now one line of the status block — write \"status { turns: false }\"");
}

Node* parseFlagDecl() {
    Node* f = namedDecl(N_FLAG);
    Str nm = f->name;
    // The shape depends on what follows the name. flag x = 0 is a plain value; flag xs[] grows;
    // flag t[][] grows in two dimensions. flag xs[5] and flag t[3][4] have fixed sizes in length()
    // and columns(). The mixed forms t[][3] and t[3][] are refused at the flag's own line.
    if (is("[")) {
        advance();
        f->shaped = true;
        if (is("]")) {
            advance();
            f->grows = true;
            if (is("[")) {
                advance();
                if (!is("]"))
                    perrAt(f->line,
                           "\"flag %s[][...]\" is a table the game grows, and it grows square -- "
                           "write \"flag %s[][]\", or give both lengths for a fixed one",
                           nm, nm);
                advance();
                f->twoD = true;
            }
        } else {
            f->length() = parseExpr();
            expectVal("]");
            if (is("[")) {
                advance();
                if (is("]"))
                    perrAt(f->line,
                           "\"flag %s[n][]\" is half a shape — write \"flag %s[][]\" for a table "
                           "the game grows, or give the second length too",
                           nm, nm);
                f->columns() = parseExpr();
                expectVal("]");
                f->twoD = true;
            }
        }
    }
    // "of R" makes the flag hold R records and allows no starting value. "=" takes a literal, with
    // lists packed. A shaped flag with neither gets a default N_NUMBER node, and a plain flag
    // without "=" is refused.
    if (is("of")) {
        advance();
        f->ofRecord() = expectIdent();
        if (is("="))
            perr("\"%s\" holds a %s, so its starting value is one of those — there is nothing to "
                 "write after \"of %s\"",
                 nm, f->ofRecord(), f->ofRecord());
    } else if (is("=")) {
        advance();
        f->a = parseLiteralValue(true);
    } else if (f->shaped) {
        f->a = node_new(N_NUMBER);
    } else {
        perr("expected \"=\" and a starting value after \"flag %s\"", nm);
    }
    return f;
}

Node* parsePlayerDecl() {
    Node* n = node_at(N_PLAYER);
    advance();
    expectVal("{");
    Decl& d = n->D();
    while (moreLines()) {
        DeclAttr slot, written;
        // Each line sets one number and the flag that says it was written. maxscore shares
        // A_hasScore with score, so either line sets the same flag. A repeated line overwrites the
        // earlier one, and values must be literal numbers.
        if (is("hp")) slot = A_hpNum, written = A_hasHp;
        else if (is("maxhp")) slot = A_maxhpNum, written = A_hasMaxhp;
        else if (is("attack")) slot = A_attackNum, written = A_hasAttack;
        else if (is("defense")) slot = A_defenseNum, written = A_hasDefense;
        else if (is("score")) slot = A_scoreNum, written = A_hasScore;
        else if (is("maxscore")) slot = A_maxscoreNum, written = A_hasScore;
        else perr("unexpected \"%s\" inside player block", textOrQuery(cur()));
        keywordColon();
        d.setNum(slot, expectNumber());
        d.setFlag(written, true);
    }
    expectVal("}");
    return n;
}

Node* parseStatDecl() {
    Node* n = namedDecl(N_STAT);
    expectVal("{");
    Decl& d = n->D();
    while (moreLines()) {
        if (is("max")) {
            keywordColon();
            d.maxNum() = expectNumber();
            d.hasMax() = true;
        } else if (is("start")) {
            keywordColon();
            d.startNum() = expectNumber();
        } else if (is("label")) {
            keywordColon();
            d.label() = parseExpr();
        } else {
            perr("unexpected \"%s\" inside stat \"%s\"", textOrQuery(cur()), n->name);
        }
    }
    expectVal("}");
    return n;
}

Node* parseStatusDecl() {
    Node* n = node_at(N_STATUS);
    advance();
    expectVal("{");
    // mask collects the fields turned off: each "false" sets its bit and "true" leaves it clear.
    // status { hp: false turns: false } gives 1 + 32 = 33. Lines are not separated by commas.
    int mask = 0;
    while (!is("}")) {
        int bit;
        if (is("hp")) bit = 1;
        else if (is("attack")) bit = 2;
        else if (is("defense")) bit = 4;
        else if (is("score")) bit = 8;
        else if (is("equipped")) bit = 16;
        else if (is("turns")) bit = 32;
        else perr("\"status\" takes hp, attack, defense, score, equipped or turns");
        keywordColon();
        if (is("false"))
            mask |= bit;
        else if (!is("true"))
            perr("a \"status\" field takes true or false");
        // Consumes the true or false that was just checked.
        advance();
    }
    advance();
    n->number = mask;
    return n;
}

Node* parseVerbDecl() {
    Node* n = namedDecl(N_VERB);
    expectVal("{");
    // The body counts as one block level for the statements inside it.
    ParserState& s = ps();
    // The body is read one statement at a time with parseStmt, so the verb raises blockDepth
    // itself and sets it back to the saved value after the loop.
    int depth = s.blockDepth++;
    Decl& d = n->D();
    while (!is("}")) {
        // "aliases" and "free" count as settings only when a colon follows, so a statement that
        // starts with either word is still parsed as a statement. Settings and statements may be
        // mixed in any order.
        if (is("aliases") && isAt(1, ":")) {
            keywordColon();
            d.words().push_back(expectString());
            while (is(",")) {
                advance();
                d.words().push_back(expectString());
            }
        } else if (is("free") && isAt(1, ":")) {
            keywordColon();
            d.free() = parseExpr();
        } else {
            n->items.push_back(parseStmt());
        }
    }
    s.blockDepth = depth;
    advance();
    return n;
}

Node* parseProcDecl() {
    Node* n = namedDecl(N_PROC);
    Decl& d = n->D();
    if (is("(")) {
        advance();
        if (!is(")")) {
            for (;;) {
                // Each parameter adds one entry to params and one to paramRecords: the record
                // name, or an empty entry without "of". This keeps both lists the same length, so
                // proc f(a, b of R) gives params a, b and records "", R.
                d.params().push_back(expectIdent());
                Str record = "";
                if (is("of")) {
                    advance();
                    record = expectIdent();
                }
                d.paramRecords().push_back(record);
                if (!is(",")) break;
                advance();
            }
        }
        expectVal(")");
    }
    n->items = std::move(parseBlock()->items);
    return n;
}

Node* parseGroupDecl() {
    Node* n = namedDecl(N_GROUP);
    expectVal("{");
    // An empty group is refused. After a comma another name is required, so a trailing comma is an
    // error.
    if (is("}")) perr("a group needs at least one member");
    for (;;) {
        Node* m = node_at(N_NAME);
        m->name = expectIdent();
        n->items.push_back(m);
        if (!is(",")) break;
        advance();
    }
    expectVal("}");
    return n;
}

Node* parseEnumDecl() {
    Node* n = namedDecl(N_ENUM);
    expectVal("{");
    if (is("}")) perr("an enum needs at least one name");
    // After a comma the loop checks for "}" again, so a trailing comma is allowed here, unlike in
    // a group. truth marks a member given an explicit value.
    while (!is("}")) {
        Node* m = node_at(N_NAME);
        m->name = expectIdent();
        if (is("=")) {
            advance();
            bool negative = false;
            // A "-" counts only when a number follows it, so "A = -3" stores -3.
            if (is("-") && peekAt(1).kind == Token::NUMBER) {
                advance();
                negative = true;
            }
            if (cur().kind != Token::NUMBER) perr("\"%s = ...\" needs a whole number", m->name);
            const Token& num = advance();
            double value = negative ? -num.number : num.number;
            // A number the lexer marked as float is refused even when its value is whole, so "A =
            // 2.0" fails just like "A = 2.5".
            if (num.isFloat || !std::isfinite(value) || value != std::floor(value))
                perrAt(m->line, "\"%s\" needs a whole number, not %g", m->name, value);
            m->number = value;
            m->truth = true;
        }
        n->items.push_back(m);
        if (!is(",")) break;
        advance();
    }
    expectVal("}");
    return n;
}

Node* parseRecordDecl() {
    Node* n = namedDecl(N_RECORD);
    expectVal("{");
    if (is("}")) perr("a record needs at least one field");
    while (!is("}")) {
        Node* f = node_at(N_NAME);
        f->name = expectIdent();
        if (is("of")) {
            advance();
            Str x = expectIdent();
            // Any "of" on a field is refused. A field naming the record being declared gets the
            // more specific message first.
            if (x == n->name)
                perrAt(f->line,
                       "a record cannot hold itself: \"%s\" is being declared here, and a record "
                       "is a fixed run of fields, so one containing another of itself would have "
                       "no end — keep them in a flag of their own, \"flag %ss[] of %s\", and let "
                       "the field hold the position of one",
                       x, x, x);
            perrAt(f->line,
                   "a record's field is declared by the value it starts as, so \"%s\" cannot be "
                   "declared \"of %s\" — \"of\" says which record a flag, a slot or a parameter "
                   "holds, and a field holds one value. For a record inside a record, keep the "
                   "inner ones in a flag of their own, \"flag %ss[] of %s\", and let \"%s\" hold "
                   "the position of one — which is how every other collection here is reached. Or "
                   "write %s's own fields into this record",
                   f->name, x, x, x, f->name, x);
        }
        expectVal("=");
        f->a = parseLiteralValue();
        n->items.push_back(f);
        // The comma between fields is optional, and a trailing one is accepted.
        if (is(",")) advance();
    }
    advance();
    return n;
}

Node* parseRegionDecl() {
    Node* n = namedDecl(N_REGION);
    expectVal("{");
    // The first token must be an identifier other than "on", so an empty region and one that opens
    // with an event are both refused.
    if (cur().kind != Token::IDENT || is("on")) perr("a region needs at least one room");
    for (;;) {
        Node* r = node_at(N_NAME);
        r->name = expectIdent();
        n->items.push_back(r);
        if (!is(",")) break;
        advance();
    }
    Decl& d = n->D();
    while (moreLines()) {
        // A room worked out at run time, written "(...)" or "room(...)", is refused on any line
        // after the list of names.
        if (is("(") || (is("room") && isAt(1, "("))) {
            perr("a region names its rooms outright, and a name worked out while the game runs "
                 "cannot be one of them — spell the rooms out here, and use "
                 "\"regionof(room(<expr>))\" to ask which region a computed name is in");
        } else if (is("on")) {
            int line = cur().line;
            OnBlock ob = parseAnyOnBlock();
            // Each of the three events has its own slot; a repeated event replaces the earlier
            // block.
            if (ob.event == "enter")
                d.onEnter() = ob.block;
            else if (ob.event == "exit")
                d.onExit() = ob.block;
            else if (ob.event == "turn")
                d.onTurn() = ob.block;
            else
                perrAt(line,
                       "\"on %s\" is not valid on a region — a region has \"on enter\", \"on "
                       "exit\" and \"on turn\"",
                       ob.event);
        } else {
            perr("unexpected \"%s\" inside region \"%s\" — a region holds rooms, and then \"on "
                 "enter\", \"on exit\" or \"on turn\"",
                 textOrQuery(cur()), n->name);
        }
    }
    expectVal("}");
    return n;
}

Node* parseSceneDecl() {
    Node* n = namedDecl(N_SCENE);
    expectVal("{");
    while (!is("}")) n->items.push_back(parseProse(nullptr, "scene", n->name));
    // Each line of a scene is one piece of prose with no label, kept in order. The closing "}" is
    // consumed here.
    advance();
    return n;
}
