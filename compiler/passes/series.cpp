// Series expansion: a person, creature or vehicle declared with a length n is followed in
// the declaration list by its n members, each a copy with `member` replaced by its number.

#include "compiler/passes/internal.h"

namespace {

// People and creatures are refused above this many by the checker; expanding them
// first would only spend memory on a game that cannot compile.
constexpr long long kCastSeriesMax = 100;
// Vehicle series have no limit in the checks; this keeps a typo from exhausting memory.
constexpr long long kVehicleSeriesMax = 10000;

}  // namespace

Str seriesMemberName(Str name, long long n) { return keepf("%s#%lld", cstr(name), n); }

void expandSeries(Node* program) {
    if (!program) return;
    NodeList out;
    out.reserve(program->items.size());
    for (Node* d : program->items) {
        out.push_back(d);
        if (!d || !d->shaped || d->len < 1) continue;
        if (d->kind == N_NPC || d->kind == N_ENEMY) {
            if (d->len > kCastSeriesMax) continue;
        } else if (d->kind == N_VEHICLE) {
            if (d->len > kVehicleSeriesMax) {
                diagAt(d->file, d->line, "vehicle series \"%s\" asks for %lld; a vehicle series has at most %lld members",
                       d->name, d->len, kVehicleSeriesMax);
                continue;
            }
        } else {
            continue;
        }
        for (long long k = 0; k < d->len; k++) {
            Node* m = cloneWalk(d, true, static_cast<double>(k));
            m->name = seriesMemberName(d->name, k);
            m->shaped = false;
            m->folded = false;
            m->len = 0;
            out.push_back(m);
        }
    }
    program->items = std::move(out);
}
