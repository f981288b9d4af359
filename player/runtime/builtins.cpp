// The builtin functions: questions about the world, place functions, text and list
// functions, number functions and random choices.
#include <algorithm>
#include <cstring>

#include "player/runtime/internal.h"

using namespace qfmt;

namespace {

// Fallback results for when a builtin has nothing to answer: zero() is a default Value, none() is
// vbool(0), and emptyText() is empty text; each function picks the one that matches the kind of
// answer it normally gives.
Value zero() { return Value(); }
Value none() { return vbool(0); }
Value emptyText() { return vstr(""); }

// The text of a value without copying a text.
struct TextArg {
    // Keeps the evaluated value alive so that sv can point into its text; sv is valid only while
    // this TextArg lives, and it points into either v or tmp, so the object is used in place and
    // never copied.
    Value v;
    std::string tmp;
    std::string_view sv;
    // Text values are viewed where they are; any other value is first rendered into tmp.
    explicit TextArg(Value x) : v(std::move(x)) {
        if (v.isStr()) {
            sv = v.str();
        } else {
            valueAppendText(v, tmp);
            sv = tmp;
        }
    }
};

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx); for example "é" is two bytes,
// C3 A9, and counts as 1.
size_t charCount(std::string_view s) {
    size_t n = 0;
    for (char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) n++;
    return n;
}

// Byte offset of character k (k at most the character count).
size_t charOffset(std::string_view s, size_t k) {
    // Walks the lead bytes and returns the byte index of the k-th one. For "aéb" and k = 2 the
    // result is 3; when k equals the character count, the loop ends and the text's size is
    // returned.
    size_t seen = 0;
    for (size_t i = 0; i < s.size(); i++) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (seen == k) return i;
            seen++;
        }
    }
    return s.size();
}

// Dereferences W without a check, so callers must already know that a world exists; here() instead
// gives -1 without one, which matches no room.
World& w() { return *W; }
int32_t here() { return W ? W->currentRoom : -1; }

// Gives a bounds-checked pointer to one room's id list, or nullptr for a negative index, an index
// past the end, or no world; callers treat nullptr as an empty place.
const IdList* at(const std::vector<PlaceList>& lists, int32_t i) {
    return W && i >= 0 && static_cast<size_t>(i) < lists.size() ? &lists[static_cast<size_t>(i)].ids() : nullptr;
}

const EnemyState* enemyState(int32_t e) {
    return W && e >= 0 && static_cast<size_t>(e) < W->enemies.size() ? &W->enemies[static_cast<size_t>(e)] : nullptr;
}

// A missing enemy counts as not alive, the same as one with hp at or below 0.
bool alive(int32_t e) {
    const EnemyState* s = enemyState(e);
    return s && s->hp > 0;
}

bool npcHere(int32_t npc, int32_t room) { return npcIsIn(npc, PlaceRef::room(room)); }

// Requires the enemy to be alive, so a dead enemy is never reported as present.
bool enemyHere(int32_t enemy, int32_t room) { return enemyIsIn(enemy, PlaceRef::room(room)) && alive(enemy); }

// Negative ids never match, so without a world (here() is -1) no vehicle is here.
bool vehicleHere(int32_t v, int32_t room) { return v >= 0 && room >= 0 && vehicleRoom(v) == room; }

// The reference of a construct: the member form when it has an index in a (tags that
// carry both forms), else the plain or computed form.
Things refOf(const Expr* e, RefKind kind, bool member) {
    // The member form resolves the group of sym and uses e->a as the index; the plain form
    // resolves sym with its argument as the requested kind.
    if (member) return refMember(groupOfSym(e->sym), e->name, e->a);
    return refPlain(e->sym, e->arg, kind);
}

// A null or unrecognised word falls back to RK_ITEM; "question" is treated the same as "room".
RefKind wordKind(const char* word) {
    if (word && std::strcmp(word, "enemy") == 0) return RK_ENEMY;
    if (word && std::strcmp(word, "npc") == 0) return RK_NPC;
    if (word && (std::strcmp(word, "room") == 0 || std::strcmp(word, "question") == 0)) return RK_ROOM;
    return RK_ITEM;
}

// Without a world this gives an empty view, and the callers treat an empty phrase as no match.
std::string_view phrase(bool other) { return W ? (other ? W->other : W->noun) : std::string_view(); }

