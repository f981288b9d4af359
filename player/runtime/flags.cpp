// Flags in play: the name index, one and two subscripts with their runtime errors,
// growing flags, the character of a text by subscript, and the once-per-place reporter.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "player/runtime/internal.h"

namespace {

// The name index, valid for the flag array it was built for.
const FlagState* g_fBase = nullptr;
// SIZE_MAX matches no real size, so while it is set the next lookup always rebuilds, even for an
// empty store whose data() may equal the null g_fBase.
size_t g_fSize = SIZE_MAX;
// Keys are views of the flags' own name texts, not copies, so the index is only good while those
// texts live; flagIndexForget drops them.
std::unordered_map<std::string_view, int32_t> g_byName;
// Flag position by symbol number, -1 where no flag has that symbol; when names repeat, the first
// flag of a symbol wins.
std::vector<int32_t> g_symFlag;

void rebuild() {
    g_byName.clear();
    g_symFlag.assign(symCount(), -1);
    const FlagStore& flags = W->flags;
    for (size_t i = 0; i < flags.size(); i++) {
        std::string_view name = flags[i].name ? flags[i].name : "";
        g_byName.emplace(name, static_cast<int32_t>(i));
        int32_t sym = symOf(name);
        if (sym >= 0) {
            // symCount() sized the table, but the table grows here if symOf gives a larger number.
            if (static_cast<size_t>(sym) >= g_symFlag.size()) g_symFlag.resize(static_cast<size_t>(sym) + 1, -1);
            if (g_symFlag[static_cast<size_t>(sym)] < 0) g_symFlag[static_cast<size_t>(sym)] = static_cast<int32_t>(i);
        }
    }
    // Records the array this index describes; fresh compares against it to notice a reallocation
    // or a replaced store.
    g_fBase = flags.data();
    g_fSize = flags.size();
}

inline void fresh() {
    // A reorder in place keeps data() and size(), so this check cannot see it; such changes must
    // go through flagIndexInvalidate.
    if (W->flags.data() != g_fBase || W->flags.size() != g_fSize) rebuild();
}

// Said-once memory: the place's address and the message text.
std::unordered_set<std::string> g_said;

std::string_view flagName(const FlagState& f) { return f.name ? f.name : ""; }

}  // namespace

void flagIndexInvalidate() {
    g_fBase = nullptr;
    g_fSize = SIZE_MAX;
}

// Besides marking the index stale, empties both tables, so no view into names that may be freed is
// kept.
void flagIndexForget() {
    flagIndexInvalidate();
    g_byName.clear();
    g_symFlag.clear();
}

int32_t flagOfSym(int32_t sym) {
    if (!W || sym < 0) return -1;
    fresh();
    // A symbol past the table's end has no flag and gives -1.
    return static_cast<size_t>(sym) < g_symFlag.size() ? g_symFlag[static_cast<size_t>(sym)] : -1;
}

int32_t flagIndexOf(std::string_view name) {
    if (!W) return -1;
    fresh();
    auto it = g_byName.find(name);
    return it == g_byName.end() ? -1 : it->second;
}

// The name pointer is stored and viewed by the index as is, so its text must outlive the flag.
void flagCreate(const char* name, Value v) {
    FlagState f;
    f.name = name;
    f.slotCount = 1;
    f.slots.push_back(std::move(v));
    // Brings the index up to date for the existing flags first; the append below then only adds
    // one entry.
    fresh();
    W->flags.push_back(std::move(f));
    // The positions did not change: extend the index instead of rebuilding it.
    int32_t i = static_cast<int32_t>(W->flags.size() - 1);
    std::string_view key = name;
    g_byName.emplace(key, i);
    int32_t sym = symOf(key);
    if (sym >= 0) {
        if (static_cast<size_t>(sym) >= g_symFlag.size()) g_symFlag.resize(static_cast<size_t>(sym) + 1, -1);
        if (g_symFlag[static_cast<size_t>(sym)] < 0) g_symFlag[static_cast<size_t>(sym)] = i;
    }
    // push_back may have moved the array; re-recording base and size keeps the next fresh from
    // rebuilding for nothing.
    g_fBase = W->flags.data();
    g_fSize = W->flags.size();
}

void nameError(std::string_view kind, std::string_view name) {
    // %.*s prints the views without needing a terminating zero.
    outLine("(runtime error: no %.*s is called \"%.*s\".)", static_cast<int>(kind.size()), kind.data(),
            static_cast<int>(name.size()), name.data());
}

