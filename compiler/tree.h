// Syntax tree of the compiler: one Node record for declarations, statements and
// expressions, told apart by kind. Nodes, declaration attributes and strings live in
// arenas that are released together at the end of a successful compile (zcFreeAll).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// A string held by the tree. Invariant: data() is either null (absent) or points at
// NUL-terminated bytes that live until zcFreeAll: a string literal, or a copy made by
// keep()/keepf(). Never store a view of a temporary std::string.
using Str = std::string_view;

enum NodeKind : int {
    N_PROGRAM, N_TITLE, N_START, N_FLAG, N_ROOM, N_QUESTION, N_ITEM, N_NPC, N_EXIT, N_BLOCK,
    N_PLAYER, N_ON_DEATH, N_ENEMY, N_DESC_WHEN, N_ON_TURN, N_SEED, N_STATUS, N_REPEAT, N_WHILE,
    N_BREAK, N_CONTINUE, N_STAT, N_INCLUDE, N_SCENE, N_INTRO, N_VERB, N_NUMBER, N_STRING,
    N_TRUTH, N_NAME, N_NOT, N_AND, N_OR, N_HAS, N_HERE, N_ALIVE, N_EHP, N_MAXEHP, N_ROOMTITLE,
    N_ISOPEN, N_RANDOM, N_CHANCE, N_ONEOF, N_NOUN_IS, N_OTHER_IS, N_TONUMBER, N_ISNUMBER,
    N_ISINT, N_NOUN_IS_NPC, N_OTHER_IS_NPC, N_NOUN_IS_ENEMY, N_OTHER_IS_ENEMY, N_MEANS,
    N_NPCHERE, N_NPCIN, N_ROOMOF, N_CALL, N_EXITCOUNT, N_EXITNAME, N_EXITTO, N_EXITOPEN,
    N_REGIONOF, N_ITEMCOUNT, N_ITEMNAME, N_NPCCOUNT, N_NPCNAME, N_ENEMYCOUNT, N_ENEMYNAME,
    N_IFEXPR, N_BINOP, N_SUBSCRIPT, N_COUNT, N_COUNT_HERE, N_FIELD, N_REMOVE_ALL, N_REFUSE,
    N_SET_FIELD, N_PROC, N_DO, N_GROUP, N_REGION, N_VEHICLE, N_SIZE, N_ROWSCOLS, N_GROW,
    N_HELP_SHOWHIDE, N_FLAGREF, N_SET_FLAGREF, N_HAS_FLAG, N_LET, N_OPEN_EXIT, N_CLOSE_EXIT,
    N_SHUFFLE, N_PASS, N_RESET_TURN, N_RESET_ELAPSED, N_SORT, N_PAD, N_MATH1, N_MATH2, N_TEXT1,
    N_CONTAINS, N_SUBSTR, N_EQUIPPED, N_MEMBER_HERE, N_LIST, N_IN, N_SPLIT, N_JOIN, N_AT,
    N_APPEND, N_REPLACE, N_INDEX, N_IS_HERE, N_MEMBER, N_SET, N_PRINT, N_IF, N_SPAWN, N_REMOVE,
    N_GOTO, N_FINISH, N_HEAL, N_HURT, N_PLAY, N_MOVE, N_PROVOKE, N_EQUIP, N_UNEQUIP, N_RETURN,
    N_SET_EHP, N_SET_MAXEHP, N_SET_COUNT, N_SET_COUNT_HERE, N_BOARD, N_DISEMBARK, N_ENUM,
    N_RECORD,
    N_KIND_COUNT
};

struct Node;
using NodeList = std::vector<Node*>;
using StrList = std::vector<Str>;

// Attributes of declarations (and of npc topics). Allocated only for the nodes that
// need them, through Node::D(); expression and statement nodes never carry one.
struct Decl {
    // Shared by the places and things.
    Node* title = nullptr;          // room, question, item, npc, enemy, vehicle
    Node* description = nullptr;    // room, question, vehicle ("description:")
    Node* examine = nullptr;        // item, npc, enemy, vehicle
    NodeList aliases;               // item, npc, enemy, vehicle (expressions)
    NodeList whenTexts;             // room, vehicle: N_DESC_WHEN nodes

    // Rooms (also hull rooms) and questions.
    bool controls = false;
    Node* seesOutIf = nullptr;
    Node* reachesOutIf = nullptr;   // room and vehicle
    Node* reachesOutElse = nullptr; // room and vehicle
    Node* darkIf = nullptr;
    StrList itemNames;              // room, vehicle: "item x" lines in order
    NodeList npcs;                  // room, vehicle: npcs declared inline
    StrList npcNames;               // room, vehicle: "npc x" placed by name
    NodeList enemies;               // room, vehicle: enemies declared inline
    NodeList vehicles;              // room: vehicles declared inline (parked)
    Str hullOf;                     // room: the vehicle whose hull it is (set when hoisted)

