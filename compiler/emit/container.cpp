// The file as a whole: byte buffer, string pool, header, feature word, scrambling.
#include <cstring>

#include "compiler/diag.h"
#include "compiler/emit.h"
#include "compiler/emit/internal.h"

void bb_bytes(ByteBuf& buf, const void* src, size_t n) {
    const auto* p = static_cast<const uint8_t*>(src);
    buf.data.insert(buf.data.end(), p, p + n);
}

void bb_u8(ByteBuf& buf, uint8_t byte) { buf.data.push_back(byte); }

void bb_varint(ByteBuf& buf, uint64_t value) { qfmt::putVarint(buf.data, value); }

void bb_real(ByteBuf& buf, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 8; i++) buf.data.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

namespace {

uint32_t hashOf(std::string_view s) {
    // FNV-1a, 32 bits.
    uint32_t h = 2166136261u;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

// The slot where s is, or the empty slot where it would go.
size_t findSlot(const StringPool& pool, std::string_view s, uint32_t h) {
    size_t mask = pool.slots.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        uint64_t slot = pool.slots[i];
        if (slot == 0) return i;
        if (static_cast<uint32_t>(slot >> 32) == h && pool.strings[static_cast<uint32_t>(slot) - 1] == s) return i;
    }
}

void growSlots(StringPool& pool) {
    std::vector<uint64_t> old = std::move(pool.slots);
    pool.slots.assign(old.empty() ? 256 : old.size() * 2, 0);
    size_t mask = pool.slots.size() - 1;
    for (uint64_t slot : old) {
        if (slot == 0) continue;
        size_t i = static_cast<uint32_t>(slot >> 32) & mask;
        while (pool.slots[i] != 0) i = (i + 1) & mask;
        pool.slots[i] = slot;
    }
}

}  // namespace

uint32_t pool_intern(StringPool& pool, std::string_view s) {
    // Keep the table at most half full.
    if ((pool.strings.size() + 1) * 2 > pool.slots.size()) growSlots(pool);
    uint32_t h = hashOf(s);
    size_t i = findSlot(pool, s, h);
    if (pool.slots[i] != 0) return static_cast<uint32_t>(pool.slots[i]) - 1;
    uint32_t index = static_cast<uint32_t>(pool.strings.size());
    pool.strings.push_back(s);
    pool.slots[i] = (static_cast<uint64_t>(h) << 32) | (index + 1);
    return index;
}

namespace {

// The position of a node for a message: its own, or the last place written.
const Node* placeOf(const Out& out, const Node* where) { return where && where->line > 0 ? where : out.at; }

void recordAt(const Node* at, const std::string& message) {
    if (at && at->line > 0)
        diagRecord(at->file, at->line, false, message);
    else
        diagRecord(Str(), 0, false, message);
}

// The pool is checked as it grows: the string that would be one too many is reported
// where it is written.
void notePoolSize(Out& out) {
    if (out.pool.strings.size() <= qfmt::MAX_COUNT || out.poolFull) return;
    out.poolFull = true;
    recordAt(out.at, strf("this game has more than %llu different texts and names, more than a compiled game can hold",
                          static_cast<unsigned long long>(qfmt::MAX_COUNT)));
}

}  // namespace

void bcCount(Out& out, size_t n, const Node* where, const char* thing, const char* what, const char* advice) {
    if (n > qfmt::MAX_COUNT)
        recordAt(placeOf(out, where),
                 strf("this %s has %zu %s, more than the %llu a compiled game can hold in one place%s%s", thing, n, what,
                      static_cast<unsigned long long>(qfmt::MAX_COUNT), advice ? " — " : "", advice ? advice : ""));
    bb_varint(out.buf, n);
}

void bcRef(Out& out, Str s) {
    // An absent string is written as "" (a literal, so the view stays valid).
    bb_varint(out.buf, pool_intern(out.pool, s.data() ? s : std::string_view("")));
    notePoolSize(out);
}

void bcRefOwned(Out& out, std::string s) {
    StringPool& pool = out.pool;
    if (!pool.slots.empty()) {
        uint64_t slot = pool.slots[findSlot(pool, s, hashOf(s))];
        if (slot != 0) {
            bb_varint(out.buf, static_cast<uint32_t>(slot) - 1);
            return;
        }
    }
    const std::string& kept = pool.owned.emplace_back(std::move(s));
    bb_varint(out.buf, pool_intern(pool, kept));
    notePoolSize(out);
}

const Decl& declOf(const Node* node) {
    static const Decl none;
    return node && node->decl() ? *node->decl() : none;
}

