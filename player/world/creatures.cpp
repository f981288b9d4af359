// Creatures' live numbers: rolling them, and the game's writes to their hit points.
#include <cmath>

#include "player/runtime/runtime.h"
#include "player/world/engine.h"
#include "player/world/internal.h"

EnemyState* enemyInst(int32_t enemy) {
    // Null without a world or for an invalid id.
    if (!W || !validEnemy(enemy)) return nullptr;
    return &W->enemies[static_cast<size_t>(enemy)];
}

void rollEnemy(int32_t enemy) {
    EnemyState* s = enemyInst(enemy);
    if (!s) return;
    const Enemy& e = enemyAt(enemy);
    // Rounded to the nearest whole number and at least 1: 2.4 gives 2, 0.3 gives 1. Current and
    // maximum start equal.
    double hp = std::floor(evalNum(e.hp) + 0.5);
    if (!(hp >= 1)) hp = 1;
    s->hp = s->maxHp = hp;
    s->title = e.title ? evalText(e.title) : std::string();
    s->hasTitle = true;
    s->attack = evalNum(e.attack);
    s->defense = evalNum(e.defense);
}

void setEnemyHp(int32_t enemy, double x) {
    EnemyState* s = enemyInst(enemy);
    if (!s) return;
    bool wasAlive = s->hp > 0;
    // Clamped to 0 through maxHp. The defeat block runs only when a living creature reaches 0.
    s->hp = x > s->maxHp ? s->maxHp : x > 0 ? x : 0;
    if (wasAlive && !(s->hp > 0)) execBlock(enemyAt(enemy).onDefeat);
}

void setEnemyMaxHp(int32_t enemy, double x) {
    EnemyState* s = enemyInst(enemy);
    if (!s) return;
    // The maximum is at least 1, and current hit points are lowered to fit.
    s->maxHp = x > 1 ? x : 1;
    if (s->hp > s->maxHp) s->hp = s->maxHp;
}
