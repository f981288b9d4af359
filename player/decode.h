// The bytecode reader and the loaded game.
//
// decodeGame turns the bytes of a .queltab file into one read-only Game. Every text field
// of the loaded records points into the game's string pool (NUL-terminated, shared by
// many fields, owned by the Game); a null text means the source gave none. Every Expr
// and Stmt belongs to the Game too. Everything is released by gameFree.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/hugepage.h"
#include "player/runtime/value.h"

// Thrown once a message that ends the player has been printed; main returns the status.
struct PlayerExit {
    int status;
};

struct Expr;
struct Stmt;
struct Num;
using NumFn = bool (*)(const Expr*, Num&);
// Placeholders of the linked handlers below until linkGame fills them in (they link the
// node where it stands and run it).
Value evUnlinked(const Expr* e);
bool evtUnlinked(const Expr* e);
void exUnlinked(const Stmt* s);
bool nqUnlinked(const Expr* e, Num& out);

// One loaded expression (a prefix-coded tree in the file). Fields a tag does not use stay
// zero or null.
struct Expr {
    int kind = 0;                // the tag
    double num = 0;              // number literals
    const char* name = nullptr;  // name, text, callee, flag of size, or the place text of
                                 // the place functions (exitcount ... enemyname); a kind
                                 // word ("item", "room", ...) when arg is set
    const char* prop = nullptr;  // field name of a field read
    int truth = 0;               // truth literal
    int op = 0;                  // operator or function index; size: 0 size, 1 rows, 2 columns
    Expr* a = nullptr;           // operands, first to third; member forms, field, equipped,
    Expr* b = nullptr;           // roomof: a = the member index; index: a = value, b = index;
    Expr* c = nullptr;           // flag(...) forms: a = the flag-name expression, b, c = the
                                 // subscripts; random with one bound: b only; place functions
                                 // with two arguments: a = the second; npcin: the place as a
                                 // text literal in a (b in the member form)
    Expr* arg = nullptr;         // argument of kind(<expr>), or of a place keyword
    Expr* placeArg = nullptr;    // place argument of npcin
    std::vector<Expr*> items;    // oneof, list literal elements, call arguments

    // Filled once by linkGame (player/runtime/link.cpp) before play; read-only after.
    Value (*ev)(const Expr*) = evUnlinked;   // evaluates, with a fast path where it has one
    Value (*evs)(const Expr*) = evUnlinked;  // evaluates the general way
    bool (*evt)(const Expr*) = evtUnlinked;  // evaluates to a truth value
    NumFn nqf = nqUnlinked;                  // pure arithmetic on plain numbers, without steps
    int32_t sym = -1;     // the symbol of name
    int32_t ix = -1;      // what the name denotes: a local's position, a proc, a group, a stat
    int32_t cost = 0;     // steps of the subtree when it is pure arithmetic, else 0
    uint8_t nq = 0;       // how the arithmetic fast path reads the node
    uint8_t inUnit = 0;   // part of a block's statements (else evaluated on its own)
    uint8_t litReal = 0;  // a number literal is real
    Value lit;            // a literal's value
};

struct Stmt {
    int kind = 0;
    const char* name = nullptr;   // target, callee, scene, flag or exit name; goto: the
                                  // place; a kind word ("item", ...) when arg is set
    const char* prop = nullptr;   // field name of a field assignment
    int mode = 0;                 // remove: 1 for remove all; help: 1 show, 0 hide
    int moveWhere = 0;            // move: the where byte
    int inVehicle = 0;            // where-clause named the vehicle
    const char* place = nullptr;  // where-clause place, exit target, sort key, move place
    Expr* value = nullptr;        // value, condition or single operand; help: the word
    Expr* index1 = nullptr;       // first subscript; member index of the set-count/ehp,
                                  // set-field and board member forms; set flag(...) with
                                  // no subscript: the flag-name expression
    Expr* index2 = nullptr;       // second subscript
    std::vector<Expr*> args;      // call arguments
    std::vector<Expr*> subs;      // subscript list
    Expr* nth = nullptr;          // member index; group index of goto
    Expr* arg = nullptr;          // argument of kind(<expr>); flag-name expression of a
                                  // set flag(...) with subscripts
    Expr* placeArg = nullptr;     // expression of a place named while the game runs
                                  // (where-clause, move, open exit, goto)
    std::vector<Stmt*> body;      // loop body, then-branch
    std::vector<Stmt*> elseBody;
    int hasElse = 0;
    int notInventory = 0;         // where-clause was not the inventory
    int hasValue = 0;             // return with a value

