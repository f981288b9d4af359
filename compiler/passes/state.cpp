// The passes' process-wide state: the lookups they share and the local names waiting to
// be handed to the diagnostics.
#include <algorithm>

#include "compiler/passes/internal.h"

PassesState& passesState() {
    static PassesState s;
    return s;
}

void passesForgetLookups() {
    passesState().lists.clear();
    passesState().members.clear();
}

// Messages swap each mangled name for the written one, pair by pair in the order they were
// handed over, and a shorter mangled name can be the start of a longer one ("a@x" of
// "a@xy"). So the names of all files are handed over together, longest first, once every
// file is read: before then no message can mention a name of another file.
void passesRegisterLocals() {
    auto& pending = passesState().pendingLocals;
    std::stable_sort(pending.begin(), pending.end(),
                     [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [mangled, written] : pending) diagLocalName(mangled, written);
    pending.clear();
}

void passesReset() { passesState() = PassesState(); }
