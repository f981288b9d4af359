// Vehicles and their hulls: vehicles parked inline in a room are lifted to the top level,
// the rooms of a hull get the names "vehicle.room", and then follow their vehicle at the
// top level.

#include "compiler/passes/internal.h"

void placeVehicles(Node* program) {
    if (!program) return;
    NodeList out;
    out.reserve(program->items.size());
    for (Node* d : program->items) {
        out.push_back(d);
        if (!d || d->kind != N_ROOM || !d->decl()) continue;
        for (Node* v : d->decl()->vehicles) {
            if (!v) continue;
            v->D().parkedIn = d->name;
            out.push_back(v);
        }
        d->decl()->vehicles.clear();
    }
    program->items = std::move(out);
}

namespace {

void scopeOneHull(Node* vehicle) {
    if (!vehicle || !vehicle->decl() || vehicle->decl()->rooms.empty() || vehicle->name.empty()) return;
    Decl& d = *vehicle->decl();
    // The members of a series carry the rooms, each named after its own member.
    if (vehicle->shaped) {
        d.rooms.clear();
        d.entry = Str();
        return;
    }
    RenameSet set;
    for (Node* r : d.rooms)
        if (r && !r->name.empty()) set.add(REN_PLACES, r->name, keepf("%s.%s", cstr(vehicle->name), cstr(r->name)));
    if (!d.entry.empty()) {
        Str to = set.find(REN_PLACES, d.entry);
        if (to.data()) d.entry = to;
    }
    for (Node* r : d.rooms) {
        if (!r) continue;
        sDecl(set, r);
        if (!r->name.empty()) r->name = set.find(REN_PLACES, r->name);
    }
}

}  // namespace

void scopeHullRooms(Node* program) {
    if (!program) return;
    for (Node* d : program->items) {
        if (!d) continue;
        if (d->kind == N_VEHICLE) {
            scopeOneHull(d);
        } else if (d->kind == N_ROOM && d->decl()) {
            for (Node* v : d->decl()->vehicles) scopeOneHull(v);
        }
    }
}

void hoistVehicleRooms(Node* program) {
    if (!program) return;
    NodeList out;
    out.reserve(program->items.size());
    for (Node* d : program->items) {
        out.push_back(d);
        if (!d || d->kind != N_VEHICLE || !d->decl() || d->decl()->rooms.empty()) continue;
        Decl& v = *d->decl();
        if (v.entry.empty()) {
            for (Node* r : v.rooms) {
                if (!r) continue;
                v.entry = r->name;
                break;
            }
        }
        for (Node* r : v.rooms) {
            if (!r) continue;
            r->D().hullOf = d->name;
            out.push_back(r);
        }
        v.rooms.clear();
    }
    program->items = std::move(out);
}
