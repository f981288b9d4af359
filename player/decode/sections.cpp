// The game's sections, in file order, into the loaded records.
#include "player/decode/internal.h"

namespace qdecode {

using namespace qfmt;

namespace {

// A list of count × record, each read by readOne.
// minBytes is the least space one record takes in the file.
template <class T, class F> std::vector<T> r_records(Reader& r, size_t minBytes, F readOne) {
    uint64_t n = r_count(r);
    std::vector<T> v;
    reserveFor(r, v, n, minBytes);
    for (uint64_t i = 0; i < n; i++) {
        v.emplace_back();
        readOne(v.back());
    }
    return v;
}

StrVec r_names(Reader& r) {
    uint64_t n = r_count(r);
    StrVec v;
    reserveFor(r, v.items, n);
    for (uint64_t i = 0; i < n; i++) sv_push(v, r_pooled(r));
    return v;
}

// A statement list that the source always has (no present byte).
Block r_body(Reader& r) {
    Block b;
    b.present = 1;
    b.stmts = r_stmts(r);
    return b;
}

std::vector<CondText> r_whenTexts(Reader& r) {
    return r_records<CondText>(r, 2, [&](CondText& w) {
        w.cond = r_expr(r);
        w.text = r_expr(r);
    });
}

void r_itemNames(Reader& r, StrVec& names, std::vector<int>& counts) {
    uint64_t n = r_count(r);
    reserveFor(r, names.items, n);
    reserveFor(r, counts, n);
    for (uint64_t i = 0; i < n; i++) {
        sv_push(names, r_pooled(r));
        counts.push_back(static_cast<int>(r_count(r)));
    }
}

void r_enemy(Reader& r, Enemy& e) {
    e.name = r_pooled(r);
    e.title = r_expr(r);
    e.examine = r_expr(r);
    e.hp = r_expr(r);
    e.attack = r_expr(r);
    e.defense = r_expr(r);
    e.aliases = r_aliasExprs(r);
    e.onDefeat = r_blockOrNull(r);
    e.onAttack = r_blockOrNull(r);
    e.hostile = r_expr(r);
    e.ambush = r_expr(r);
    e.onTurn = r_blockOrNull(r);
    e.retaliates = r_expr(r);
}

void r_npc(Reader& r, Npc& n) {
    n.name = r_pooled(r);
    n.title = r_expr(r);
    n.aliases = r_aliasExprs(r);
    n.dialogue = r_expr(r);
    n.examine = r_expr(r);
    n.onTalk = r_blockOrNull(r);
    n.topics = r_records<Topic>(r, 4, [&](Topic& t) {
        t.words = r_names(r);
        t.body = r_body(r);
        t.suggest = r_flag(r);
        t.when = r_expr(r);
    });
    n.otherwise = r_blockOrNull(r);
}

std::vector<Enemy> r_enemies(Reader& r) {
    return r_records<Enemy>(r, 13, [&](Enemy& e) { r_enemy(r, e); });
}

std::vector<Npc> r_npcs(Reader& r) {
    return r_records<Npc>(r, 7, [&](Npc& n) { r_npc(r, n); });
}

void r_exit(Reader& r, Exit& x) {
    x.direction = r_pooled(r);
    x.target = r_pooled(r);
    x.targetArg = r_expr(r);
    x.targetIndex = r_expr(r);
    x.guard = r_expr(r);
    x.refusal = r_expr(r);
    x.refusalBlock = r_blockOrNull(r);
    x.goBlock = r_blockOrNull(r);
}

void r_room(Reader& r, Room& room) {
    room.name = r_pooled(r);
    room.title = r_expr(r);
    room.description = r_expr(r);
    room.isQuestion = r_u8(r) == 1;
    if (room.isQuestion) {
        room.onEnter = r_blockOrNull(r);
        room.onExit = r_blockOrNull(r);
        room.onAnswer = r_blockOrNull(r);
        return;
    }
    room.darkIf = r_expr(r);
    room.whenTexts = r_whenTexts(r);
    room.exits = r_records<Exit>(r, 8, [&](Exit& x) { r_exit(r, x); });
    r_itemNames(r, room.itemNames, room.itemCounts);
    room.npcs = r_npcs(r);
    room.npcNames = r_names(r);
    room.enemies = r_enemies(r);
    room.onEnter = r_blockOrNull(r);
    room.onExit = r_blockOrNull(r);
    room.onTurn = r_blockOrNull(r);
    room.hullOf = r_pooled(r);
    room.controls = r_flag(r);
    room.seesOutIf = r_expr(r);
    room.reachesOutIf = r_expr(r);
    room.reachesOutElse = r_expr(r);
}

// Counts the values a flag literal holds (itself and every element, recursively).
uint64_t valueWeight(const Value& v) {
    uint64_t n = 1;
    for (const Value& e : v.items()) n += valueWeight(e);
    return n;
}

void r_flagDecl(Reader& r, Flag& f) {
    f.name = r_pooled(r);
    uint8_t shape = r_u8(r);
    f.shape = shape > 4 ? 0 : shape;
    f.slotCount = static_cast<int>(r_count(r));
    f.columns = static_cast<int>(r_count(r));
    f.initial = r_flagLiteral(r);
    if (f.columns > f.slotCount) f.columns = 0;
    if (f.shape == 0 && f.slotCount == 0) f.slotCount = 1;
    checkAlloc(static_cast<uint64_t>(f.slotCount), sizeof(Value));
    r.flagValues += static_cast<uint64_t>(f.slotCount) * valueWeight(f.initial);
    if (r.flagValues > MAX_FLAG_VALUES) die("bytecode asks for more memory than can exist");
}

// Item blocks are written without a present byte; the bit says the block is there.
void r_itemBlock(Reader& r, uint32_t word, uint32_t bit, Block& b) {
    if (word & bit) b = r_body(r);
}

Expr* r_itemExpr(Reader& r, uint32_t word, uint32_t bit) {
    return (word & bit) ? r_expr(r) : nullptr;
}

void r_item(Reader& r, Item& it) {
    it.name = r_pooled(r);
    it.title = r_expr(r);
    uint32_t w = static_cast<uint32_t>(r_varint(r));
    if (w & IF_ALIASES) it.aliases = r_aliasExprs(r);
    it.examine = r_itemExpr(r, w, IF_EXAMINE);
    it.fixed = (w & IF_FIXED) != 0;
    it.weapon = (w & IF_WEAPON) != 0;
    it.damage = r_itemExpr(r, w, IF_DAMAGE);
    it.armor = (w & IF_ARMOR) != 0;
    it.defense = r_itemExpr(r, w, IF_DEFENSE);
    r_itemBlock(r, w, IF_ON_TAKE, it.onTake);
    r_itemBlock(r, w, IF_ON_DROP, it.onDrop);
    r_itemBlock(r, w, IF_ON_USE, it.onUse);
    it.open = (w & IF_OPEN) != 0;
    it.text = r_itemExpr(r, w, IF_TEXT);
    r_itemBlock(r, w, IF_ON_OPEN, it.onOpen);
    r_itemBlock(r, w, IF_ON_CLOSE, it.onClose);
    r_itemBlock(r, w, IF_ON_READ, it.onRead);
    r_itemBlock(r, w, IF_ON_SEARCH, it.onSearch);
    it.container = (w & IF_CONTAINER) != 0;
    if (w & IF_CONTENTS) it.contents = r_names(r);
    it.opensIf = r_itemExpr(r, w, IF_OPENS_IF);
    it.opensElse = r_itemExpr(r, w, IF_OPENS_ELSE);
    r_itemBlock(r, w, IF_ON_TURN, it.onTurn);
    it.count = r_itemExpr(r, w, IF_COUNT);
    it.plural = r_itemExpr(r, w, IF_PLURAL);
    it.uses = r_itemExpr(r, w, IF_USES);
    it.empty = r_itemExpr(r, w, IF_EMPTY);
    r_itemBlock(r, w, IF_ON_EQUIP, it.onEquip);
    r_itemBlock(r, w, IF_ON_UNEQUIP, it.onUnequip);
    it.openable = (w & IF_OPENABLE) != 0;
    if (w & IF_TAKES_IF) {
        it.takesIf = r_expr(r);
        it.takesElse = r_expr(r);
    }
    if (w & IF_DROPS_IF) {
        it.dropsIf = r_expr(r);
        it.dropsElse = r_expr(r);
    }
    if (w & IF_EQUIPS_IF) {
        it.equipsIf = r_expr(r);
        it.equipsElse = r_expr(r);
    }
    if (w & IF_UNEQUIPS_IF) {
        it.unequipsIf = r_expr(r);
        it.unequipsElse = r_expr(r);
    }
}

void r_vehicle(Reader& r, Vehicle& v) {
    v.name = r_pooled(r);
    v.title = r_expr(r);
    v.description = r_expr(r);
    v.examine = r_expr(r);
    v.whenTexts = r_whenTexts(r);
    v.parkedIn = r_pooled(r);
    v.boardsIf = r_expr(r);
    v.boardsElse = r_expr(r);
    v.movesIf = r_expr(r);
    v.movesElse = r_expr(r);
    v.reachesOutIf = r_expr(r);
    v.reachesOutElse = r_expr(r);
    v.sealedIf = r_expr(r);
    v.bareIf = r_expr(r);
    v.aliases = r_aliasExprs(r);
    v.disembarkWords = r_aliasExprs(r);
    v.steerWords = r_aliasExprs(r);
    r_itemNames(r, v.itemNames, v.itemCounts);
    v.onEnter = r_blockOrNull(r);
    v.onExit = r_blockOrNull(r);
    v.onTurn = r_blockOrNull(r);
    v.onArrive = r_blockOrNull(r);
    v.npcs = r_npcs(r);
    v.npcNames = r_names(r);
    v.enemies = r_enemies(r);
    v.entry = r_pooled(r);
}

void readPlayer(Reader& r, Game& g) {
    g.hasPlayer = r_flag(r);
    if (g.hasPlayer) {
        g.hp = r_real(r);
        g.maxHp = r_real(r);
        g.attack = r_real(r);
        g.defense = r_real(r);
    } else {
        g.hp = g.maxHp = 20;
        g.attack = 3;
        g.defense = 0;
    }
    if (g.maxHp > 0 && g.hp > g.maxHp) g.hp = g.maxHp;
}

}  // namespace

void readSections(Reader& r, Game& g) {
    g.title = r_pooled(r);
    g.startRoom = r_pooled(r);
    readPlayer(r, g);
    g.onDeath = r_blockOrNull(r);
    g.onTurn = r_blockOrNull(r);
    g.hasSeed = r_flag(r);
    if (g.hasSeed) g.seed = r_real(r);
    g.scenes = r_records<Scene>(r, 2, [&](Scene& s) {
        s.name = r_pooled(r);
        s.lines = r_aliasExprs(r);
    });
    if (r_u8(r)) g.introScene = r_pooled(r);
    g.verbs = r_records<Verb>(r, 5, [&](Verb& v) {
        v.name = r_pooled(r);
        v.words = r_names(r);
        v.usesOther = r_u8(r);
        v.free = r_expr(r);
        v.body = r_body(r);
    });
    g.procs = r_records<Proc>(r, 3, [&](Proc& p) {
        p.name = r_pooled(r);
        p.params = r_names(r);
        p.body = r_body(r);
    });
    g.flags = r_records<Flag>(r, 5, [&](Flag& f) { r_flagDecl(r, f); });
    // The slots are filled once every flag has passed the size check.
    for (Flag& f : g.flags) f.slots.assign(static_cast<size_t>(f.slotCount), f.initial);
    g.rooms = r_records<Room>(r, 6, [&](Room& room) { r_room(r, room); });
    g.topEnemies = r_enemies(r);
    g.groups = r_records<Group>(r, 2, [&](Group& gr) {
        gr.name = r_pooled(r);
        gr.members = r_names(r);
    });
    g.topNpcs = r_npcs(r);
    g.items = r_records<Item>(r, 3, [&](Item& it) { r_item(r, it); });

    // Every creature and person: inside rooms (room by room), then the top-level ones.
    for (Room& room : g.rooms) {
        for (Enemy& e : room.enemies) g.enemies.push_back(&e);
        for (Npc& n : room.npcs) g.npcs.push_back(&n);
    }
    for (Enemy& e : g.topEnemies) g.enemies.push_back(&e);
    for (Npc& n : g.topNpcs) g.npcs.push_back(&n);

    // The last four sections may be missing: the file may end after any of them.
    if (r.atEnd()) return;
    g.hasScore = r_flag(r);
    if (g.hasScore) {
        g.score = r_real(r);
        g.maxScore = r_real(r);
    }
    if (r.atEnd()) return;
    g.stats = r_records<Stat>(r, 18, [&](Stat& s) {
        s.name = r_pooled(r);
        s.max = r_real(r);
        s.start = r_real(r);
        s.label = r_expr(r);
    });
    if (r.atEnd()) return;
    g.regions = r_records<Region>(r, 5, [&](Region& reg) {
        reg.name = r_pooled(r);
        reg.rooms = r_names(r);
        reg.onEnter = r_blockOrNull(r);
        reg.onExit = r_blockOrNull(r);
        reg.onTurn = r_blockOrNull(r);
    });
    if (r.atEnd()) return;
    g.vehicles = r_records<Vehicle>(r, 26, [&](Vehicle& v) { r_vehicle(r, v); });
    for (Vehicle& v : g.vehicles)
        for (Enemy& e : v.enemies) g.enemies.push_back(&e);
    for (Vehicle& v : g.vehicles)
        for (Npc& n : v.npcs) g.npcs.push_back(&n);
}

}  // namespace qdecode
