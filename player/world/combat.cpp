// Combat and equipment: the live numbers of creatures, ATTACK and the blows of both
// sides, ambushes, EQUIP and UNEQUIP, and the game's writes to the player's numbers.
#include <cmath>

#include "player/driver/output.h"
#include "player/runtime/runtime.h"
#include "player/world/engine.h"
#include "player/world/internal.h"
#include "player/world/verbs.h"

// Name of whoever struck last: the creature's name (empty when it has none) set by enemyStrikes,
// or "player" set by v_attack; both set it before running the target's "on attack" block, so that
// block can read it through attackerName.
std::string g_attacker;
// Damage of the latest computed blow, stored before the checks that may still cancel it.
double g_damage = 0;
// Nesting depth of enemyStrikes, kept by StrikeGuard; blocks run inside a strike can provoke
// further strikes.
int g_strikeDepth = 0;

namespace {

// enemyStrikes refuses when the depth is already above 15, so at most 16 strikes can be nested;
// the 17th sees a depth of 16 and stops.
constexpr int kStrikeLimit = 15;

// No bounds check: callers validate the index first.
EnemyState& stateOf(int32_t enemy) { return W->enemies[static_cast<size_t>(enemy)]; }

// The damage of one blow: the difference rounded half up, never below 1.
double blowDamage(double attack, double defense) {
    // Example: attack 5, defense 3.4 gives floor(2.1) = 2; attack 3, defense 5 gives floor(-1.5) =
    // -2, raised to 1. A NaN difference also fails d >= 1 and becomes 1.
    double d = std::floor(attack - defense + 0.5);
    return d >= 1 ? d : 1;
}

// Scope guard, so every return from enemyStrikes, early or late, gives the depth back.
struct StrikeGuard {
    StrikeGuard() { g_strikeDepth++; }
    ~StrikeGuard() { g_strikeDepth--; }
};

// A guard written on an item: absent means allowed.
bool guardAllows(const Expr* guard) { return !guard || evalTruth(guard); }

// Prints the item's own refusal text when it has one, otherwise the built-in sentence.
void sayRefusal(const Expr* text, const char* fallback) {
    if (text) outText(text);
    else outRaw(fallback);
}

}  // namespace

// ---- Creature state -------------------------------------------------------------------------

EnemyState* enemyInst(int32_t enemy) {
    // Null when no world is loaded or the index is out of range; every setter below relies on this
    // check.
    if (!W || !validEnemy(enemy)) return nullptr;
    return &W->enemies[static_cast<size_t>(enemy)];
}

// Evaluates the creature's expressions once and stores the results. Hit points are rounded half up
// (2.5 becomes 3), and the creature starts at full health.
void rollEnemy(int32_t enemy) {
    EnemyState* s = enemyInst(enemy);
    if (!s) return;
    const Enemy& e = enemyAt(enemy);
    double hp = std::floor(evalNum(e.hp) + 0.5);
    // The negated test also catches NaN, so hit points are never below 1.
    if (!(hp >= 1)) hp = 1;
    s->hp = s->maxHp = hp;
    s->title = e.title ? evalText(e.title) : std::string();
    // Marked as having a title even when the expression is absent and the title is empty.
    s->hasTitle = true;
    s->attack = evalNum(e.attack);
    s->defense = evalNum(e.defense);
}

// Clamps to [0, maxHp] and ignores NaN. "On defeat" runs only when the creature goes from alive to
// not alive, so setting 0 on a dead creature runs nothing.
void setEnemyHp(int32_t enemy, double x) {
    EnemyState* s = enemyInst(enemy);
    if (!s || std::isnan(x)) return;
    bool wasAlive = s->hp > 0;
    s->hp = x < 0 ? 0 : (x > s->maxHp ? s->maxHp : x);
    if (wasAlive && !(s->hp > 0) && enemyAt(enemy).onDefeat.present) execBlock(enemyAt(enemy).onDefeat);
}

// The maximum is at least 1, and current hit points drop to fit. Nothing here runs "on defeat".
void setEnemyMaxHp(int32_t enemy, double x) {
    EnemyState* s = enemyInst(enemy);
    if (!s || std::isnan(x)) return;
    s->maxHp = x > 1 ? x : 1;
    if (s->hp > s->maxHp) s->hp = s->maxHp;
}