    // Filled once by linkGame (player/runtime/link.cpp) before play; read-only after.
    void (*ex)(const Stmt*) = exUnlinked;  // runs the statement
    int32_t sym = -1;     // the symbol of name
    int32_t sym2 = -1;    // the symbol of place (a sort key)
    int32_t ix = -1;      // what the name denotes: a local's position, a proc, a stat
    uint8_t inUnit = 0;
};

// A statement list; present is 0 when the source did not write the block.
struct Block {
    std::vector<Stmt*> stmts;
    int present = 0;
    int32_t frameSlots = 0;  // positions of locals its code needs (linkGame)
};

struct CondText {
    Expr* cond = nullptr;
    Expr* text = nullptr;
};

struct Stat {
    const char* name = nullptr;
    double max = 0;
    double start = 0;
    Expr* label = nullptr;
};

struct Scene {
    const char* name = nullptr;
    std::vector<Expr*> lines;
};

struct Verb {
    const char* name = nullptr;
    StrVec words;
    Expr* free = nullptr;
    Block body;
    int usesOther = 0;
};

struct Proc {
    const char* name = nullptr;
    Block body;
    StrVec params;
};

struct Group {
    const char* name = nullptr;
    StrVec members;
};

struct Region {
    const char* name = nullptr;
    StrVec rooms;
    Block onEnter, onExit, onTurn;
};

struct Flag {
    const char* name = nullptr;
    int slotCount = 0;
    int columns = 0;
    int shape = 0;  // 0 scalar, 1 row [n], 2 table [r][c], 3 growing row, 4 growing table
    Value initial;
    std::vector<Value> slots;  // slotCount copies of initial
};

struct Exit {
    const char* direction = nullptr;
    const char* target = nullptr;  // room name, place keyword, or "" for a block exit
    Expr* targetArg = nullptr;
    Expr* guard = nullptr;
    Expr* targetIndex = nullptr;
    Expr* refusal = nullptr;
    Block refusalBlock;
    Block goBlock;
};

struct Topic {
    StrVec words;
    Block body;
    int suggest = 0;
    Expr* when = nullptr;
};

struct Npc {
    const char* name = nullptr;
    Expr* title = nullptr;
    std::vector<Expr*> aliases;
    Expr* dialogue = nullptr;
    Expr* examine = nullptr;
    Block onTalk;
    std::vector<Topic> topics;
    Block otherwise;
};

struct Enemy {
    const char* name = nullptr;
    Expr* title = nullptr;
    Expr* examine = nullptr;
    Expr* hp = nullptr;
    Expr* attack = nullptr;
    Expr* defense = nullptr;
    Expr* ambush = nullptr;
    Expr* retaliates = nullptr;
    Block onTurn;
    std::vector<Expr*> aliases;
    Block onDefeat, onAttack;
    Expr* hostile = nullptr;
};

struct Room {  // also every question
    const char* name = nullptr;
    Expr* title = nullptr;
    Expr* description = nullptr;
    Expr* darkIf = nullptr;
    std::vector<CondText> whenTexts;
    std::vector<Exit> exits;
    StrVec itemNames;              // distinct names, first-listed order
    std::vector<int> itemCounts;   // how many lines named each of itemNames
    std::vector<Npc> npcs;
    StrVec npcNames;
    std::vector<Enemy> enemies;
    Block onEnter, onExit, onTurn;
    int isQuestion = 0;
    Block onAnswer;
    const char* hullOf = nullptr;  // "" for an ordinary room, null for a question
    int controls = 0;
    Expr* seesOutIf = nullptr;
    Expr* reachesOutIf = nullptr;
    Expr* reachesOutElse = nullptr;
};

