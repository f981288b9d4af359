// Syntax tree of the compiler: one Node record for declarations, statements and
// expressions, told apart by kind. Nodes, declaration attributes and strings live in
// arenas that are released together at the end of a compile (arena.h).
#pragma once

#include <cstdint>
#include <type_traits>

#include "compiler/arena.h"
#include "compiler/text.h"
#include "compiler/thinlist.h"

enum NodeKind : uint8_t {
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
using NodeList = ThinList<Node*>;
using StrList = ThinList<KeptStr>;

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
    KeptStr hullOf;                 // room: the vehicle whose hull it is (set when hoisted)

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
    KeptStr entry;                  // "entry:" room
    KeptStr parkedIn;               // the room that declared it inline (set when placed)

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

// The fields that most nodes never use (place references, name expressions, lengths,
// declaration attributes), in a record of their own made when one of them is first set.
struct NodeExt {
    Node* d = nullptr;
    Node* dynPlace = nullptr;
    Node* placeIndex = nullptr;
    Node* dynName = nullptr;
    Node* length = nullptr;
    Node* columns = nullptr;
    KeptStr place;
    KeptStr where;                  // "room", "inventory", "vehicle" or "at"
    KeptStr ofRecord;
    long long len = 0;              // folded length (slots / rows / series members)
    long long cols = 0;             // folded column count
    Decl* decl = nullptr;
};

// A text that many nodes share, held as its index in a table of the arena (arena.h):
// the file path of every node of one file, the operator of every binary operation.
template <TextTable Table, class Index> class SharedText {
  public:
    SharedText() = default;
    SharedText(Str s) : i_(static_cast<Index>(tableIndex(Table, s))) {}
    SharedText(const char* s) : SharedText(Str(s)) {}
    SharedText(const KeptStr& s) : SharedText(Str(s)) {}
    KeptStr kept() const { return tableText(Table, i_); }
    operator Str() const { return kept(); }
    operator KeptStr() const { return kept(); }
    Str view() const { return kept(); }
    const char* data() const { return kept().data(); }
    size_t size() const { return kept().size(); }
    bool empty() const { return kept().empty(); }
    friend bool operator==(const SharedText& a, const SharedText& b) { return a.i_ == b.i_; }
    friend bool operator==(const SharedText& a, Str b) { return a.view() == b; }
    friend bool operator==(const SharedText& a, const char* b) { return a.view() == Str(b); }

  private:
    Index i_ = 0;
};
using FileText = SharedText<TextTable::FILES, uint32_t>;
using OpText = SharedText<TextTable::OPERATORS, uint8_t>;

// One field of a node's NodeExt, read through a node as if it were the node's own: a
// read of a node without the record gives the empty value, and only a write of a value
// that is not empty makes the record.
template <class T, T NodeExt::*M> class ExtSlot {
  public:
    explicit ExtSlot(Node* n) : n_(n) {}
    ExtSlot(const ExtSlot&) = default;
    operator T() const;
    T value() const { return *this; }
    ExtSlot& operator=(const T& v);
    ExtSlot& operator=(const ExtSlot& o) { return *this = static_cast<T>(o); }
    // Pointer fields.
    T operator->() const { return static_cast<T>(*this); }
    // Text fields.
    auto data() const { return static_cast<T>(*this).data(); }
    bool empty() const { return static_cast<T>(*this).empty(); }
    size_t size() const { return static_cast<T>(*this).size(); }
    operator Str() const
        requires std::is_same_v<T, KeptStr>
    {
        return static_cast<T>(*this);
    }
    friend bool operator==(const ExtSlot& a, const char* b)
        requires std::is_same_v<T, KeptStr>
    {
        return static_cast<T>(a) == b;
    }
    friend bool operator==(const ExtSlot& a, Str b)
        requires std::is_same_v<T, KeptStr>
    {
        return static_cast<T>(a) == b;
    }

  private:
    Node* n_;
};

struct Node {
    NodeKind kind = N_PROGRAM;
    uint8_t depth = 0;              // the parser's measure of an expression's depth (0: not yet)
    OpText op;                      // N_BINOP operator text
    bool isFloat : 1 = false;
    bool truth : 1 = false;
    bool isLocal : 1 = false;
    bool shaped : 1 = false;
    bool twoD : 1 = false;
    bool grows : 1 = false;
    bool resolved : 1 = false;      // field read rewritten by the checker (no subscript rule)
    bool deep : 1 = false;          // set with more subscripts than the flag has dimensions
    bool folded : 1 = false;        // length and columns folded into len/cols
    int line = 0;                   // 0: made without a position
    FileText file;                  // display path; absent when made without a position
    KeptStr name;
    KeptStr text;
    double number = 0;
    Node* a = nullptr;
    Node* b = nullptr;
    Node* c = nullptr;
    NodeList items;
    NodeExt* ext = nullptr;

    // The rarer fields (NodeExt), read and written through the node.
#define QUELTA_EXT_FIELD(T, f)                                             \
    ExtSlot<T, &NodeExt::f> f() { return ExtSlot<T, &NodeExt::f>(this); } \
    std::type_identity_t<T> f() const { return ext ? ext->f : std::type_identity_t<T>{}; }
    QUELTA_EXT_FIELD(Node*, d)
    QUELTA_EXT_FIELD(Node*, dynPlace)
    QUELTA_EXT_FIELD(Node*, placeIndex)
    QUELTA_EXT_FIELD(Node*, dynName)
    QUELTA_EXT_FIELD(Node*, length)
    QUELTA_EXT_FIELD(Node*, columns)
    QUELTA_EXT_FIELD(KeptStr, place)
    QUELTA_EXT_FIELD(KeptStr, where)
    QUELTA_EXT_FIELD(KeptStr, ofRecord)
    QUELTA_EXT_FIELD(long long, len)
    QUELTA_EXT_FIELD(long long, cols)
#undef QUELTA_EXT_FIELD
    Decl* decl() const { return ext ? ext->decl : nullptr; }

    // The record of the rarer fields, made on first use.
    NodeExt& x();
    // The declaration attributes, made on first use.
    Decl& D();
};

template <class T, T NodeExt::*M> ExtSlot<T, M>::operator T() const { return n_->ext ? n_->ext->*M : T{}; }

template <class T, T NodeExt::*M> ExtSlot<T, M>& ExtSlot<T, M>::operator=(const T& v) {
    if (n_->ext || !(v == T{})) n_->x().*M = v;
    return *this;
}

// The children of a node, for every walker of the tree (cloning, measuring, scanning):
// the operand slots, the name and place expressions, the lengths, the items, and every
// node and node list among the declaration attributes. f(Node*& slot) is called for each
// slot that can hold a child, present or not, so that a walker may replace it.
template <class F> void forEachChildSlot(Node* n, F&& f) {
    for (Node** slot : {&n->a, &n->b, &n->c}) f(*slot);
    if (!n->ext) {
        for (Node*& item : n->items) f(item);
        return;
    }
    NodeExt& x = *n->ext;
    for (Node** slot : {&x.d, &x.dynName, &x.dynPlace, &x.placeIndex, &x.length, &x.columns}) f(*slot);
    for (Node*& item : n->items) f(item);
    if (!x.decl) return;
    Decl& d = *x.decl;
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

