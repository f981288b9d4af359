// The world statements: each resolves its references and places, then calls the world
// engine's operation.
#include "player/runtime/internal.h"

using namespace qfmt;

namespace {

// Every world statement hands control to the engine, which may end the story or enter a
// question: the running block looks at the engine's flags before its next statement.
inline bool enter() {
    engineMayStop();
    return spend1();
}

// The where-byte of a where-clause: 0 here, 1 inventory, 2 a named place, 3 vehicle.
int whereOf(const Stmt* s) {
    if (!s->notInventory) return 1;
    if (s->inVehicle) return 3;
    return s->place ? 2 : 0;
}

// -1 when no world is loaded.
int32_t currentRoom() { return W ? W->currentRoom : -1; }

// A member expression picks the thing out of the group bound to the statement's symbol; otherwise
// refPlain resolves the symbol or the computed argument, restricted to the given kind.
Things memberOrPlain(const Stmt* s, const Expr* member, RefKind kind) {
    if (member) return refMember(groupOfSym(s->sym), s->name, member);
    return refPlain(s->sym, s->arg, kind);
}

// A named place as the engine takes it; none when the computed name named nothing.
bool namedPlace(const Stmt* s, PlaceRef& out) {
    // placeOf combines the compiled place symbol and the computed place argument; only its room is
    // used.
    PlaceName p = placeOf(s->sym2, s->placeArg, false);
    if (!p.ok) return false;
    out = PlaceRef::room(p.room);
    return true;
}

void exSpawn(const Stmt* s) {
    if (!enter()) return;
    Things t = memberOrPlain(s, s->kind == S_SPAWN_M ? s->nth : nullptr, RK_THING);
    if (!t) return;
    int where = whereOf(s);
    PlaceRef place;
    // Where 2 needs the named place to resolve, and where 3 needs hereOrHull to give a place; here
    // and inventory both start from the current room.
    if (where == 2) {
        if (!namedPlace(s, place)) return;
    } else if (where == 3) {
        place = hereOrHull();
        if (!place) return;
    } else {
        place = PlaceRef::room(currentRoom());
    }
    if (t.npc >= 0) {
        moveNpc(t.npc, place);
    } else if (t.vehicle >= 0) {
        // A vehicle is parked only when the place is a room; any other place leaves it where it
        // is.
        if (place.kind == PlaceRef::ROOM) parkVehicle(t.vehicle, place.index);
    } else if (t.enemy >= 0) {
        moveEnemy(t.enemy, place);
        rollEnemy(t.enemy);
    } else if (t.item >= 0) {
        // Items go to the inventory (-1) for where 1; otherwise they are placed only when the
        // place is a room.
        if (where == 1)
            placeItemAt(t.item, -1);
        else if (place.kind == PlaceRef::ROOM)
            placeItemAt(t.item, place.index);
    }
}

void exRemove(const Stmt* s) {
    if (!enter()) return;
    Things t = memberOrPlain(s, s->kind == S_REMOVE_M ? s->nth : nullptr, RK_THING);
    if (!t) return;
    int where = whereOf(s);
    PlaceRef from;
    if (where == 2 && !namedPlace(s, from)) return;
    // A nonzero mode removes every piece of the item instead of one.
    bool all = s->mode != 0;
    if (t.vehicle >= 0) {
        // A vehicle is unparked wherever it is; the where-clause does not apply to it.
        unparkVehicle(t.vehicle);
    } else if (t.npc >= 0) {
        removeFromCast(from, false, t.npc);
    } else if (t.enemy >= 0) {
        if (where == 2) {
            removeFromCast(from, true, t.enemy);
        } else if (where == 3) {
            PlaceRef v = hereOrHull();
            if (v) removeFromCast(v, true, t.enemy);
        } else {
            // With no place named, the enemy is removed from the current room and, when the player
            // is inside a vehicle, from that vehicle as well.
            removeFromCast(PlaceRef::room(currentRoom()), true, t.enemy);
            if (W && W->inVehicle >= 0) removeFromCast(PlaceRef::vehicle(W->inVehicle), true, t.enemy);
        }
    } else if (t.item >= 0) {
        if (where == 1)
            removeItemAt(AT_INVENTORY, -1, t.item, all);
        else
            removeItemAt(AT_ROOM, where == 2 ? from.index : currentRoom(), t.item, all);
    }
}

void exRemoveAll(const Stmt* s) {
    if (!enter()) return;
    int where = whereOf(s);
    if (where == 1) {
        removeAllItemsAt(AT_INVENTORY, -1);
        return;
    }
    PlaceRef from;
    if (where == 2 && !namedPlace(s, from)) return;
    removeAllItemsAt(AT_ROOM, where == 2 ? from.index : currentRoom());
}

void exMove(const Stmt* s) {
    if (!enter()) return;
    Things t = memberOrPlain(s, s->kind == S_MOVE_M ? s->nth : nullptr, RK_THING);
    if (!t) return;
    // A move reads its where-byte from moveWhere; a named place overrides it, and where 0 starts
    // from the current room.
    int where = s->moveWhere;
    PlaceRef place;
    if (s->place && s->place[0]) {
        if (!namedPlace(s, place)) return;
    } else if (where == 0) {
        place = PlaceRef::room(currentRoom());
    }
    // Items go to the inventory for where 1, otherwise into a room: the current one for where 0,
    // or else the named place's room.
    if (t.item >= 0) {
        if (where == 1)
            moveItemTo(t.item, false, -1);
        else
            moveItemTo(t.item, true, where == 0 ? currentRoom() : place.index);
        return;
    }
    // The vehicle place is looked up only for things other than items.
    if (where == 3) {
        place = hereOrHull();
        if (!place) return;
    }
    if (t.vehicle >= 0) {
        if (place.kind == PlaceRef::ROOM) {
            parkVehicle(t.vehicle, place.index);
            vehicleCarried(t.vehicle);
        }
    } else if (t.enemy >= 0) {
        moveEnemy(t.enemy, place);
    } else {
        moveNpc(t.npc, place);
    }
}

void exGoto(const Stmt* s) {
    if (!enter()) return;
    int32_t target = -1;
    // The target room comes from one of three sources: a member of a group, where the group is
    // named at run time or compiled in; a computed place name; or the room bound to the
    // statement's symbol.
    if (s->nth) {
        int32_t group;
        std::string groupName;
        if (s->placeArg) {
            groupName = evalString(s->placeArg);
            group = groupIndexOf(groupName);
        } else {
            groupName = s->name ? s->name : "";
            group = groupOfSym(s->sym);
        }
        Things t = refMember(group, groupName.c_str(), s->nth);
        if (!t) return;
        target = t.room;
    } else if (s->placeArg) {
        Things t = refPlain(-1, s->placeArg, RK_ROOM);
        if (!t) return;
        target = t.room;
    } else {
        target = thingsOfSym(s->sym).room;
    }
    if (target < 0 || !W) return;
    g_gotoInAnswer = true;
    int32_t v = playerVehicle();
    // In a vehicle without rooms of its own, the vehicle itself travels, except to a question room
    // or to the room it is already in, where the player moves directly.
    if (v >= 0 && !vehicleHasRooms(v) && !G->rooms[static_cast<size_t>(target)].isQuestion &&
        target != W->currentRoom) {
        vehicleGoesTo(v, target);
        return;
    }
    moveTo(target, false, false);
}

void exOpenExit(const Stmt* s) {
    if (!enter()) return;
    PlaceName p = placeOf(s->sym2, s->placeArg, false);
    if (!p.ok) return;
    exitOpen(currentRoom(), s->name ? s->name : "", p.room);
}

void exCloseExit(const Stmt* s) {
    if (enter()) exitClose(currentRoom(), s->name ? s->name : "");
}

void exFinish(const Stmt* s) {
    if (enter()) finishGame(evalString(s->value));
}

void exHeal(const Stmt* s) {
    if (enter()) healPlayer(evalNumber(s->value));
}

void exHurt(const Stmt* s) {
    if (enter()) hurtPlayer(evalNumber(s->value));
}

void exPlay(const Stmt* s) {
    if (enter()) playScene(s->name ? s->name : "");
}

void exPass(const Stmt* s) {
    // With no value, one turn passes.
    if (enter()) passTurns(s->value ? evalNumber(s->value) : 1);
}

void exHelp(const Stmt* s) {
    if (enter()) helpSetShown(evalString(s->value), s->mode == 1);
}

void exProvoke(const Stmt* s) {
    if (!enter()) return;
    Things t = memberOrPlain(s, s->kind == S_PROVOKE_M ? s->nth : nullptr, RK_ENEMY);
    if (t && t.enemy >= 0) provokeEnemy(t.enemy);
}

int64_t wholeOf(double x) { return toInt64(std::trunc(x)); }

void exSetEnemy(const Stmt* s) {
    if (!enter()) return;
    // The _M kinds take their member expression from index1.
    bool member = s->kind == S_SET_EHP_M || s->kind == S_SET_MAXEHP_M;
    Things t = memberOrPlain(s, member ? s->index1 : nullptr, RK_ENEMY);
    if (!t) return;
    double n = evalNumber(s->value);
    // The value is evaluated before checking that the thing is an enemy, so its side effects
    // happen either way.
    if (t.enemy < 0) return;
    if (s->kind == S_SET_EHP || s->kind == S_SET_EHP_M)
        setEnemyHp(t.enemy, n);
    else
        setEnemyMaxHp(t.enemy, n);
}

void exSetCount(const Stmt* s) {
    if (!enter()) return;
    bool member = s->kind == S_SET_COUNT_M || s->kind == S_SET_COUNT_HERE_M;
    Things t = memberOrPlain(s, member ? s->index1 : nullptr, RK_ITEM);
    if (!t) return;
    // The count is truncated toward zero: 2.7 sets 2 and -1.5 sets -1.
    int64_t n = wholeOf(evalNumber(s->value));
    if (t.item < 0) return;
    // The plain kinds set the item's count with countSet; the HERE kinds set its count in the
    // current room.
    if (s->kind == S_SET_COUNT || s->kind == S_SET_COUNT_M)
        countSet(t.item, n);
    else
        countSetAt(AT_ROOM, currentRoom(), t.item, n);
}

void exSetField(const Stmt* s) {
    if (!enter()) return;
    Things t;
    if (s->index1) {
        t = refMember(groupOfSym(s->sym), s->name, s->index1);
    } else {
        // A statement named "enemy" resolves an enemy; every other name resolves an item.
        RefKind kind = s->name && std::string_view(s->name) == "enemy" ? RK_ENEMY : RK_ITEM;
        t = refPlain(s->sym, s->arg, kind);
    }
    if (!t) return;
    double n = evalNumber(s->value);
    std::string_view f = s->prop ? s->prop : "";
    if (t.item >= 0) {
        // For items, count and uses are stored as whole numbers; any other field name is set as a
        // numeric property.
        if (f == "count")
            countSet(t.item, wholeOf(n));
        else if (f == "uses")
            itemUsesSet(t.item, wholeOf(n));
        else
            itemPropSet(t.item, f, n);
        return;
    }
    if (t.enemy >= 0) {
        if (f == "hp") {
            setEnemyHp(t.enemy, n);
        } else if (f == "maxhp") {
            setEnemyMaxHp(t.enemy, n);
        } else if (EnemyState* st = enemyInst(t.enemy)) {
            if (f == "attack")
                st->attack = n;
            else
                st->defense = n;
        }
    }
}

void exEquip(const Stmt* s) {
    if (!enter()) return;
    Things t = memberOrPlain(s, s->nth, RK_ITEM);
    // S_EQUIP equips the item and S_UNEQUIP unequips it.
    if (t && t.item >= 0) equipItem(t.item, s->kind == S_EQUIP);
}

void exBoard(const Stmt* s) {
    if (!enter()) return;
    Things t = memberOrPlain(s, s->kind == S_BOARD_M ? s->index1 : nullptr, RK_VEHICLE);
    if (t && t.vehicle >= 0) boardVehicle(t.vehicle);
}

void exDisembark(const Stmt*) {
    // Leaving happens only when the player is in a vehicle.
    if (enter() && W && W->inVehicle >= 0) leaveVehicle();
}

}  // namespace

