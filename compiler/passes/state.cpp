#include "compiler/passes/internal.h"

PassesState& passesState() {
    static PassesState s;
    return s;
}

void passesForgetLookups() {
    passesState().lists.clear();
    passesState().members.clear();
}

void passesReset() { passesState() = PassesState(); }
