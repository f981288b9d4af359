// Hand-built syntax trees for the checker's unit tests, and a runner that returns the
// diagnostics of one checkReferences call as "line: message" strings.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "compiler/check/internal.h"
#include "compiler/diag.h"
#include "compiler/tree.h"

namespace ct {

// Nodes built with a positive line are tagged with this file name, and check() strips the same
// name from the front of each diagnostic, so the two must match.
inline constexpr const char* kFile = "g.quelta";

// A line of 0 or less leaves file unset, so such a node carries no source position; literals and
// operator nodes built below never pass through here and never get one.
inline Node* at(NodeKind kind, int line, Str name = Str()) {
    Node* n = node_new(kind);
    n->line = line;
    if (line > 0) n->file = kFile;
    n->name = name;
    return n;
}
inline Node* num(double v) {
    Node* n = node_new(N_NUMBER);
    n->number = v;
    return n;
}
inline Node* str(Str s) {
    Node* n = node_new(N_STRING);
    n->text = s;
    return n;
}
inline Node* truth(bool v) {
    Node* n = node_new(N_TRUTH);
    n->truth = v;
    return n;
}
// Also serves as the member entry inside records, enums and groups, where the name node is a child
// rather than an expression.
inline Node* name(Str s, int line) { return at(N_NAME, line, s); }
inline Node* binop(Str op, Node* a, Node* b) {
    Node* n = node_new(N_BINOP);
    n->op = op;
    n->a = a;
    n->b = b;
    return n;
}
// A name reference: kind(name) or kind(name[sub]).
inline Node* ref(NodeKind kind, int line, Str nm, Node* sub = nullptr) {
    // The subscript, when given, goes in b; nullptr leaves the reference unsubscripted.
    Node* n = at(kind, line, nm);
    n->b = sub;
    return n;
}
// line defaults to 0, so wrappers such as print carry no position unless one is passed.
inline Node* op1(NodeKind kind, Node* a, int line = 0) {
    Node* n = at(kind, line);
    n->a = a;
    return n;
}
// The thing's name is stored as the node name and the field name in text; an optional subscript
// goes in b, as in ref.
inline Node* field(int line, Str x, Str f, Node* sub = nullptr) {
    Node* n = at(N_FIELD, line, x);
    n->text = f;
    n->b = sub;
    return n;
}
inline Node* block(std::vector<Node*> stmts, int line = 0) {
    Node* n = at(N_BLOCK, line);
    n->items = std::move(stmts);
    return n;
}
inline Node* print(Node* e) { return op1(N_PRINT, e); }
// Subscripts fill b, then c(), then items in order: set(100, "t", v, {i, j, k}) puts i in b, j in
// c() and k in items[0]. An empty list leaves all three unset.
inline Node* set(int line, Str x, Node* v, std::vector<Node*> subs = {}) {
    Node* n = at(N_SET, line, x);
    n->a = v;
    if (!subs.empty()) n->b = subs[0];
    if (subs.size() > 1) n->c() = subs[1];
    for (size_t i = 2; i < subs.size(); i++) n->items.push_back(subs[i]);
    return n;
}
// An empty of leaves ofRecord() empty, which is how a plain let is built.
inline Node* let(int line, Str x, Node* v, Str of = Str()) {
    Node* n = at(N_LET, line, x);
    n->a = v;
    n->ofRecord() = of;
    return n;
}

// Declarations.
inline Node* decl(NodeKind kind, int line, Str nm) {
    Node* n = at(kind, line, nm);
    // Every declaration builder goes through this call before any D() field is set; its result is
    // not needed here.
    n->D();
    return n;
}
// The defaults (len -1, grows false) skip the shape block and give a plain scalar flag starting at
// 0. A len of 0 or more makes an array of that length, and cols above 0 also makes it
// two-dimensional. With grows set, len and cols are stored as 0 whatever was passed, so flag(15,
// "tbl", -1, 1, true) is growing, two-dimensional, with cols 0.
inline Node* flag(int line, Str nm, long long len = -1, long long cols = 0, bool grows = false) {
    Node* f = decl(N_FLAG, line, nm);
    f->a = num(0);
    if (len >= 0 || grows) {
        f->shaped = true;
        f->grows = grows;
        f->len() = grows ? 0 : len;
        f->twoD = cols > 0;
        f->cols() = grows ? 0 : cols;
        f->folded = true;
    }
    return f;
}
// Builds a declaration of any kind with a fixed length, using the same shape fields a fixed-length
// flag sets.
inline Node* series(NodeKind kind, int line, Str nm, long long len) {
    Node* s = decl(kind, line, nm);
    s->shaped = true;
    s->len() = len;
    s->folded = true;
    return s;
}
// Fields keep their given order; each becomes a name node on the record's own line holding its
// default value in a.
inline Node* record(int line, Str nm, std::vector<std::pair<Str, Node*>> fields) {
    Node* r = decl(N_RECORD, line, nm);
    for (auto& [f, v] : fields) {
        Node* m = name(f, line);
        m->a = v;
        r->items.push_back(m);
    }
    return r;
}
// Members are numbered from 0 in the order given, so dir(north, south) gives north 0 and south 1.
inline Node* enumDecl(int line, Str nm, std::vector<Str> members) {
    Node* e = decl(N_ENUM, line, nm);
    for (size_t i = 0; i < members.size(); i++) {
        Node* m = name(members[i], line);
        m->number = static_cast<double>(i);
        e->items.push_back(m);
    }
    return e;
}
// Unlike record and enum members, each group member keeps its own line number.
inline Node* group(int line, Str nm, std::vector<std::pair<Str, int>> members) {
    Node* g = decl(N_GROUP, line, nm);
    for (auto& [m, l] : members) g->items.push_back(name(m, l));
    return g;
}
// paramRecords is kept the same length as params: a parameter with no matching entry in records
// gets an empty Str, so proc(16, "p", body, {"x"}) yields paramRecords {""}.
inline Node* proc(int line, Str nm, std::vector<Node*> body, std::vector<Str> params = {},
                  std::vector<Str> records = {}) {
    Node* p = decl(N_PROC, line, nm);
    p->items = std::move(body);
    for (Str s : params) p->D().params().push_back(s);
    for (size_t i = 0; i < params.size(); i++) p->D().paramRecords().push_back(i < records.size() ? records[i] : Str(""));
    return p;
}

// Holds one program root; add appends in call order and returns its argument so callers can keep
// setting fields on it.
struct Game {
    Node* prog = node_new(N_PROGRAM);
    Node* add(Node* d) {
        prog->items.push_back(d);
        return d;
    }
    // A verb whose body is the given statements.
    Node* verb(int line, std::vector<Node*> body) {
        // Every verb is named "v", so a test adding two verbs gets two declarations with the same
        // name.
        Node* v = add(decl(N_VERB, line, "v"));
        v->items = std::move(body);
        return v;
    }
    // Runs the reference checks; returns "line: message" (line "-" when there is none).
    std::vector<std::string> check() {
        // Resetting before and after keeps diagnostics from one test out of the next; registering
        // kFile gives its messages a file to be sorted under.
        diagReset();
        diagFile(kFile);
        std::FILE* out = std::tmpfile();
        diagSetStream(out);
        checkReferences(prog);
        // diagFlush writes to the temporary file; the stream is cleared again before the file is
        // read back.
        diagFlush();
        diagSetStream(nullptr);
        std::rewind(out);
        std::vector<std::string> lines;
        // fgets splits a line longer than the buffer into several entries.
        char buf[2048];
        std::string prefix = std::string("queltac: ") + kFile + ":";
        while (std::fgets(buf, sizeof buf, out)) {
            std::string l(buf);
            if (!l.empty() && l.back() == '\n') l.pop_back();
            // "queltac: g.quelta:12: bad" becomes "12: bad", and a message with no file, "queltac:
            // bad", becomes "-: bad"; 9 is the length of "queltac: ". Any other line is kept
            // whole.
            if (l.rfind(prefix, 0) == 0)
                l = l.substr(prefix.size());
            else if (l.rfind("queltac: ", 0) == 0)
                l = "-: " + l.substr(9);
            lines.push_back(l);
        }
        // Closing a std::tmpfile stream also removes the file.
        std::fclose(out);
        diagReset();
        return lines;
    }
};

using Lines = std::vector<std::string>;

}  // namespace ct