// Returns null for kinds that are not world statements, and stmtHandler then matches them itself.
ExFn worldStmtHandler(int kind) {
    switch (kind) {
    case S_SPAWN:
    case S_SPAWN_M: return exSpawn;
    case S_REMOVE:
    case S_REMOVE_M: return exRemove;
    case S_REMOVE_ALL: return exRemoveAll;
    case S_MOVE:
    case S_MOVE_M: return exMove;
    case S_GOTO: return exGoto;
    case S_OPEN_EXIT: return exOpenExit;
    case S_CLOSE_EXIT: return exCloseExit;
    case S_FINISH: return exFinish;
    case S_HEAL: return exHeal;
    case S_HURT: return exHurt;
    case S_PLAY: return exPlay;
    case S_PASS: return exPass;
    case S_HELP: return exHelp;
    case S_PROVOKE:
    case S_PROVOKE_M: return exProvoke;
    case S_SET_EHP:
    case S_SET_EHP_M:
    case S_SET_MAXEHP:
    case S_SET_MAXEHP_M: return exSetEnemy;
    case S_SET_COUNT:
    case S_SET_COUNT_M:
    case S_SET_COUNT_HERE:
    case S_SET_COUNT_HERE_M: return exSetCount;
    case S_SET_FIELD: return exSetField;
    case S_EQUIP:
    case S_UNEQUIP: return exEquip;
    case S_BOARD:
    case S_BOARD_M: return exBoard;
    case S_DISEMBARK: return exDisembark;
    default: return nullptr;
    }
}
