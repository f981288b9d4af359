// Helpers for the parser's unit tests: lex and parse a snippet with the error path
// armed, capture the diagnostics, and print trees in a compact form.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include "capture.h"
#include "compiler/diag.h"
#include "compiler/lexer.h"
#include "compiler/parser.h"
#include "compiler/parser/internal.h"

namespace parsetest {

inline const char* kindName(NodeKind k) { return nodeKindName(k); }

inline std::string numberText(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// (KIND name .text @place where=w #number ! slots... [items]); operators print as (op a b),
// literals and bare names as themselves. Absent slots before a present one print as _.
inline std::string dump(const Node* n) {
    if (!n) return "_";
    switch (n->kind) {
        case N_NUMBER: return numberText(n->number);
        case N_STRING: return "\"" + std::string(n->text) + "\"";
        case N_TRUTH: return n->truth ? "true" : "false";
        case N_NAME: return std::string(n->name);
        case N_BINOP: return "(" + std::string(n->op) + " " + dump(n->a) + " " + dump(n->b) + ")";
        default: break;
    }
    std::string s = "(";
    s += kindName(n->kind);
    if (n->name.data()) s += " " + std::string(n->name);
    if (n->text.data()) s += " ." + std::string(n->text);
    if (n->place().data()) s += " @" + std::string(n->place());
    if (n->where().data()) s += " where=" + std::string(n->where());
    if (n->ofRecord().data()) s += " of=" + std::string(n->ofRecord());
    if (n->number != 0) s += " #" + numberText(n->number);
    if (n->truth) s += " !";
    const Node* slots[] = {n->a, n->b, n->c(), n->d()};
    int last = -1;
    for (int i = 0; i < 4; i++)
        if (slots[i]) last = i;
    for (int i = 0; i <= last; i++) s += " " + dump(slots[i]);
    if (n->dynName()) s += " dyn=" + dump(n->dynName());
    if (n->dynPlace()) s += " dp=" + dump(n->dynPlace());
    if (n->placeIndex()) s += " pi=" + dump(n->placeIndex());
    if (!n->items.empty()) {
        s += " [";
        for (size_t i = 0; i < n->items.size(); i++) s += (i ? " " : "") + dump(n->items[i]);
        s += "]";
    }
    if (n->ext && !n->ext->lits.empty()) {
        // Packed elements print as their nodes would.
        s += " [";
        bool first = true;
        for (const PackedLit& lit : n->ext->lits) {
            Node node;
            node.kind = lit.kind;
            node.number = lit.number;
            node.text = lit.text;
            node.truth = lit.truth;
            s += (first ? "" : " ") + dump(&node);
            first = false;
        }
        s += "]";
    }
    return s + ")";
}

struct Parsed {
    Node* node = nullptr;
    bool failed = false;     // the error path was taken
    bool atEnd = false;      // every token was consumed
    std::string messages;    // every diagnostic printed, one per line
};

// Parses `src` with `f` (a declaration-level recovery point is armed, so a syntax error
// throws ParseBail here) and flushes the diagnostics into `messages`.
inline Parsed parseWith(const std::string& src, const std::function<Node*()>& f) {
    Parsed r;
    diagReset();
    parserReset();
    Lexer lexer(src, "t.quelta");
    diagFile("t.quelta");
    beginTokens(lexer);
    ps().bailReady = true;
    try {
        r.node = f();
    } catch (const ParseBail&) {
        r.failed = true;
    }
    r.atEnd = cur().kind == Token::END;
    endTokens();
    r.messages += captureDiagnostics([] { diagFlush(); });
    parserReset();
    diagReset();
    return r;
}

// The message of a single error, without the "queltac: file:line: " prefix.
inline std::string firstMessage(const Parsed& r) {
    std::string m = r.messages.substr(0, r.messages.find('\n'));
    size_t cut = m.find(": ", m.find("t.quelta:"));
    return cut == std::string::npos ? m : m.substr(cut + 2);
}

}  // namespace parsetest
