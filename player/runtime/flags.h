// The live flag store: the game's global variables with their slots, rows and columns.
#pragma once

#include <cstdint>
#include <vector>

#include "player/runtime/value.h"

// One flag in play. Slot (r, c) of a table is slots[r * columns + c].
struct FlagState {
    const char* name = nullptr;  // shared with the loaded game (or owned by the store for flags made while playing)
    int32_t slotCount = 0;
    int32_t columns = 0;         // 0 for one row; the column count of a table
    int32_t shape = 0;           // 0 scalar, 1 fixed row, 2 fixed table, 3 growing row, 4 growing table
    Value initial;
    std::vector<Value> slots;    // never empty: a flag without slots keeps one spare 0
};

using FlagStore = std::vector<FlagState>;
