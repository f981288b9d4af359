// Syntax tree of the compiler: one Node record for declarations, statements and
// expressions, told apart by kind. Nodes, declaration attributes and strings live in
// arenas that are released together at the end of a compile (arena.h).
//
// Why the tree looks the way it does:
// - One Node record serves every kind. Nodes come from one arena, one walker
//   (forEachChildSlot) visits the children of any kind, and copying is generic: the
//   series members and the alternatives of "x in (a, b)" are made by cloneWalk without
//   a case per kind. What few nodes use lives apart, so the common node stays small: the
//   rarer fields in NodeExt, made on first write, and a declaration's attributes in a
//   sparse Decl that stores only what was written.
// - Names are strings, also after resolution. Declarations are referred to by name; the
//   checker looks names up, and the bytecode carries them as pooled texts that the
//   player resolves before play (linkGame). The passes rename by rewriting the string:
//   a `local` declaration becomes "name@tag" (tag: its file name without directories
//   and ".quelta"), a hull room "vehicle.room", a series member "name#k". An identifier
//   has none of '@', '.', '#', so names from different files or hulls never collide
//   with each other or with a plain identifier; messages show the written name again
//   (diagLocalName).
// - The bytecode is a prefix-coded tree. An expression or statement is its tag followed
//   by its operands in order (lists after their count), so the reader rebuilds the tree
//   in one recursive pass, with no offsets to patch or follow, and an absent expression
//   is the one byte E_NONE.
#pragma once

#include <bit>
#include <cstdint>
#include <initializer_list>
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

