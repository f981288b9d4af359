// The game's sections, in file order, and the declaration records inside them.
#include <unordered_map>
#include <unordered_set>

#include "common/records.h"
#include "compiler/diag.h"
#include "compiler/emit/internal.h"

using namespace qfmt;

namespace {

// What a declaration is, for the count messages ("this room has ...").
const char* kindWord(const Node* owner) {
    if (!owner) return "declaration";
    switch (owner->kind) {
    case N_QUESTION: return "question";
    case N_VEHICLE: return "vehicle";
    case N_ITEM: return "item";
    case N_NPC: return "person";
    case N_ENEMY: return "creature";
    case N_BLOCK: return "topic";
    // Any kind not listed above, plain rooms included, is worded as "room" in messages.
    default: return "room";
    }
}

// The count of a top-level section: over the limit, the first declaration past it is
// the place reported.
void sectionCount(Out& out, const NodeList& decls, const char* what) {
    // With MAX_COUNT = M and decls.size() = M + 1, decls[M] is the first declaration beyond the
    // limit, so the message points at it; at or under the limit `first` is null and bcCount only
    // writes the count.
    const Node* first = decls.size() > qfmt::MAX_COUNT ? decls[qfmt::MAX_COUNT] : nullptr;
    bcCount(out, decls.size(), first, "game", what, nullptr);
}

// Every slot of a flag starts with a copy of its starting value, and a player holds at
// most qfmt::MAX_FLAG_VALUES values (each slot and each element of a list in one) in
// the flags of a game.
uint64_t literalWeight(const Node* n) {
    // A non-list counts 1; a list counts 1 for itself, plus one per entry of ext->lits, plus the
    // weight of each item, recursively. For example, a list of two scalars with no ext weighs 1 +
    // 1 + 1 = 3, and a null node weighs 1.
    uint64_t w = 1;
    if (n && n->kind == N_LIST) {
        if (n->ext) w += n->ext->lits.size();
        for (const Node* e : n->items) w += literalWeight(e);
    }
    return w;
}

void noteFlagValues(Out& out, const Node* flag, uint64_t slots) {
    uint64_t before = out.flagValues;
    uint64_t weight = literalWeight(flag->a);
    // This is a saturating multiply: a product that would pass 64 bits is pinned at UINT64_MAX
    // instead of wrapping. Zero slots (a growing flag) add nothing, so slots 3 with weight 3 adds
    // 9.
    uint64_t add = slots > 0 && weight > UINT64_MAX / slots ? UINT64_MAX : slots * weight;
    // This is a saturating add, so the running total can only grow and never wraps back under the
    // limit.
    out.flagValues = add > UINT64_MAX - before ? UINT64_MAX : before + add;
    // The report fires only on the crossing, so it is given once, at the flag that pushes the
    // total past the limit; later flags see `before` already above it and stay quiet.
    if (before <= qfmt::MAX_FLAG_VALUES && out.flagValues > qfmt::MAX_FLAG_VALUES)
        diagRecord(flag->file, flag->line, false,
                   strf("the flags of this game start with %llu values in their slots, counting each element of a "
                        "starting list, and a player holds at most %llu — start \"%s\" with a smaller value and fill "
                        "it while the game runs",
                        static_cast<unsigned long long>(out.flagValues),
                        static_cast<unsigned long long>(qfmt::MAX_FLAG_VALUES), flag->name));
}

// The count is written first, then one pool index per name; an absent name is written as "" by
// bcRef.
void bcRefList(Out& out, const StrList& names, const Node* owner, const char* thing, const char* what) {
    bcCount(out, names.size(), owner, thing, what, nullptr);
    for (Str s : names) bcRef(out, s);
}

// The `item x` lines of a room or vehicle: each distinct name once, in order of
// first mention, with how many lines named it.
void bcItemNames(Out& out, const StrList& names, const Node* owner) {
    // unordered_map has no defined iteration order, so `order` keeps first mention. For names a,
    // b, a the output is: count 2, a, 2, b, 1.
    std::unordered_map<std::string_view, size_t> countOf;
    std::vector<std::string_view> order;
    for (Str s : names) {
        // Absent names fold into the "" key, so every absent name counts as one item.
        std::string_view key = s.data() ? s : std::string_view("");
        auto [it, fresh] = countOf.try_emplace(key, 0);
        if (fresh) order.push_back(key);
        it->second++;
    }
    bcCount(out, order.size(), owner, kindWord(owner), "different items", nullptr);
    for (std::string_view name : order) {
        bcRef(out, name);
        // countOf[name] always finds an entry here, because each name in `order` was inserted
        // above.
        bcCount(out, countOf[name], owner, kindWord(owner), "lines naming one item", nullptr);
    }
}

void bcWhenTexts(Out& out, const NodeList& pairs, const Node* owner) {
    bcCount(out, pairs.size(), owner, kindWord(owner), "\"description when\" lines", nullptr);
    for (const Node* p : pairs) {
        // Each pair is written as two expressions, `a` and then `b`, after the count of pairs.
        bcExpr(out, p->a);
        bcExpr(out, p->b);
    }
}

void bcNpcs(Out& out, const NodeList& npcs, const Node* owner) {
    bcCount(out, npcs.size(), owner, kindWord(owner), "people", nullptr);
    for (const Node* npc : npcs) bcNpc(out, npc);
}

void bcEnemies(Out& out, const NodeList& enemies, const Node* owner) {
    bcCount(out, enemies.size(), owner, kindWord(owner), "creatures", nullptr);
    for (const Node* enemy : enemies) bcEnemy(out, enemy);
}

void bcExit(Out& out, const Node* exit) {
    // The fields are written in a fixed order, which is the exit's record layout; changing this
    // order changes the file format.
    bcRef(out, exit->name);
    bcRef(out, exit->place());
    bcExpr(out, exit->dynPlace());
    bcExpr(out, exit->placeIndex());
    bcExpr(out, exit->a);
    bcExpr(out, exit->c());
    bcBlockOrNull(out, exit->b);
    bcBlockOrNull(out, exit->d());
}

void bcExits(Out& out, const Node* place) {
    // The exits are the place's `items`, the same list featureWord checks when it decides
    // FEAT_NO_EXITS.
    bcCount(out, place->items.size(), place, "room", "exits", nullptr);
    for (const Node* exit : place->items) bcExit(out, exit);
}

void bcTopics(Out& out, const NodeList& topics, const Node* npc) {
    bcCount(out, topics.size(), npc, "person", "topics", nullptr);
    for (const Node* topic : topics) {
        bcRefList(out, declOf(topic).words(), topic, "topic", "words");
        bcStmts(out, topic->items);
        // The truth byte comes after the topic's statements; it is the same flag that
        // featureWord's anySuggest tests for FEAT_SUGGEST.
        bb_u8(out.buf, topic->truth ? 1 : 0);
        bcExpr(out, topic->a);
    }
}

// How each kind of field of the records in common/records.h is written: `node` is the
// declaration and `d` its attributes.
#define WRITE_FIELD(kind, field, counted) WRITE_##kind(field, counted)
// WRITE_FIELD pastes the kind from common/records.h into WRITE_<kind>. NAME reads the node's own
// field, and the other kinds call the accessor of `d`. Every expansion needs locals named out,
// node and d in scope, and `counted` is used only as the noun of count messages.
#define WRITE_NAME(field, counted) bcRef(out, node->field);
#define WRITE_REF(field, counted) bcRef(out, d.field());
#define WRITE_BYTE(field, counted) bb_u8(out.buf, d.field() ? 1 : 0);
#define WRITE_EXPR(field, counted) bcExpr(out, d.field());
#define WRITE_EXPRS(field, counted) bcExprList(out, d.field(), node, kindWord(node), counted);
#define WRITE_REFS(field, counted) bcRefList(out, d.field(), node, kindWord(node), counted);
#define WRITE_BLOCK(field, counted) bcBlockOrNull(out, d.field());
#define WRITE_WHEN(field, counted) bcWhenTexts(out, d.field(), node);
#define WRITE_ITEMS(field, counted) bcItemNames(out, d.field(), node);
#define WRITE_NPCS(field, counted) bcNpcs(out, d.field(), node);
#define WRITE_ENEMIES(field, counted) bcEnemies(out, d.field(), node);
#define WRITE_EXITS(field, counted) bcExits(out, node);
#define WRITE_TOPICS(field, counted) bcTopics(out, d.field(), node);
// Item fields are written only when their bit is set; a FLAG bit has no data.
#define WRITE_ITEM_FIELD(bit, kind, field, counted) \
    if (flags & (bit)) {                            \
        WRITE_ITEM_##kind(field, counted)           \
    }
// A FLAG field writes nothing, because its bit in the written flag word is the whole of its data.
#define WRITE_ITEM_FLAG(field, counted)
#define WRITE_ITEM_EXPR(field, counted) WRITE_EXPR(field, counted)
#define WRITE_ITEM_EXPRS(field, counted) WRITE_EXPRS(field, counted)
#define WRITE_ITEM_REFS(field, counted) WRITE_REFS(field, counted)
// The block's statements are written directly, with no present byte, since the item's bit has
// already told the reader the block follows.
#define WRITE_ITEM_STMTS(field, counted) bcStmts(out, d.field()->items);
// A RULE writes two expressions, the field's If accessor and then its Else accessor, whose names
// are built by token pasting.
#define WRITE_ITEM_RULE(field, counted) \
    bcExpr(out, d.field##If());         \
    bcExpr(out, d.field##Else());

void bcPlace(Out& out, const Node* node) {
    // out.at is set before anything is written, so any count error inside this record is reported
    // at this declaration.
    out.at = node;
    const Decl& d = declOf(node);
    QUELTA_PLACE_HEAD(WRITE_FIELD)
    if (node->kind == N_QUESTION) {
        // After the shared head, a byte 1 marks a question and a byte 0 a room, and each is
        // followed by its own remaining fields.
        bb_u8(out.buf, 1);
        QUELTA_QUESTION_REST(WRITE_FIELD)
        return;
    }
    bb_u8(out.buf, 0);
    QUELTA_ROOM_REST(WRITE_FIELD)
}

void bcItem(Out& out, const Node* node) {
    out.at = node;
    const Decl& d = declOf(node);
    bcRef(out, node->name);
    bcExpr(out, d.title());
    // The flag word is written before the item's fields, so the reader knows which of them follow;
    // WRITE_ITEM_FIELD tests these same bits.
    uint32_t flags = itemFlagWord(node);
    bb_varint(out.buf, flags);
    QUELTA_ITEM_FIELDS(WRITE_ITEM_FIELD)
}

void bcVehicle(Out& out, const Node* node) {
    out.at = node;
    const Decl& d = declOf(node);
    QUELTA_VEHICLE_RECORD(WRITE_FIELD)
}

void bcFlag(Out& out, const Node* flag) {
    // Shape codes: 0 scalar (one slot), 1 list of len slots, 2 grid of len*cols slots with its
    // column count, 3 growing list, 4 growing grid. Both growing shapes have zero slots. A
    // negative len or cols clamps to 0, and len 3 with cols 4 gives shape 2, 12 slots and 4
    // columns.
    uint8_t shape = 0;
    uint64_t slots = 1, columns = 0;
    if (flag->shaped) {
        uint64_t len = flag->len() > 0 ? static_cast<uint64_t>(flag->len()) : 0;
        uint64_t cols = flag->cols() > 0 ? static_cast<uint64_t>(flag->cols()) : 0;
        if (flag->grows) {
            shape = flag->twoD ? 4 : 3;
            slots = 0;
        } else if (flag->twoD) {
            shape = 2;
            slots = len * cols;
            columns = cols;
        } else {
            shape = 1;
            slots = len;
        }
    }
    out.at = flag;
    bcRef(out, flag->name);
    bb_u8(out.buf, shape);
    bcCount(out, slots, flag, "flag", "slots", nullptr);
    bcCount(out, columns, flag, "flag", "columns", nullptr);
    // A scalar weighs as one slot; a growing flag passes 0 and adds nothing, while a 12-slot grid
    // with literal weight 3 adds 36.
    noteFlagValues(out, flag, shape == 0 ? 1 : slots);
    bcFlagLiteral(out, flag->a);
}

bool isSeries(const Node* decl) {
    // A series is a shaped person, creature or vehicle.
    return decl->shaped && (decl->kind == N_NPC || decl->kind == N_ENEMY || decl->kind == N_VEHICLE);
}

// Groups and series, in declaration order; a series lists its members by name.
void bcGroups(Out& out, const Node* program) {
    // A null program gives an empty list, so a count of 0 is written.
    static const NodeList none;
    const NodeList& decls = program ? program->items : none;
    size_t count = 0;
    // A first pass counts the groups and series, because the count must come before the records.
    for (const Node* decl : decls)
        if (decl->kind == N_GROUP || isSeries(decl)) count++;
    bcCount(out, count, nullptr, "game", "groups and series", nullptr);
    for (const Node* decl : decls) {
        if (decl->kind == N_GROUP) {
            out.at = decl;
            bcRef(out, decl->name);
            bcCount(out, decl->items.size(), decl, "group", "members", nullptr);
            for (const Node* member : decl->items) bcRef(out, member->name);
        } else if (isSeries(decl)) {
            long long n = decl->len() > 0 ? decl->len() : 0;
            out.at = decl;
            bcRef(out, decl->name);
            bcCount(out, static_cast<size_t>(n), decl, "series", "members", nullptr);
            // The members are named "<name>#k" for k from 0 to n-1, so a series guard with len 3
            // gives guard#0, guard#1 and guard#2. These strings are made here, which is why
            // bcRefOwned keeps them in pool.owned.
            for (long long k = 0; k < n; k++) bcRefOwned(out, strf("%s#%lld", decl->name, k));
        }
    }
}

}  // namespace

// Each attribute that is present sets one bit. IF_CONTENTS needs both a container and non-empty
// contents, and IF_OPENABLE is set when open was written or any of opensIf, onOpen or onClose is
// present.
uint32_t itemFlagWord(const Node* item) {
    const Decl& d = declOf(item);
    uint32_t f = 0;
    if (!d.aliases().empty()) f |= IF_ALIASES;
    if (d.examine()) f |= IF_EXAMINE;
    if (d.fixed()) f |= IF_FIXED;
    if (d.weapon()) f |= IF_WEAPON;
    if (d.damage()) f |= IF_DAMAGE;
    if (d.armor()) f |= IF_ARMOR;
    if (d.defense()) f |= IF_DEFENSE;
    if (d.onTake()) f |= IF_ON_TAKE;
    if (d.onDrop()) f |= IF_ON_DROP;
    if (d.onUse()) f |= IF_ON_USE;
    if (d.open()) f |= IF_OPEN;
    if (d.text()) f |= IF_TEXT;
    if (d.onOpen()) f |= IF_ON_OPEN;
    if (d.onClose()) f |= IF_ON_CLOSE;
    if (d.onRead()) f |= IF_ON_READ;
    if (d.onSearch()) f |= IF_ON_SEARCH;
    if (d.container()) f |= IF_CONTAINER;
    if (d.container() && !d.contents().empty()) f |= IF_CONTENTS;
    if (d.opensIf()) f |= IF_OPENS_IF;
    if (d.opensElse()) f |= IF_OPENS_ELSE;
    if (d.onTurn()) f |= IF_ON_TURN;
    if (d.count()) f |= IF_COUNT;
    if (d.plural()) f |= IF_PLURAL;
    if (d.uses()) f |= IF_USES;
    if (d.empty()) f |= IF_EMPTY;
    if (d.onEquip()) f |= IF_ON_EQUIP;
    if (d.onUnequip()) f |= IF_ON_UNEQUIP;
    if (d.openWritten() || d.opensIf() || d.onOpen() || d.onClose()) f |= IF_OPENABLE;
    if (d.takesIf()) f |= IF_TAKES_IF;
    if (d.dropsIf()) f |= IF_DROPS_IF;
    if (d.equipsIf()) f |= IF_EQUIPS_IF;
    if (d.unequipsIf()) f |= IF_UNEQUIPS_IF;
    return f;
}

void bcEnemy(Out& out, const Node* node) {
    // This record is written both from the CREATURES section and from inside rooms and vehicles
    // through bcEnemies.
    out.at = node;
    const Decl& d = declOf(node);
    QUELTA_ENEMY_RECORD(WRITE_FIELD)
}

void bcNpc(Out& out, const Node* node) {
    // This record is written both from the PEOPLE section and from rooms and vehicles through
    // bcNpcs.
    out.at = node;
    const Decl& d = declOf(node);
    QUELTA_NPC_RECORD(WRITE_FIELD)
}

namespace {

// What a stretch of code reads and calls: whether it reads the second noun (the name
// `other`, `other means`, and the other_is tests), and the names it calls.
struct CodeScan {
    bool readsOther = false;
    // The names come from N_DO and N_CALL nodes in walk order, duplicates kept; only membership is
    // used later.
    std::vector<Str> calls;
};

// Walks every node below the roots with an explicit stack (no recursion).
void scanCode(std::vector<const Node*> stack, CodeScan& scan) {
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        // Null roots, such as a verb with no free expression, and null children are skipped here.
        if (!n) continue;
        switch (n->kind) {
        case N_NAME:
            if (n->name == "other") scan.readsOther = true;
            break;
        case N_MEANS:
            // Only an N_MEANS node with truth set counts as reading the second noun.
            if (n->truth) scan.readsOther = true;
            break;
        case N_OTHER_IS:
        case N_OTHER_IS_NPC:
        case N_OTHER_IS_ENEMY:
            scan.readsOther = true;
            break;
        case N_DO:
        case N_CALL:
            scan.calls.push_back(n->name);
            break;
        default:
            break;
        }
        // Children are pushed whatever the node's kind, so a call nested inside another call's
        // arguments is also found.
        forEachChild(n, [&](const Node* child) { stack.push_back(child); });
    }
}

}  // namespace

std::vector<bool> verbsUsingOther(const NodeList& verbs, const NodeList& procs) {
    // A proc is marked when its body reads the second noun, or when it calls a marked
    // proc; the callers of each marked proc are followed from it.
    std::unordered_map<std::string_view, std::vector<size_t>> callersOf;
    std::vector<bool> marked(procs.size(), false);
    std::vector<size_t> work;
    // A first pass scans each proc body, records reverse call edges from callee name to caller
    // indices, and seeds the worklist with procs that read the second noun directly.
    for (size_t i = 0; i < procs.size(); i++) {
        CodeScan scan;
        scanCode({procs[i]->items.begin(), procs[i]->items.end()}, scan);
        for (Str callee : scan.calls) callersOf[callee].push_back(i);
        if (scan.readsOther) {
            marked[i] = true;
            work.push_back(i);
        }
    }
    std::unordered_set<std::string_view> markedNames;
    while (!work.empty()) {
        size_t i = work.back();
        work.pop_back();
        Str name = procs[i]->name;
        // If a proc of this name was already processed, its callers have already been followed, so
        // it is skipped.
        if (!markedNames.insert(name).second) continue;
        // Every proc of this name counts as marked for its callers.
        auto found = callersOf.find(name);
        if (found == callersOf.end()) continue;
        // Each caller is marked and pushed once, guarded by marked[], so the loop ends. For
        // example, if A calls B and B reads other: pop B, mark A and push it; pop A, which has no
        // callers; markedNames ends as {B, A}.
        for (size_t caller : found->second)
            if (!marked[caller]) {
                marked[caller] = true;
                work.push_back(caller);
            }
    }

    std::vector<bool> result;
    result.reserve(verbs.size());
    for (const Node* verb : verbs) {
        CodeScan scan;
        std::vector<const Node*> roots(verb->items.begin(), verb->items.end());
        // The verb's free expression is scanned as one more root, and it may be null.
        roots.push_back(declOf(verb).free());
        scanCode(std::move(roots), scan);
        bool uses = scan.readsOther;
        // A callee that is not a proc's name never appears in markedNames, so it cannot mark the
        // verb.
        for (Str callee : scan.calls)
            if (markedNames.count(callee)) uses = true;
        result.push_back(uses);
    }
    return result;
}

namespace {

void writePlayer(Out& out, const CollectedGame& game) {
    ByteBuf& b = out.buf;
    if (!game.player) {
        bb_u8(b, 0);
        return;
    }
    const Decl& d = declOf(game.player);
    // Given only hp, maxhp takes its value (hp 15 gives 15/15); given only maxhp, hp copies it;
    // given neither, both are 20.
    double hp = d.hpNum(), maxhp = d.maxhpNum();
    if (d.hasHp() && !d.hasMaxhp()) maxhp = hp;
    if (!d.hasHp() && d.hasMaxhp()) hp = maxhp;
    if (!d.hasHp() && !d.hasMaxhp()) hp = maxhp = 20;
    // The presence byte 1 is followed by four reals; a game without a player writes the single
    // byte 0 above.
    bb_u8(b, 1);
    bb_real(b, hp);
    bb_real(b, maxhp);
    bb_real(b, d.attackNum());
    bb_real(b, d.defenseNum());
}

void writeVerbs(Out& out, const CollectedGame& game) {
    // This is computed before the loop, and index i lines up with game.verbs.
    std::vector<bool> usesOther = verbsUsingOther(game.verbs, game.procs);
    sectionCount(out, game.verbs, "verbs");
    for (size_t i = 0; i < game.verbs.size(); i++) {
        const Node* verb = game.verbs[i];
        const Decl& d = declOf(verb);
        out.at = verb;
        bcRef(out, verb->name);
        bcRefList(out, d.words(), verb, "verb", "aliases");
        bb_u8(out.buf, usesOther[i] ? 1 : 0);
        bcExpr(out, d.free());
        bcStmts(out, verb->items);
    }
}

// A stat without max: has the max 0; a missing start is the max, or 0.
void writeStats(Out& out, const CollectedGame& game) {
    sectionCount(out, game.stats, "stats");
    for (const Node* stat : game.stats) {
        out.at = stat;
        const Decl& d = declOf(stat);
        double max = d.hasMax() ? d.maxNum() : 0;
        // A negative start counts as missing. With max 10 and a start of -1 the start becomes 10;
        // with no max, or a max of 0 or less, it becomes 0.
        double start = d.startNum() >= 0 ? d.startNum() : (d.hasMax() && d.maxNum() > 0 ? d.maxNum() : 0);
        bcRef(out, stat->name);
        bb_real(out.buf, max);
        bb_real(out.buf, start);
        bcExpr(out, d.label());
    }
}

void writeSection(Out& out, Section section, const CollectedGame& game, const Node* program) {
    ByteBuf& b = out.buf;
    switch (section) {
    case Section::TITLE:
        // A game with no title gets "Untitled Game".
        bcRef(out, game.title.data() ? Str(game.title) : Str("Untitled Game"));
        return;
    case Section::START:
        bcRef(out, game.start);
        return;
    case Section::PLAYER:
        writePlayer(out, game);
        return;
    case Section::ON_DEATH:
        bcBlockOrNull(out, game.onDeath);
        return;
    case Section::ON_TURN:
        bcBlockOrNull(out, game.onTurn);
        return;
    case Section::SEED:
        // A presence byte comes first, and the seed follows only when it is present; INTRO below
        // uses the same pattern.
        bb_u8(b, game.hasSeed ? 1 : 0);
        if (game.hasSeed) bb_real(b, game.seed);
        return;
    case Section::SCENES:
        sectionCount(out, game.scenes, "scenes");
        for (const Node* scene : game.scenes) {
            out.at = scene;
            bcRef(out, scene->name);
            bcExprList(out, scene->items, scene, "scene", "lines");
        }
        return;
    case Section::INTRO:
        bb_u8(b, game.intro.data() ? 1 : 0);
        if (game.intro.data()) bcRef(out, game.intro);
        return;
    case Section::VERBS:
        writeVerbs(out, game);
        return;
    case Section::PROCS:
        sectionCount(out, game.procs, "procs");
        for (const Node* proc : game.procs) {
            out.at = proc;
            bcRef(out, proc->name);
            bcRefList(out, declOf(proc).params(), proc, "proc", "parameters");
            bcStmts(out, proc->items);
        }
        return;
    case Section::FLAGS:
        sectionCount(out, game.flags, "flags");
        for (const Node* flag : game.flags) bcFlag(out, flag);
        return;
    case Section::ROOMS:
        sectionCount(out, game.places, "rooms and questions");
        for (const Node* place : game.places) bcPlace(out, place);
        return;
    case Section::CREATURES:
        sectionCount(out, game.enemies, "creatures");
        for (const Node* enemy : game.enemies) bcEnemy(out, enemy);
        return;
    case Section::GROUPS:
        bcGroups(out, program);
        return;
    case Section::PEOPLE:
        sectionCount(out, game.npcs, "people");
        for (const Node* npc : game.npcs) bcNpc(out, npc);
        return;
    case Section::ITEMS:
        sectionCount(out, game.items, "items");
        for (const Node* item : game.items) bcItem(out, item);
        return;
    case Section::SCORE:
        // Score and maxscore are written only when the player declares a score, the same test
        // featureWord uses for FEAT_SCORE.
        if (game.player && declOf(game.player).hasScore()) {
            const Decl& d = declOf(game.player);
            bb_u8(b, 1);
            bb_real(b, d.scoreNum());
            bb_real(b, d.maxscoreNum());
        } else {
            bb_u8(b, 0);
        }
        return;
    case Section::STATS:
        writeStats(out, game);
        return;
    case Section::REGIONS:
        sectionCount(out, game.regions, "regions");
        for (const Node* region : game.regions) {
            out.at = region;
            const Decl& d = declOf(region);
            bcRef(out, region->name);
            bcCount(out, region->items.size(), region, "region", "rooms", nullptr);
            // The region's rooms are written only as name references.
            for (const Node* room : region->items) bcRef(out, room->name);
            bcBlockOrNull(out, d.onEnter());
            bcBlockOrNull(out, d.onExit());
            bcBlockOrNull(out, d.onTurn());
        }
        return;
    case Section::VEHICLES:
        sectionCount(out, game.vehicles, "vehicles");
        for (const Node* vehicle : game.vehicles) bcVehicle(out, vehicle);
        return;
    }
}

}  // namespace

// Every section, in the order of the Section enum.
void emitSections(Out& out, const CollectedGame& game, const Node* program) {
    // Section values from 1 to SECTION_COUNT are each written once, in numeric order; a value with
    // no case in writeSection writes nothing.
    for (int n = 1; n <= SECTION_COUNT; n++) writeSection(out, static_cast<Section>(n), game, program);
}