struct Item {
    const char* name = nullptr;
    Expr* title = nullptr;
    Expr* examine = nullptr;
    Expr* text = nullptr;
    Expr* opensIf = nullptr;
    int fixed = 0, weapon = 0, armor = 0, open = 0, container = 0;
    Expr* damage = nullptr;
    Expr* defense = nullptr;
    Expr* uses = nullptr;
    Expr* empty = nullptr;
    Expr* count = nullptr;
    std::vector<Expr*> aliases;
    Expr* plural = nullptr;
    Block onTake, onDrop, onUse, onOpen, onClose, onRead, onSearch, onTurn, onEquip, onUnequip;
    int openable = 0;
    StrVec contents;
    Expr* opensElse = nullptr;
    Expr* takesIf = nullptr;
    Expr* takesElse = nullptr;
    Expr* dropsIf = nullptr;
    Expr* dropsElse = nullptr;
    Expr* equipsIf = nullptr;
    Expr* equipsElse = nullptr;
    Expr* unequipsIf = nullptr;
    Expr* unequipsElse = nullptr;
};

struct Vehicle {
    const char* name = nullptr;
    Expr* title = nullptr;
    Expr* description = nullptr;
    Expr* examine = nullptr;
    std::vector<CondText> whenTexts;
    const char* parkedIn = nullptr;  // "" when no room declares it
    Expr* boardsIf = nullptr;
    Expr* boardsElse = nullptr;
    Expr* movesIf = nullptr;
    Expr* movesElse = nullptr;
    Expr* reachesOutIf = nullptr;
    Expr* reachesOutElse = nullptr;
    Expr* sealedIf = nullptr;
    Expr* bareIf = nullptr;
    std::vector<Expr*> aliases;
    std::vector<Expr*> disembarkWords;
    std::vector<Expr*> steerWords;
    StrVec itemNames;
    std::vector<int> itemCounts;
    Block onEnter, onExit, onTurn, onArrive;
    const char* entry = nullptr;  // hull room that boarding leads to; "" when none
    std::vector<Npc> npcs;
    StrVec npcNames;
    std::vector<Enemy> enemies;
};

// Storage for the loaded code trees: fixed chunks, so the nodes never move. Chunks
// double up to whole 2 MiB blocks that the kernel may back with huge pages: a large game
// holds millions of nodes, and faulting them in one small page at a time costs more than
// reading them.
template <class T> class NodeArena {
public:
    NodeArena() = default;
    NodeArena(const NodeArena&) = delete;
    NodeArena& operator=(const NodeArena&) = delete;
    ~NodeArena() {
        for (size_t i = 0; i < chunks_.size(); i++) {
            Chunk& c = chunks_[i];
            size_t n = i + 1 == chunks_.size() ? used_ : c.capacity;
            for (size_t k = 0; k < n; k++) c.nodes[k].~T();
            if (c.huge)
                hugeFree(c.nodes, c.capacity * sizeof(T));
            else
                ::operator delete(c.nodes);
        }
    }

    T* make() {
        if (chunks_.empty() || used_ == chunks_.back().capacity) grow();
        T* node = new (&chunks_.back().nodes[used_]) T();
        used_++;
        return node;
    }

private:
    struct Chunk {
        T* nodes;
        size_t capacity;
        bool huge;
    };
    static constexpr size_t kHugeBytes = size_t(2) << 20;

    void grow() {
        size_t capacity = chunks_.empty() ? 32 : chunks_.back().capacity * 2;
        bool huge = capacity * sizeof(T) >= kHugeBytes;
        if (huge) capacity = hugeRound(std::min(capacity * sizeof(T), 8 * kHugeBytes)) / sizeof(T);
        chunks_.reserve(chunks_.size() + 1);
        void* memory = huge ? hugeAlloc(capacity * sizeof(T)) : ::operator new(capacity * sizeof(T));
        chunks_.push_back(Chunk{static_cast<T*>(memory), capacity, huge});
        used_ = 0;
    }

    std::vector<Chunk> chunks_;
    size_t used_ = 0;
};

