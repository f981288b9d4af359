// Applying a rename set to declarations, statements and expressions. Used by the
// local-name pass (one file's `local` names) and the hull-room pass (one vehicle's rooms).
//
// The mangled form of a name is the same whatever its category ("%s@%s" for local names),
// so a construct that may name several kinds of thing is renamed when its name is one
// of those kinds; which kind it is stays the checker's business.

#include <initializer_list>

#include "compiler/passes/internal.h"

namespace {

// Two pieces of a name, kept as one. The pieces may be views into the middle of a longer
// name, which are not NUL-terminated where they end.
Str joined(Str head, Str tail) {
    std::string s(head);
    s += tail;
    return keep(s);
}

class Renamer {
public:
    explicit Renamer(const RenameSet& renames) : set(renames) {}

private:
    const RenameSet& set;

    // Parameters and `let` locals in scope: inside their reach a plain name means them,
    // not a flag of the same name.
    std::unordered_map<Str, int> shadowCount_;
    std::vector<Str> shadows_;

    bool shadowed(Str name) const {
        auto it = shadowCount_.find(name);
        return it != shadowCount_.end() && it->second > 0;
    }
    void shadow(Str name) {
        if (name.empty()) return;
        shadows_.push_back(name);
        shadowCount_[name]++;
    }
    // A parameter or `let` binds its name; one named like a stat takes the stat's new name
    // instead, since a stat is never shadowed (the checker refuses the binding).
    void bind(KeptStr& name) {
        Str stat = set.find(REN_STATS, name);
        if (stat.data())
            name = stat;
        else
            shadow(name);
    }
    void unshadowTo(size_t mark) {
        while (shadows_.size() > mark) {
            shadowCount_[shadows_.back()]--;
            shadows_.pop_back();
        }
    }

    // A statement list is a scope: a `let` is seen by the statements after it.
    void statements(const NodeList& stmts) {
        size_t mark = shadows_.size();
        for (Node* s : stmts) {
            walk(s);
            if (s && s->kind == N_LET) bind(s->name);
        }
        unshadowTo(mark);
    }

    // A value name. A subscripted one means a flag with slots first, as the checker
    // reads it; anything else means a parameter or local first.
    void ridValue(KeptStr& slot, bool subscripted) {
        if (subscripted && set.find(REN_SHAPED_FLAGS, slot).data()) {
            rid(slot, {REN_SHAPED_FLAGS});
            return;
        }
        if (!shadowed(slot)) rid(slot, {REN_VALUES});
    }

    // Rewrite `slot` by the first category (in order) whose table holds it.
    void rid(KeptStr& slot, std::initializer_list<int> categories) {
        if (slot.empty()) return;
        for (int c : categories) {
            Str to = set.find(c, slot);
            if (to.data()) {
                slot = to;
                return;
            }
        }
    }

    // A vehicle name, possibly a series member ("car#2"): the base name follows the
    // vehicles table and the member suffix is kept.
    Str vehicleName(Str name) {
        Str to = set.find(REN_VEHICLES, name);
        if (to.data()) return to;
        size_t hash = name.find('#');
        if (hash == Str::npos || hash == 0) return Str();
        to = set.find(REN_VEHICLES, name.substr(0, hash));
        if (!to.data()) return Str();
        return joined(to, name.substr(hash));
    }

    // A place name. In the local pass a room of a hull ("ship.deck", "ship#1.deck")
    // follows its vehicle when the vehicle was renamed.
    void ridPlace(KeptStr& slot) {
        if (slot.empty()) return;
        Str to = set.find(REN_PLACES, slot);
        if (to.data()) {
            slot = to;
            return;
        }
        if (!set.local) return;
        size_t dot = slot.find('.');
        if (dot == Str::npos || dot == 0) return;
        Str vehicle = vehicleName(slot.substr(0, dot));
        if (vehicle.data()) slot = joined(vehicle, slot.substr(dot));
    }