// ---- Blows ----------------------------------------------------------------------------------

bool enemyStrikes(int32_t enemy, bool announce) {
    // True when the player is still standing or the "on attack" block refused the blow. False when
    // no blow landed (bad index, depth limit, game over, player moved) or the player died.
    if (!W || !validEnemy(enemy)) return false;
    if (g_strikeDepth > kStrikeLimit) {
        outRaw("(runtime error: a creature was provoked too many times over; stopping.)");
        return false;
    }
    StrikeGuard depth;
    // Recorded so that a block which moves the player cancels the blow.
    int32_t room = W->currentRoom;
    const Enemy& e = enemyAt(enemy);
    if (announce) {
        if (e.ambush) outText(e.ambush);
        else outLine("%s attacks you!", capPhrase(enemyName(enemy)).c_str());
    }
    // Cleared before the block runs so the block can set it to cancel this blow.
    g_refused = false;
    g_attacker = e.name ? e.name : "";
    if (e.onAttack.present) {
        execBlock(e.onAttack);
        if (g_refused) return true;
    }
    // Computed after the block, so any changes it makes to attack or defense count.
    double damage = blowDamage(stateOf(enemy).attack, playerDefense());
    g_damage = damage;
    if (W->finished || W->currentRoom != room) return false;
    W->hp -= damage;
    // The negated test also turns NaN into 0.
    if (!(W->hp >= 0)) W->hp = 0;
    outLine("%s hits you for %s damage. (%s/%s HP)", capPhrase(enemyName(enemy)).c_str(), numToString(damage).c_str(),
            numToString(W->hp).c_str(), numToString(W->maxHp).c_str());
    if (W->hp > 0) return true;
    // Skipped while a death is already in progress or the game has ended, so death is never
    // triggered twice.
    if (!W->finished && !g_inDeath) triggerDeath();
    return false;
}

// Only living creatures strike back, and they always announce themselves.
void provokeEnemy(int32_t enemy) {
    if (!W || W->finished) return;
    const EnemyState* s = enemyInst(enemy);
    if (s && s->hp > 0) enemyStrikes(enemy, true);
}

// Each hostile, living creature that castWithin(true) lists strikes in turn. The loop stops at the
// end of the game, after a strike returns false, or when a strike moves the player.
void runAmbushes() {
    if (!W) return;
    int32_t room = W->currentRoom;
    for (int32_t e : castWithin(true)) {
        if (W->finished) break;
        const Expr* hostile = enemyAt(e).hostile;
        if (!hostile || !evalTruth(hostile) || !(stateOf(e).hp > 0)) continue;
        if (!enemyStrikes(e, true) || W->currentRoom != room) break;
    }
}

// Order matters. The player must have attack above 0 before the "on attack" block runs, and a
// weapon use is spent only after the block has not refused.
void v_attack(std::string_view phrase) {
    if (!W) return;
    if (phrase.empty()) {
        outRaw("Attack what?");
        return;
    }
    int32_t e = resolveEnemy(phrase);
    if (e < 0) {
        outLine("There's no \"%.*s\" here to fight.", static_cast<int>(phrase.size()), phrase.data());
        return;
    }
    if (!(playerAttack() > 0)) {
        outLine("You have nothing to fight %s with.", theTitle(enemyName(e)).c_str());
        return;
    }
    const Enemy& enemy = enemyAt(e);
    g_attacker = "player";
    g_refused = false;
    if (enemy.onAttack.present) {
        execBlock(enemy.onAttack);
        if (g_refused) return;
    }
    if (W->finished) return;
    int32_t weapon = W->equippedWeapon;
    // Only weapons with a uses count spend one. With 1 left the count becomes 0 and the blow
    // lands; the next attack prints the empty text, or nothing, and no blow is dealt.
    if (validItem(weapon) && itemAt(weapon).uses) {
        int64_t left = itemUses(weapon);
        if (left <= 0) {
            if (itemAt(weapon).empty) outText(itemAt(weapon).empty);
            return;
        }
        itemUsesSet(weapon, left - 1);
    }
    double damage = blowDamage(playerAttack(), stateOf(e).defense);
    g_damage = damage;
    EnemyState& s = stateOf(e);
    // A creature that is already dead takes no blow and gets no message, though a use was spent
    // and g_damage was set.
    if (!(s.hp > 0)) return;
    s.hp -= damage;
    outLine("You hit %s for %s damage.", theTitle(enemyName(e)).c_str(), numToString(damage).c_str());
    // Hit points are clamped to 0 here and "on defeat" runs directly, not through setEnemyHp.
    if (!(s.hp > 0)) {
        s.hp = 0;
        outLine("You have defeated %s!", theTitle(enemyName(e)).c_str());
        if (enemy.onDefeat.present) execBlock(enemy.onDefeat);
    } else if (guardAllows(enemy.retaliates)) {
        enemyStrikes(e, false);
    }
}