    // Event blocks (N_BLOCK nodes; null when not written).
    Node* onEnter = nullptr;
    Node* onExit = nullptr;
    Node* onTurn = nullptr;
    Node* onAnswer = nullptr;       // question
    Node* onArrive = nullptr;       // vehicle
    Node* onTake = nullptr;         // item ...
    Node* onDrop = nullptr;
    Node* onUse = nullptr;
    Node* onOpen = nullptr;
    Node* onClose = nullptr;
    Node* onRead = nullptr;
    Node* onSearch = nullptr;
    Node* onEquip = nullptr;
    Node* onUnequip = nullptr;
    Node* onTalk = nullptr;         // npc
    Node* otherwise = nullptr;      // npc
    Node* onDefeat = nullptr;       // enemy
    Node* onAttack = nullptr;       // enemy

    // Items.
    Node* count = nullptr;
    Node* plural = nullptr;
    Node* uses = nullptr;
    Node* empty = nullptr;
    Node* damage = nullptr;
    Node* defense = nullptr;        // item and enemy
    Node* text = nullptr;           // "text:"
    bool fixed = false;
    bool weapon = false;
    bool armor = false;
    bool openWritten = false;       // "open:" was written
    bool open = false;              // "open: true"
    bool container = false;         // "contains:" was written
    StrList contents;               // names after "contains:"
    Node* opensIf = nullptr;
    Node* opensElse = nullptr;
    Node* takesIf = nullptr;
    Node* takesElse = nullptr;
    Node* dropsIf = nullptr;
    Node* dropsElse = nullptr;
    Node* equipsIf = nullptr;
    Node* equipsElse = nullptr;
    Node* unequipsIf = nullptr;
    Node* unequipsElse = nullptr;

    // Npcs.
    Node* dialogue = nullptr;
    NodeList topics;                // N_BLOCK nodes, see below

    // Topics (N_BLOCK inside an npc): the trigger words. Node::truth = suggest,
    // Node::a = the when condition, Node::items = the statements.
    StrList words;                  // also: a verb's quoted aliases

    // Enemies.
    Node* hp = nullptr;
    Node* attack = nullptr;
    Node* hostile = nullptr;
    Node* retaliates = nullptr;
    Node* ambush = nullptr;

    // Vehicles.
    Node* boardsIf = nullptr;
    Node* boardsElse = nullptr;
    Node* movesIf = nullptr;
    Node* movesElse = nullptr;
    Node* bareIf = nullptr;
    Node* sealedIf = nullptr;
    NodeList disembarkWords;        // "disembark:" words (expressions)
    NodeList steerWords;            // "steer:" words (expressions)
    NodeList rooms;                 // hull rooms (N_ROOM), until hoisted
    Str entry;                      // "entry:" room
    Str parkedIn;                   // the room that declared it inline (set when placed)

    // Player block.
    double hpNum = 0, maxhpNum = 0, attackNum = 0, defenseNum = 0, scoreNum = 0, maxscoreNum = 0;
    bool hasHp = false, hasMaxhp = false, hasScore = false;
    bool hasAttack = false, hasDefense = false;

    // Stats.
    double maxNum = -1, startNum = -1;
    bool hasMax = false;
    Node* label = nullptr;

    // Verbs: words (above) holds the aliases.
    Node* free = nullptr;

    // Procs: parameter names and, in parallel, their record names ("" when none).
    StrList params;
    StrList paramRecords;
};

struct Node {
    NodeKind kind = N_PROGRAM;
    int line = 0;                   // 0: made without a position
    Str file;                       // display path; absent when made without a position
    Str name;
    Str text;
    double number = 0;
    bool isFloat = false;
    bool truth = false;
    bool isLocal = false;
    bool shaped = false;
    bool twoD = false;
    bool grows = false;
    bool resolved = false;          // field read rewritten by the checker (no subscript rule)
    bool deep = false;              // set with more subscripts than the flag has dimensions
    bool folded = false;            // length and columns folded into len/cols
    Str op;                         // N_BINOP operator text
    Node* a = nullptr;
    Node* b = nullptr;
    Node* c = nullptr;
    Node* d = nullptr;
    NodeList items;
    Str place;
    Node* dynPlace = nullptr;
    Node* placeIndex = nullptr;
    Node* dynName = nullptr;
    Str where;                      // "room", "inventory", "vehicle" or "at"
    Str ofRecord;
    Node* length = nullptr;
    Node* columns = nullptr;
    long long len = 0;              // folded length (slots / rows / series members)
    long long cols = 0;             // folded column count
    Decl* decl = nullptr;

    // The declaration attributes, made on first use.
    Decl& D();
};

