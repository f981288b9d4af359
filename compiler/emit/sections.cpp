// The game's sections, in file order, and the declaration records inside them.
#include <unordered_map>
#include <unordered_set>

#include "compiler/diag.h"
#include "compiler/emit/internal.h"

using namespace qfmt;

namespace {

// "room", "vehicle" or "question", for the count messages of a holder of things.
const char* kindWord(const Node* owner) {
    if (!owner) return "declaration";
    switch (owner->kind) {
    case N_QUESTION: return "question";
    case N_VEHICLE: return "vehicle";
    default: return "room";
    }
}

// The count of a top-level section: over the limit, the first declaration past it is
// the place reported.
void sectionCount(Out& out, const NodeList& decls, const char* what) {
    const Node* first = decls.size() > qfmt::MAX_COUNT ? decls[qfmt::MAX_COUNT] : nullptr;
    bcCount(out, decls.size(), first, "game", what, nullptr);
}

// Every slot of a flag starts with a copy of its starting value, and a player holds at
// most qfmt::MAX_FLAG_VALUES values (each slot and each element of a list in one) in
// the flags of a game.
uint64_t literalWeight(const Node* n) {
    uint64_t w = 1;
    if (n && n->kind == N_LIST)
        for (const Node* e : n->items) w += literalWeight(e);
    return w;
}

void noteFlagValues(Out& out, const Node* flag, uint64_t slots) {
    uint64_t before = out.flagValues;
    uint64_t weight = literalWeight(flag->a);
    uint64_t add = slots > 0 && weight > UINT64_MAX / slots ? UINT64_MAX : slots * weight;
    out.flagValues = add > UINT64_MAX - before ? UINT64_MAX : before + add;
    if (before <= qfmt::MAX_FLAG_VALUES && out.flagValues > qfmt::MAX_FLAG_VALUES)
        diagRecord(flag->file, flag->line, false,
                   strf("the flags of this game start with %llu values in their slots, counting each element of a "
                        "starting list, and a player holds at most %llu — start \"%s\" with a smaller value and fill "
                        "it while the game runs",
                        static_cast<unsigned long long>(out.flagValues),
                        static_cast<unsigned long long>(qfmt::MAX_FLAG_VALUES), flag->name));
}

void bcRefList(Out& out, const StrList& names, const Node* owner, const char* thing, const char* what) {
    bcCount(out, names.size(), owner, thing, what, nullptr);
    for (Str s : names) bcRef(out, s);
}

// The `item x` lines of a room or vehicle: each distinct name once, in order of
// first mention, with how many lines named it.
void bcItemNames(Out& out, const StrList& names, const Node* owner) {
    std::unordered_map<std::string_view, size_t> countOf;
    std::vector<std::string_view> order;
    for (Str s : names) {
        std::string_view key = s.data() ? s : std::string_view("");
        auto [it, fresh] = countOf.try_emplace(key, 0);
        if (fresh) order.push_back(key);
        it->second++;
    }
    bcCount(out, order.size(), owner, kindWord(owner), "different items", nullptr);
    for (std::string_view name : order) {
        bcRef(out, name);
        bcCount(out, countOf[name], owner, kindWord(owner), "lines naming one item", nullptr);
    }
}

void bcDescWhen(Out& out, const NodeList& pairs, const Node* owner) {
    bcCount(out, pairs.size(), owner, kindWord(owner), "\"description when\" lines", nullptr);
    for (const Node* p : pairs) {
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
    bcRef(out, exit->name);
    bcRef(out, exit->place);
    bcExpr(out, exit->dynPlace);
    bcExpr(out, exit->placeIndex);
    bcExpr(out, exit->a);
    bcExpr(out, exit->c);
    bcBlockOrNull(out, exit->b);
    bcBlockOrNull(out, exit->d);
}

void bcPlace(Out& out, const Node* place) {
    out.at = place;
    const Decl& d = declOf(place);
    ByteBuf& b = out.buf;
    bcRef(out, place->name);
    bcExpr(out, d.title);
    bcExpr(out, d.description);
    if (place->kind == N_QUESTION) {
        bb_u8(b, 1);
        bcBlockOrNull(out, d.onEnter);
        bcBlockOrNull(out, d.onExit);
        bcBlockOrNull(out, d.onAnswer);
        return;
    }
    bb_u8(b, 0);
    bcExpr(out, d.darkIf);
    bcDescWhen(out, d.descWhen, place);
    bcCount(out, place->items.size(), place, "room", "exits", nullptr);
    for (const Node* exit : place->items) bcExit(out, exit);
    bcItemNames(out, d.itemNames, place);
    bcNpcs(out, d.npcs, place);
    bcRefList(out, d.npcNames, place, "room", "people placed in it");
    bcEnemies(out, d.enemies, place);
    bcBlockOrNull(out, d.onEnter);
    bcBlockOrNull(out, d.onExit);
    bcBlockOrNull(out, d.onTurn);
    bcRef(out, d.hullOf);
    bb_u8(b, d.controls ? 1 : 0);
    bcExpr(out, d.seesOutIf);
    bcExpr(out, d.reachesOutIf);
    bcExpr(out, d.reachesOutElse);
}

void bcItem(Out& out, const Node* item) {
    out.at = item;
    const Decl& d = declOf(item);
    bcRef(out, item->name);
    bcExpr(out, d.title);
    uint32_t flags = itemFlagWord(item);
    bb_varint(out.buf, flags);
    // The optional fields in increasing bit order; bits without data write nothing.
    if (flags & IF_ALIASES) bcExprList(out, d.aliases, item, "item", "aliases");
    if (flags & IF_EXAMINE) bcExpr(out, d.examine);
    if (flags & IF_DAMAGE) bcExpr(out, d.damage);
    if (flags & IF_DEFENSE) bcExpr(out, d.defense);
    if (flags & IF_ON_TAKE) bcStmts(out, d.onTake->items);
    if (flags & IF_ON_DROP) bcStmts(out, d.onDrop->items);
    if (flags & IF_ON_USE) bcStmts(out, d.onUse->items);
    if (flags & IF_TEXT) bcExpr(out, d.text);
    if (flags & IF_ON_OPEN) bcStmts(out, d.onOpen->items);
    if (flags & IF_ON_CLOSE) bcStmts(out, d.onClose->items);
    if (flags & IF_ON_READ) bcStmts(out, d.onRead->items);
    if (flags & IF_ON_SEARCH) bcStmts(out, d.onSearch->items);
    if (flags & IF_CONTENTS) bcRefList(out, d.contents, item, "container", "things in it");
    if (flags & IF_OPENS_IF) bcExpr(out, d.opensIf);
    if (flags & IF_OPENS_ELSE) bcExpr(out, d.opensElse);
    if (flags & IF_ON_TURN) bcStmts(out, d.onTurn->items);
    if (flags & IF_COUNT) bcExpr(out, d.count);
    if (flags & IF_PLURAL) bcExpr(out, d.plural);
    if (flags & IF_USES) bcExpr(out, d.uses);
    if (flags & IF_EMPTY) bcExpr(out, d.empty);
    if (flags & IF_ON_EQUIP) bcStmts(out, d.onEquip->items);
    if (flags & IF_ON_UNEQUIP) bcStmts(out, d.onUnequip->items);
    auto rule = [&](uint32_t bit, const Node* cond, const Node* elseText) {
        if (!(flags & bit)) return;
        bcExpr(out, cond);
        bcExpr(out, elseText);
    };
    rule(IF_TAKES_IF, d.takesIf, d.takesElse);
    rule(IF_DROPS_IF, d.dropsIf, d.dropsElse);
    rule(IF_EQUIPS_IF, d.equipsIf, d.equipsElse);
    rule(IF_UNEQUIPS_IF, d.unequipsIf, d.unequipsElse);
}

void bcVehicle(Out& out, const Node* v) {
    out.at = v;
    const Decl& d = declOf(v);
    bcRef(out, v->name);
    bcExpr(out, d.title);
    bcExpr(out, d.description);
    bcExpr(out, d.examine);
    bcDescWhen(out, d.descWhen, v);
    bcRef(out, d.parkedIn);
    bcExpr(out, d.boardsIf);
    bcExpr(out, d.boardsElse);
    bcExpr(out, d.movesIf);
    bcExpr(out, d.movesElse);
    bcExpr(out, d.reachesOutIf);
    bcExpr(out, d.reachesOutElse);
    bcExpr(out, d.sealedIf);
    bcExpr(out, d.bareIf);
    bcExprList(out, d.aliases, v, "vehicle", "aliases");
    bcExprList(out, d.disembark, v, "vehicle", "\"disembark\" words");
    bcExprList(out, d.steer, v, "vehicle", "\"steer\" words");
    bcItemNames(out, d.itemNames, v);
    bcBlockOrNull(out, d.onEnter);
    bcBlockOrNull(out, d.onExit);
    bcBlockOrNull(out, d.onTurn);
    bcBlockOrNull(out, d.onArrive);
    bcNpcs(out, d.npcs, v);
    bcRefList(out, d.npcNames, v, "vehicle", "people placed in it");
    bcEnemies(out, d.enemies, v);
    bcRef(out, d.entry);
}

void bcFlag(Out& out, const Node* flag) {
    uint8_t shape = 0;
    uint64_t slots = 1, columns = 0;
    if (flag->shaped) {
        uint64_t len = flag->len > 0 ? static_cast<uint64_t>(flag->len) : 0;
        uint64_t cols = flag->cols > 0 ? static_cast<uint64_t>(flag->cols) : 0;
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
    noteFlagValues(out, flag, shape == 0 ? 1 : slots);
    bcFlagLiteral(out, flag->a);
}

bool isSeries(const Node* decl) {
    return decl->shaped && (decl->kind == N_NPC || decl->kind == N_ENEMY || decl->kind == N_VEHICLE);
}

// Groups and series, in declaration order; a series lists its members by name.
void bcGroups(Out& out, const Node* program) {
    static const NodeList none;
    const NodeList& decls = program ? program->items : none;
    size_t count = 0;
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
            long long n = decl->len > 0 ? decl->len : 0;
            out.at = decl;
            bcRef(out, decl->name);
            bcCount(out, static_cast<size_t>(n), decl, "series", "members", nullptr);
            for (long long k = 0; k < n; k++) bcRefOwned(out, strf("%s#%lld", decl->name, k));
        }
    }
}

}  // namespace