// A place with no room (room < 0) is taken as a vehicle.
PlaceRef castPlace(const PlaceName& p) {
    return p.room >= 0 ? PlaceRef::room(p.room) : PlaceRef::vehicle(p.vehicle);
}

// The first set id wins, in the order vehicle, npc, enemy, item. A dead enemy gives empty text
// rather than its room and does not fall through to the item.
Value roomOf(const Things& t) {
    if (!W) return emptyText();
    if (t.vehicle >= 0) return roomNameValue(vehicleRoom(t.vehicle));
    if (t.npc >= 0) return roomNameValue(npcRoom(t.npc));
    if (t.enemy >= 0 && alive(t.enemy)) return roomNameValue(enemyRoom(t.enemy));
    if (t.enemy >= 0) return emptyText();
    if (t.item >= 0) return roomNameValue(itemRoom(t.item));
    return emptyText();
}

// Uses the same order as roomOf; here() is -1 without a world, so every test is false then.
Value isHere(const Things& t) {
    int32_t room = here();
    if (t.vehicle >= 0) return vbool(vehicleHere(t.vehicle, room));
    if (t.npc >= 0) return vbool(npcHere(t.npc, room));
    if (t.enemy >= 0) return vbool(enemyHere(t.enemy, room));
    return vbool(t.item >= 0 && itemHere(t.item));
}

// For an item, any property other than count, uses or damage gives its defense; for an enemy, any
// property other than hp, maxhp or attack gives its defense. So "weight" on an item returns
// itemDefense.
Value field(const Things& t, const char* prop) {
    std::string_view f = prop ? prop : "";
    if (t.item >= 0) {
        if (f == "count") return vnum(static_cast<double>(itemCount(t.item)));
        if (f == "uses") return vnum(static_cast<double>(itemUses(t.item)));
        if (f == "damage") return vnum(itemDamage(t.item));
        return vnum(itemDefense(t.item));
    }
    if (const EnemyState* s = enemyState(t.enemy)) {
        if (f == "hp") return vnum(s->hp);
        if (f == "maxhp") return vnum(s->maxHp);
        if (f == "attack") return vnum(s->attack);
        return vnum(s->defense);
    }
    return zero();
}

// Returns the first position in the group whose member is a vehicle or a living enemy in the
// current room, or -1. Members are tested only in those two ways, so npcs and items never match
// here.
Value memberHere(const Expr* e) {
    int32_t g = groupOfSym(e->sym);
    int32_t room = here();
    if (g >= 0) {
        int n = seriesLength(e->name ? e->name : "");
        for (int i = 0; i < n; i++) {
            std::string member;
            // Members by position, without a message (the index is always in range).
            Things t = thingsOfText(G->groups[static_cast<size_t>(g)].members[static_cast<size_t>(i)]);
            if (vehicleHere(t.vehicle, room) || enemyHere(t.enemy, room)) return vnum(i);
        }
    }
    return vnum(-1);
}

// ---- Place functions --------------------------------------------------------------------

