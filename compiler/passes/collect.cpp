// The collected game: a summary of the checked program for the checker and the emitter.

#include "compiler/passes/internal.h"

CollectedGame collectGame(Node* program) {
    CollectedGame g;
    // The default is set before the null check, so even a null program yields a title.
    g.title = "Untitled Game";
    if (!program) return g;
    // Declarations are read in program order. A later title, start, player, onDeath, onTurn, seed,
    // intro or status replaces an earlier one, and the lists keep their order.
    for (Node* d : program->items) {
        if (!d) continue;
        switch (d->kind) {
        case N_TITLE:
            g.title = d->text;
            break;
        case N_START:
            g.start = d->name;
            break;
        case N_FLAG:
            g.flags.push_back(d);
            break;
        case N_ROOM:
        case N_QUESTION:
            g.places.push_back(d);
            break;
        case N_ITEM:
            g.items.push_back(d);
            break;
        // A series declaration stands for its members, which follow it.
        case N_NPC:
            // Declarations with shaped set are left out of npcs, enemies and vehicles.
            if (!d->shaped) g.npcs.push_back(d);
            break;
        case N_ENEMY:
            if (!d->shaped) g.enemies.push_back(d);
            break;
        case N_VEHICLE:
            if (!d->shaped) g.vehicles.push_back(d);
            break;
        case N_STAT:
            g.stats.push_back(d);
            break;
        case N_SCENE:
            g.scenes.push_back(d);
            break;
        case N_VERB:
            g.verbs.push_back(d);
            break;
        case N_PROC:
            g.procs.push_back(d);
            break;
        case N_REGION:
            g.regions.push_back(d);
            break;
        case N_PLAYER:
            g.player = d;
            break;
        case N_ON_DEATH:
            g.onDeath = d;
            break;
        case N_ON_TURN:
            g.onTurn = d;
            break;
        case N_SEED:
            g.hasSeed = true;
            g.seed = d->number;
            break;
        case N_INTRO:
            g.intro = d->name;
            break;
        case N_STATUS: {
            // The parser writes a mask of six bits.
            int mask = d->number >= 0 && d->number < 64 ? static_cast<int>(d->number) : 0;
            g.statusMask = mask;
            g.hideHp = mask & 1;
            g.hideAttack = mask & 2;
            g.hideDefense = mask & 4;
            g.hideScore = mask & 8;
            g.hideEquipped = mask & 16;
            g.hideTurns = mask & 32;
            break;
        }
        default:
            break;
        }
    }
    return g;
}
