// The live flag store: the game's global variables with their slots, rows and columns.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "player/runtime/value.h"

// One flag in play. Slot (r, c) of a table is slots[r * columns + c]. Every access checks
// the position against both slotCount and slots.size(), so a flag read from a crafted file
// or a save (a slot count that is not rows times columns, an empty slot array) is safe.
struct FlagState {
    // Shared with the loaded game, or with ownedName for a flag made from a save file.
    const char* name = nullptr;
    int32_t slotCount = 0;
    int32_t columns = 0;         // 0 for one row; the column count of a table
    int32_t shape = 0;           // 0 scalar, 1 fixed row, 2 fixed table, 3 growing row, 4 growing table
    Value initial;
    std::vector<Value> slots;    // a flag without slots keeps one spare 0 that its bare name reads
    std::unique_ptr<char[]> ownedName;
};

using FlagStore = std::vector<FlagState>;

// Most values a growing flag may hold.
inline constexpr int32_t MAX_FLAG_VALUES_GROWN = 250000;

// Forgets the flag name index; the world calls it whenever it replaces or reorders
// W->flags (initialisation, restoring a save).
void flagIndexInvalidate();