void emitInternalError(const char* what, int kind) {
    std::fprintf(diagStream(), "queltac: internal error: %s node type %d has no bytecode\n", what, kind);
    std::fflush(diagStream());
    throw CompileExit{2};
}

uint32_t featureWord(const Out& out, const CollectedGame& game) {
    using namespace qfmt;
    uint32_t f = 0;
    for (const Node* item : game.items) {
        const Decl& d = declOf(item);
        if (!d.fixed()) f |= FEAT_TAKE;
        if (d.onUse()) f |= FEAT_USE;
        if (d.onOpen() || d.onClose()) f |= FEAT_OPEN;
        if (d.text() || d.onRead()) f |= FEAT_READ;
        if (d.onSearch()) f |= FEAT_SEARCH;
        if (d.container()) f |= FEAT_CONTAINER;
        if (d.weapon() || d.armor()) f |= FEAT_EQUIP;
        if (d.weapon()) f |= FEAT_WEAPON;
        if (d.armor()) f |= FEAT_ARMOR;
    }

    auto anySuggest = [](const NodeList& npcs) {
        for (const Node* npc : npcs)
            for (const Node* topic : declOf(npc).topics())
                if (topic->truth) return true;
        return false;
    };
    if (!game.npcs.empty()) f |= FEAT_PEOPLE;
    if (!game.enemies.empty()) f |= FEAT_ENEMIES;
    if (anySuggest(game.npcs)) f |= FEAT_SUGGEST;
    bool anyExit = false;
    // Rooms (questions included) and vehicles can hold people and creatures.
    auto scanHolder = [&](const Node* holder) {
        const Decl& d = declOf(holder);
        if (!d.npcs().empty() || !d.npcNames().empty()) f |= FEAT_PEOPLE;
        if (!d.enemies().empty()) f |= FEAT_ENEMIES;
        if (anySuggest(d.npcs())) f |= FEAT_SUGGEST;
    };
    for (const Node* place : game.places) {
        scanHolder(place);
        if (!place->items.empty()) anyExit = true;
    }
    for (const Node* vehicle : game.vehicles) scanHolder(vehicle);

    if ((f & FEAT_ENEMIES) || out.sawHpChange) f |= FEAT_HP;
    if (out.sawScoreWrite || (game.player && declOf(game.player).hasScore())) f |= FEAT_SCORE;
    if (!anyExit) f |= FEAT_NO_EXITS;
    if (game.hideTurns) f |= FEAT_HIDE_TURNS;
    if (game.hideHp) f |= FEAT_HIDE_HP;
    if (game.hideAttack) f |= FEAT_HIDE_ATTACK;
    if (game.hideDefense) f |= FEAT_HIDE_DEFENSE;
    if (game.hideScore) f |= FEAT_HIDE_SCORE;
    if (game.hideEquipped) f |= FEAT_HIDE_EQUIPPED;
    if (!game.vehicles.empty()) f |= FEAT_VEHICLES;
    return f;
}

std::vector<uint8_t> emitImage(const CollectedGame& game, const Node* program) {
    Out out;
    emitSections(out, game, program);
    // Everything is written: the pool's look-up table is done with.
    std::vector<uint64_t>().swap(out.pool.slots);

    // The file is made once, at its final size (at most; a varint may take fewer than
    // its most bytes), and each part is released as soon as it is copied in.
    size_t most = 4 + 1 + 2 * qfmt::MAX_VARINT_BYTES + out.buf.data.size();
    for (std::string_view s : out.pool.strings) most += qfmt::MAX_VARINT_BYTES + s.size();
    ByteBuf file;
    file.data.reserve(most);
    bb_bytes(file, qfmt::MAGIC, 4);
    bb_u8(file, static_cast<uint8_t>(qfmt::FORMAT_VERSION));
    bb_varint(file, featureWord(out, game));
    bb_varint(file, out.pool.strings.size());
    for (std::string_view s : out.pool.strings) {
        bb_varint(file, s.size());
        bb_bytes(file, s.data(), s.size());
    }
    out.pool = StringPool();
    bb_bytes(file, out.buf.data.data(), out.buf.data.size());
    return std::move(file.data);
}

std::vector<uint8_t> compileToBytecode(Node* program) {
    CollectedGame game = collectGame(program);
    int errorsBefore = diagErrorCount();
    std::vector<uint8_t> image = emitImage(game, program);
    // A count or a total that a player would refuse was reported: no file.
    if (diagErrorCount() != errorsBefore) return {};
    qfmt::scramble(image.data(), image.size());
    return image;
}