Value* flagSlotAtIx(int32_t fi, std::string_view name, double x, const void* place) {
    if (fi < 0) {
        nameError("flag", name);
        return nullptr;
    }
    FlagState& f = W->flags[static_cast<size_t>(fi)];
    std::string nm(flagName(f));
    // Truncates toward zero: 2.7 reads slot 2, and -0.5 becomes -0.0, which passes i >= 0 and
    // reads slot 0.
    double i = std::trunc(x);
    if (f.columns > 0) {
        outOnceAt(place, "(runtime error: %s has %d rows of %d, so [%s] names nothing without a second subscript.)",
                  nm.c_str(), f.slotCount / f.columns, f.columns, numToString(i).c_str());
        return nullptr;
    }
    // Both bounds are checked, so a slot count larger than the array still cannot read past it;
    // NaN fails every comparison and falls to the error.
    if (i >= 0 && i < f.slotCount && i < static_cast<double>(f.slots.size())) return &f.slots[static_cast<size_t>(i)];
    // A flag with fewer than two slots gets the "no slots" wording.
    if (f.slotCount < 2)
        outOnceAt(place, "(runtime error: %s has no slots, so [%s] names nothing.)", nm.c_str(), numToString(i).c_str());
    else
        outOnceAt(place, "(runtime error: %s has slots 0 to %d, so [%s] names nothing.)", nm.c_str(), f.slotCount - 1,
                  numToString(i).c_str());
    return nullptr;
}

Value* flagGridAtIx(int32_t fi, std::string_view name, double x, double y, const void* place) {
    if (fi < 0) {
        nameError("flag", name);
        return nullptr;
    }
    FlagState& f = W->flags[static_cast<size_t>(fi)];
    std::string nm(flagName(f));
    // Rows come from integer division: 6 slots in 3 columns give rows 0 to 1, and [1][2] is at
    // 1*3+2 = 5.
    int32_t r = toInt32(x), c = toInt32(y);
    if (f.columns <= 0) {
        outOnceAt(place, "(runtime error: %s has %d slots in one row, so [%ld][%ld] names nothing.)", nm.c_str(),
                  f.slotCount, static_cast<long>(r), static_cast<long>(c));
        return nullptr;
    }
    int32_t rows = f.slotCount / f.columns;
    if (r >= 0 && r < rows && c >= 0 && c < f.columns) {
        size_t at = static_cast<size_t>(r) * static_cast<size_t>(f.columns) + static_cast<size_t>(c);
        if (at < f.slots.size()) return &f.slots[at];
    }
    outOnceAt(place, "(runtime error: %s has rows 0 to %d and columns 0 to %d, so [%ld][%ld] names nothing.)",
              nm.c_str(), rows - 1, f.columns - 1, static_cast<long>(r), static_cast<long>(c));
    return nullptr;
}

Value* flagSlotAt(std::string_view name, double x, const void* place) {
    return flagSlotAtIx(flagIndexOf(name), name, x, place);
}

Value* flagGridAt(std::string_view name, double x, double y, const void* place) {
    return flagGridAtIx(flagIndexOf(name), name, x, y, place);
}

// A local of that name hides the flag; an unknown name gives null with no message.
Value* flagSlot(std::string_view name) {
    if (Value* l = findLocal(symOf(name), false)) return l;
    int32_t fi = flagIndexOf(name);
    if (fi < 0) return nullptr;
    FlagState& f = W->flags[static_cast<size_t>(fi)];
    // A flag with no slots gets one default value, so a bare name always has a slot to read or
    // write.
    if (f.slots.empty()) f.slots.resize(1);
    return &f.slots[0];
}

