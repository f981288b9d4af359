// The syntax tree: making, cloning and naming nodes.
#include "compiler/tree.h"

#include <vector>

NodeExt& Node::x() {
    if (!ext) ext = arenaExt();
    return *ext;
}

Decl& Node::D() {
    NodeExt& e = x();
    if (!e.decl) e.decl = arenaDecl();
    return *e.decl;
}

Node* node_new(NodeKind kind) {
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
    Node* root = const_cast<Node*>(node);
    pending.push_back(&root);
    while (!pending.empty()) {
        Node** slot = pending.back();
        pending.pop_back();
        const Node* from = *slot;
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
    static_assert(sizeof(names) / sizeof(names[0]) == N_KIND_COUNT);
    return kind >= 0 && kind < N_KIND_COUNT ? names[kind] : "?";
}