// ---- Weapons and armor --------------------------------------------------------------------------

double itemDamage(int32_t item) {
    // A value written by itemPropSet wins over the item's expression; otherwise the expression is
    // evaluated on every call.
    if (!W || !validItem(item)) return 0;
    size_t i = static_cast<size_t>(item);
    if (W->damageOverridden[i]) return W->damageOverride[i];
    return itemAt(item).damage ? evalNum(itemAt(item).damage) : 0;
}

double itemDefense(int32_t item) {
    if (!W || !validItem(item)) return 0;
    size_t i = static_cast<size_t>(item);
    if (W->defenseOverridden[i]) return W->defenseOverride[i];
    return itemAt(item).defense ? evalNum(itemAt(item).defense) : 0;
}

// Any field name other than "damage" writes the defense override.
void itemPropSet(int32_t item, std::string_view field, double value) {
    if (!W || !validItem(item)) return;
    size_t i = static_cast<size_t>(item);
    if (field == "damage") {
        W->damageOverride[i] = value;
        W->damageOverridden[i] = 1;
    } else {
        W->defenseOverride[i] = value;
        W->defenseOverridden[i] = 1;
    }
}

// Sets the slots without checking guards, printing, or running hooks. An item that is both weapon
// and armor only ever uses the weapon slot here. Equipping requires carrying the item; unequipping
// clears the slot only if it holds this item.
void equipItem(int32_t item, bool on) {
    if (!W || !validItem(item)) return;
    const Item& it = itemAt(item);
    int32_t* slot = it.weapon ? &W->equippedWeapon : it.armor ? &W->equippedArmor : nullptr;
    if (!slot) return;
    if (on) {
        if (carrying(item)) *slot = item;
    } else if (*slot == item) {
        *slot = -1;
    }
}

void v_equip(std::string_view phrase) {
    if (!W) return;
    if (phrase.empty()) {
        outRaw("Equip what?");
        return;
    }
    // Only the inventory is searched, so items on the floor cannot be equipped.
    int32_t item = resolveIn(phrase, W->inventory.ids());
    if (item < 0) {
        if (g_ambiguous) reportAmbiguity();
        else outLine("You aren't carrying \"%.*s\".", static_cast<int>(phrase.size()), phrase.data());
        return;
    }
    const Item& it = itemAt(item);
    if (!it.weapon && !it.armor) {
        outLine("%s isn't something you can equip.", capPhrase(itemTitle(item)).c_str());
        return;
    }
    // The item it displaces. An item that is both weapon and armor goes to the weapon slot;
    // when that slot is free (or already holds it) it displaces the armor instead, which
    // then leaves its slot too, so that its "on unequip" never runs while it stays worn.
    int32_t* slot = it.weapon ? &W->equippedWeapon : &W->equippedArmor;
    // When the slot already holds this item nothing is displaced, and the item is equipped again:
    // it prints and runs "on equip" a second time.
    int32_t displaced = *slot != item ? *slot : -1;
    int32_t* displacedSlot = slot;
    if (it.weapon && it.armor && displaced < 0 && W->equippedArmor != item && W->equippedArmor >= 0) {
        displaced = W->equippedArmor;
        displacedSlot = &W->equippedArmor;
    }
    // Both guards are checked before any slot changes, so a refusal leaves the equipment as it
    // was.
    if (!guardAllows(it.equipsIf)) {
        sayRefusal(it.equipsElse, "You can't equip that.");
        return;
    }
    if (validItem(displaced) && !guardAllows(itemAt(displaced).unequipsIf)) {
        sayRefusal(itemAt(displaced).unequipsElse, "You can't unequip that.");
        return;
    }
    if (displacedSlot != slot) *displacedSlot = -1;
    *slot = item;
    if (it.weapon)
        outLine("You equip %s. (+%s attack)", theTitle(itemTitle(item)).c_str(), numToString(itemDamage(item)).c_str());
    else
        outLine("You equip %s. (+%s defense)", theTitle(itemTitle(item)).c_str(), numToString(itemDefense(item)).c_str());
    // The displaced item's hook runs after the message and before the new item's "on equip".
    if (validItem(displaced) && itemAt(displaced).onUnequip.present) execBlock(itemAt(displaced).onUnequip);
    if (it.onEquip.present) execBlock(it.onEquip);
}

