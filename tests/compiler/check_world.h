// A small game that the checker's unit tests write their code against.
#pragma once

#include "check_tree.h"

namespace ct {

// Declarations on lines 1 to 30; tests put their own code on line 100 and after.
inline void world(Game& g) {
    // The declaration lines here are the lines check() reports for problems with these names, so
    // tests can match on them.
    g.add(decl(N_ITEM, 1, "lamp"));
    Node* sword = g.add(decl(N_ITEM, 2, "sword"));
    sword->D().weapon = true;
    g.add(decl(N_ENEMY, 3, "wolf"));
    g.add(decl(N_NPC, 4, "guard"));
    g.add(decl(N_ROOM, 5, "hall"));
    Node* quiz = g.add(decl(N_QUESTION, 6, "quiz"));
    quiz->D().onAnswer = block({});
    g.add(decl(N_VEHICLE, 7, "ferry"));
    // wolves is a series of 3 enemies; crowd and ships below are series of 2 NPCs and 3 vehicles.
    g.add(series(N_ENEMY, 8, "wolves", 3));
    Node* luck = g.add(decl(N_STAT, 9, "luck"));
    luck->D().hasMax = true;
    g.add(decl(N_STAT, 10, "grit"));
    // Flag shapes in order: scalar, length 5, 3 by 4, growing, and growing two-dimensional with
    // its stored cols forced to 0.
    g.add(flag(11, "n"));
    g.add(flag(12, "row", 5));
    g.add(flag(13, "grid", 3, 4));
    g.add(flag(14, "seen", -1, 0, true));
    g.add(flag(15, "tbl", -1, 1, true));
    g.add(proc(16, "p", {op1(N_RETURN, num(1), 16)}, {"x"}));
    g.add(proc(17, "q", {}));
    g.add(enumDecl(18, "dir", {"north", "south"}));
    g.add(record(19, "stats", {{"hp", num(10)}, {"name", str("x")}, {"tags", node_new(N_LIST)}}));
    // hero is a scalar flag and party an array of 4, both holding the stats record.
    Node* hero = g.add(flag(20, "hero"));
    hero->ofRecord() = "stats";
    Node* party = g.add(flag(21, "party", 4));
    party->ofRecord() = "stats";
    g.add(decl(N_SCENE, 22, "opening"));
    g.add(decl(N_REGION, 23, "west"));
    g.add(group(24, "coins", {{"lamp", 24}, {"sword", 24}}));
    g.add(series(N_NPC, 25, "crowd", 2));
    g.add(series(N_VEHICLE, 26, "ships", 3));
    // These rooms are declared under the exact strings shown; car's entry names car.seat by the
    // same string.
    g.add(decl(N_ROOM, 27, "ships#0.deck"));
    Node* car = g.add(decl(N_VEHICLE, 28, "car"));
    car->D().entry = "car.seat";
    g.add(decl(N_ROOM, 29, "car.seat"));
}

}  // namespace ct