// Attributes of declarations (and of npc topics): X(kind, name). Kinds: NODE a node
// (null when not written), NODES a list of nodes, STRS a list of names, TEXT a name,
// FLAG a yes/no, NUM a number (0 when not set), NUM_UNSET a number that is -1 when not set.
#define QUELTA_DECL_ATTRS(X)                                                                \
    /* Shared by the places and things. */                                                  \
    X(NODE, title)          /* room, question, item, npc, enemy, vehicle */                  \
    X(NODE, description)    /* room, question, vehicle ("description:") */                   \
    X(NODE, examine)        /* item, npc, enemy, vehicle */                                  \
    X(NODES, aliases)       /* item, npc, enemy, vehicle (expressions) */                    \
    X(NODES, whenTexts)     /* room, vehicle: N_DESC_WHEN nodes */                           \
    /* Rooms (also hull rooms) and questions. */                                            \
    X(FLAG, controls)                                                                       \
    X(NODE, seesOutIf)                                                                      \
    X(NODE, reachesOutIf)   /* room and vehicle */                                           \
    X(NODE, reachesOutElse) /* room and vehicle */                                           \
    X(NODE, darkIf)                                                                         \
    X(STRS, itemNames)      /* room, vehicle: "item x" lines in order */                     \
    X(NODES, npcs)          /* room, vehicle: npcs declared inline */                        \
    X(STRS, npcNames)       /* room, vehicle: "npc x" placed by name */                      \
    X(NODES, enemies)       /* room, vehicle: enemies declared inline */                     \
    X(NODES, vehicles)      /* room: vehicles declared inline (parked) */                    \
    X(TEXT, hullOf)         /* room: the vehicle whose hull it is (set when hoisted) */      \
    /* Event blocks (N_BLOCK nodes; null when not written). */                              \
    X(NODE, onEnter)                                                                        \
    X(NODE, onExit)                                                                         \
    X(NODE, onTurn)                                                                         \
    X(NODE, onAnswer)       /* question */                                                   \
    X(NODE, onArrive)       /* vehicle */                                                    \
    X(NODE, onTake)         /* item ... */                                                   \
    X(NODE, onDrop)                                                                         \
    X(NODE, onUse)                                                                          \
    X(NODE, onOpen)                                                                         \
    X(NODE, onClose)                                                                        \
    X(NODE, onRead)                                                                         \
    X(NODE, onSearch)                                                                       \
    X(NODE, onEquip)                                                                        \
    X(NODE, onUnequip)                                                                      \
    X(NODE, onTalk)         /* npc */                                                        \
    X(NODE, otherwise)      /* npc */                                                        \
    X(NODE, onDefeat)       /* enemy */                                                      \
    X(NODE, onAttack)       /* enemy */                                                      \
    /* Items. */                                                                            \
    X(NODE, count)                                                                          \
    X(NODE, plural)                                                                         \
    X(NODE, uses)                                                                           \
    X(NODE, empty)                                                                          \
    X(NODE, damage)                                                                         \
    X(NODE, defense)        /* item and enemy */                                             \
    X(NODE, text)           /* "text:" */                                                    \
    X(FLAG, fixed)                                                                          \
    X(FLAG, weapon)                                                                         \
    X(FLAG, armor)                                                                          \
    X(FLAG, openWritten)    /* "open:" was written */                                        \
    X(FLAG, open)           /* "open: true" */                                               \
    X(FLAG, container)      /* "contains:" was written */                                    \
    X(STRS, contents)       /* names after "contains:" */                                    \
    X(NODE, opensIf)                                                                        \
    X(NODE, opensElse)                                                                      \
    X(NODE, takesIf)                                                                        \
    X(NODE, takesElse)                                                                      \
    X(NODE, dropsIf)                                                                        \
    X(NODE, dropsElse)                                                                      \
    X(NODE, equipsIf)                                                                       \
    X(NODE, equipsElse)                                                                     \
    X(NODE, unequipsIf)                                                                     \
    X(NODE, unequipsElse)                                                                   \
    /* Npcs. */                                                                             \
    X(NODE, dialogue)                                                                       \
    X(NODES, topics)        /* N_BLOCK nodes: truth = suggest, a = when, items = statements */ \
    /* Topics: the trigger words; also a verb's quoted aliases. */                          \
    X(STRS, words)                                                                          \
    /* Enemies. */                                                                          \
    X(NODE, hp)                                                                             \
    X(NODE, attack)                                                                         \
    X(NODE, hostile)                                                                        \
    X(NODE, retaliates)                                                                     \
    X(NODE, ambush)                                                                         \
    /* Vehicles. */                                                                         \
    X(NODE, boardsIf)                                                                       \
    X(NODE, boardsElse)                                                                     \
    X(NODE, movesIf)                                                                        \
    X(NODE, movesElse)                                                                      \
    X(NODE, bareIf)                                                                         \
    X(NODE, sealedIf)                                                                       \
    X(NODES, disembarkWords) /* "disembark:" words (expressions) */                         \
    X(NODES, steerWords)    /* "steer:" words (expressions) */                               \
    X(NODES, rooms)         /* hull rooms (N_ROOM), until hoisted */                         \
    X(TEXT, entry)          /* "entry:" room */                                              \
    X(TEXT, parkedIn)       /* the room that declared it inline (set when placed) */         \
    /* Player block. */                                                                     \
    X(NUM, hpNum)                                                                           \
    X(NUM, maxhpNum)                                                                        \
    X(NUM, attackNum)                                                                       \
    X(NUM, defenseNum)                                                                      \
    X(NUM, scoreNum)                                                                        \
    X(NUM, maxscoreNum)                                                                     \
    X(FLAG, hasHp)                                                                          \
    X(FLAG, hasMaxhp)                                                                       \
    X(FLAG, hasScore)                                                                       \
    X(FLAG, hasAttack)                                                                      \
    X(FLAG, hasDefense)                                                                     \
    /* Stats. */                                                                            \
    X(NUM_UNSET, maxNum)                                                                    \
    X(NUM_UNSET, startNum)                                                                  \
    X(FLAG, hasMax)                                                                         \
    X(NODE, label)                                                                          \
    /* Verbs: words (above) holds the aliases. */                                           \
    X(NODE, free)                                                                           \
    /* Procs: parameter names and, in parallel, their record names ("" when none). */       \
    X(STRS, params)                                                                         \
    X(STRS, paramRecords)

enum DeclAttr : uint8_t {
#define QUELTA_ATTR(kind, name) A_##name,
    QUELTA_DECL_ATTRS(QUELTA_ATTR)
#undef QUELTA_ATTR
        A_COUNT
};

