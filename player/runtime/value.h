// Game values (numbers, texts, truth values, lists) and StrVec, the owned word list used
// throughout the player.
//
// A Value is 16 bytes: a tag and either a double, a truth value or a pointer to a shared
// object. Numbers and truth values never allocate. Texts are immutable and shared by
// reference count; lists are shared and copied on the first write (so copying a Value is
// O(1) and never recursive). Releasing, comparing and printing nested lists walk them
// with an explicit stack, so no depth of nesting can exhaust the C++ stack.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum ValueKind : uint8_t { V_NUM = 0, V_STR = 1, V_BOOL = 2, V_LIST = 3 };

// Header shared by the text and list objects: the number of Values that hold it.
struct SharedObj {
    uint32_t refs = 1;
};

// An immutable text: len bytes followed by a NUL, stored right after the header.
struct TextObj : SharedObj {
    uint32_t len = 0;
    uint32_t cap = 0;  // bytes of room for text after the header (the NUL not counted)
    char* data() { return reinterpret_cast<char*>(this + 1); }
    const char* data() const { return reinterpret_cast<const char*>(this + 1); }
};

struct ListObj;

class Value {
public:
    // The whole number 0.
    Value() noexcept : tag_(V_NUM) { u_.num = 0; }
    Value(const Value& o) noexcept : u_(o.u_), tag_(o.tag_) {
        if ((tag_ & 1) && u_.obj) u_.obj->refs++;
    }
    Value(Value&& o) noexcept : u_(o.u_), tag_(o.tag_) {
        o.tag_ = V_NUM;
        o.u_.num = 0;
    }
    Value& operator=(const Value& o) noexcept {
        if ((o.tag_ & 1) && o.u_.obj) o.u_.obj->refs++;
        release();
        u_ = o.u_;
        tag_ = o.tag_;
        return *this;
    }
    Value& operator=(Value&& o) noexcept {
        if (this != &o) {
            release();
            u_ = o.u_;
            tag_ = o.tag_;
            o.tag_ = V_NUM;
            o.u_.num = 0;
        }
        return *this;
    }
    ~Value() { release(); }

    // Takes src's value, leaving src the number 0; this value must hold nothing to release
    // (a number or a truth value).
    void adopt(Value& src) noexcept {
        u_ = src.u_;
        tag_ = src.tag_;
        src.tag_ = V_NUM;
        src.u_.num = 0;
    }
    // Makes this value the number x (releasing what it held).
    void setNumber(double x, bool real) noexcept {
        release();
        tag_ = real ? REAL_NUM : uint32_t(V_NUM);
        u_.num = x;
    }
    // A number; real must be set when x is not whole (a whole number is finite and
    // integral: the arithmetic relies on it).
    static Value number(double x, bool real) noexcept {
        Value v;
        v.u_.num = x;
        v.tag_ = real ? REAL_NUM : uint32_t(V_NUM);
        return v;
    }
    static Value boolean(bool t) noexcept {
        Value v;
        v.tag_ = V_BOOL;
        v.u_.bits = 0;
        v.u_.truth = t ? 1 : 0;
        return v;
    }
    // Takes over one reference to the text (null is the empty text).
    static Value adoptText(TextObj* t) noexcept {
        Value v;
        v.tag_ = V_STR;
        v.u_.obj = t;
        return v;
    }
    // Takes over one reference to the list (null is the empty list).
    static Value adoptList(ListObj* l) noexcept;

    ValueKind kind() const { return static_cast<ValueKind>(tag_ & 0xFF); }
    bool isNum() const { return (tag_ & 0xFF) == V_NUM; }
    bool isStr() const { return tag_ == V_STR; }
    bool isBool() const { return tag_ == V_BOOL; }
    bool isList() const { return tag_ == V_LIST; }
    double num() const { return isNum() ? u_.num : 0; }
    // The real flag of a number (0 for every other kind).
    int isReal() const { return static_cast<int>(tag_ >> 8); }
    int truth() const { return tag_ == V_BOOL ? u_.truth : 0; }

    // The text of a V_STR ("" for every other kind).
    std::string_view str() const {
        if (tag_ != V_STR || !u_.obj) return {};
        const TextObj* t = static_cast<const TextObj*>(u_.obj);
        return {t->data(), t->len};
    }
    const TextObj* textObj() const { return tag_ == V_STR ? static_cast<const TextObj*>(u_.obj) : nullptr; }

    // The elements of a V_LIST (none for every other kind).
    std::span<const Value> items() const;
    size_t listSize() const;
    const ListObj* listObj() const { return tag_ == V_LIST ? reinterpret_cast<const ListObj*>(u_.obj) : nullptr; }
    // Element i for writing (i < listSize()): the list is made this value's own first
    // (copied when it is shared). Only for a V_LIST.
    Value& ownItem(size_t i);
    // The text object for appending in place when this value is its only holder, else null.
    TextObj* ownText() { return tag_ == V_STR && u_.obj && u_.obj->refs == 1 ? static_cast<TextObj*>(u_.obj) : nullptr; }
    // The own text (from ownText) was reallocated by textGrow to t.
    void textMoved(TextObj* t) { u_.obj = t; }
    // The reference count of the shared object (0 for numbers, truth values and nulls).
    uint32_t sharers() const { return (tag_ & 1) && u_.obj ? u_.obj->refs : 0; }
    // The same shared object (or both without one).
    bool sameObject(const Value& o) const { return (tag_ & 1) && tag_ == o.tag_ && u_.obj == o.u_.obj; }

private:
    friend void vlist_push(Value& list, Value element);
    static constexpr uint32_t REAL_NUM = V_NUM | 0x100;
    // The list made this value's own (copied when shared, created when null); false when
    // the memory limit refused the copy.
    bool own();
    void release() noexcept {
        if ((tag_ & 1) && u_.obj && --u_.obj->refs == 0) destroy();
    }
    void destroy() noexcept;

