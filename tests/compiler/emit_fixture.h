// Helpers for the bytecode writer's tests: hand-assembled byte strings and small
// hand-built syntax trees.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "compiler/emit/internal.h"
#include "compiler/tree.h"

namespace emitfx {

// A byte string assembled by hand, the way the file spells it.
struct Bytes {
    // Holds the assembled bytes. Every builder below appends to it and returns *this, so calls
    // chain, as in Bytes{1, 2}.num(3).u8(0).
    std::vector<uint8_t> v;
    Bytes() = default;
    // Only the low eight bits of each int are kept, so 256 would become 0.
    Bytes(std::initializer_list<int> bytes) {
        for (int b : bytes) v.push_back(static_cast<uint8_t>(b));
    }
    Bytes& u8(int b) {
        v.push_back(static_cast<uint8_t>(b));
        return *this;
    }
    // Writes x as a little-endian base-128 varint: seven bits per byte, low group first, with the
    // high bit set on all but the last byte, so 300 becomes ac 02.
    Bytes& var(uint64_t x) {
        while (x >= 0x80) {
            v.push_back(static_cast<uint8_t>((x & 0x7F) | 0x80));
            x >>= 7;
        }
        v.push_back(static_cast<uint8_t>(x));
        return *this;
    }
    // Copies the double's bit pattern and pushes it least significant byte first, whatever the
    // host's byte order, so 1.0 becomes 00 00 00 00 00 00 f0 3f.
    Bytes& real(double d) {
        uint64_t bits;
        std::memcpy(&bits, &d, 8);
        for (int i = 0; i < 8; i++) v.push_back(static_cast<uint8_t>(bits >> (8 * i)));
        return *this;
    }
    // An expression literal: tag 1 and the real.
    Bytes& num(double d) { return u8(1).real(d); }
    Bytes& add(const Bytes& other) {
        v.insert(v.end(), other.v.begin(), other.v.end());
        return *this;
    }
    // A pool entry: length and bytes.
    Bytes& str(const std::string& s) {
        // No terminator follows the chars, so the empty string is the single byte 0.
        var(s.size());
        for (char c : s) v.push_back(static_cast<uint8_t>(c));
        return *this;
    }
};

// Writes two lowercase hex digits and a space per byte, so a failed EXPECT_EQ on two hex strings
// shows where the bytes part. tmp fits "xx " and the terminator.
inline std::string hex(const std::vector<uint8_t>& v) {
    std::string s;
    char tmp[4];
    for (uint8_t b : v) {
        std::snprintf(tmp, sizeof tmp, "%02x ", b);
        s += tmp;
    }
    return s;
}

inline std::vector<std::string> poolOf(const Out& out) {
    return {out.pool.strings.begin(), out.pool.strings.end()};
}

// Tree builders. String arguments must be literals (the tree keeps views).
inline Node* mk(NodeKind kind, Node* a = nullptr, Node* b = nullptr, Node* c = nullptr) {
    Node* n = node_new(kind);
    n->a = a;
    n->b = b;
    n->c() = c;
    return n;
}
inline Node* num(double v, bool isFloat = false) {
    Node* n = node_new(N_NUMBER);
    n->number = v;
    n->isFloat = isFloat;
    return n;
}
inline Node* str(const char* s) {
    Node* n = node_new(N_STRING);
    n->text = s;
    return n;
}
inline Node* nm(const char* s) {
    Node* n = node_new(N_NAME);
    n->name = s;
    return n;
}
inline Node* truth(bool t) {
    Node* n = node_new(N_TRUTH);
    n->truth = t;
    return n;
}
inline Node* named(NodeKind kind, const char* name, Node* sub = nullptr, Node* dyn = nullptr) {
    Node* n = node_new(kind);
    n->name = name;
    n->b = sub;
    n->dynName() = dyn;
    return n;
}
// Replaces any items already on the node rather than adding to them.
inline Node* withItems(Node* n, std::initializer_list<Node*> items) {
    n->items.assign(items.begin(), items.end());
    return n;
}
inline Node* block(std::initializer_list<Node*> stmts) { return withItems(node_new(N_BLOCK), stmts); }
inline Node* binop(const char* op, Node* a, Node* b) {
    Node* n = mk(N_BINOP, a, b);
    n->op = op;
    return n;
}

}  // namespace emitfx
