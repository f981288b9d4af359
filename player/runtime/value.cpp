// Game values: shared texts and lists, conversion, equality and ordering; StrVec.
#include "player/runtime/value.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <new>

#include "player/driver/output.h"

// Running total of the bytes that live text and list objects take; each allocation below adds its
// charge and destroy subtracts the same amount, so the total falls back to zero once every value
// is gone.
uint64_t g_valueBytes = 0;
uint64_t g_valueByteLimit = uint64_t(256) << 20;
bool g_valueMemoryReported = false;

namespace {

constexpr size_t MAX_TEXT = 0xFFFFFFF0u;  // the length field is 32 bits

// Checks bytes against the limit first, so the subtraction cannot wrap. For example, with a limit
// of 256 MiB and 250 MiB in use, a request of 10 MiB fails because 250 > 246, and the single
// runtime-error line is printed.
bool roomFor(uint64_t bytes) {
    if (bytes > g_valueByteLimit || g_valueBytes > g_valueByteLimit - bytes) {
        valueMemoryError();
        return false;
    }
    return true;
}

// A text is charged for its cap rather than its len, plus the header and the NUL. That way growth
// in textGrow and the release in destroy reckon the same amount.
uint64_t textBytes(uint32_t cap) { return sizeof(TextObj) + uint64_t(cap) + 1; }
uint64_t listBytes(size_t cap) { return sizeof(ListObj) + uint64_t(cap) * sizeof(Value); }

// Lists being released; a list whose last holder goes while another is being released
// waits here instead of being released recursively. Never destroyed, so that values held
// by objects with static storage can still be released while the program exits.
std::vector<ListObj*>& g_dying = *new std::vector<ListObj*>();
bool g_releasing = false;

}  // namespace

void valueMemoryError() {
    if (g_valueMemoryReported) return;
    g_valueMemoryReported = true;
    outRaw("(runtime error: out of memory for the game's values; what could not be made is left empty.)");
}

// A length of 0 returns null without charging anything; adoptText takes null as the empty text.
// Only len and cap are set here, and the caller writes the bytes and the NUL.
TextObj* textAlloc(size_t len) {
    if (len == 0) return nullptr;
    if (len > MAX_TEXT || !roomFor(textBytes(static_cast<uint32_t>(len)))) return nullptr;
    void* mem = std::malloc(sizeof(TextObj) + len + 1);
    if (!mem) {
        valueMemoryError();
        return nullptr;
    }
    TextObj* t = new (mem) TextObj;
    t->len = static_cast<uint32_t>(len);
    t->cap = static_cast<uint32_t>(len);
    g_valueBytes += textBytes(t->cap);
    return t;
}

// The new room is at least len and otherwise double the old cap, bounded by MAX_TEXT. For example,
// with cap 10 and len 11 the new cap is 20 and 10 more bytes are charged. When realloc fails it
// leaves the old block untouched.
TextObj* textGrow(TextObj* t, size_t len) {
    if (len <= t->cap) return t;
    if (len > MAX_TEXT) {
        valueMemoryError();
        return nullptr;
    }
    size_t cap = std::max<size_t>(len, std::min<size_t>(MAX_TEXT, size_t(t->cap) * 2));
    uint64_t more = textBytes(static_cast<uint32_t>(cap)) - textBytes(t->cap);
    if (!roomFor(more)) return nullptr;
    void* mem = std::realloc(t, sizeof(TextObj) + cap + 1);
    if (!mem) {
        valueMemoryError();
        return nullptr;
    }
    t = static_cast<TextObj*>(mem);
    t->cap = static_cast<uint32_t>(cap);
    g_valueBytes += more;
    return t;
}

// A text is freed on the spot. A list is queued on g_dying, and only the outermost call drains the
// queue. A nested list whose count drops to zero is queued rather than released recursively, so
// the nesting depth never grows the C++ stack.
void Value::destroy() noexcept {
    if (tag_ == V_STR) {
        TextObj* t = static_cast<TextObj*>(u_.obj);
        g_valueBytes -= textBytes(t->cap);
        std::free(t);
        return;
    }
    g_dying.push_back(static_cast<ListObj*>(u_.obj));
    if (g_releasing) return;
    g_releasing = true;
    while (!g_dying.empty()) {
        ListObj* l = g_dying.back();
        g_dying.pop_back();
        for (Value& e : l->items) {
            if (e.tag_ == V_LIST && e.u_.obj) {
                if (--e.u_.obj->refs == 0) g_dying.push_back(static_cast<ListObj*>(e.u_.obj));
                // The element is turned into the number 0, so that deleting l does not release
                // this list a second time through the element's destructor.
                e.tag_ = V_NUM;
                e.u_.num = 0;
            }
        }
        // Gives back exactly what was charged, which is the counted field, not a recomputation
        // from the current capacity.
        g_valueBytes -= l->counted;
        delete l;
    }
    g_releasing = false;
}