enum class AttrKind : uint8_t { NODE, NODES, STRS, TEXT, FLAG, NUM, NUM_UNSET };
inline constexpr AttrKind kAttrKind[A_COUNT] = {
#define QUELTA_ATTR(kind, name) AttrKind::kind,
    QUELTA_DECL_ATTRS(QUELTA_ATTR)
#undef QUELTA_ATTR
};

class Decl;

// What a field read through its owner (AttrSlot, ExtSlot) offers besides reading and
// writing it: its value's pointer and text forms and comparisons with a text. Derived
// reads the value with its operator T().
template <class Derived, class T> class SlotReads {
  public:
    T value() const { return get(); }
    // Pointer fields.
    T operator->() const { return get(); }
    // Text fields.
    auto data() const { return get().data(); }
    bool empty() const { return get().empty(); }
    size_t size() const { return get().size(); }
    operator Str() const
        requires std::is_same_v<T, KeptStr>
    {
        return get();
    }
    friend bool operator==(const Derived& a, Str b)
        requires std::is_same_v<T, KeptStr>
    {
        return static_cast<T>(a) == b;
    }
    friend bool operator==(const Derived& a, const char* b)
        requires std::is_same_v<T, KeptStr>
    {
        return static_cast<T>(a) == b;
    }

  private:
    T get() const { return static_cast<T>(static_cast<const Derived&>(*this)); }
};

// One attribute of a declaration, read and written through the declaration as if it
// were a member: a read of an attribute never given gives its empty value, and only a
// write of a value that is not empty stores it.
template <class T, DeclAttr A> class AttrSlot : public SlotReads<AttrSlot<T, A>, T> {
  public:
    explicit AttrSlot(Decl* d) : d_(d) {}
    AttrSlot(const AttrSlot&) = default;
    operator T() const;
    AttrSlot& operator=(const T& v);
    AttrSlot& operator=(const AttrSlot& o) { return *this = static_cast<T>(o); }

  private:
    Decl* d_;
};

// A list attribute read and written through the declaration. Reading, and changing the
// elements in place, needs no list; adding to it makes one.
template <class T, DeclAttr A> class ListSlot {
  public:
    using List = ThinList<T>;
    explicit ListSlot(Decl* d) : d_(d) {}
    T* begin() const { return list() ? list()->begin() : nullptr; }
    T* end() const { return list() ? list()->end() : nullptr; }
    size_t size() const { return list() ? list()->size() : 0; }
    bool empty() const { return size() == 0; }
    T& operator[](size_t i) const { return (*list())[i]; }
    T& front() const { return list()->front(); }
    T& back() const { return list()->back(); }
    operator const List&() const;
    operator List&() { return made(); }
    List& made();  // the list, made when there is none
    void push_back(const T& v) { made().push_back(v); }
    void clear() {
        if (list()) list()->clear();
    }
    ListSlot& operator=(const List& v) {
        if (list() || !v.empty()) made() = v;
        return *this;
    }
    ListSlot& operator=(std::initializer_list<T> v) {
        if (list() || v.size() > 0) made().assign(v.begin(), v.end());
        return *this;
    }
    template <class It> void assign(It first, It last) { made().assign(first, last); }
    template <class It> T* insert(const T* at, It first, It last) { return made().insert(at, first, last); }
    T* erase(const T* first, const T* last) { return made().erase(first, last); }

  private:
    List* list() const;
    Decl* d_;
};

