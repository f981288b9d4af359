#include "player/runtime/value.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>

Value::Value(const Value& other)
    : kind(other.kind), num(other.num), str(other.str), truth(other.truth),
      list(other.kind == V_LIST ? std::make_unique<ValueList>() : nullptr), isReal(other.isReal) {
    if (list && other.list) list->items = other.list->items;
}

Value& Value::operator=(const Value& other) {
    if (this != &other) *this = Value(other);
    return *this;
}

Value::~Value() = default;

bool valueIsWhole(double x) { return std::isfinite(x) && std::trunc(x) == x; }

Value vnum(double x) {
    Value v;
    v.num = x;
    v.isReal = valueIsWhole(x) ? 0 : 1;
    return v;
}

Value vreal(double x) {
    Value v;
    v.num = x;
    v.isReal = 1;
    return v;
}

Value vbool(int t) {
    Value v;
    v.kind = V_BOOL;
    v.truth = t != 0;
    return v;
}

Value vstr(std::string_view s) {
    Value v;
    v.kind = V_STR;
    v.str.assign(s);
    return v;
}

Value vlist() {
    Value v;
    v.kind = V_LIST;
    v.list = std::make_unique<ValueList>();
    return v;
}

Value vcopy(const Value& v) { return v; }

void vdrop(Value& v) { v = Value(); }

void vlist_push(Value& list, Value element) {
    if (list.kind == V_LIST && list.list) list.list->items.push_back(std::move(element));
}

Value vlist_at(const Value& list, int index) {
    if (list.kind != V_LIST || !list.list || index < 0 ||
        static_cast<size_t>(index) >= list.list->items.size())
        return Value();
    return list.list->items[static_cast<size_t>(index)];
}

int vlist_count(const Value& list) {
    return list.kind == V_LIST && list.list ? static_cast<int>(list.list->items.size()) : 0;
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

void sv_free(StrVec& v) {
    v.items.clear();
    v.items.shrink_to_fit();
}

bool queltaPinNumericLocale() {
    if (!std::setlocale(LC_NUMERIC, "C")) return false;
    const std::lconv* lc = std::localeconv();
    return lc && lc->decimal_point && std::strcmp(lc->decimal_point, ".") == 0;
}