void v_unequip(std::string_view phrase) {
    if (!W) return;
    if (phrase.empty()) {
        outRaw("Unequip what?");
        return;
    }
    // Only a tail of the phrase, after what articleLength measures; it is tried only when
    // something was actually cut off.
    std::string_view shortened = phrase.substr(articleLength(phrase));
    auto names = [&](int32_t item) {
        return validItem(item) && (matchesItem(item, phrase) || (shortened.size() < phrase.size() && matchesItem(item, shortened)));
    };
    // The weapon slot is checked first, so a phrase that names both equipped items unequips the
    // weapon.
    int32_t* slot = names(W->equippedWeapon) ? &W->equippedWeapon : names(W->equippedArmor) ? &W->equippedArmor : nullptr;
    if (!slot) {
        outLine("You don't have \"%.*s\" equipped.", static_cast<int>(phrase.size()), phrase.data());
        return;
    }
    int32_t item = *slot;
    const Item& it = itemAt(item);
    if (!guardAllows(it.unequipsIf)) {
        sayRefusal(it.unequipsElse, "You can't unequip that.");
        return;
    }
    // The message comes first, then the slot is cleared, and the hook runs last, once the item is
    // no longer worn.
    outLine("You unequip %s.", theTitle(itemTitle(item)).c_str());
    *slot = -1;
    if (it.onUnequip.present) execBlock(it.onUnequip);
}

// ---- The player's numbers -------------------------------------------------------------------------

void writePlayerStat(std::string_view name, double x) {
    // Values that are not finite are ignored. Any name that matches no stat and none of the three
    // named fields writes current hit points.
    if (!W || !std::isfinite(x)) return;
    bool isMax = false;
    int32_t stat = statIndex(name, &isMax);
    if (stat >= 0) {
        size_t s = static_cast<size_t>(stat);
        double& value = W->stats[s];
        double& max = W->statMaxes[s];
        if (isMax) {
            // A maximum is at least 1, and the current value is lowered to fit under it.
            max = x > 1 ? x : 1;
            if (value > max) value = max;
        } else {
            value = x < 0 ? 0 : x;
            // A maximum of 0 or less imposes no cap.
            if (max > 0 && value > max) value = max;
        }
    } else if (name == "score") {
        // Example: with maxScore 50, writing 60 stores 50; with maxScore 0 the score is uncapped.
        W->score = W->maxScore > 0 && x > W->maxScore ? W->maxScore : x;
    } else if (name == "maxscore") {
        W->maxScore = x;
        if (x > 0 && x < W->score) W->score = x;
    } else if (name == "maxhp") {
        W->maxHp = x > 1 ? x : 1;
        if (W->hp > W->maxHp) W->hp = W->maxHp;
    } else {
        // Example: with maxHp 10, writing 15 stores 10; writing -3 stores 0 and triggers death.
        W->hp = x < 0 ? 0 : (x < W->maxHp ? x : W->maxHp);
        if (W->hp <= 0 && !W->finished && !g_inDeath) triggerDeath();
    }
}

// What the game reads as "attacker".
std::string attackerName() { return g_attacker; }