struct Game {
    const char* title = nullptr;
    const char* startRoom = nullptr;
    const char* introScene = nullptr;
    int hasPlayer = 0;
    double hp = 0, maxHp = 0, attack = 0, defense = 0;
    int hasScore = 0;
    double score = 0, maxScore = 0;
    std::vector<Stat> stats;
    Block onDeath, onTurn;
    int hasSeed = 0;
    double seed = 0;
    std::vector<Scene> scenes;
    uint32_t features = 0;
    std::vector<Verb> verbs;
    std::vector<Proc> procs;
    std::vector<Group> groups;
    std::vector<Region> regions;
    std::vector<Vehicle> vehicles;
    std::vector<Flag> flags;
    std::vector<Room> rooms;
    std::vector<Item> items;
    std::vector<Enemy*> enemies;  // inside rooms, then top level, then inside vehicles
    std::vector<Npc*> npcs;       // same order
    std::vector<Npc> topNpcs;     // people declared at top level
    std::vector<Enemy> topEnemies;  // creatures declared at top level

    // Owned storage behind the fields above.
    std::vector<char> poolText;
    std::vector<const char*> pool;
    NodeArena<Expr> exprs;
    NodeArena<Stmt> stmts;

    // Name -> position of the first record of that name, for the lookups.
    std::unordered_map<std::string_view, int> roomIndex, itemIndex, npcIndex, enemyIndex,
        regionIndex, vehicleIndexOf, regionOfRoomIndex;

    Game() = default;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;
};

// The loaded game of this run (set by the driver).
extern Game* G;

// Loads a game from the bytes of a .queltab file (the caller keeps its buffer). On a
// format error prints "queltaplay: <message>" to standard error and throws PlayerExit{1}.
Game* decodeGame(const uint8_t* bytes, size_t length);
// The same, but unscrambles the caller's bytes in place (they are plain afterwards) and
// reads them where they are, so that a large file is not held twice.
Game* decodeGameInPlace(uint8_t* bytes, size_t length);
// Checks the header of a file from its first bytes (at least five when the file has them;
// `length` is the whole file's length) before the rest is read: a file that is not a game
// is refused at once, as decodeGame would refuse it.
void decodeCheckHeader(const uint8_t* bytes, size_t length);
// The same as decodeGame, but a format error returns null and keeps the message for decodeError(). The
// two format-number refusals still print and throw PlayerExit{1}.
Game* decodeGameOrNull(const uint8_t* bytes, size_t length);
// The message of the last failed load, without the program prefix.
const char* decodeError();
// Releases a loaded game; null does nothing. Clears G when it was that game.
void gameFree(Game* game);

struct GameFree {
    void operator()(Game* g) const { gameFree(g); }
};
using GamePtr = std::unique_ptr<Game, GameFree>;

// Lookups: exact, case-sensitive names; the first record of that name in array order.
// A null game or name gives null.
Room* findRoom(const Game* game, const char* name);
Item* findItem(const Game* game, const char* name);
Npc* findNpc(const Game* game, const char* name);
Enemy* findEnemy(const Game* game, const char* name);
Region* findRegion(const Game* game, const char* name);
Vehicle* findVehicle(const Game* game, const char* name);
// Name of the first region whose rooms include room; null when none does.
const char* regionOfRoom(const Game* game, const char* room);
// Position of the vehicle in G->vehicles, or -1.
int vehicleIndex(const char* name);