// A null list becomes a fresh empty list. A shared list is copied, and the old object only loses
// one holder; it cannot reach zero here because it had more than one. A sole holder keeps its list
// unchanged.
bool Value::own() {
    ListObj* l = static_cast<ListObj*>(u_.obj);
    if (!l) {
        if (!roomFor(listBytes(0))) return false;
        l = new ListObj;
        l->counted = listBytes(0);
        g_valueBytes += l->counted;
        u_.obj = l;
    } else if (l->refs > 1) {
        uint64_t bytes = listBytes(l->items.size());
        if (!roomFor(bytes)) return false;
        ListObj* copy = new ListObj;
        copy->items = l->items;
        copy->counted = listBytes(copy->items.capacity());
        g_valueBytes += copy->counted;
        l->refs--;
        u_.obj = copy;
    }
    return true;
}

// When the copy is refused, the caller gets a static spare reset to 0, so the write lands nowhere
// instead of in the shared list.
Value& Value::ownItem(size_t i) {
    static Value spare;
    if (!own()) {
        spare = Value();
        return spare;
    }
    return static_cast<ListObj*>(u_.obj)->items[i];
}

Value vstr(std::string_view s) {
    TextObj* t = textAlloc(s.size());
    if (!t) return Value::adoptText(nullptr);
    if (!s.empty()) std::memcpy(t->data(), s.data(), s.size());
    t->data()[s.size()] = '\0';
    return Value::adoptText(t);
}

// Capacity grows from 4 and then doubles, and only the difference from counted is charged. For
// example, a full list of 4 grows to 8 and is charged listBytes(8) minus listBytes(4). If the
// charge is refused, the element is dropped when this call returns.
void vlist_push(Value& list, Value element) {
    if (!list.isList() || !list.own()) return;
    ListObj* l = static_cast<ListObj*>(list.u_.obj);
    std::vector<Value>& items = l->items;
    if (items.size() == items.capacity()) {
        size_t after = items.empty() ? 4 : items.size() * 2;
        if (!roomFor(listBytes(after) - l->counted)) return;
        items.reserve(after);
        // The charge uses the capacity reserve actually gave, which may be larger than after, so
        // that counted stays exact.
        g_valueBytes += listBytes(items.capacity()) - l->counted;
        l->counted = listBytes(items.capacity());
    }
    items.push_back(std::move(element));
}

// Returns a copy, which only adds a holder. A negative or too-large index gives the number 0.
Value vlist_at(const Value& list, int index) {
    std::span<const Value> items = list.items();
    if (index < 0 || static_cast<size_t>(index) >= items.size()) return Value();
    return items[static_cast<size_t>(index)];
}

// An empty vector, or one the limit refuses, gives the null empty list. In the refused case the
// elements are released with the argument.
Value vlistOf(std::vector<Value> items) {
    if (items.empty()) return vlist();
    uint64_t bytes = listBytes(items.capacity());
    if (!roomFor(bytes)) return vlist();
    ListObj* l = new ListObj;
    l->items = std::move(items);
    l->counted = bytes;
    g_valueBytes += bytes;
    return Value::adoptList(l);
}

bool truthy(const Value& v) {
    switch (v.kind()) {
    case V_NUM:
        return v.num() != 0;  // NaN counts as true
    case V_STR:
        return !v.str().empty();
    case V_BOOL:
        return v.truth() != 0;
    case V_LIST:
        return v.listSize() > 0;
    }
    return false;
}

// A text that is not entirely a number counts as 0, a truth value counts as 1 or 0, and a list
// counts as 0.
double valueToNumber(const Value& v) {
    switch (v.kind()) {
    case V_NUM:
        return v.num();
    case V_STR: {
        double x = 0;
        return stringIsNumber(v.str(), &x) ? x : 0;
    }
    case V_BOOL:
        return v.truth();
    case V_LIST:
        return 0;
    }
    return 0;
}

namespace {

// A list adds nothing here; valueAppendText walks lists itself.
void scalarText(const Value& v, std::string& out) {
    switch (v.kind()) {
    case V_NUM: {
        char buf[64];
        out += numText(v.num(), buf, sizeof buf);
        break;
    }
    case V_STR:
        out += v.str();
        break;
    case V_BOOL:
        out += v.truth() ? "true" : "false";
        break;
    case V_LIST:
        break;
    }
}

}  // namespace