uint32_t itemFlagWord(const Node* item) {
    const Decl& d = declOf(item);
    uint32_t f = 0;
    if (!d.aliases.empty()) f |= IF_ALIASES;
    if (d.examine) f |= IF_EXAMINE;
    if (d.fixed) f |= IF_FIXED;
    if (d.weapon) f |= IF_WEAPON;
    if (d.damage) f |= IF_DAMAGE;
    if (d.armor) f |= IF_ARMOR;
    if (d.defense) f |= IF_DEFENSE;
    if (d.onTake) f |= IF_ON_TAKE;
    if (d.onDrop) f |= IF_ON_DROP;
    if (d.onUse) f |= IF_ON_USE;
    if (d.openStart) f |= IF_OPEN;
    if (d.text) f |= IF_TEXT;
    if (d.onOpen) f |= IF_ON_OPEN;
    if (d.onClose) f |= IF_ON_CLOSE;
    if (d.onRead) f |= IF_ON_READ;
    if (d.onSearch) f |= IF_ON_SEARCH;
    if (d.container) f |= IF_CONTAINER;
    if (d.container && !d.contents.empty()) f |= IF_CONTENTS;
    if (d.opensIf) f |= IF_OPENS_IF;
    if (d.opensElse) f |= IF_OPENS_ELSE;
    if (d.onTurn) f |= IF_ON_TURN;
    if (d.count) f |= IF_COUNT;
    if (d.plural) f |= IF_PLURAL;
    if (d.uses) f |= IF_USES;
    if (d.empty) f |= IF_EMPTY;
    if (d.onEquip) f |= IF_ON_EQUIP;
    if (d.onUnequip) f |= IF_ON_UNEQUIP;
    if (d.openWritten || d.opensIf || d.onOpen || d.onClose) f |= IF_OPENABLE;
    if (d.takesIf) f |= IF_TAKES_IF;
    if (d.dropsIf) f |= IF_DROPS_IF;
    if (d.equipsIf) f |= IF_EQUIPS_IF;
    if (d.unequipsIf) f |= IF_UNEQUIPS_IF;
    return f;
}

