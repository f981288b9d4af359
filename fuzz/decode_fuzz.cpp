// libFuzzer target: arbitrary bytes through the player's bytecode reader, and then through
// the script runtime. Every input must either load (and be released) or be refused with a
// message; a game that loads is linked and every verb, proc, event block and expression in
// it is run under a small step budget, with its output dropped. Nothing may crash, hang,
// leak or read out of bounds.
//
// Inputs are taken as unscrambled file images and scrambled here before loading, so that
// the fuzzer's insertions, erasures and copies keep the bytes after them readable (on a
// scrambled image, every shifted byte would meet the wrong key byte). An input that is
// already scrambled (its first four bytes are the scrambled magic) is loaded as it is.
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/format.h"
#include "player/decode.h"
#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/world/world.h"

namespace {

bool isScrambled(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 4) return false;
    for (size_t i = 0; i < 4; i++)
        if (bytes[i] != (static_cast<uint8_t>(qfmt::MAGIC[i]) ^ qfmt::QUELTA_XOR_KEY[i])) return false;
    return true;
}

// Each block and expression gets a fresh budget, small enough that a runaway loop ends
// quickly, large enough to reach nested code.
void runBlock(const Block& b) {
    stepsReset();
    execBlock(b);
}

void evalAlone(const Expr* e) {
    if (!e) return;
    stepsReset();
    evalExpr(e);
}

void evalAll(const std::vector<Expr*>& exprs) {
    for (const Expr* e : exprs) evalAlone(e);
}

void runNpc(const Npc& n) {
    for (const Expr* e : {n.title, n.dialogue, n.examine}) evalAlone(e);
    evalAll(n.aliases);
    runBlock(n.onTalk);
    for (const Topic& t : n.topics) {
        evalAlone(t.when);
        runBlock(t.body);
    }
    runBlock(n.otherwise);
}

void runEnemy(const Enemy& e) {
    for (const Expr* x : {e.title, e.examine, e.hp, e.attack, e.defense, e.ambush, e.retaliates, e.hostile})
        evalAlone(x);
    evalAll(e.aliases);
    runBlock(e.onTurn);
    runBlock(e.onDefeat);
    runBlock(e.onAttack);
}

void runGame(Game& g) {
    for (const Stat& s : g.stats) evalAlone(s.label);
    runBlock(g.onDeath);
    runBlock(g.onTurn);
    for (const Scene& s : g.scenes) evalAll(s.lines);
    for (const Verb& v : g.verbs) {
        evalAlone(v.free);
        runBlock(v.body);
    }
    for (const Proc& p : g.procs) {
        // With as many arguments as it has parameters, and with none.
        std::vector<Value> args(p.params.items.size(), vnum(1));
        stepsReset();
        callProcWith(p.name ? p.name : "", args.data(), static_cast<int>(args.size()));
        stepsReset();
        runProcWith(p.name ? p.name : "", nullptr, 0);
    }
    for (const Region& r : g.regions) {
        runBlock(r.onEnter);
        runBlock(r.onExit);
        runBlock(r.onTurn);
    }
    for (const Vehicle& v : g.vehicles) {
        for (const Expr* e : {v.title, v.description, v.examine, v.boardsIf, v.boardsElse, v.movesIf, v.movesElse,
                              v.reachesOutIf, v.reachesOutElse, v.sealedIf, v.bareIf})
            evalAlone(e);
        for (const CondText& w : v.whenTexts) {
            evalAlone(w.cond);
            evalAlone(w.text);
        }
        evalAll(v.aliases);
        evalAll(v.disembarkWords);
        evalAll(v.steerWords);
        for (const Block* b : {&v.onEnter, &v.onExit, &v.onTurn, &v.onArrive}) runBlock(*b);
    }
    for (const Room& r : g.rooms) {
        for (const Expr* e : {r.title, r.description, r.darkIf, r.seesOutIf, r.reachesOutIf, r.reachesOutElse})
            evalAlone(e);
        for (const CondText& w : r.whenTexts) {
            evalAlone(w.cond);
            evalAlone(w.text);
        }
        for (const Exit& x : r.exits) {
            for (const Expr* e : {x.targetArg, x.guard, x.targetIndex, x.refusal}) evalAlone(e);
            runBlock(x.refusalBlock);
            runBlock(x.goBlock);
        }
        for (const Block* b : {&r.onEnter, &r.onExit, &r.onTurn, &r.onAnswer}) runBlock(*b);
    }
    for (const Item& it : g.items) {
        for (const Expr* e : {it.title, it.examine, it.text, it.opensIf, it.damage, it.defense, it.uses, it.empty,
                              it.count, it.plural, it.opensElse, it.takesIf, it.takesElse, it.dropsIf,
                              it.dropsElse, it.equipsIf, it.equipsElse, it.unequipsIf, it.unequipsElse})
            evalAlone(e);
        evalAll(it.aliases);
        for (const Block* b : {&it.onTake, &it.onDrop, &it.onUse, &it.onOpen, &it.onClose, &it.onRead,
                               &it.onSearch, &it.onTurn, &it.onEquip, &it.onUnequip})
            runBlock(*b);
    }
    for (const Npc* n : g.npcs)
        if (n) runNpc(*n);
    for (const Enemy* e : g.enemies)
        if (e) runEnemy(*e);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    if (!isScrambled(bytes)) qfmt::scramble(bytes.data(), bytes.size());
    // The two format-number refusals end the run; keep the fuzzer on files it reads.
    if (bytes.size() > 4) bytes[4] = static_cast<uint8_t>(qfmt::FORMAT_VERSION ^ qfmt::QUELTA_XOR_KEY[4]);
    Game* game = nullptr;
    try {
        game = decodeGameOrNull(bytes.data(), bytes.size());
    } catch (const PlayerExit&) {
    }
    if (!game) return 0;
    g_stepLimit = 3000;
    g_valueByteLimit = 8u << 20;
    outDiscard(true);
    G = game;
    linkGame(*game);
    worldInit(game);
    runGame(*game);
    worldFree();
    outDiscard(false);
    gameFree(game);
    g_stepLimit = STEP_LIMIT;
    return 0;
}