    // The name of a name reference: when the thing is named by a run-time value, `name`
    // holds the keyword (item, npc, ...) and is left alone.
    void ridRef(Node* n, std::initializer_list<int> categories) {
        if (!n->dynName()) rid(n->name, categories);
    }
    void ridPlaceRef(Node* n) {
        if (!n->dynPlace() && n->place().data()) ridPlace(n->x().place);
    }

    void list(const NodeList& nodes) {
        for (Node* n : nodes) walk(n);
    }

    // Expressions, statements and blocks.
    void walk(Node* n) {
        if (!n) return;
        walk(n->dynName());
        walk(n->dynPlace());
        walk(n->placeIndex());
        switch (n->kind) {
        case N_NAME:
            ridValue(n->name, false);
            break;
        case N_ROWSCOLS:
            rid(n->name, {REN_VALUES});
            break;
        case N_SUBSCRIPT:
            ridValue(n->name, true);
            walk(n->a);
            walk(n->b);
            break;
        case N_HAS:
        case N_HERE:
        case N_ISOPEN:
        case N_NOUN_IS:
        case N_OTHER_IS:
        case N_COUNT:
        case N_COUNT_HERE:
            ridRef(n, {REN_ITEMS});
            walk(n->b);
            break;
        case N_MEANS:
            ridRef(n, {REN_ITEMS, REN_NPCS, REN_ENEMIES});
            walk(n->b);
            break;
        case N_ALIVE:
        case N_EHP:
        case N_NOUN_IS_ENEMY:
        case N_OTHER_IS_ENEMY:
            ridRef(n, {REN_ENEMIES});
            walk(n->b);
            break;
        case N_NOUN_IS_NPC:
        case N_OTHER_IS_NPC:
        case N_NPCHERE:
            ridRef(n, {REN_NPCS});
            walk(n->b);
            break;
        case N_NPCIN:
            ridRef(n, {REN_NPCS});
            ridPlaceRef(n);
            walk(n->b);
            break;
        case N_ROOMOF:
        case N_IS_HERE:
            ridRef(n, {REN_ITEMS, REN_NPCS, REN_ENEMIES, REN_VEHICLES});
            walk(n->b);
            break;
        case N_FIELD:
            // A flag holding a record has fields (unless a parameter or local of that
            // name holds one); a vehicle names its hull rooms this way.
            if (shadowed(n->name))
                ridRef(n, {REN_ITEMS, REN_ENEMIES, REN_VEHICLES});
            else
                ridRef(n, {REN_ITEMS, REN_ENEMIES, REN_RECORD_FLAGS, REN_VEHICLES});
            walk(n->b);
            break;
        case N_SIZE:
            // size(group(e)) keeps its inner expression as written.
            rid(n->name, {REN_ITEMS, REN_NPCS, REN_ENEMIES, REN_PLACES, REN_VALUES});
            break;
        case N_CALL:
            rid(n->name, {REN_PROCS});
            list(n->items);
            break;
        case N_EXITCOUNT:
        case N_EXITNAME:
        case N_EXITTO:
        case N_EXITOPEN:
        case N_REGIONOF:
        case N_ITEMCOUNT:
        case N_ITEMNAME:
        case N_NPCCOUNT:
        case N_NPCNAME:
        case N_ENEMYCOUNT:
        case N_ENEMYNAME:
            ridPlaceRef(n);
            walk(n->a);
            break;
        case N_ONEOF:
            list(n->items);
            break;
        case N_LIST:
            // List literals keep their names as written.
            break;
        case N_BINOP:
            // aboard(v) was parsed into playervehicle == "v".
            if (set.local && n->op == "==" && n->a && n->a->kind == N_NAME && !n->a->dynName() &&
                n->a->name == "playervehicle" && n->b && n->b->kind == N_STRING) {
                Str to = vehicleName(n->b->text);
                if (to.data()) n->b->text = to;
            }
            walk(n->a);
            walk(n->b);
            break;
        case N_BLOCK:
            walk(n->a);
            statements(n->items);
            break;
        case N_REPEAT:
        case N_WHILE:
            walk(n->a);
            walk(n->b);
            break;
        case N_IF:
            walk(n->a);
            walk(n->b);
            walk(n->c());
            break;
        case N_REMOVE_ALL:
        case N_OPEN_EXIT:
            ridPlaceRef(n);
            break;
        case N_GOTO:
            if (!n->dynPlace()) ridPlace(n->name);
            break;
        case N_SET:
            ridValue(n->name, n->b != nullptr);
            walk(n->a);
            walk(n->b);
            walk(n->c());
            list(n->items);
            break;
        case N_SET_FLAGREF:
            walk(n->a);
            walk(n->b);
            walk(n->c());
            walk(n->d());
            list(n->items);
            break;
        case N_SET_FIELD:
            if (shadowed(n->name))
                ridRef(n, {REN_ITEMS, REN_ENEMIES});
            else
                ridRef(n, {REN_ITEMS, REN_ENEMIES, REN_RECORD_FLAGS});
            walk(n->b);
            walk(n->a);
            list(n->items);
            break;
        case N_GROW:
        case N_SHUFFLE:
            rid(n->name, {REN_VALUES});
            break;
        case N_SORT:
            rid(n->name, {REN_VALUES});
            if (n->place().data()) rid(n->x().place, {REN_VALUES});
            break;
        case N_DO:
            rid(n->name, {REN_PROCS});
            list(n->items);
            break;
        case N_PLAY:
            rid(n->name, {REN_SCENES});
            break;
        case N_SPAWN:
        case N_REMOVE:
            // The destination of spawn and remove keeps its place name as written.
            ridRef(n, {REN_ITEMS, REN_NPCS, REN_ENEMIES, REN_VEHICLES});
            walk(n->b);
            break;
        case N_MOVE:
            ridRef(n, {REN_ITEMS, REN_NPCS, REN_ENEMIES, REN_VEHICLES});
            ridPlaceRef(n);
            walk(n->b);
            break;
        case N_PROVOKE:
            ridRef(n, {REN_ENEMIES});
            walk(n->b);
            break;
        case N_EQUIP:
        case N_UNEQUIP:
            ridRef(n, {REN_ITEMS});
            walk(n->b);
            break;
        case N_SET_COUNT:
        case N_SET_COUNT_HERE:
            ridRef(n, {REN_ITEMS});
            walk(n->a);
            walk(n->b);
            break;
        case N_CLOSE_EXIT:
            break;
        default:
            // Everything else (among them roomtitle, maxehp, equipped, member_here, board,
            // set ehp and set maxehp, whose names stay as written) only has operands.
            walk(n->a);
            walk(n->b);
            walk(n->c());
            walk(n->d());
            break;
        }
    }