void bcEnemy(Out& out, const Node* enemy) {
    out.at = enemy;
    const Decl& d = declOf(enemy);
    bcRef(out, enemy->name);
    bcExpr(out, d.title);
    bcExpr(out, d.examine);
    bcExpr(out, d.hp);
    bcExpr(out, d.attack);
    bcExpr(out, d.defense);
    bcExprList(out, d.aliases, enemy, "creature", "aliases");
    bcBlockOrNull(out, d.onDefeat);
    bcBlockOrNull(out, d.onAttack);
    bcExpr(out, d.hostile);
    bcExpr(out, d.ambush);
    bcBlockOrNull(out, d.onTurn);
    bcExpr(out, d.retaliates);
}

void bcNpc(Out& out, const Node* npc) {
    out.at = npc;
    const Decl& d = declOf(npc);
    bcRef(out, npc->name);
    bcExpr(out, d.title);
    bcExprList(out, d.aliases, npc, "person", "aliases");
    bcExpr(out, d.dialogue);
    bcExpr(out, d.examine);
    bcBlockOrNull(out, d.onTalk);
    bcCount(out, d.topics.size(), npc, "person", "topics", nullptr);
    for (const Node* topic : d.topics) {
        bcRefList(out, declOf(topic).words, topic, "topic", "words");
        bcStmts(out, topic->items);
        bb_u8(out.buf, topic->truth ? 1 : 0);
        bcExpr(out, topic->a);
    }
    bcBlockOrNull(out, d.otherwise);
}

