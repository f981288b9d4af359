// The checking context of the reference, statement and expression checks: the name
// tables built once per compile, the scope state that changes while blocks are walked,
// and the lookups that decide what a name may mean where a thing is expected.
#pragma once

#include <array>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "compiler/check/internal.h"
#include "compiler/tree.h"

// How a flag is shaped.
enum FlagShape { FS_SCALAR, FS_ROW, FS_TABLE, FS_GROW_ROW, FS_GROW_TABLE };

struct FlagInfo {
    Node* decl = nullptr;
    FlagShape shape = FS_SCALAR;
    long long len1 = 0;  // slots of a row, rows of a table, 0 for a scalar or a growing flag
    long long len2 = 0;  // columns of a fixed table, else 0
    int grow() const { return shape == FS_GROW_ROW ? 1 : shape == FS_GROW_TABLE ? 2 : 0; }
    bool hasSlots() const { return shape != FS_SCALAR; }
    bool isTable() const { return shape == FS_TABLE || shape == FS_GROW_TABLE; }
};

// One series declaration (person, creature or vehicle with a length) or group.
struct SeriesEntry {
    Str name;
    long long len = 0;
    int kind = -1;  // node kind of the members; -1 when no member of a group resolved
};

struct CheckCtx {
    Node* program = nullptr;
    const NodeList* decls = nullptr;

    // First top-level declaration of each kind and name (declaration order).
    std::array<std::unordered_map<Str, Node*>, N_KIND_COUNT> top;

    std::unordered_set<Str> enemyNames;  // creatures that are not series, declared anywhere
    std::unordered_set<Str> npcNames;    // people that are not series, declared anywhere
    std::vector<SeriesEntry> series;     // series and groups, declaration order
    std::unordered_map<Str, int> seriesIndex;
    std::vector<FlagInfo> flags;
    std::unordered_map<Str, int> flagIndex;
    std::unordered_set<Str> verbNames;

    // The proc body being checked.
    bool inProc = false;
    StrList params, paramTypes;
    std::unordered_map<Str, int> paramIndex;

    // Locals of the enclosing blocks, innermost last, with the record each holds ("").
    StrList locals, localTypes;
    std::unordered_map<Str, std::vector<int>> localIndex;  // name -> positions, innermost last
    int scopeStart = 0;

    int loopDepth = 0;
    int attackDepth = 0;
    int answerDepth = 0;

    // Whether each proc returns a value, found by walking its body on first use.
    std::unordered_map<const Node*, bool> procReturns;

    Node* find(int kind, Str name) const {
        const auto& names = top[static_cast<size_t>(kind)];
        auto it = names.find(name);
        return it == names.end() ? nullptr : it->second;
    }
    const SeriesEntry* seriesOf(Str name) const {
        auto it = seriesIndex.find(name);
        return it == seriesIndex.end() ? nullptr : &series[static_cast<size_t>(it->second)];
    }
    const FlagInfo* flagOf(Str name) const {
        auto it = flagIndex.find(name);
        return it == flagIndex.end() ? nullptr : &flags[static_cast<size_t>(it->second)];
    }
    bool isEnemy(Str name) const { return enemyNames.count(name) != 0; }
    bool isNpc(Str name) const { return npcNames.count(name) != 0; }
    // The innermost local of that name, or -1.
    int localOf(Str name) const {
        auto it = localIndex.find(name);
        return it == localIndex.end() || it->second.empty() ? -1 : it->second.back();
    }
    int paramOf(Str name) const {
        if (!inProc) return -1;
        auto it = paramIndex.find(name);
        return it == paramIndex.end() ? -1 : it->second;
    }
    bool isLocalOrParam(Str name) const { return localOf(name) >= 0 || paramOf(name) >= 0; }

    void pushLocal(Str name, Str record);
    // Blocks: a fresh scope for the statements of one block.
    int enterScope();
    void leaveScope(int savedStart);
};

// Names the engine provides as values (no local may take them). These are the reserved
// flag names plus score, maxscore and playervehicle.
bool isBuiltinName(Str name);

// Lookups and name checks (refs.cpp).
int seriesLenOf(const CheckCtx& ctx, Str name);
int flagGrowOf(const CheckCtx& ctx, Str name);
void pushSeries(CheckCtx& ctx, Str name, long long len, int kind);
Node* findDecl(const CheckCtx& ctx, int kind, Str name);
Node* recordOfName(const CheckCtx& ctx, Str name);
bool placingCast(const CheckCtx& ctx, Str name);
bool isItemName(const CheckCtx& ctx, Str name);
bool isSingleVehicle(const CheckCtx& ctx, Str name);
const char* kindPhrase(int kind);  // "an item", "a creature", ...

// The two messages every lookup may end with.
void undeclaredErr(const Node* node, const char* what, Str name);
void seriesSubscriptErr(const Node* node, Str name, long long members);

// An item, a vehicle that is not a series, a person or a creature.
bool isPlaceableThing(const CheckCtx& ctx, Str name);
// A name reference where one item, creature or person (N_ITEM, N_ENEMY, N_NPC) is
// expected: a member form goes to the subscript check and its subscript is checked, a
// plain name to the name check; a reference with a kind argument is not looked up.
void checkThingRef(CheckCtx& ctx, Node* node, int kind);
// equip/unequip/equipped of a named item that is neither a weapon nor armor.
void checkEquippable(CheckCtx& ctx, const Node* node);

void needEnemy(CheckCtx& ctx, Node* node);
void needNpc(CheckCtx& ctx, Node* node);
void needItem(CheckCtx& ctx, Node* node);
void checkEnemyIndex(CheckCtx& ctx, Node* node);
void checkNpcIndex(CheckCtx& ctx, Node* node);
void checkItemIndex(CheckCtx& ctx, Node* node);
void checkSeriesIndex(CheckCtx& ctx, Node* node);
void checkGroupIndex(CheckCtx& ctx, Node* node, Str name);
void checkIndex(CheckCtx& ctx, Node* node, Node* second, bool writing);
void needFlag(CheckCtx& ctx, Node* node);
int hullRoomErr(CheckCtx& ctx, Node* node, Str name);

// Walking code (refs.cpp).
void checkBlock(CheckCtx& ctx, Node* block);
void checkStmtList(CheckCtx& ctx, NodeList& stmts);
void checkNpc(CheckCtx& ctx, Node* npc);

// Statements (stmts.cpp).
void checkStmt(CheckCtx& ctx, Node* stmt);

// Expressions (exprs.cpp).
void checkExpr(CheckCtx& ctx, Node* node);
// True when the node names one of an item's or a creature's own numbers.
bool checkProp(CheckCtx& ctx, Node* node, bool writing = false);
bool resolveField(CheckCtx& ctx, Node* node, Str field, Node* value);
void checkPlaceRef(CheckCtx& ctx, Node* node, Str place, bool checkDyn = true);
void checkRoomRef(CheckCtx& ctx, Node* node, Str place, bool checkDyn = true);
void checkCastPlace(CheckCtx& ctx, Node* node, Str place, bool forPeople, bool checkDyn = true);
void needProc(CheckCtx& ctx, Node* call);
void checkSize(CheckCtx& ctx, Node* node);
bool propOfKind(CheckCtx& ctx, Node* node, bool isItem);
bool certainlyText(const Node* node);
bool nodeReturnsAValue(const Node* node);
bool endsWith(Str word, Str suffix);
// The members of an enum and the fields of a record, through the lookups of the passes
// (enumMemberIn, recordFieldIndex).
Node* enumMember(CheckCtx& ctx, const Node* en, Str name);
int recordField(CheckCtx& ctx, const Node* record, Str field);