// For example, [1, [2, 3], "a"] becomes "1, 2, 3, a": the separator is written before the nested
// level is pushed, and that level then writes its own separators.
void valueAppendText(const Value& v, std::string& out) {
    if (!v.isList()) {
        scalarText(v, out);
        return;
    }
    // Elements joined by ", "; a nested list contributes its own joined text.
    struct Level {
        const Value* begin;
        const Value* at;
        const Value* end;
    };
    std::vector<Level> stack;
    std::span<const Value> top = v.items();
    stack.push_back({top.data(), top.data(), top.data() + top.size()});
    while (!stack.empty()) {
        Level& l = stack.back();
        if (l.at == l.end) {
            stack.pop_back();
            continue;
        }
        const Value& e = *l.at;
        if (l.at != l.begin) out += ", ";
        l.at++;
        if (e.isList()) {
            std::span<const Value> items = e.items();
            stack.push_back({items.data(), items.data(), items.data() + items.size()});
        } else {
            scalarText(e, out);
        }
    }
}

// A text is returned directly, without going through the builder.
std::string valueToString(const Value& v) {
    if (v.isStr()) return std::string(v.str());
    std::string out;
    valueAppendText(v, out);
    return out;
}

bool valueIsReal(const Value& v) {
    if (v.isNum()) return v.isReal() != 0;
    if (v.isStr()) return stringIsReal(v.str());
    return false;
}

namespace {

// Kinds must match, so the number 1 never equals the text "1". kind() ignores the real flag, so 1
// whole and 1 real are equal. For lists only the sizes are compared here.
bool sameScalar(const Value& a, const Value& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
    case V_NUM:
        return a.num() == b.num();
    case V_STR:
        return a.str() == b.str();
    case V_BOOL:
        return a.truth() == b.truth();
    case V_LIST:
        return a.listSize() == b.listSize();
    }
    return false;
}

}  // namespace

// Sizes are equal at each level before a pair is pushed, which keeps y stepping in line with x.
// Empty nested lists are never pushed.
bool sameValue(const Value& a, const Value& b) {
    if (!sameScalar(a, b)) return false;
    if (!a.isList()) return true;
    // Element by element, with an explicit stack of the lists being compared.
    struct Pair {
        const Value* x;
        const Value* y;
        const Value* xEnd;
    };
    std::vector<Pair> stack;
    stack.push_back({a.items().data(), b.items().data(), a.items().data() + a.listSize()});
    while (!stack.empty()) {
        Pair& p = stack.back();
        if (p.x == p.xEnd) {
            stack.pop_back();
            continue;
        }
        const Value& x = *p.x++;
        const Value& y = *p.y++;
        if (!sameScalar(x, y)) return false;
        if (x.isList() && x.listSize() > 0)
            stack.push_back({x.items().data(), y.items().data(), x.items().data() + x.listSize()});
    }
    return true;
}

// Numbers and truth values come before texts and lists, and truth values compare as 1 or 0, so
// true comes before 2 and 5 comes before "a". Any other pair compares by its joined text.
bool valueBefore(const Value& a, const Value& b) {
    bool numA = a.isNum() || a.isBool();
    bool numB = b.isNum() || b.isBool();
    if (numA != numB) return numA;
    if (numA) return valueToNumber(a) < valueToNumber(b);
    if (a.isStr() && b.isStr()) return a.str() < b.str();
    return valueToString(a) < valueToString(b);
}

void sv_push(StrVec& v, std::string_view s) { v.items.emplace_back(s); }

bool sv_has(const StrVec& v, std::string_view s) {
    return std::find(v.items.begin(), v.items.end(), s) != v.items.end();
}

void sv_remove_one(StrVec& v, std::string_view s) {
    auto it = std::find(v.items.begin(), v.items.end(), s);
    if (it != v.items.end()) v.items.erase(it);
}

void sv_remove(StrVec& v, std::string_view s) {
    std::erase_if(v.items, [s](const std::string& e) { return e == s; });
}

void sv_clear(StrVec& v) { v.items.clear(); }

// Unlike sv_clear, this also gives back the vector's capacity.
void sv_free(StrVec& v) {
    v.items.clear();
    v.items.shrink_to_fit();
}

// Returns false when setlocale fails or when the decimal point that results is anything other than
// ".".
bool queltaPinNumericLocale() {
    if (!std::setlocale(LC_NUMERIC, "C")) return false;
    const std::lconv* lc = std::localeconv();
    return lc && lc->decimal_point && std::strcmp(lc->decimal_point, ".") == 0;
}