namespace {

// What a stretch of code reads and calls: whether it reads the second noun (the name
// `other`, `other means`, and the other_is tests), and the names it calls.
struct CodeScan {
    bool readsOther = false;
    std::vector<Str> calls;
};

// Walks every node below the roots with an explicit stack (no recursion).
void scanCode(std::vector<const Node*> stack, CodeScan& scan) {
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        if (!n) continue;
        switch (n->kind) {
        case N_NAME:
            if (n->name == "other") scan.readsOther = true;
            break;
        case N_MEANS:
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
        for (const Node* child : {n->a, n->b, n->c, n->d, n->dynName, n->dynPlace, n->placeIndex})
            if (child) stack.push_back(child);
        for (const Node* item : n->items) stack.push_back(item);
    }
}

}  // namespace

std::vector<bool> verbsUsingOther(const NodeList& verbs, const NodeList& procs) {
    // A proc is marked when its body reads the second noun, or when it calls a marked
    // proc; the callers of each marked proc are followed from it.
    std::unordered_map<std::string_view, std::vector<size_t>> callersOf;
    std::vector<bool> marked(procs.size(), false);
    std::vector<size_t> work;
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
        if (!markedNames.insert(name).second) continue;
        // Every proc of this name counts as marked for its callers.
        auto found = callersOf.find(name);
        if (found == callersOf.end()) continue;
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
        roots.push_back(declOf(verb).free);
        scanCode(std::move(roots), scan);
        bool uses = scan.readsOther;
        for (Str callee : scan.calls)
            if (markedNames.count(callee)) uses = true;
        result.push_back(uses);
    }
    return result;
}