void growFlag(std::string_view name) {
    int32_t fi = flagIndexOf(name);
    if (fi < 0) {
        nameError("flag", name);
        return;
    }
    FlagState& f = W->flags[static_cast<size_t>(fi)];
    std::string nm(flagName(f));
    if (f.shape != 3 && f.shape != 4) {
        outLine("(runtime error: %s was declared with a length, so it cannot be grown.)", nm.c_str());
        return;
    }
    // A list initial value counts its list size toward the limit, at least 1 per slot.
    int64_t perSlot = f.initial.isList() ? std::max<int64_t>(static_cast<int64_t>(f.initial.listSize()), 1) : 1;
    if (f.shape == 3) {
        int64_t n = std::max(f.slotCount, 0);
        // Example: with a plain initial value and n = 250000, n >= MAX_FLAG_VALUES_GROWN and the
        // flag stays as it is.
        if (f.initial.isList() ? (n + 1) * perSlot > MAX_FLAG_VALUES_GROWN : n >= MAX_FLAG_VALUES_GROWN) {
            if (perSlot < 2)
                outLine("(runtime error: %s has %d slots, which is as many as a flag may have.)", nm.c_str(),
                        MAX_FLAG_VALUES_GROWN);
            else
                outLine("(runtime error: %s holds %d slots of %d, which is as many values as a flag may have (%d).)",
                        nm.c_str(), static_cast<int>(n), static_cast<int>(perSlot), MAX_FLAG_VALUES_GROWN);
            return;
        }
        // Makes slots.size() equal the slot count before the append, so the new slot lands at
        // position n.
        f.slots.resize(static_cast<size_t>(n));
        f.slots.push_back(f.initial);
        f.slotCount = static_cast<int32_t>(n + 1);
        return;
    }
    int64_t s = std::max(f.columns, 0);
    // A growing table stays square: s by s becomes s+1 by s+1, e.g. 2×2 to 3×3.
    int64_t side = s + 1;
    if (side * side * perSlot > MAX_FLAG_VALUES_GROWN) {
        outLine("(runtime error: %s has %d rows of %d, which is as many slots as a flag may have.)", nm.c_str(),
                static_cast<int>(s), static_cast<int>(s));
        return;
    }
    std::vector<Value> grown;
    grown.reserve(static_cast<size_t>(side * side));
    for (int64_t r = 0; r < side; r++) {
        for (int64_t c = 0; c < side; c++) {
            // Old cell (r, c) sat at r*s+c; it moves to r*side+c, and the new last row and column
            // take the initial value.
            size_t old = static_cast<size_t>(r * s + c);
            if (r < s && c < s && old < f.slots.size())
                grown.push_back(std::move(f.slots[old]));
            else
                grown.push_back(f.initial);
        }
    }
    f.slots = std::move(grown);
    f.slotCount = static_cast<int32_t>(side * side);
    f.columns = static_cast<int32_t>(side);
}

int32_t flagShapeNow(std::string_view name) {
    int32_t fi = flagIndexOf(name);
    if (fi < 0) {
        nameError("flag", name);
        return 0;
    }
    const FlagState& f = W->flags[static_cast<size_t>(fi)];
    // A growing table reports its side, anything else its slot count; an unknown name gives 0
    // after the message.
    return f.shape == 4 ? f.columns : f.slotCount;
}

Value charOfValue(const Value& v, int64_t index, std::string_view label, const void* place) {
    std::string lb(label);
    if (v.isNum() || v.isBool()) {
        outOnceAt(place, "(runtime error: %s holds one value, so [%ld] names nothing in it.)", lb.c_str(),
                  static_cast<long>(index));
        return Value();
    }
    std::string owned;
    std::string_view text;
    if (v.isStr()) {
        text = v.str();
    } else {
        owned = valueToString(v);
        text = owned;
    }
    int64_t count = 0;
    size_t start = 0, end = 0;
    bool found = false;
    for (size_t i = 0; i < text.size(); i++) {
        // Skips UTF-8 continuation bytes (10xxxxxx), so count is in characters: in "héllo", index
        // 1 starts at byte 1 and ends at byte 3.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (found && count == index + 1) {
            end = i;
            break;
        }
        if (count == index) {
            found = true;
            start = i;
            end = text.size();
        }
        count++;
    }
    // A negative index never equals count, so found stays false and the loop counts every
    // character for the message.
    if (found && index >= 0) {
        // Count the rest only when the character was found, to stop at its end.
        return vstr(text.substr(start, end - start));
    }
    outOnceAt(place, "(runtime error: %s is %ld character%s long, so [%ld] names nothing.)", lb.c_str(),
              static_cast<long>(count), count == 1 ? "" : "s", static_cast<long>(index));
    return vstr("");
}

void outOnceAt(const void* place, const char* format, ...) {
    char buf[512];
    va_list ap;
    va_start(ap, format);
    // Longer messages are cut to fit the 512-byte buffer.
    int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (n < 0) return;
    // With no place the message prints every time.
    if (!place) {
        outRaw(buf);
        return;
    }
    // The key is the pointer's bytes followed by the text, so one place prints each distinct text
    // once.
    std::string key(reinterpret_cast<const char*>(&place), sizeof place);
    key += buf;
    if (!g_said.insert(std::move(key)).second) return;
    outRaw(buf);
}

// After this, every message prints again at its first place.
void saidForget() { g_said.clear(); }
