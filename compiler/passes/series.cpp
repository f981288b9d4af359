// Series expansion: a person, creature or vehicle declared with a length n is followed in
// the declaration list by its n members, each a copy with `member` replaced by its number.

#include "compiler/passes/internal.h"

namespace {

// People and creatures are refused above this many by the checker; expanding them
// first would only spend memory on a game that cannot compile.
constexpr long long kCastSeriesMax = 100;
// Vehicle series have no limit in the checks; this keeps a typo from exhausting memory.
constexpr long long kVehicleSeriesMax = 10000;
// A vehicle can carry a whole hull of rooms, so its copies are also limited by size: the
// nodes made by copying vehicle series, all series of the game together.
constexpr long long kVehicleCopyNodesMax = 500000;

// How many nodes a copy of the declaration makes (every node cloneWalk copies).
long long treeSize(const Node* root) {
    long long count = 0;
    std::vector<const Node*> stack{root};
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        count++;
        forEachChild(n, [&](const Node* c) { stack.push_back(c); });
    }
    return count;
}

}  // namespace

Str seriesMemberName(Str name, long long n) { return keepf("%s#%lld", cstr(name), n); }

void expandSeries(Node* program) {
    if (!program) return;
    NodeList out;
    out.reserve(program->items.size());
    long long vehicleCopyNodes = 0;
    for (Node* d : program->items) {
        out.push_back(d);
        if (!d || !d->shaped || d->len() < 1) continue;
        if (d->kind == N_NPC || d->kind == N_ENEMY) {
            if (d->len() > kCastSeriesMax) continue;
        } else if (d->kind == N_VEHICLE) {
            if (d->len() > kVehicleSeriesMax) {
                diagAt(d->file, d->line, "vehicle series \"%s\" asks for %lld; a vehicle series has at most %lld members",
                       d->name, d->len(), kVehicleSeriesMax);
                continue;
            }
            long long nodes = d->len() * treeSize(d);
            if (nodes > kVehicleCopyNodesMax - vehicleCopyNodes) {
                diagAt(d->file, d->line,
                       "vehicle series \"%s\" asks for %lld copies of a vehicle this big, more than the vehicle series "
                       "of one game may come to together (%lld parts of code and text) — fewer members, or less inside "
                       "each",
                       d->name, d->len(), kVehicleCopyNodesMax);
                continue;
            }
            vehicleCopyNodes += nodes;
        } else {
            continue;
        }
        for (long long k = 0; k < d->len(); k++) {
            Node* m = cloneWalk(d, true, static_cast<double>(k));
            m->name = seriesMemberName(d->name, k);
            m->shaped = false;
            m->folded = false;
            m->len() = 0;
            out.push_back(m);
        }
    }
    program->items = std::move(out);
}