// The children of a node, for every walker of the tree (cloning, measuring, scanning):
// the operand slots, the name and place expressions, the lengths, the items, and every
// node and node list among the declaration attributes. f(Node*& slot) is called for each
// slot that can hold a child, present or not, so that a walker may replace it.
template <class F> void forEachChildSlot(Node* n, F&& f) {
    for (Node** slot : {&n->a, &n->b, &n->c, &n->d, &n->dynName, &n->dynPlace, &n->placeIndex, &n->length,
                        &n->columns})
        f(*slot);
    for (Node*& item : n->items) f(item);
    if (!n->decl) return;
    Decl& d = *n->decl;
    for (Node** slot :
         {&d.title, &d.description, &d.examine, &d.seesOutIf, &d.reachesOutIf, &d.reachesOutElse, &d.darkIf,
          &d.onEnter, &d.onExit, &d.onTurn, &d.onAnswer, &d.onArrive, &d.onTake, &d.onDrop, &d.onUse, &d.onOpen,
          &d.onClose, &d.onRead, &d.onSearch, &d.onEquip, &d.onUnequip, &d.onTalk, &d.otherwise, &d.onDefeat,
          &d.onAttack, &d.count, &d.plural, &d.uses, &d.empty, &d.damage, &d.defense, &d.text, &d.opensIf,
          &d.opensElse, &d.takesIf, &d.takesElse, &d.dropsIf, &d.dropsElse, &d.equipsIf, &d.equipsElse,
          &d.unequipsIf, &d.unequipsElse, &d.dialogue, &d.hp, &d.attack, &d.hostile, &d.retaliates, &d.ambush,
          &d.boardsIf, &d.boardsElse, &d.movesIf, &d.movesElse, &d.bareIf, &d.sealedIf, &d.label, &d.free})
        f(*slot);
    for (NodeList* list : {&d.aliases, &d.whenTexts, &d.npcs, &d.enemies, &d.vehicles, &d.topics,
                           &d.disembarkWords, &d.steerWords, &d.rooms})
        for (Node*& item : *list) f(item);
}

// f(const Node*) for every child that is present, in the order of forEachChildSlot.
template <class F> void forEachChild(const Node* n, F&& f) {
    forEachChildSlot(const_cast<Node*>(n), [&](Node*& slot) {
        if (slot) f(static_cast<const Node*>(slot));
    });
}

// The name of a node kind without its prefix ("BINOP"), for dumps and messages.
const char* nodeKindName(int kind);

// Allocation. Nodes are never freed one by one.
Node* node_new(NodeKind kind);
Node* node_clone(const Node* node);
Node* cloneWalk(const Node* node, bool inSeries, double index);

// Keep a string for the life of the tree; the result is NUL-terminated.
Str keep(std::string_view s);
// printf-style, kept.
Str keepf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Release every node, attribute record and kept string.
void zcFreeAll();

// Large blocks for arenas, rounded up to whole 2 MiB pages that may be huge pages.
size_t hugeRound(size_t bytes);
void* hugeAlloc(size_t bytes);
void hugeFree(void* p, size_t bytes);

// An allocator for big arrays (token lists): blocks of 2 MiB and more come from
// hugeAlloc, smaller ones from the heap.
template <class T> struct HugeAllocator {
    using value_type = T;
    HugeAllocator() = default;
    template <class U> HugeAllocator(const HugeAllocator<U>&) {}
    T* allocate(size_t n) {
        size_t bytes = n * sizeof(T);
        if (bytes >= (size_t(2) << 20)) return static_cast<T*>(hugeAlloc(bytes));
        return static_cast<T*>(::operator new(bytes));
    }
    void deallocate(T* p, size_t n) {
        size_t bytes = n * sizeof(T);
        if (bytes >= (size_t(2) << 20))
            hugeFree(p, bytes);
        else
            ::operator delete(p);
    }
    template <class U> bool operator==(const HugeAllocator<U>&) const { return true; }
};

// Safe C string of a Str for printf-style formatting ("" when absent).
inline const char* cstr(Str s) { return s.data() ? s.data() : ""; }

// printf-style formatting into a std::string. Arguments may be std::string,
// std::string_view (formatted through %s) or anything printf takes.
namespace strf_detail {
template <class T> auto conv(const T& v) {
    if constexpr (std::is_convertible_v<const T&, std::string_view> && !std::is_same_v<T, const char*> &&
                  !std::is_array_v<T> && !std::is_same_v<T, char*>)
        return std::string(std::string_view(v));
    else
        return v;
}
template <class T> auto pass(const T& v) {
    if constexpr (std::is_same_v<T, std::string>)
        return v.c_str();
    else if constexpr (std::is_array_v<T>)
        return static_cast<const char*>(v);
    else
        return v;
}
template <class... A> std::string format2(const char* fmt, const A&... a) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    int n = std::snprintf(nullptr, 0, fmt, pass(a)...);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), fmt, pass(a)...);
#pragma GCC diagnostic pop
    out.resize(static_cast<size_t>(n));
    return out;
}
}  // namespace strf_detail

template <class... A> std::string strf(const char* fmt, const A&... a) {
    return strf_detail::format2(fmt, strf_detail::conv(a)...);
}
