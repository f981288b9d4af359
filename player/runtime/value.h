// Game values (numbers, texts, truth values, lists) and StrVec, the owned word list used
// throughout the player.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum ValueKind : int32_t { V_NUM = 0, V_STR = 1, V_BOOL = 2, V_LIST = 3 };

struct ValueList;

// One game value. It owns its text and its list; copying a Value copies deeply. A
// default-constructed Value is the whole number 0.
struct Value {
    ValueKind kind = V_NUM;
    double num = 0;
    std::string str;                  // V_STR
    int32_t truth = 0;                // V_BOOL: 0 or 1
    std::unique_ptr<ValueList> list;  // V_LIST; null reads as an empty list
    int32_t isReal = 0;               // V_NUM: the number is real rather than whole

    Value() = default;
    Value(const Value& other);
    Value& operator=(const Value& other);
    Value(Value&&) noexcept = default;
    Value& operator=(Value&&) noexcept = default;
    ~Value();
};

struct ValueList {
    std::vector<Value> items;
};

// True when x is finite and has no fractional part.
bool valueIsWhole(double x);

Value vnum(double x);   // real exactly when x is not whole
Value vreal(double x);  // always real
Value vbool(int t);
Value vstr(std::string_view s);
Value vlist();
Value vcopy(const Value& v);
// Releases what v owns and leaves it the number 0.
void vdrop(Value& v);
// Appends element to list (taking it) when list is a V_LIST with a list; otherwise drops it.
void vlist_push(Value& list, Value element);
// Deep copy of element index, or the number 0 when there is none.
Value vlist_at(const Value& list, int index);
int vlist_count(const Value& list);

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