// The attributes of one declaration, kept sparse: each holds only what was written (a
// room uses a dozen of the ninety, a topic only its words).
class Decl {
  public:
    Decl() = default;
    Decl(const Decl& o);
    Decl& operator=(const Decl& o);
    ~Decl() = default;

#define QUELTA_ATTR(kind, name) QUELTA_ATTR_##kind(name)
#define QUELTA_ATTR_NODE(name)                                                       \
    AttrSlot<Node*, A_##name> name() { return AttrSlot<Node*, A_##name>(this); } \
    Node* name() const { return static_cast<Node*>(get(A_##name).p); }
#define QUELTA_ATTR_TEXT(name)                                                           \
    AttrSlot<KeptStr, A_##name> name() { return AttrSlot<KeptStr, A_##name>(this); } \
    KeptStr name() const { return KeptStr(static_cast<const char*>(get(A_##name).p)); }
#define QUELTA_ATTR_FLAG(name)                                                     \
    AttrSlot<bool, A_##name> name() { return AttrSlot<bool, A_##name>(this); } \
    bool name() const { return get(A_##name).flag; }
#define QUELTA_ATTR_NUM(name)                                                          \
    AttrSlot<double, A_##name> name() { return AttrSlot<double, A_##name>(this); } \
    double name() const { return get(A_##name).num; }
#define QUELTA_ATTR_NUM_UNSET(name) QUELTA_ATTR_NUM(name)
#define QUELTA_ATTR_NODES(name)                                                     \
    ListSlot<Node*, A_##name> name() { return ListSlot<Node*, A_##name>(this); } \
    const ThinList<Node*>& name() const { return nodes(A_##name); }
#define QUELTA_ATTR_STRS(name)                                                        \
    ListSlot<KeptStr, A_##name> name() { return ListSlot<KeptStr, A_##name>(this); } \
    const ThinList<KeptStr>& name() const { return strs(A_##name); }
    QUELTA_DECL_ATTRS(QUELTA_ATTR)
#undef QUELTA_ATTR
#undef QUELTA_ATTR_NODE
#undef QUELTA_ATTR_TEXT
#undef QUELTA_ATTR_FLAG
#undef QUELTA_ATTR_NUM
#undef QUELTA_ATTR_NUM_UNSET
#undef QUELTA_ATTR_NODES
#undef QUELTA_ATTR_STRS

    // A node, number or yes/no attribute chosen by its id.
    Node* node(DeclAttr a) const { return static_cast<Node*>(get(a).p); }
    void setNode(DeclAttr a, Node* v) {
        Value x{};
        x.p = v;
        set(a, x);
    }
    void setNum(DeclAttr a, double v) {
        Value x{};
        x.num = v;
        set(a, x);
    }
    void setFlag(DeclAttr a, bool v) {
        Value x{};
        x.flag = v;
        set(a, x);
    }

    // The stored value of an attribute (of its kind); the empty value when not stored.
    union Value {
        void* p;     // NODE: the node; TEXT: the text; NODES, STRS: the list
        double num;  // NUM, NUM_UNSET
        bool flag;   // FLAG
    };
    Value get(DeclAttr a) const;
    void set(DeclAttr a, Value v);
    const ThinList<Node*>& nodes(DeclAttr a) const;
    const ThinList<KeptStr>& strs(DeclAttr a) const;
    ThinList<Node*>* nodeList(DeclAttr a, bool make);
    ThinList<KeptStr>* strList(DeclAttr a, bool make);

    // Every stored node attribute and node list, for the walkers of the tree.
    // The single nodes come first, then the lists, each in the order of the list above.
    template <class F> void forEachNodeSlot(F&& f) {
        forEachStored([&](DeclAttr a, Value& v) {
            if (kAttrKind[a] == AttrKind::NODE) f(reinterpret_cast<Node*&>(v.p));
        });
        forEachStored([&](DeclAttr a, Value& v) {
            if (kAttrKind[a] == AttrKind::NODES)
                for (Node*& n : *static_cast<ThinList<Node*>*>(v.p)) f(n);
        });
    }

  private:
    // Which attributes are stored (a bit each), and their values in the order of the
    // attributes: the value of a stored attribute is at the count of stored ones before it.
    static_assert(A_COUNT <= 128);
    bool has(DeclAttr a) const { return (stored_[a >> 6] >> (a & 63)) & 1; }
    size_t rank(DeclAttr a) const {
        uint64_t below = (uint64_t(1) << (a & 63)) - 1;
        return a < 64 ? static_cast<size_t>(std::popcount(stored_[0] & below))
                      : static_cast<size_t>(std::popcount(stored_[0]) + std::popcount(stored_[1] & below));
    }
    const Value* find(DeclAttr a) const { return has(a) ? values_.begin() + rank(a) : nullptr; }
    template <class F> void forEachStored(F&& f) {
        size_t i = 0;
        for (int w = 0; w < 2; w++)
            for (uint64_t m = stored_[w]; m; m &= m - 1)
                f(static_cast<DeclAttr>(w * 64 + std::countr_zero(m)), values_.begin()[i++]);
    }
    uint64_t stored_[2] = {0, 0};
    ThinList<Value> values_;
};

inline Decl::Value Decl::get(DeclAttr a) const {
    if (const Value* v = find(a)) return *v;
    Value none{};
    if (kAttrKind[a] == AttrKind::NUM_UNSET) none.num = -1;
    return none;
}

template <class T> T fromValue(Decl::Value v) {
    if constexpr (std::is_same_v<T, Node*>)
        return static_cast<Node*>(v.p);
    else if constexpr (std::is_same_v<T, KeptStr>)
        return KeptStr(static_cast<const char*>(v.p));
    else if constexpr (std::is_same_v<T, bool>)
        return v.flag;
    else
        return v.num;
}

template <class T> Decl::Value toValue(const T& v) {
    Decl::Value out{};
    if constexpr (std::is_same_v<T, Node*>)
        out.p = v;
    else if constexpr (std::is_same_v<T, KeptStr>)
        out.p = const_cast<char*>(v.data());
    else if constexpr (std::is_same_v<T, bool>)
        out.flag = v;
    else
        out.num = v;
    return out;
}

template <class T, DeclAttr A> AttrSlot<T, A>::operator T() const { return fromValue<T>(d_->get(A)); }

template <class T, DeclAttr A> AttrSlot<T, A>& AttrSlot<T, A>::operator=(const T& v) {
    d_->set(A, toValue<T>(v));
    return *this;
}

template <class T, DeclAttr A> typename ListSlot<T, A>::List* ListSlot<T, A>::list() const {
    if constexpr (std::is_same_v<T, Node*>)
        return d_->nodeList(A, false);
    else
        return d_->strList(A, false);
}

template <class T, DeclAttr A> typename ListSlot<T, A>::List& ListSlot<T, A>::made() {
    if constexpr (std::is_same_v<T, Node*>)
        return *d_->nodeList(A, true);
    else
        return *d_->strList(A, true);
}

template <class T, DeclAttr A> ListSlot<T, A>::operator const List&() const {
    if constexpr (std::is_same_v<T, Node*>)
        return d_->nodes(A);
    else
        return d_->strs(A);
}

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

// The fields that most nodes never use (place references, name expressions, lengths,
// declaration attributes), in a record of their own made when one of them is first set.
// One element of a flag's starting list kept in place of a node (NodeExt::lits): long
// starting lists are mostly plain numbers, texts and truth values, and a node each would
// cost several times what the element takes in the source.
struct PackedLit {
    double number = 0;         // N_NUMBER
    KeptStr text;              // N_STRING
    int line = 0;
    NodeKind kind = N_NUMBER;  // N_NUMBER, N_STRING or N_TRUTH
    bool isFloat = false;      // N_NUMBER written with a decimal point
    bool truth = false;        // N_TRUTH
};

struct NodeExt {
    // What each holds per kind is listed above struct Node.
    Node* c = nullptr;              // third operand: an else block or text, a subscript
    Node* d = nullptr;              // fourth: a subscript, an exit's destination block
    Node* dynPlace = nullptr;       // the expression of a place named while the game runs
    Node* placeIndex = nullptr;     // group(<e>)[i] or name[i] in a place reference
    Node* dynName = nullptr;        // the argument of kind(<expr>) in a name reference
    Node* length = nullptr;         // a flag's or a series' length as written
    Node* columns = nullptr;        // a flag table's column count as written
    KeptStr place;                  // the place of a place reference; SORT: the key
    KeptStr where;                  // "room", "inventory", "vehicle" or "at"
    KeptStr ofRecord;               // the record a flag or a let holds ("of R")
    ThinList<PackedLit> lits;       // N_LIST of a flag's starting value: its elements, when all are plain
    long long len = 0;              // folded length (slots / rows / series members)
    long long cols = 0;             // folded column count
    Decl* decl = nullptr;
};

// One field of a node's NodeExt, read through a node as if it were the node's own: a
// read of a node without the record gives the empty value, and only a write of a value
// that is not empty makes the record.
template <class T, T NodeExt::*M> class ExtSlot : public SlotReads<ExtSlot<T, M>, T> {
  public:
    explicit ExtSlot(Node* n) : n_(n) {}
    ExtSlot(const ExtSlot&) = default;
    operator T() const;
    ExtSlot& operator=(const T& v);
    ExtSlot& operator=(const ExtSlot& o) { return *this = static_cast<T>(o); }

  private:
    Node* n_;
};

// What the generic slots hold, by kind. A slot not listed for a kind stays empty; c, d,
// place, where, dynPlace, placeIndex, dynName, length, columns, len, cols and ofRecord
// are in NodeExt, the declaration attributes in Decl (decl()).
//
// Two shapes recur:
//   name reference   name = the thing's name, b = member index of "x[i]"; or name = a
//                    kind word ("item", "room", "question", "enemy", "npc", "flag") and
//                    dynName = the argument of kind(<expr>)  (parseNameRef)
//   place reference  place = a room or "vehicle.room"; or "room" / "question" / "group"
//                    with dynPlace = the expression that names it (room(<e>),
//                    playerroom, roomof(...), ...); placeIndex = the index of
//                    group(<e>)[i] or of name[i] (exits and goto only); goto keeps the
//                    place in name  (parsePlaceRefInto)
//
// Declarations (name = the declared name unless said otherwise)
//   PROGRAM          items = the declarations
//   TITLE            text = the title            START    name = room or "vehicle.room"
//   SEED             number                      INTRO    name = the scene
//   INCLUDE          name = the path as written  STATUS   number = mask of hidden fields
//   ON_DEATH, ON_TURN  items = statements        PLAYER   decl numbers only
//   ROOM, QUESTION   items = the exits (rooms only); the rest in decl
//   EXIT             name = the exit's name; destination a place reference, or d = its
//                    "-> { }" block; a = the "if" condition; b = the else block or
//                    c = the else text
//   ITEM             decl only
//   NPC, ENEMY, VEHICLE  decl; a series: shaped, length = its length, len when folded
//   FLAG             a = starting literal (none with "of", the number 0 when a flag with
//                    slots gives none); shaped with slots: length and columns (twoD) as
//                    written, len and cols folded; grows for "[]"; ofRecord = the record
//                    it holds
//   STAT             decl                        VERB     items = statements; decl
//   PROC             items = body; decl params   SCENE    items = the lines
//   REGION           items = N_NAME per room; decl onEnter / onExit / onTurn
//   GROUP            items = N_NAME per member
//   ENUM             items = N_NAME per member (number = value, truth = value written)
//   RECORD           items = N_NAME per field (a = its starting literal)
//   BLOCK            items = statements; as an npc topic also truth = suggest,
//                    a = the "when" condition, decl words
//   DESC_WHEN        a = condition, b = text
//
// Statements
//   SET              name = flag or local; b, c = first two subscripts, items = the rest
//                    (deep: more than the flag's dimensions); a = value
//   SET_FLAGREF      b = the flag-name expression; c, d = first two subscripts, items =
//                    the rest; a = value
//   SET_FIELD        name reference; text = the field; items = subscripts after it;
//                    a = value
//   SET_COUNT, SET_COUNT_HERE, SET_EHP, SET_MAXEHP  name reference; a = value
//   LET              name; a = value (optional after "of"); ofRecord
//   PRINT, FINISH, HEAL, HURT  a = value        PASS, RETURN  a = value or none
//   IF               a = condition, b = then block, c = else block (an else-if is a
//                    block holding one IF)
//   REPEAT, WHILE    a = count or condition, b = body block
//   SPAWN, REMOVE, MOVE  name reference; where = "room", "inventory", "vehicle" or "at"
//                    with a place reference; REMOVE: truth = "remove all x"
//   REMOVE_ALL       where as above
//   GOTO             place reference (in name, dynPlace, placeIndex)
//   DO               name = the proc, items = arguments
//   PROVOKE, BOARD, EQUIP, UNEQUIP  name reference
//   OPEN_EXIT        name = the exit; place reference = destination
//   CLOSE_EXIT, SHUFFLE, GROW, PLAY  name       SORT  name; place = the "by" field
//   HELP_SHOWHIDE    number = 1 show, 0 hide; a = the word (a bare word: an N_STRING,
//                    its text also in name)
//   BREAK, CONTINUE, REFUSE, DISEMBARK, RESET_TURN, RESET_ELAPSED  nothing
//
// Expressions
//   NUMBER           number; isFloat when written with a fraction or exponent
//   STRING           text                        TRUTH    truth
//   NAME             name                        MEMBER   nothing (in each series copy
//                                                         it becomes the member's number)
//   BINOP            op, a, b                    NOT      a;  AND, OR  a, b
//   IFEXPR           a = condition, b = then, c = else
//   CALL             name, items = arguments     LIST, ONEOF  items
//   IN               a in b                      INDEX    a = value, b = index
//   SUBSCRIPT        name; a, b = first and second subscript
//   FIELD            name reference; text = the field
//   FLAGREF          a = the flag-name expression; b, c = subscripts
//   MEANS            name reference; truth = "other means" (not "noun")
//   HAS, HERE, ALIVE, EHP, MAXEHP, ISOPEN, COUNT, COUNT_HERE, NPCHERE, NOUN_IS,
//   OTHER_IS (and the _NPC / _ENEMY forms), EQUIPPED, ROOMOF  name reference
//   IS_HERE          name, b = member index      MEMBER_HERE  name
//   NPCIN            name reference and place reference
//   ROOMTITLE, EXITCOUNT, REGIONOF, ITEMCOUNT, NPCCOUNT, ENEMYCOUNT  place reference
//   EXITNAME, EXITTO, EXITOPEN, ITEMNAME, NPCNAME, ENEMYNAME  place reference; a =
//                    the second argument
//   RANDOM           a, b = the bounds written (none: random())
//   SIZE             name = the flag, or a = the group expression of size(group(e))
//   ROWSCOLS         name; number = 0 rows, 1 columns
//   MATH1, MATH2, TEXT1, PAD  number = which function; a (and b) = arguments
//   CHANCE, TONUMBER, ISNUMBER, ISINT, HAS_FLAG  a
//   CONTAINS, SPLIT, JOIN, AT, APPEND  a, b     SUBSTR, REPLACE  a, b, c
struct Node {
    NodeKind kind = N_PROGRAM;
    uint8_t depth = 0;              // the parser's measure of an expression's depth (0: not yet)
    OpText op;                      // N_BINOP operator text
    bool isFloat : 1 = false;       // number literal written with a fraction or exponent
    bool truth : 1 = false;         // a yes/no whose meaning depends on the kind (above)
    bool isLocal : 1 = false;       // declaration written after "local"
    bool shaped : 1 = false;        // flag with slots, or a series
    bool twoD : 1 = false;          // flag with rows and columns
    bool grows : 1 = false;         // flag whose slots the game grows ("[]")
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
    NodeList items;
    NodeExt* ext = nullptr;

    // The rarer fields (NodeExt), read and written through the node.
#define QUELTA_EXT_FIELD(T, f)                                             \
    ExtSlot<T, &NodeExt::f> f() { return ExtSlot<T, &NodeExt::f>(this); } \
    std::type_identity_t<T> f() const { return ext ? ext->f : std::type_identity_t<T>{}; }
    QUELTA_EXT_FIELD(Node*, c)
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
    f(n->a);
    f(n->b);
    if (n->ext) {
        f(n->ext->c);
    } else {
        // A walker that fills the third slot makes the record it lives in.
        Node* c = nullptr;
        f(c);
        if (c) n->x().c = c;
    }
    if (!n->ext) {
        for (Node*& item : n->items) f(item);
        return;
    }
    NodeExt& x = *n->ext;
    for (Node** slot : {&x.d, &x.dynName, &x.dynPlace, &x.placeIndex, &x.length, &x.columns}) f(*slot);
    for (Node*& item : n->items) f(item);
    if (x.decl) x.decl->forEachNodeSlot(f);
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