Value placeFn(const Expr* e) {
    // Only the cast counts and names ask placeOf to accept a vehicle, because castPlace can turn
    // one into a place; every other place function needs a room.
    bool vehicles = e->kind == E_NPCCOUNT || e->kind == E_NPCNAME || e->kind == E_ENEMYCOUNT || e->kind == E_ENEMYNAME;
    PlaceName p = placeOf(e->sym, e->arg, vehicles);
    switch (e->kind) {
    case E_ROOMTITLE: return p.ok ? vstr(roomTitleOf(p.room)) : emptyText();
    case E_REGIONOF: return p.ok && p.room >= 0 ? regionNameValue(regionHere(p.room)) : emptyText();
    case E_EXITCOUNT: return vnum(p.ok ? roomExitCount(p.room) : 0);
    case E_EXITNAME: {
        // The argument is evaluated before p.ok is checked, so its effects and steps happen even
        // when the place is unknown.
        double n = evalNumber(e->a);
        return p.ok ? vstr(roomExitName(p.room, toInt32(n))) : emptyText();
    }
    case E_EXITTO: {
        std::string d = evalString(e->a);
        return p.ok ? roomExitTo(p.room, d) : emptyText();
    }
    case E_EXITOPEN: {
        std::string d = evalString(e->a);
        return vbool(p.ok && roomExitOpen(p.room, d));
    }
    case E_ITEMCOUNT: {
        // An unknown room yields a null list, and the count is then 0.
        const IdList* l = p.ok ? at(w().roomItems, p.room) : nullptr;
        return vnum(l ? static_cast<double>(l->size()) : 0);
    }
    case E_ITEMNAME: {
        // The index is truncated, so 2.7 selects item 2; a NaN index fails both comparisons and
        // gives empty text.
        double n = std::trunc(evalNumber(e->a));
        const IdList* l = p.ok ? at(w().roomItems, p.room) : nullptr;
        if (!l || !(n >= 0 && n < static_cast<double>(l->size()))) return emptyText();
        return itemNameValue((*l)[static_cast<size_t>(n)]);
    }
    case E_NPCCOUNT:
    case E_ENEMYCOUNT:
        // Passing -1 and no output pointer asks castCountOrName for the count alone.
        return vnum(p.ok ? castCountOrName(castPlace(p), e->kind == E_ENEMYCOUNT, -1, nullptr) : 0);
    case E_NPCNAME:
    case E_ENEMYNAME: {
        double n = std::trunc(evalNumber(e->a));
        if (!p.ok) return emptyText();
        int32_t who = -1;
        // The truncated index selects one member of the cast at the place; who stays -1 unless the
        // call fills it in.
        castCountOrName(castPlace(p), e->kind == E_ENEMYNAME, toInt32(n), &who);
        return e->kind == E_ENEMYNAME ? enemyNameValue(who) : npcNameValue(who);
    }
    default:
        return zero();
    }
}

// ---- Text and list functions --------------------------------------------------------------

