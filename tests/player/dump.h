// Compact text forms of loaded code, so tests can state a whole tree in one line.
//   expression: E_<tag name>{<fields>}   statement: S_<tag name>{<fields>}   absent: -
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "common/format.h"
#include "player/decode.h"

namespace qtest {

// dumpExpr and dumpStmt call each other through dumpStmts, so both are declared before either
// body.
inline std::string dumpExpr(const Expr* e);
inline std::string dumpStmt(const Stmt* s);

// Joins the dumped elements with commas and no spaces inside brackets; an empty vector gives "[]".
template <class T, class F> std::string dumpList(const std::vector<T*>& v, F f) {
    std::string out = "[";
    for (size_t i = 0; i < v.size(); i++) {
        if (i) out += ',';
        out += f(v[i]);
    }
    out += ']';
    return out;
}

// %.17g gives enough digits to tell doubles apart while printing whole numbers plainly, so 5 is
// "5".
inline std::string dumpNum(double d) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
}

// Appends one field, made of the given pieces, after a separating space.
template <class... Parts> void field(std::string& out, const Parts&... parts) {
    // No space follows the opening brace, so the first field sits right after '{' as in
    // "E_TEXT{'dead'}".
    if (out.back() != '{') out += ' ';
    (out.append(parts), ...);
}

inline std::string dumpExpr(const Expr* e) {
    if (!e) return "-";
    std::string out = "E_";
    out += qfmt::exprTagName(static_cast<unsigned>(e->kind));
    out += '{';
    // A zero num is shown only for number and real kinds, so a literal 0 prints "#0" while other
    // tags omit it.
    if (e->num != 0 || e->kind == qfmt::E_NUMBER || e->kind == qfmt::E_REAL) field(out, "#", dumpNum(e->num));
    if (e->name) field(out, "'", e->name, "'");
    if (e->prop) field(out, ".", e->prop);
    // Zero flags and counts are omitted, so t=0 never appears.
    if (e->truth) field(out, "t=", std::to_string(e->truth));
    if (e->op) field(out, "op=", std::to_string(e->op));
    if (e->a) field(out, "a=", dumpExpr(e->a));
    if (e->b) field(out, "b=", dumpExpr(e->b));
    if (e->c) field(out, "c=", dumpExpr(e->c));
    if (e->arg) field(out, "arg=", dumpExpr(e->arg));
    if (e->placeArg) field(out, "pa=", dumpExpr(e->placeArg));
    if (!e->items.empty()) field(out, "items=", dumpList(e->items, dumpExpr));
    out += '}';
    return out;
}

inline std::string dumpStmts(const std::vector<Stmt*>& v) { return dumpList(v, dumpStmt); }

inline std::string dumpStmt(const Stmt* s) {
    if (!s) return "-";
    std::string out = "S_";
    out += qfmt::stmtTagName(static_cast<unsigned>(s->kind));
    out += '{';
    if (s->name) field(out, "'", s->name, "'");
    if (s->prop) field(out, ".", s->prop);
    if (s->mode) field(out, "mode=", std::to_string(s->mode));
    if (s->moveWhere) field(out, "w=", std::to_string(s->moveWhere));
    if (s->inVehicle) field(out, "veh");
    if (s->notInventory) field(out, "notinv");
    if (s->place) field(out, "@'", s->place, "'");
    if (s->hasValue) field(out, "hv");
    if (s->value) field(out, "v=", dumpExpr(s->value));
    if (s->index1) field(out, "i1=", dumpExpr(s->index1));
    if (s->index2) field(out, "i2=", dumpExpr(s->index2));
    if (s->nth) field(out, "nth=", dumpExpr(s->nth));
    if (s->arg) field(out, "arg=", dumpExpr(s->arg));
    if (s->placeArg) field(out, "pa=", dumpExpr(s->placeArg));
    if (!s->args.empty()) field(out, "args=", dumpList(s->args, dumpExpr));
    if (!s->subs.empty()) field(out, "subs=", dumpList(s->subs, dumpExpr));
    if (!s->body.empty()) field(out, "body=", dumpStmts(s->body));
    // else= is printed whenever hasElse is set, giving "else=[]" for an empty else branch.
    if (s->hasElse) field(out, "else=", dumpStmts(s->elseBody));
    out += '}';
    return out;
}

// An absent block dumps as "-", a present empty one as "[]".
inline std::string dumpBlock(const Block& b) {
    return b.present ? dumpStmts(b.stmts) : std::string("-");
}

}  // namespace qtest
