// The syntax tree: making, cloning and naming nodes.
#include "compiler/tree.h"

#include <algorithm>
#include <vector>

// The rarer-field record is taken from the arena on first call and kept for the node's life.
NodeExt& Node::x() {
    if (!ext) ext = arenaExt();
    return *ext;
}

// Making the declaration first makes the NodeExt that holds its pointer.
Decl& Node::D() {
    NodeExt& e = x();
    if (!e.decl) e.decl = arenaDecl();
    return *e.decl;
}

// ---- Declaration attributes ----

void Decl::set(DeclAttr a, Value v) {
    // An attribute that is already stored is overwritten in place, and keeps its bit even when the
    // new value is empty.
    if (has(a)) {
        values_.begin()[rank(a)] = v;
        return;
    }
    // An empty value need not be stored.
    Value none{};
    // Each kind's empty value is false, 0, -1 for NUM_UNSET or a null pointer, matching what get
    // returns for an absent attribute.
    if (kAttrKind[a] == AttrKind::NUM_UNSET) none.num = -1;
    bool empty = kAttrKind[a] == AttrKind::FLAG ? v.flag == none.flag
               : kAttrKind[a] == AttrKind::NUM || kAttrKind[a] == AttrKind::NUM_UNSET ? v.num == none.num
                                                                                     : v.p == nullptr;
    if (empty) return;
    // The rank is taken before the bit is set, so it counts only the stored attributes below a.
    // With attributes 3 and 10 stored, setting 5 inserts at 1, giving [v3, v5, v10].
    values_.insert(values_.begin() + rank(a), v);
    stored_[a >> 6] |= uint64_t(1) << (a & 63);
}

// An absent list yields a shared empty static, so a read never makes a list.
const ThinList<Node*>& Decl::nodes(DeclAttr a) const {
    static const ThinList<Node*> none;
    const Value* v = find(a);
    return v ? *static_cast<const ThinList<Node*>*>(v->p) : none;
}

const ThinList<KeptStr>& Decl::strs(DeclAttr a) const {
    static const ThinList<KeptStr> none;
    const Value* v = find(a);
    return v ? *static_cast<const ThinList<KeptStr>*>(v->p) : none;
}

// With make set, a new empty arena list is stored. set keeps it because its pointer is not null,
// so later finds return the same list.
ThinList<Node*>* Decl::nodeList(DeclAttr a, bool make) {
    if (const Value* v = find(a)) return static_cast<ThinList<Node*>*>(v->p);
    if (!make) return nullptr;
    Value v{};
    v.p = arenaNodeList();
    set(a, v);
    return static_cast<ThinList<Node*>*>(v.p);
}

ThinList<KeptStr>* Decl::strList(DeclAttr a, bool make) {
    if (const Value* v = find(a)) return static_cast<ThinList<KeptStr>*>(v->p);
    if (!make) return nullptr;
    Value v{};
    v.p = arenaStrList();
    set(a, v);
    return static_cast<ThinList<KeptStr>*>(v.p);
}

// A copy has lists of its own.
Decl::Decl(const Decl& o) : stored_{o.stored_[0], o.stored_[1]}, values_(o.values_) {
    // The copied values still point at o's lists. Each one is replaced by a fresh arena copy, so
    // editing one Decl's lists leaves the other's unchanged.
    forEachStored([](DeclAttr a, Value& v) {
        if (kAttrKind[a] == AttrKind::NODES) {
            auto* list = arenaNodeList();
            *list = *static_cast<ThinList<Node*>*>(v.p);
            v.p = list;
        } else if (kAttrKind[a] == AttrKind::STRS) {
            auto* list = arenaStrList();
            *list = *static_cast<ThinList<KeptStr>*>(v.p);
            v.p = list;
        }
    });
}

// The full copy, with its own lists, is built before any field of this one changes.
Decl& Decl::operator=(const Decl& o) {
    if (this != &o) {
        Decl copy(o);
        stored_[0] = copy.stored_[0];
        stored_[1] = copy.stored_[1];
        values_ = std::move(copy.values_);
    }
    return *this;
}

// ---- Nodes ----

Node* node_new(NodeKind kind) {
    // The node comes from the arena with its default field values, and only its kind is set here.
    Node* n = arenaNode();
    n->kind = kind;
    return n;
}

