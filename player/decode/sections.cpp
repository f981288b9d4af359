// The game's sections, in file order, into the loaded records.
#include "common/records.h"
#include "player/decode/internal.h"

namespace qdecode {

using namespace qfmt;

namespace {

// A list of count × record, each read by readOne.
// minBytes is the least space one record takes in the file.
template <class T, class F> std::vector<T> r_records(Reader& r, size_t minBytes, F readOne) {
    // Each record is default-constructed at the back and then filled by readOne. The reserve is
    // capped at the bytes left divided by minBytes, so a count of 1,000,000 exits with 80 bytes
    // left reserves only 10, and further growth happens only as records are read.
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
    // Each name is a pooled string, pushed in file order.
    for (uint64_t i = 0; i < n; i++) sv_push(v, r_pooled(r));
    return v;
}

// A statement list that the source always has (no present byte).
Block r_body(Reader& r) {
    Block b;
    // present is set even for an empty list, so a body always counts as there.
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

// counts[i] goes with names[i]. Both lists are reserved for n before either is filled.
void r_itemNames(Reader& r, StrVec& names, std::vector<int>& counts) {
    uint64_t n = r_count(r);
    reserveFor(r, names.items, n);
    reserveFor(r, counts, n);
    for (uint64_t i = 0; i < n; i++) {
        sv_push(names, r_pooled(r));
        counts.push_back(static_cast<int>(r_count(r)));
    }
}

// Declared ahead so that READ_NPCS and READ_ENEMIES can expand in any reader below, including
// readers that come before these definitions.
std::vector<Npc> r_npcs(Reader& r);
std::vector<Enemy> r_enemies(Reader& r);

std::vector<Topic> r_topics(Reader& r) {
    // Fields are read in exactly this order. Moving any line would shift every later read.
    return r_records<Topic>(r, 4, [&](Topic& t) {
        t.words = r_names(r);
        t.body = r_body(r);
        t.suggest = r_flag(r);
        t.when = r_expr(r);
    });
}

void r_exit(Reader& r, Exit& x) {
    // target is a pooled name, while targetArg and targetIndex are expressions. Each of the two
    // blocks may be absent.
    x.direction = r_pooled(r);
    x.target = r_pooled(r);
    x.targetArg = r_expr(r);
    x.targetIndex = r_expr(r);
    x.guard = r_expr(r);
    x.refusal = r_expr(r);
    x.refusalBlock = r_blockOrNull(r);
    x.goBlock = r_blockOrNull(r);
}

// How each kind of field of the records in common/records.h is read into `x`.
#define READ_FIELD(kind, field, counted) READ_##kind(field)
// READ_FIELD pastes the kind onto READ_, so an (EXPR, guard, …) entry becomes x.guard = r_expr(r);
// and the counted argument is dropped. NAME and REF are read the same way.
#define READ_NAME(field) x.field = r_pooled(r);
#define READ_REF(field) x.field = r_pooled(r);
#define READ_BYTE(field) x.field = r_flag(r);
#define READ_EXPR(field) x.field = r_expr(r);
#define READ_EXPRS(field) x.field = r_aliasExprs(r);
#define READ_REFS(field) x.field = r_names(r);
#define READ_BLOCK(field) x.field = r_blockOrNull(r);
#define READ_WHEN(field) x.field = r_whenTexts(r);
// ITEMS fills two members: the named field and x.itemCounts. Any record with an ITEMS field must
// therefore also have itemCounts.
#define READ_ITEMS(field) r_itemNames(r, x.field, x.itemCounts);
#define READ_NPCS(field) x.field = r_npcs(r);
#define READ_ENEMIES(field) x.field = r_enemies(r);
#define READ_EXITS(field) x.field = r_records<Exit>(r, 8, [&](Exit& e) { r_exit(r, e); });
#define READ_TOPICS(field) x.field = r_topics(r);
// Item fields are there only when their bit is set; a FLAG bit is the value itself.
#define READ_ITEM_FIELD(bit, kind, field, counted) READ_ITEM_##kind(bit, field)
// A FLAG takes no bytes of its own: with w = 0b101 and bit 0b100 the field becomes true. The other
// kinds read bytes only when their bit is set, and a clear bit leaves the default.
#define READ_ITEM_FLAG(bit, field) x.field = (w & (bit)) != 0;
#define READ_ITEM_EXPR(bit, field) \
    if (w & (bit)) READ_EXPR(field)
#define READ_ITEM_EXPRS(bit, field) \
    if (w & (bit)) READ_EXPRS(field)
#define READ_ITEM_REFS(bit, field) \
    if (w & (bit)) READ_REFS(field)
#define READ_ITEM_STMTS(bit, field) \
    if (w & (bit)) x.field = r_body(r);
// A RULE reads two expressions, field##If first and then field##Else.
#define READ_ITEM_RULE(bit, field)     \
    if (w & (bit)) {                   \
        x.field##If = r_expr(r);       \
        x.field##Else = r_expr(r);     \
    }

// Expands the records.h field list for creatures, reading each field in list order.
void r_enemy(Reader& r, Enemy& x) { QUELTA_ENEMY_RECORD(READ_FIELD) }

void r_npc(Reader& r, Npc& x) { QUELTA_NPC_RECORD(READ_FIELD) }

std::vector<Enemy> r_enemies(Reader& r) {
    return r_records<Enemy>(r, 13, [&](Enemy& e) { r_enemy(r, e); });
}

std::vector<Npc> r_npcs(Reader& r) {
    return r_records<Npc>(r, 7, [&](Npc& n) { r_npc(r, n); });
}

void r_room(Reader& r, Room& x) {
    // The fields shared by rooms and questions come first.
    QUELTA_PLACE_HEAD(READ_FIELD)
    x.isQuestion = r_u8(r) == 1;
    // Only a byte equal to exactly 1 marks a question. A question room reads the question fields
    // and then stops, so it never reads the room rest.
    if (x.isQuestion) {
        QUELTA_QUESTION_REST(READ_FIELD)
        return;
    }
    QUELTA_ROOM_REST(READ_FIELD)
}

// Counts the values a flag literal holds (itself and every element, recursively).
uint64_t valueWeight(const Value& v) {
    // A plain value counts 1, a list of three plain values counts 4, and a list holding a
    // two-element list counts 1 + (1 + 2) = 4.
    uint64_t n = 1;
    for (const Value& e : v.items()) n += valueWeight(e);
    return n;
}

void r_flagDecl(Reader& r, Flag& f) {
    f.name = r_pooled(r);
    uint8_t shape = r_u8(r);
    // Any shape above 4 falls back to 0.
    f.shape = shape > 4 ? 0 : shape;
    f.slotCount = static_cast<int>(r_count(r));
    f.columns = static_cast<int>(r_count(r));
    f.initial = r_flagLiteral(r);
    // Both fixes come after the literal is read. Columns beyond slotCount drop to 0, and a shape-0
    // flag with no slots gets one.
    if (f.columns > f.slotCount) f.columns = 0;
    if (f.shape == 0 && f.slotCount == 0) f.slotCount = 1;
    checkAlloc(static_cast<uint64_t>(f.slotCount), sizeof(Value));
    // Every slot will hold a copy of the initial literal, so 10 slots of a three-element list add
    // 10 × 4 = 40. The total runs across all flags, and the load dies once it passes
    // MAX_FLAG_VALUES, before any slot is filled.
    r.flagValues += static_cast<uint64_t>(f.slotCount) * valueWeight(f.initial);
    if (r.flagValues > MAX_FLAG_VALUES) die("bytecode asks for more memory than can exist");
}

void r_item(Reader& r, Item& x) {
    x.name = r_pooled(r);
    x.title = r_expr(r);
    // w is the presence bitmask, cut to 32 bits. QUELTA_ITEM_FIELDS reads only the fields whose
    // bits are set, in list order.
    uint32_t w = static_cast<uint32_t>(r_varint(r));
    QUELTA_ITEM_FIELDS(READ_ITEM_FIELD)
}

void r_vehicle(Reader& r, Vehicle& x) { QUELTA_VEHICLE_RECORD(READ_FIELD) }

void readPlayer(Reader& r, Game& g) {
    // Without player data the defaults are 20 of 20 HP, attack 3 and defense 0.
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
    // hp is clamped to maxHp, so 30 with a maximum of 25 becomes 25. A maxHp of 0 or below turns
    // the clamp off.
    if (g.maxHp > 0 && g.hp > g.maxHp) g.hp = g.maxHp;
}

}  // namespace

namespace {

// The stream carries no section tag. Which case runs comes only from the loop counter in
// readSections, and each case replaces its field in g wholesale.
void readSection(Reader& r, Game& g, Section section) {
    switch (section) {
    case Section::TITLE:
        g.title = r_pooled(r);
        return;
    case Section::START:
        g.startRoom = r_pooled(r);
        return;
    case Section::PLAYER:
        readPlayer(r, g);
        return;
    case Section::ON_DEATH:
        g.onDeath = r_blockOrNull(r);
        return;
    case Section::ON_TURN:
        g.onTurn = r_blockOrNull(r);
        return;
    case Section::SEED:
        g.hasSeed = r_flag(r);
        if (g.hasSeed) g.seed = r_real(r);
        return;
    case Section::SCENES:
        g.scenes = r_records<Scene>(r, 2, [&](Scene& s) {
            s.name = r_pooled(r);
            s.lines = r_aliasExprs(r);
        });
        return;
    case Section::INTRO:
        // A zero byte means there is no intro, and introScene keeps its default.
        if (r_u8(r)) g.introScene = r_pooled(r);
        return;
    case Section::VERBS:
        g.verbs = r_records<Verb>(r, 5, [&](Verb& v) {
            v.name = r_pooled(r);
            v.words = r_names(r);
            v.usesOther = r_u8(r);
            v.free = r_expr(r);
            v.body = r_body(r);
        });
        return;
    case Section::PROCS:
        g.procs = r_records<Proc>(r, 3, [&](Proc& p) {
            p.name = r_pooled(r);
            p.params = r_names(r);
            p.body = r_body(r);
        });
        return;
    case Section::FLAGS:
        g.flags = r_records<Flag>(r, 5, [&](Flag& f) { r_flagDecl(r, f); });
        // The slots are filled once every flag has passed the size check.
        for (Flag& f : g.flags) f.slots.assign(static_cast<size_t>(f.slotCount), f.initial);
        return;
    case Section::ROOMS:
        g.rooms = r_records<Room>(r, 6, [&](Room& room) { r_room(r, room); });
        return;
    case Section::CREATURES:
        g.topEnemies = r_enemies(r);
        return;
    case Section::GROUPS:
        g.groups = r_records<Group>(r, 2, [&](Group& gr) {
            gr.name = r_pooled(r);
            gr.members = r_names(r);
        });
        return;
    case Section::PEOPLE:
        g.topNpcs = r_npcs(r);
        return;
    case Section::ITEMS:
        g.items = r_records<Item>(r, 3, [&](Item& it) { r_item(r, it); });
        return;
    case Section::SCORE:
        g.hasScore = r_flag(r);
        if (g.hasScore) {
            g.score = r_real(r);
            g.maxScore = r_real(r);
        }
        return;
    case Section::STATS:
        g.stats = r_records<Stat>(r, 18, [&](Stat& s) {
            s.name = r_pooled(r);
            s.max = r_real(r);
            s.start = r_real(r);
            s.label = r_expr(r);
        });
        return;
    case Section::REGIONS:
        g.regions = r_records<Region>(r, 5, [&](Region& reg) {
            reg.name = r_pooled(r);
            reg.rooms = r_names(r);
            reg.onEnter = r_blockOrNull(r);
            reg.onExit = r_blockOrNull(r);
            reg.onTurn = r_blockOrNull(r);
        });
        return;
    case Section::VEHICLES:
        g.vehicles = r_records<Vehicle>(r, 26, [&](Vehicle& v) { r_vehicle(r, v); });
        return;
    }
}

}  // namespace

// Every section in the order of the Section enum; the file may end before any of the
// optional ones, which then stay empty.
void readSections(Reader& r, Game& g) {
    // Sections are numbered from 1. From FIRST_OPTIONAL_SECTION on, the end of the data stops the
    // loop and the remaining sections keep their defaults. Earlier sections are always read.
    for (int n = 1; n <= SECTION_COUNT; n++) {
        Section section = static_cast<Section>(n);
        if (section >= FIRST_OPTIONAL_SECTION && r.atEnd()) break;
        readSection(r, g, section);
    }
    // Every creature and every person: inside rooms (room by room), then the top-level
    // ones, then those inside vehicles (creatures and people apart).
    for (Room& room : g.rooms) {
        // g.enemies and g.npcs hold addresses of elements inside the rooms, top-level and vehicle
        // vectors, so those vectors must not grow or move afterwards. A name used twice resolves
        // to the first in this order once buildIndexes runs.
        for (Enemy& e : room.enemies) g.enemies.push_back(&e);
        for (Npc& n : room.npcs) g.npcs.push_back(&n);
    }
    for (Enemy& e : g.topEnemies) g.enemies.push_back(&e);
    for (Npc& n : g.topNpcs) g.npcs.push_back(&n);
    for (Vehicle& v : g.vehicles)
        for (Enemy& e : v.enemies) g.enemies.push_back(&e);
    for (Vehicle& v : g.vehicles)
        for (Npc& n : v.npcs) g.npcs.push_back(&n);
}

}  // namespace qdecode