    union {
        double num;
        int32_t truth;
        SharedObj* obj;
        uint64_t bits;
    } u_;
    // The kind in the low byte, the real flag of a number above it: one word, written and
    // read whole.
    uint32_t tag_;
};

struct ListObj : SharedObj {
    uint64_t counted = 0;  // bytes it adds to g_valueBytes
    std::vector<Value> items;
};

inline Value Value::adoptList(ListObj* l) noexcept {
    Value v;
    v.tag_ = V_LIST;
    v.u_.obj = l;
    return v;
}
inline std::span<const Value> Value::items() const {
    if (tag_ != V_LIST || !u_.obj) return {};
    const auto& v = static_cast<const ListObj*>(u_.obj)->items;
    return {v.data(), v.size()};
}
inline size_t Value::listSize() const {
    return tag_ == V_LIST && u_.obj ? static_cast<const ListObj*>(u_.obj)->items.size() : 0;
}

// Copies the bytes of s to dst (nothing for an empty s, whose data may be null).
inline void copyBytes(char* dst, std::string_view s) {
    if (!s.empty()) __builtin_memcpy(dst, s.data(), s.size());
}

// ---- Memory of game values --------------------------------------------------------------
// Bytes held by the texts and lists of game values now, and the most they may hold: a text
// or list that would pass the limit is not made (one runtime-error line per command says
// so), so a runaway game cannot take the machine's memory.
extern uint64_t g_valueBytes;
extern uint64_t g_valueByteLimit;
// True once per command when something could not be made; stepsReset clears it.
extern bool g_valueMemoryReported;
// Room for a text of len bytes (uninitialised, the NUL not yet written), or null when the
// limit does not allow it (after the runtime-error line). len 0 gives null, the empty text.
TextObj* textAlloc(size_t len);
// The text object grown to hold at least len bytes (it must be the caller's own); null
// when the limit does not allow it (after the runtime-error line; the old object stays).
TextObj* textGrow(TextObj* t, size_t len);
// Reports (once per command) that a value could not be made.
void valueMemoryError();

// ---- Construction ------------------------------------------------------------------------
// True when x is finite and has no fractional part.
inline bool valueIsWhole(double x) {
    if (x > -4503599627370496.0 && x < 4503599627370496.0)  // |x| < 2^52
        return static_cast<double>(static_cast<int64_t>(x)) == x;
    return x - x == 0;  // every finite double this large is whole; infinity and NaN give NaN
}

inline Value vnum(double x) { return Value::number(x, !valueIsWhole(x)); }  // real when not whole
inline Value vreal(double x) { return Value::number(x, true); }               // always real
inline Value vbool(int t) { return Value::boolean(t != 0); }
Value vstr(std::string_view s);
inline Value vlist() { return Value::adoptList(nullptr); }
inline Value vcopy(const Value& v) { return v; }
// Releases what v holds and leaves it the number 0.
inline void vdrop(Value& v) { v = Value(); }
// Appends element to list when list is a V_LIST; otherwise drops the element.
void vlist_push(Value& list, Value element);
// A copy of element index, or the number 0 when there is none.
Value vlist_at(const Value& list, int index);
inline int vlist_count(const Value& list) { return static_cast<int>(list.listSize()); }
// A list value holding these elements.
Value vlistOf(std::vector<Value> items);

// ---- Inspection and conversion ------------------------------------------------------------
bool truthy(const Value& v);
double valueToNumber(const Value& v);
std::string valueToString(const Value& v);
// Appends the text of v to out (a list as its elements joined by ", ").
void valueAppendText(const Value& v, std::string& out);
// The operand is real: a real number, or a text that is a number with a ".".
bool valueIsReal(const Value& v);
bool sameValue(const Value& a, const Value& b);
bool valueBefore(const Value& a, const Value& b);

// ---- Numbers ----------------------------------------------------------------------------
// The canonical text of a number.
std::string numToString(double x);
// numToString into a caller's buffer (cut to fit, always terminated); returns the buffer.
char* numText(double x, char* buffer, size_t size);
// The whole text matches the number syntax; x gets its value.
bool stringIsNumber(std::string_view text, double* x);
bool stringIsReal(std::string_view text);
// x truncated toward zero to 32 and 64 bits: NaN gives the lowest value, a number beyond the
// range the nearest end.
int32_t toInt32(double x);
int64_t toInt64(double x);

// Growable list of owned strings, in insertion order.
struct StrVec {
    std::vector<std::string> items;
    int count() const { return static_cast<int>(items.size()); }
    const std::string& operator[](size_t i) const { return items[i]; }
};

void sv_push(StrVec& v, std::string_view s);
bool sv_has(const StrVec& v, std::string_view s);
void sv_remove_one(StrVec& v, std::string_view s);  // first equal entry; order kept
void sv_remove(StrVec& v, std::string_view s);      // every equal entry; order kept
void sv_clear(StrVec& v);
void sv_free(StrVec& v);

// Pins the numeric locale to "C"; false when the decimal point is still not exactly ".".
bool queltaPinNumericLocale();