void emitSections(Out& out, const CollectedGame& game, const Node* program) {
    ByteBuf& b = out.buf;

    // 1-2: title and start.
    bcRef(out, game.title.data() ? game.title : Str("Untitled Game"));
    bcRef(out, game.start);

    // 3: the player's starting numbers.
    if (game.player) {
        const Decl& d = declOf(game.player);
        double hp = d.hpNum, maxhp = d.maxhpNum;
        if (d.hasHp && !d.hasMaxhp) maxhp = hp;
        if (!d.hasHp && d.hasMaxhp) hp = maxhp;
        if (!d.hasHp && !d.hasMaxhp) hp = maxhp = 20;
        bb_u8(b, 1);
        bb_real(b, hp);
        bb_real(b, maxhp);
        bb_real(b, d.attackNum);
        bb_real(b, d.defenseNum);
    } else {
        bb_u8(b, 0);
    }

    // 4-6: on death, on turn, seed.
    bcBlockOrNull(out, game.onDeath);
    bcBlockOrNull(out, game.onTurn);
    bb_u8(b, game.hasSeed ? 1 : 0);
    if (game.hasSeed) bb_real(b, game.seed);

    // 7-8: scenes and intro.
    sectionCount(out, game.scenes, "scenes");
    for (const Node* scene : game.scenes) {
        out.at = scene;
        bcRef(out, scene->name);
        bcExprList(out, scene->items, scene, "scene", "lines");
    }
    bb_u8(b, game.intro.data() ? 1 : 0);
    if (game.intro.data()) bcRef(out, game.intro);

    // 9: verbs.
    std::vector<bool> usesOther = verbsUsingOther(game.verbs, game.procs);
    sectionCount(out, game.verbs, "verbs");
    for (size_t i = 0; i < game.verbs.size(); i++) {
        const Node* verb = game.verbs[i];
        const Decl& d = declOf(verb);
        out.at = verb;
        bcRef(out, verb->name);
        bcRefList(out, d.words, verb, "verb", "aliases");
        bb_u8(b, usesOther[i] ? 1 : 0);
        bcExpr(out, d.free);
        bcStmts(out, verb->items);
    }

    // 10: procs.
    sectionCount(out, game.procs, "procs");
    for (const Node* proc : game.procs) {
        out.at = proc;
        bcRef(out, proc->name);
        bcRefList(out, declOf(proc).params, proc, "proc", "parameters");
        bcStmts(out, proc->items);
    }

    // 11: flags.
    sectionCount(out, game.flags, "flags");
    for (const Node* flag : game.flags) bcFlag(out, flag);

    // 12: rooms and questions.
    sectionCount(out, game.places, "rooms and questions");
    for (const Node* place : game.places) bcPlace(out, place);

    // 13: top-level creatures.
    sectionCount(out, game.enemies, "creatures");
    for (const Node* enemy : game.enemies) bcEnemy(out, enemy);

    // 14: groups and series.
    bcGroups(out, program);

    // 15: top-level people.
    sectionCount(out, game.npcs, "people");
    for (const Node* npc : game.npcs) bcNpc(out, npc);

    // 16: items.
    sectionCount(out, game.items, "items");
    for (const Node* item : game.items) bcItem(out, item);

    // 17: score.
    if (game.player && declOf(game.player).hasScore) {
        const Decl& d = declOf(game.player);
        bb_u8(b, 1);
        bb_real(b, d.scoreNum);
        bb_real(b, d.maxscoreNum);
    } else {
        bb_u8(b, 0);
    }

    // 18: stats. A stat without max: has the max 0; a missing start is the max, or 0.
    sectionCount(out, game.stats, "stats");
    for (const Node* stat : game.stats) {
        out.at = stat;
        const Decl& d = declOf(stat);
        double max = d.hasMax ? d.maxNum : 0;
        double start = d.startNum >= 0 ? d.startNum : (d.hasMax && d.maxNum > 0 ? d.maxNum : 0);
        bcRef(out, stat->name);
        bb_real(b, max);
        bb_real(b, start);
        bcExpr(out, d.label);
    }

    // 19: regions.
    sectionCount(out, game.regions, "regions");
    for (const Node* region : game.regions) {
        out.at = region;
        const Decl& d = declOf(region);
        bcRef(out, region->name);
        bcCount(out, region->items.size(), region, "region", "rooms", nullptr);
        for (const Node* room : region->items) bcRef(out, room->name);
        bcBlockOrNull(out, d.onEnter);
        bcBlockOrNull(out, d.onExit);
        bcBlockOrNull(out, d.onTurn);
    }

    // 20: vehicles.
    sectionCount(out, game.vehicles, "vehicles");
    for (const Node* vehicle : game.vehicles) bcVehicle(out, vehicle);
}
