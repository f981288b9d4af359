// Shared by the passes' files: rename tables, the tree walker that applies them, and the
// module's process-wide state (file tags, lookup indexes).
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "compiler/diag.h"
#include "compiler/passes.h"

// Categories of renamed names. A construct that may name several kinds of thing looks
// its name up in each of them.
enum RenameCategory : int {
    REN_ITEMS,
    REN_PLACES,   // rooms and vehicles
    REN_NPCS,
    REN_ENEMIES,
    REN_SCENES,
    REN_PROCS,
    REN_VALUES,   // flags and stats
    // Narrower views, for constructs that can only mean one kind of place or value.
    REN_VEHICLES,      // the vehicles among the places
    REN_RECORD_FLAGS,  // the flags among the values that hold records
    REN_SHAPED_FLAGS,  // the flags among the values that have slots
    REN_STATS,         // the stats among the values
    REN_COUNT
};

// One table of (from, to) pairs per category; the first pair added for a name wins.
struct RenameSet {
    std::unordered_map<Str, Str> tables[REN_COUNT];
    // Set for the local-name pass: a hull room's name ("ship.deck") and the vehicle name
    // inside an aboard() test follow a renamed vehicle.
    bool local = false;

    void add(int category, Str from, Str to) { tables[category].emplace(from, to); }
    // The new name of `name` in that category, or an absent Str.
    Str find(int category, Str name) const {
        auto it = tables[category].find(name);
        return it == tables[category].end() ? Str() : it->second;
    }
};

// Apply a rename set to one declaration and everything inside it.
void sDecl(const RenameSet& set, Node* decl);

// Process-wide state of the module, reset by passesReset().
struct PassesState {
    // File tags of the local-name pass: tag -> display path of the file that used it.
    std::unordered_map<std::string, std::string> tags;
    // Local names (mangled, written) waiting to be handed to the diagnostics, and the
    // mangled names already handed over or waiting.
    std::vector<std::pair<Str, Str>> pendingLocals;
    std::unordered_set<std::string> registeredLocals;

    // Name index of one declaration list (records and enums), for recordIn / enumIn.
    struct ListIndex {
        Node* const* data = nullptr;
        size_t size = 0;
        std::unordered_map<Str, size_t> records, enums;  // first of each name
    };
    std::unordered_map<const NodeList*, ListIndex> lists;

    // Position of each member of one enum or field of one record, by name.
    struct MemberIndex {
        Node* const* data = nullptr;
        size_t size = 0;
        std::unordered_map<Str, size_t> pos;
    };
    std::unordered_map<const Node*, MemberIndex> members;
};
PassesState& passesState();

// Forget the lookup indexes (a new program is being compiled).
void passesForgetLookups();
// Hand the local names of every file read so far to the diagnostics.
void passesRegisterLocals();
// Index the members of an enum or the fields of a record (first of each name).
void passesIndexMembers(const Node* owner);

// Where a diagnostic about `node` goes: its own position, or the fallback's when the node
// was made without one.
inline Str posFile(const Node* node, const Node* fallback) {
    if (node && node->file.data()) return node->file;
    return fallback ? Str(fallback->file) : Str();
}
inline int posLine(const Node* node, const Node* fallback) {
    if (node && node->line) return node->line;
    return fallback ? fallback->line : 0;
}