    void lengths(Node* d) {
        walk(d->length());
        walk(d->columns());
    }

    void npc(Node* n) {
        if (!n) return;
        lengths(n);
        if (!n->decl()) return;
        Decl& d = *n->decl();
        walk(d.title());
        walk(d.dialogue());
        walk(d.examine());
        list(d.aliases());
        walk(d.onTalk());
        for (Node* t : d.topics()) walk(t);
        walk(d.otherwise());
    }

    void enemy(Node* n) {
        if (!n) return;
        lengths(n);
        if (!n->decl()) return;
        Decl& d = *n->decl();
        walk(d.title());
        walk(d.examine());
        list(d.aliases());
        walk(d.ambush());
        walk(d.retaliates());
        walk(d.hostile());
        walk(d.hp());
        walk(d.attack());
        walk(d.defense());
        walk(d.onDefeat());
        walk(d.onAttack());
        walk(d.onTurn());
    }

    void names(StrList& names, std::initializer_list<int> categories) {
        for (KeptStr& s : names) rid(s, categories);
    }

    void descriptions(Decl& d) {
        walk(d.title());
        walk(d.description());
        for (Node* w : d.whenTexts()) {
            if (!w) continue;
            walk(w->a);
            walk(w->b);
        }
    }

    void room(Node* n) {
        for (Node* e : n->items) {
            if (!e) continue;
            walk(e->dynPlace());
            walk(e->placeIndex());
            ridPlaceRef(e);
            walk(e->a);
            walk(e->c());
            walk(e->b);
            walk(e->d());
        }
        if (!n->decl()) return;
        Decl& d = *n->decl();
        names(d.itemNames(), {REN_ITEMS});
        names(d.npcNames(), {REN_NPCS});
        descriptions(d);
        walk(d.darkIf());
        walk(d.seesOutIf());
        walk(d.reachesOutIf());
        walk(d.reachesOutElse());
        for (Node* p : d.npcs()) npc(p);
        for (Node* e : d.enemies()) enemy(e);
        walk(d.onEnter());
        walk(d.onExit());
        walk(d.onTurn());
    }

