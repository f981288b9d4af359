// The compiler's strings: Str (a view that names kept text), KeptStr (the same in one
// pointer, for the fields of the tree), and printf-style formatting into std::string.
#pragma once

#include <cstdio>
#include <cstring>
#include <ios>
#include <string>
#include <string_view>
#include <type_traits>

// A string held by the tree. Invariant: data() is either null (absent) or points at
// NUL-terminated bytes that live until zcFreeAll: a string literal, or a copy made by
// keep()/keepf() (arena.h). Never store a view of a temporary std::string.
using Str = std::string_view;

// Kept text for the tree's own fields: a single pointer where a Str takes two, so that
// every node is smaller. The text is NUL-terminated and never contains a NUL byte (the
// lexer stops at the first), so its length is found by strlen. A Str that is not
// NUL-terminated where it ends (a part of a longer name) is kept as a copy of its own.
class KeptStr {
  public:
    KeptStr() = default;
    KeptStr(const char* s) : p_(s) {}
    KeptStr(Str s) : p_(terminated(s)) {}

    operator Str() const { return p_ ? Str(p_, std::strlen(p_)) : Str(); }
    Str view() const { return *this; }
    const char* data() const { return p_; }
    size_t size() const { return p_ ? std::strlen(p_) : 0; }
    size_t length() const { return size(); }
    bool empty() const { return !p_ || !*p_; }
    char operator[](size_t i) const { return p_[i]; }
    char front() const { return p_[0]; }
    char back() const { return view().back(); }
    Str substr(size_t pos, size_t n = Str::npos) const { return view().substr(pos, n); }
    size_t find(char c, size_t pos = 0) const { return view().find(c, pos); }
    size_t find(Str s, size_t pos = 0) const { return view().find(s, pos); }
    size_t rfind(char c, size_t pos = Str::npos) const { return view().rfind(c, pos); }
    size_t rfind(Str s, size_t pos = Str::npos) const { return view().rfind(s, pos); }
    int compare(Str s) const { return view().compare(s); }
    int compare(size_t pos, size_t n, Str s) const { return view().compare(pos, n, s); }
    bool starts_with(Str s) const { return view().starts_with(s); }
    bool ends_with(Str s) const { return view().ends_with(s); }
    Str::const_iterator begin() const { return view().begin(); }
    Str::const_iterator end() const { return view().end(); }

    friend bool operator==(const KeptStr& a, const KeptStr& b) {
        if (a.p_ == b.p_) return true;
        if (!a.p_ || !b.p_) return !*(a.p_ ? a.p_ : b.p_);
        return std::strcmp(a.p_, b.p_) == 0;
    }
    friend bool operator==(const KeptStr& a, Str b) { return a.view() == b; }
    friend bool operator==(const KeptStr& a, const char* b) { return a.view() == Str(b); }

  private:
    static const char* terminated(Str s);
    const char* p_ = nullptr;
};

// Streams print it as its text (a template, so that this header needs no <ostream>).
template <class Os>
    requires requires(Os& os, const char* p, std::streamsize n) { os.write(p, n); }
Os& operator<<(Os& os, const KeptStr& s) {
    Str v = s.view();
    os.write(v.data(), static_cast<std::streamsize>(v.size()));
    return os;
}

// Safe C string of a Str for printf-style formatting ("" when absent).
inline const char* cstr(Str s) { return s.data() ? s.data() : ""; }
inline const char* cstr(const KeptStr& s) { return s.data() ? s.data() : ""; }

// printf-style formatting into a std::string. Arguments may be std::string,
// std::string_view, KeptStr (formatted through %s) or anything printf takes.
namespace strf_detail {
template <class T> auto conv(const T& v) {
    // A field read through its node (tree.h, ExtSlot) is formatted as its value.
    if constexpr (requires { v.value(); })
        return conv(v.value());
    else if constexpr (std::is_convertible_v<const T&, std::string_view> && !std::is_same_v<T, const char*> &&
                       !std::is_array_v<T> && !std::is_same_v<T, char*>)
        return std::string(std::string_view(v));
    else
        return v;
}
template <class T> auto pass(const T& v) {
    if constexpr (std::is_same_v<T, std::string>)
        return v.c_str();
    else if constexpr (std::is_array_v<T>)
        return static_cast<const char*>(v);
    else
        return v;
}
template <class... A> std::string format2(const char* fmt, const A&... a) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    int n = std::snprintf(nullptr, 0, fmt, pass(a)...);
    if (n <= 0) return std::string();
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), fmt, pass(a)...);
#pragma GCC diagnostic pop
    out.resize(static_cast<size_t>(n));
    return out;
}
}  // namespace strf_detail

template <class... A> std::string strf(const char* fmt, const A&... a) {
    return strf_detail::format2(fmt, strf_detail::conv(a)...);
}