// Deep copy. Every child, list and declaration attribute is copied, so that a clone can
// be changed (series members, "in (...)" alternatives) without touching its original;
// inside a series, "member" becomes the member's index. The walk keeps its own stack, so
// deep trees cannot exhaust the call stack.
Node* cloneWalk(const Node* node, bool inSeries, double index) {
    if (!node) return nullptr;
    // Each entry is a slot of a copy that still points at the original it copies.
    std::vector<Node**> pending;
    // The root is held in a local so that it too is a replaceable slot, e.g. a root N_MEMBER
    // inside a series becomes a number.
    Node* root = const_cast<Node*>(node);
    pending.push_back(&root);
    while (!pending.empty()) {
        Node** slot = pending.back();
        pending.pop_back();
        const Node* from = *slot;
        // The member's own children are not copied, because the number node takes its place.
        if (inSeries && from->kind == N_MEMBER) {
            Node* num = node_new(N_NUMBER);
            num->number = index;
            num->line = from->line;
            num->file = from->file;
            *slot = num;
            continue;
        }
        Node* n = node_new(from->kind);
        *n = *from;
        if (from->ext) {
            n->ext = nullptr;
            n->x() = *from->ext;
            if (from->ext->decl) {
                n->ext->decl = nullptr;
                n->D() = *from->ext->decl;
            }
        }
        *slot = n;
        // Each pushed slot lies in n or in its new ext, items or decl lists, none of which change
        // later, so the addresses stay valid while pending.
        forEachChildSlot(n, [&](Node*& child) {
            if (child) pending.push_back(&child);
        });
    }
    return root;
}

Node* node_clone(const Node* node) { return cloneWalk(node, false, 0); }

const char* nodeKindName(int kind) {
    static const char* const names[] = {
        "PROGRAM", "TITLE", "START", "FLAG", "ROOM", "QUESTION", "ITEM", "NPC", "EXIT", "BLOCK", "PLAYER",
        "ON_DEATH", "ENEMY", "DESC_WHEN", "ON_TURN", "SEED", "STATUS", "REPEAT", "WHILE", "BREAK", "CONTINUE",
        "STAT", "INCLUDE", "SCENE", "INTRO", "VERB", "NUMBER", "STRING", "TRUTH", "NAME", "NOT", "AND", "OR",
        "HAS", "HERE", "ALIVE", "EHP", "MAXEHP", "ROOMTITLE", "ISOPEN", "RANDOM", "CHANCE", "ONEOF", "NOUN_IS",
        "OTHER_IS", "TONUMBER", "ISNUMBER", "ISINT", "NOUN_IS_NPC", "OTHER_IS_NPC", "NOUN_IS_ENEMY",
        "OTHER_IS_ENEMY", "MEANS", "NPCHERE", "NPCIN", "ROOMOF", "CALL", "EXITCOUNT", "EXITNAME", "EXITTO",
        "EXITOPEN", "REGIONOF", "ITEMCOUNT", "ITEMNAME", "NPCCOUNT", "NPCNAME", "ENEMYCOUNT", "ENEMYNAME",
        "IFEXPR", "BINOP", "SUBSCRIPT", "COUNT", "COUNT_HERE", "FIELD", "REMOVE_ALL", "REFUSE", "SET_FIELD",
        "PROC", "DO", "GROUP", "REGION", "VEHICLE", "SIZE", "ROWSCOLS", "GROW", "HELP_SHOWHIDE", "FLAGREF",
        "SET_FLAGREF", "HAS_FLAG", "LET", "OPEN_EXIT", "CLOSE_EXIT", "SHUFFLE", "PASS", "RESET_TURN",
        "RESET_ELAPSED", "SORT", "PAD", "MATH1", "MATH2", "TEXT1", "CONTAINS", "SUBSTR", "EQUIPPED",
        "MEMBER_HERE", "LIST", "IN", "SPLIT", "JOIN", "AT", "APPEND", "REPLACE", "INDEX", "IS_HERE", "MEMBER",
        "SET", "PRINT", "IF", "SPAWN", "REMOVE", "GOTO", "FINISH", "HEAL", "HURT", "PLAY", "MOVE", "PROVOKE",
        "EQUIP", "UNEQUIP", "RETURN", "SET_EHP", "SET_MAXEHP", "SET_COUNT", "SET_COUNT_HERE", "BOARD",
        "DISEMBARK", "ENUM", "RECORD",
    };
    // This check keeps the table in step with NodeKind. Kinds outside the range give "?".
    static_assert(sizeof(names) / sizeof(names[0]) == N_KIND_COUNT);
    return kind >= 0 && kind < N_KIND_COUNT ? names[kind] : "?";
}