    // A top-level vehicle. Its hull rooms, examine:, steer: words, aliases, and the
    // people and creatures in it keep their names as written.
    void vehicle(Node* n) {
        lengths(n);
        if (!n->decl()) return;
        Decl& d = *n->decl();
        names(d.itemNames(), {REN_ITEMS});
        descriptions(d);
        walk(d.boardsIf());
        walk(d.boardsElse());
        walk(d.movesIf());
        walk(d.movesElse());
        walk(d.reachesOutIf());
        walk(d.reachesOutElse());
        walk(d.sealedIf());
        walk(d.bareIf());
        list(d.disembarkWords());
        walk(d.onEnter());
        walk(d.onExit());
        walk(d.onTurn());
        walk(d.onArrive());
    }

    // An item's equip and unequip blocks, its four guards, uses: and empty: keep their
    // names as written.
    void item(Node* n) {
        if (!n->decl()) return;
        Decl& d = *n->decl();
        names(d.contents(), {REN_ITEMS});
        walk(d.title());
        walk(d.count());
        walk(d.plural());
        walk(d.damage());
        walk(d.defense());
        walk(d.opensIf());
        walk(d.opensElse());
        list(d.aliases());
        walk(d.examine());
        walk(d.text());
        walk(d.onTake());
        walk(d.onDrop());
        walk(d.onUse());
        walk(d.onOpen());
        walk(d.onClose());
        walk(d.onRead());
        walk(d.onSearch());
        walk(d.onTurn());
    }

public:
    void decl(Node* n) {
        if (!n) return;
        switch (n->kind) {
        case N_START:
            ridPlace(n->name);
            break;
        case N_INTRO:
            rid(n->name, {REN_SCENES});
            break;
        case N_FLAG:
            lengths(n);
            walk(n->a);
            break;
        case N_ON_DEATH:
        case N_ON_TURN:
            statements(n->items);
            break;
        case N_PROC: {
            size_t mark = shadows_.size();
            if (n->decl())
                for (KeptStr& p : n->decl()->params()) bind(p);
            statements(n->items);
            unshadowTo(mark);
            break;
        }
        case N_SCENE:
            list(n->items);
            break;
        case N_VERB:
            if (n->decl()) walk(n->decl()->free());
            statements(n->items);
            break;
        case N_GROUP:
            for (Node* m : n->items)
                if (m) rid(m->name, {REN_ITEMS, REN_NPCS, REN_ENEMIES, REN_PLACES});
            break;
        case N_REGION:
            for (Node* m : n->items)
                if (m) ridPlace(m->name);
            if (n->decl()) {
                walk(n->decl()->onEnter());
                walk(n->decl()->onExit());
                walk(n->decl()->onTurn());
            }
            break;
        case N_ITEM:
            item(n);
            break;
        case N_NPC:
            npc(n);
            break;
        case N_ENEMY:
            enemy(n);
            break;
        case N_ROOM:
            room(n);
            break;
        case N_VEHICLE:
            vehicle(n);
            break;
        default:
            // Questions, the player, stats, status, records, enums and the one-line
            // settings keep their names as written.
            break;
        }
    }
};

}  // namespace

void sDecl(const RenameSet& set, Node* decl) { Renamer(set).decl(decl); }