Value textFn(const Expr* e) {
    // op selects the function: 0 is the length (list size for a list, else characters), 1 is upper
    // case, 2 is lower case, 3 is trim.
    TextArg a(eval(e->a));
    if (e->op == 0) return vnum(static_cast<double>(a.v.isList() ? a.v.listSize() : charCount(a.sv)));
    if (e->op == 1 || e->op == 2) {
        TextObj* t = textAlloc(a.sv.size());
        if (!t) return emptyText();
        char* out = t->data();
        for (size_t i = 0; i < a.sv.size(); i++) {
            char c = a.sv[i];
            // Only ASCII letters change ('a' - 32 is 'A'); bytes of multi-byte characters lie
            // outside a–z and A–Z and are copied unchanged.
            if (e->op == 1 && c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            if (e->op == 2 && c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            out[i] = c;
        }
        out[a.sv.size()] = '\0';
        return Value::adoptText(t);
    }
    if (e->op == 3) {
        auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
        size_t b = 0, end = a.sv.size();
        while (b < end && blank(a.sv[b])) b++;
        while (end > b && blank(a.sv[end - 1])) end--;
        // When nothing was trimmed and the argument already was text, the original value is
        // returned rather than a new copy.
        if (b == 0 && end == a.sv.size() && a.v.isStr()) return std::move(a.v);
        return vstr(a.sv.substr(b, end - b));
    }
    return zero();
}

Value pad(const Expr* e) {
    TextArg a(eval(e->a));
    // The width is counted in characters; when the text already has at least n characters, or n is
    // NaN, it comes back unchanged.
    double n = std::trunc(evalNumber(e->b));
    double have = static_cast<double>(charCount(a.sv));
    if (!(have < n)) return a.v.isStr() ? std::move(a.v) : vstr(a.sv);
    double extra = n - have;
    // This check comes before the cast to size_t, so a huge width reports a memory error instead
    // of requesting the allocation.
    if (extra > static_cast<double>(g_valueByteLimit)) {
        valueMemoryError();
        return emptyText();
    }
    size_t add = static_cast<size_t>(extra);
    TextObj* t = textAlloc(a.sv.size() + add);
    if (!t) return emptyText();
    char* out = t->data();
    // op 1 pads on the left, anything else on the right; for "ab" and width 5, three spaces are
    // added, giving "   ab" or "ab   ".
    if (e->op == 1) {
        std::memset(out, ' ', add);
        copyBytes(out + add, a.sv);
    } else {
        copyBytes(out, a.sv);
        std::memset(out + a.sv.size(), ' ', add);
    }
    out[a.sv.size() + add] = '\0';
    return Value::adoptText(t);
}

Value contains(const Expr* e) {
    TextArg a(eval(e->a));
    TextArg b(eval(e->b));
    // An empty needle is always found, so contains(x, "") is true.
    return vbool(a.sv.find(b.sv) != std::string_view::npos);
}

Value replaceFn(const Expr* e) {
    TextArg a(eval(e->a));
    TextArg b(eval(e->b));
    TextArg c(eval(e->c));
    // An empty search text returns the text unchanged; without this, find would match at every
    // position.
    if (b.sv.empty()) return a.v.isStr() ? std::move(a.v) : vstr(a.sv);
    std::string out;
    size_t from = 0;
    for (;;) {
        size_t at = a.sv.find(b.sv, from);
        if (at == std::string_view::npos) break;
        out.append(a.sv, from, at - from);
        // The size limit is checked before each replacement is appended, so the output never grows
        // past g_valueByteLimit.
        if (out.size() + c.sv.size() > g_valueByteLimit) {
            valueMemoryError();
            return emptyText();
        }
        out += c.sv;
        from = at + b.sv.size();
    }
    // A match always moves from to at least b's size, which is not zero, so from == 0 means
    // nothing matched and the original comes back; for example, replacing "X" with "-" in "aXbX"
    // gives "a-b-".
    if (from == 0) return a.v.isStr() ? std::move(a.v) : vstr(a.sv);
    out.append(a.sv, from);
    return vstr(out);
}

Value substr(const Expr* e) {
    TextArg a(eval(e->a));
    double s = std::trunc(evalNumber(e->b));
    double n = std::trunc(evalNumber(e->c));
    size_t len = charCount(a.sv);
    double dl = static_cast<double>(len);
    // A start below 0, past the length, or NaN prints a message. Negative and NaN starts then
    // continue from 0; a start past the end still gives empty text below. A start equal to the
    // length is allowed without a message and gives empty text.
    if (s < 0 || s > dl || s != s) {
        outLine("(runtime error: that is %ld character%s long, so there is nothing at %ld.)", static_cast<long>(len),
                len == 1 ? "" : "s", static_cast<long>(toInt64(s)));
        if (s < 0 || s != s) s = 0;
    }
    if (!(n > 0) || s >= dl) return emptyText();
    size_t start = charOffset(a.sv, static_cast<size_t>(s));
    // The end is clamped to the length, so "hello" with start 1 and count 10 gives "ello".
    double last = std::min(dl, s + n);
    size_t end = charOffset(a.sv, static_cast<size_t>(last));
    return vstr(a.sv.substr(start, end - start));
}

Value split(const Expr* e) {
    TextArg a(eval(e->a));
    TextArg b(eval(e->b));
    std::vector<Value> items;
    // Empty text splits to an empty list whatever the separator is.
    if (a.sv.empty()) return vlist();
    if (b.sv.empty()) {
        items.reserve(charCount(a.sv));
        // An empty separator splits into characters, each made of a lead byte and its continuation
        // bytes.
        size_t i = 0;
        while (i < a.sv.size()) {
            size_t j = i + 1;
            while (j < a.sv.size() && (static_cast<unsigned char>(a.sv[j]) & 0xC0) == 0x80) j++;
            items.push_back(vstr(a.sv.substr(i, j - i)));
            i = j;
        }
    } else {
        size_t from = 0;
        for (;;) {
            size_t at = a.sv.find(b.sv, from);
            if (at == std::string_view::npos) break;
            items.push_back(vstr(a.sv.substr(from, at - from)));
            from = at + b.sv.size();
        }
        // Empty pieces are kept, and so is the piece after the last separator: "a,,b" gives
        // ["a","","b"] and "a," gives ["a",""].
        items.push_back(vstr(a.sv.substr(from)));
    }
    return vlistOf(std::move(items));
}

Value join(const Expr* e) {
    Value a = eval(e->a);
    TextArg b(eval(e->b));
    // A value that is not a list is returned as its text, and the separator is ignored.
    if (!a.isList()) return a.isStr() ? std::move(a) : vstr(valueToString(a));
    std::string out;
    bool first = true;
    for (const Value& x : a.items()) {
        if (!first) out += b.sv;
        first = false;
        valueAppendText(x, out);
        // The limit is checked after each item is appended, so the text may pass it by one item
        // before the error is reported.
        if (out.size() > g_valueByteLimit) {
            valueMemoryError();
            return emptyText();
        }
    }
    return vstr(out);
}

Value atFn(const Expr* e) {
    Value a = eval(e->a);
    double i = std::trunc(evalNumber(e->b));
    if (a.isList()) {
        // The index is truncated; an index out of range reports a runtime error and gives zero().
        if (i >= 0 && i < static_cast<double>(a.listSize())) return a.items()[static_cast<size_t>(i)];
        outLine("(runtime error: that is a list of %d, so there is nothing at %s.)", static_cast<int>(a.listSize()),
                numToString(i).c_str());
        return zero();
    }
    if (a.isStr()) {
        size_t n = charCount(a.str());
        if (n == 0)
            outLine("(runtime error: at() names one of a list, and that is text with nothing in it.)");
        else
            outLine("(runtime error: at() names one of a list, and that is text %ld character%s long — a subscript "
                    "names a character in text.)",
                    static_cast<long>(n), n == 1 ? "" : "s");
        return zero();
    }
    outLine("(runtime error: at() names one of a list, and that is %s.)", a.isNum() ? "a number" : "true or false");
    return zero();
}

Value append(const Expr* e) {
    Value a = eval(e->a);
    Value x = eval(e->b);
    // A list argument is extended in place of a copy. Any other first value becomes the first
    // element of a new list, so append(3, 4) gives [3, 4].
    Value r;
    if (a.isList()) {
        r = std::move(a);
    } else {
        r = vlist();
        vlist_push(r, std::move(a));
    }
    vlist_push(r, std::move(x));
    return r;
}

// ---- Number functions --------------------------------------------------------------------

Value math1(const Expr* e) {
    // op 0 is abs, which keeps the argument's real flag. op 1 rounds half away from zero: for
    // -2.5, ax is 2.5 and r is 2; 0.5 >= 0.5 makes r 3, and the result is -3. ops 2–4 are floor,
    // ceil and trunc. op 5, sqrt, is always real.
    Value v = eval(e->a);
    double x = valueToNumber(v);
    switch (e->op) {
    case 0: {
        double r = std::fabs(x);
        return Value::number(r, valueIsReal(v) || !valueIsWhole(r));
    }
    case 1: {
        double ax = std::fabs(x);
        double r = std::trunc(ax);
        if (ax - r >= 0.5) r += 1;
        return vnum(x < 0 ? -r : r);
    }
    case 2: return vnum(std::floor(x));
    case 3: return vnum(std::ceil(x));
    case 4: return vnum(std::trunc(x));
    case 5:
        if (x < 0) {
            outLine("(runtime error: %s has no square root, so sqrt() is 0.)", numToString(x).c_str());
            return vreal(0);
        }
        return vreal(std::sqrt(x));
    default: return zero();
    }
}

Value math2(const Expr* e) {
    Value a = eval(e->a);
    Value b = eval(e->b);
    double x = valueToNumber(a), y = valueToNumber(b);
    switch (e->op) {
    case 0:
    case 1: {
        // op 0 is min and op 1 is max. The comparisons are strict, so a tie or a NaN picks the
        // second value, and the result takes the real flag of the value chosen.
        bool firstWins = e->op == 0 ? x < y : x > y;
        const Value& v = firstWins ? a : b;
        double r = firstWins ? x : y;
        return Value::number(r, valueIsReal(v) || !valueIsWhole(r));
    }
    case 2: {
        // A negative base with a non-whole exponent reports an error; zero to a negative power
        // gives zero() with no message. The real flag comes from a, or from a result that is not
        // whole, so pow(2, -1) = 0.5 is real.
        if (x < 0 && !valueIsWhole(y)) {
            outLine("(runtime error: %s has no fractional power, so pow() is 0.)", numToString(x).c_str());
            return zero();
        }
        if (x == 0 && y < 0) return zero();
        double r = queltaPow(x, y);
        return Value::number(r, valueIsReal(a) || !valueIsWhole(r));
    }
    default: return zero();
    }
}

// ---- Random functions --------------------------------------------------------------------

int32_t floorInt(double x) { return toInt32(std::floor(x)); }

Value random(const Expr* e) {
    // With one argument the range is 1 through floor(b).
    if (!e->a) return vnum(randInt(1, floorInt(evalNumber(e->b))));
    // The bound in b is evaluated before the one in a, so any effects of the two expressions
    // happen in that order.
    double hi = evalNumber(e->b);
    double lo = evalNumber(e->a);
    return vnum(randInt(floorInt(lo), floorInt(hi)));
}

Value chance(const Expr* e) {
    // p is a percentage compared against 100 times rnd(); the draw happens before p is evaluated.
    double r = 100 * rnd();
    double p = evalNumber(e->a);
    return vbool(r < p);
}

Value oneof(const Expr* e) {
    // With no items k is 0, so randInt is asked for 0 through -1; the range check turns any result
    // outside the items into none().
    int32_t k = static_cast<int32_t>(std::min<size_t>(e->items.size(), INT32_MAX));
    int32_t i = randInt(0, k - 1);
    if (i < 0 || i >= k) return none();
    return eval(e->items[static_cast<size_t>(i)]);
}

}  // namespace

Value evBuiltin(const Expr* e) {
    // Each builtin call spends one step before anything else, and runs out of steps with zero()
    // even when there is no world; without a world, every builtin then gives none().
    if (!spend1()) return zero();
    if (!W) return none();
    switch (e->kind) {
    case E_HAS:
    case E_HAS_M: {
        Things t = refOf(e, RK_ITEM, e->kind == E_HAS_M);
        return vbool(carrying(t.item));
    }
    case E_HERE:
    case E_HERE_M: {
        Things t = refOf(e, RK_ITEM, e->kind == E_HERE_M);
        return vbool(t.item >= 0 && itemHere(t.item));
    }
    case E_ALIVE:
    case E_ALIVE_M: return vbool(alive(refOf(e, RK_ENEMY, e->kind == E_ALIVE_M).enemy));
    case E_EHP:
    case E_EHP_M: {
        const EnemyState* s = enemyState(refOf(e, RK_ENEMY, e->kind == E_EHP_M).enemy);
        return s ? vnum(s->hp) : zero();
    }
    case E_MAXEHP:
    case E_MAXEHP_M: {
        const EnemyState* s = enemyState(refOf(e, RK_ENEMY, e->kind == E_MAXEHP_M).enemy);
        return s ? vnum(s->maxHp) : zero();
    }
    case E_ISOPEN:
    case E_ISOPEN_M: {
        int32_t item = refOf(e, RK_ITEM, e->kind == E_ISOPEN_M).item;
        return vbool(item >= 0 && static_cast<size_t>(item) < W->openItems.size() &&
                     W->openItems[static_cast<size_t>(item)]);
    }
    case E_NPCHERE:
    case E_NPCHERE_M: return vbool(npcHere(refOf(e, RK_NPC, e->kind == E_NPCHERE_M).npc, here()));
    case E_NPCIN:
    case E_NPCIN_M: {
        bool member = e->kind == E_NPCIN_M;
        Things t = refOf(e, RK_NPC, member);
        // A reference that resolves to nothing gives none(). In the member form, e->a holds the
        // index, so the place text comes from e->b.
        if (!t) return none();
        const Expr* placeText = member ? e->b : e->a;
        PlaceName p = placeOf(placeText ? placeText->sym : -1, e->placeArg, false);
        return vbool(p.ok && npcHere(t.npc, p.room));
    }
    case E_NOUN_IS:
    case E_OTHER_IS:
    case E_NOUN_IS_M:
    case E_OTHER_IS_M: {
        bool other = e->kind == E_OTHER_IS || e->kind == E_OTHER_IS_M;
        Things t = refOf(e, RK_ITEM, e->kind == E_NOUN_IS_M || e->kind == E_OTHER_IS_M);
        std::string_view ph = phrase(other);
        // An empty phrase never matches; the same rule holds for the npc and enemy forms below.
        return vbool(t.item >= 0 && !ph.empty() && phraseIs(ph, t.item));
    }
    case E_NOUN_IS_NPC:
    case E_OTHER_IS_NPC:
    case E_NOUN_IS_NPC_M:
    case E_OTHER_IS_NPC_M: {
        bool other = e->kind == E_OTHER_IS_NPC || e->kind == E_OTHER_IS_NPC_M;
        Things t = refOf(e, RK_NPC, e->kind == E_NOUN_IS_NPC_M || e->kind == E_OTHER_IS_NPC_M);
        std::string_view ph = phrase(other);
        return vbool(t.npc >= 0 && !ph.empty() && phraseIsNpc(ph, t.npc));
    }
    case E_NOUN_IS_ENEMY:
    case E_OTHER_IS_ENEMY:
    case E_NOUN_IS_ENEMY_M:
    case E_OTHER_IS_ENEMY_M: {
        bool other = e->kind == E_OTHER_IS_ENEMY || e->kind == E_OTHER_IS_ENEMY_M;
        Things t = refOf(e, RK_ENEMY, e->kind == E_NOUN_IS_ENEMY_M || e->kind == E_OTHER_IS_ENEMY_M);
        std::string_view ph = phrase(other);
        return vbool(t.enemy >= 0 && !ph.empty() && phraseIsEnemy(ph, t.enemy));
    }
    case E_COUNT:
    case E_COUNT_M: {
        int32_t item = refOf(e, RK_ITEM, e->kind == E_COUNT_M).item;
        return vnum(item >= 0 ? static_cast<double>(itemCount(item)) : 0);
    }
    case E_COUNT_HERE:
    case E_COUNT_HERE_M: {
        int32_t item = refOf(e, RK_ITEM, e->kind == E_COUNT_HERE_M).item;
        return vnum(item >= 0 ? static_cast<double>(itemCountAt(AT_ROOM, here(), item)) : 0);
    }
    case E_EQUIPPED: {
        Things t = refOf(e, RK_ITEM, e->a != nullptr);
        // dropWhatIsGone runs before equippedWeapon and equippedArmor are read, so this comparison
        // sees any change that call makes to them.
        dropWhatIsGone();
        return vbool(t.item >= 0 && (t.item == W->equippedWeapon || t.item == W->equippedArmor));
    }
    case E_ROOMOF: {
        Things t = refOf(e, RK_THING, e->a != nullptr);
        return t ? roomOf(t) : emptyText();
    }
    case E_MEMBER_HERE: return memberHere(e);
    case E_IS_HERE: {
        // With an index, the member form of any kind is used; without one, sym is resolved through
        // thingsOfSym.
        Things t = e->a ? refOf(e, RK_THING, true) : thingsOfSym(e->sym);
        return t ? isHere(t) : none();
    }
    case E_FIELD: {
        // Without an index, the kind of the reference comes from the word in e->name, falling back
        // to an item.
        Things t = e->a ? refOf(e, RK_ITEM, true) : refPlain(e->sym, e->arg, wordKind(e->name));
        return t ? field(t, e->prop) : zero();
    }
    case E_ROOMTITLE:
    case E_REGIONOF:
    case E_EXITCOUNT:
    case E_EXITNAME:
    case E_EXITTO:
    case E_EXITOPEN:
    case E_ITEMCOUNT:
    case E_ITEMNAME:
    case E_NPCCOUNT:
    case E_NPCNAME:
    case E_ENEMYCOUNT:
    case E_ENEMYNAME: return placeFn(e);
    case E_GROUPSIZE: return vnum(seriesLength(evalString(e->a)));
    case E_SIZE: return vnum(flagShapeNow(e->name ? e->name : ""));
    case E_TEXT1: return textFn(e);
    case E_PAD: return pad(e);
    case E_CONTAINS: return contains(e);
    case E_REPLACE: return replaceFn(e);
    case E_SUBSTR: return substr(e);
    case E_SPLIT: return split(e);
    case E_JOIN: return join(e);
    case E_AT: return atFn(e);
    case E_APPEND: return append(e);
    case E_TONUMBER: {
        TextArg a(eval(e->a));
        double x = 0;
        // Text that is not a number gives zero(). A number is real when its text has a '.', even
        // if whole, so "3.0" is real and "3" is not.
        if (!stringIsNumber(a.sv, &x)) return zero();
        return Value::number(x, a.sv.find('.') != std::string_view::npos || !valueIsWhole(x));
    }
    case E_ISNUMBER: {
        TextArg a(eval(e->a));
        return vbool(stringIsNumber(a.sv, nullptr));
    }
    case E_ISINT: {
        Value v = eval(e->a);
        // Booleans count as integers, real numbers do not, and text is never an integer.
        return vbool(v.isBool() || (v.isNum() && !v.isReal()));
    }
    case E_MATH1: return math1(e);
    case E_MATH2: return math2(e);
    case E_RANDOM0: return vreal(rnd());
    case E_RANDOM: return random(e);
    case E_CHANCE: return chance(e);
    case E_ONEOF: return oneof(e);
    default: return none();
    }
}
