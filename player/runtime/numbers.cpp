// Numbers: the canonical text of a number, the number syntax of texts, whole-number
// conversions, and the binary operators of the game language.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "player/runtime/internal.h"

namespace {

// Formats x with printf's "%.*g" (fixed false) or "%.*f" (fixed true); returns the length.
int format(char* out, size_t size, double x, int precision, bool fixed) {
    auto r = std::to_chars(out, out + size - 1, x, fixed ? std::chars_format::fixed : std::chars_format::general,
                           precision);
    if (r.ec != std::errc()) {
        int n = std::snprintf(out, size, fixed ? "%.*f" : "%.*g", precision, x);
        return n < 0 ? 0 : std::min(n, static_cast<int>(size) - 1);
    }
    *r.ptr = '\0';
    return static_cast<int>(r.ptr - out);
}

// True only when the whole text parses back to exactly x.
bool readsBack(const char* text, int len, double x) {
    double y = 0;
    auto r = std::from_chars(text, text + len, y);
    return r.ec == std::errc() && y == x;
}

// The canonical text into out (at least 400 bytes); returns its length.
int canonical(double x, char* out) {
    if (std::fabs(x) < 1e15 && valueIsWhole(x)) {
        auto r = std::to_chars(out, out + 32, static_cast<long long>(x));
        *r.ptr = '\0';
        return static_cast<int>(r.ptr - out);
    }
    if (std::isnan(x)) return std::snprintf(out, 8, "NaN");
    if (std::isinf(x)) return std::snprintf(out, 16, x > 0 ? "Infinity" : "-Infinity");
    char g[64];
    int p = 15;
    int len = format(g, sizeof g, x, p, false);
    if (!readsBack(g, len, x)) {
        p = 16;
        len = format(g, sizeof g, x, p, false);
        if (!readsBack(g, len, x)) {
            p = 17;
            len = format(g, sizeof g, x, p, false);
        }
    }
    const char* e = std::strchr(g, 'e');
    if (!e) {
        std::memcpy(out, g, static_cast<size_t>(len) + 1);
        return len;
    }
    long exponent = std::strtol(e + 1, nullptr, 10);
    double ax = std::fabs(x);
    if (ax > 0.000001 && ax < 1e21) {
        // Decimals left after the exponent: 15 digits at exponent -5 gives 19 decimals, and the
        // trailing zeros are stripped below.
        long d = p - 1 - exponent;
        d = d < 0 ? 0 : d > 40 ? 40 : d;
        int n = format(out, 400, x, static_cast<int>(d), true);
        if (std::memchr(out, '.', static_cast<size_t>(n))) {
            while (n > 0 && out[n - 1] == '0') n--;
            if (n > 0 && out[n - 1] == '.') n--;
            out[n] = '\0';
        }
        return n;
    }
    // Magnitudes outside the range keep exponent form: the mantissa text from the general format,
    // capped at 47 characters, then the exponent with its sign.
    int mantissa = static_cast<int>(std::min<ptrdiff_t>(e - g, 47));
    return std::snprintf(out, 400, "%.*se%+ld", mantissa, g, exponent);
}

}  // namespace

std::string numToString(double x) {
    char buf[400];
    int n = canonical(x, buf);
    return std::string(buf, static_cast<size_t>(n));
}

// Truncates to size-1 characters; a null buffer or zero size leaves the buffer unwritten.
char* numText(double x, char* buffer, size_t size) {
    if (!buffer || size == 0) return buffer;
    char buf[400];
    int n = canonical(x, buf);
    size_t len = std::min(static_cast<size_t>(n), size - 1);
    std::memcpy(buffer, buf, len);
    buffer[len] = '\0';
    return buffer;
}

void appendNumber(std::string& out, double x) {
    char buf[400];
    int n = canonical(x, buf);
    out.append(buf, static_cast<size_t>(n));
}

// Accepts spaces or tabs around an optional sign, then digits and an optional '.' followed by
// digits; there is no exponent form. ".5", "5." and "" are rejected, and " -3.5 " gives -3.5. A
// leading '+' is skipped before from_chars, which does not accept it.
bool stringIsNumber(std::string_view text, double* x) {
    const char* p = text.data();
    const char* end = p + text.size();
    if (!p) return false;
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    const char* start = p;
    bool plus = false;
    if (p < end && (*p == '+' || *p == '-')) {
        plus = *p == '+';
        p++;
    }
    const char* digits = p;
    while (p < end && *p >= '0' && *p <= '9') p++;
    if (p == digits) return false;
    if (p < end && *p == '.') {
        const char* frac = ++p;
        while (p < end && *p >= '0' && *p <= '9') p++;
        if (p == frac) return false;
    }
    const char* numberEnd = p;
    while (p < end && (*p == ' ' || *p == '\t')) p++;
    if (p != end) return false;
    if (x) {
        double v = 0;
        std::from_chars(plus ? start + 1 : start, numberEnd, v);
        *x = v;
    }
    return true;
}

// "2.0" counts as real, "2" does not.
bool stringIsReal(std::string_view text) {
    return stringIsNumber(text, nullptr) && text.find('.') != std::string_view::npos;
}

// NaN gives INT32_MIN; values out of range saturate; others truncate toward zero.
int32_t toInt32(double x) {
    if (x != x) return INT32_MIN;
    if (x <= -2147483648.0) return INT32_MIN;
    if (x >= 2147483647.0) return INT32_MAX;
    return static_cast<int32_t>(x);
}

int64_t toInt64(double x) {
    if (x != x) return INT64_MIN;
    if (x <= -9223372036854775808.0) return INT64_MIN;
    if (x >= 9223372036854775807.0) return INT64_MAX;
    return static_cast<int64_t>(x);
}

// ---- Binary operators ------------------------------------------------------------------

namespace {

Value concat(Value a, const Value& b) {
    // The left text grows in place when nothing else holds it.
    if (TextObj* t = a.ownText()) {
        std::string_view rb;
        std::string tmp;
        if (b.isStr()) {
            rb = b.str();
        } else {
            valueAppendText(b, tmp);
            rb = tmp;
        }
        size_t len = size_t(t->len) + rb.size();
        if (len > t->cap) {
            TextObj* grown = textGrow(t, len + len / 2);
            if (!grown) return vstr("");
            a.textMoved(grown);
            t = grown;
        }
        copyBytes(t->data() + t->len, rb);
        t->len = static_cast<uint32_t>(len);
        t->data()[len] = '\0';
        return a;
    }
    std::string left, right;
    std::string_view la, rb;
    if (a.isStr()) {
        la = a.str();
    } else {
        valueAppendText(a, left);
        la = left;
    }
    if (b.isStr()) {
        rb = b.str();
    } else {
        valueAppendText(b, right);
        rb = right;
    }
    size_t len = la.size() + rb.size();
    if (len == 0) return vstr("");
    // Room to spare: a text made by "+" is often the left side of the next "+".
    TextObj* t = textAlloc(len);
    if (!t) return vstr("");
    // At least 16 bytes, otherwise 1.5 times the length: a 10-byte result gets 16 and a 40-byte
    // one 60. If growing fails, the exact-size text is kept.
    if (TextObj* roomy = textGrow(t, len < 16 ? 16 : len + len / 2)) t = roomy;
    copyBytes(t->data(), la);
    copyBytes(t->data() + la.size(), rb);
    t->data()[len] = '\0';
    return Value::adoptText(t);
}

int compareTexts(std::string_view a, std::string_view b) { return a.compare(b); }

}  // namespace

// The result is real when either operand is real or the result is not whole: 1.5 + 1.5 gives a
// real 3.
Value arith(const Value& a, const Value& b, double x) {
    return Value::number(x, valueIsReal(a) || valueIsReal(b) || !valueIsWhole(x));
}

Value evalBin(int op, Value a, Value b) {
    if (a.isNum() && b.isNum()) {
        Num r;
        // When numBin returns false, its result value is read as a truth.
        if (numBin(op, Num{a.num(), a.isReal() != 0}, Num{b.num(), b.isReal() != 0}, r))
            return Value::number(r.v, r.real);
        return vbool(r.v != 0);
    }
    switch (op) {
    case OP_ADD:
        if (a.isStr() || b.isStr()) return concat(std::move(a), b);
        return arith(a, b, valueToNumber(a) + valueToNumber(b));
    case OP_EQ:
        return vbool(sameValue(a, b));
    case OP_NE:
        return vbool(!sameValue(a, b));
    case OP_LT:
    case OP_GT:
    case OP_LE:
    case OP_GE: {
        int c;
        // Two texts compare byte by byte; any other pair is compared as numbers.
        if (a.isStr() && b.isStr()) {
            c = compareTexts(a.str(), b.str());
            return vbool(op == OP_LT ? c < 0 : op == OP_GT ? c > 0 : op == OP_LE ? c <= 0 : c >= 0);
        }
        double x = valueToNumber(a), y = valueToNumber(b);
        return vbool(op == OP_LT ? x < y : op == OP_GT ? x > y : op == OP_LE ? x <= y : x >= y);
    }
    case OP_SUB:
        return arith(a, b, valueToNumber(a) - valueToNumber(b));
    case OP_MUL:
        return arith(a, b, valueToNumber(a) * valueToNumber(b));
    // A zero divisor gives 0 (real if an operand is real). Whole operands divide with truncation
    // toward zero, so -7 / 2 gives -3, and the result is real only when it is not finite.
    case OP_DIV: {
        double n = valueToNumber(a), d = valueToNumber(b);
        if (d == 0) return arith(a, b, 0);
        if (valueIsReal(a) || valueIsReal(b)) return arith(a, b, n / d);
        double q = std::trunc(n / d);
        return Value::number(q, !std::isfinite(q));
    }
    // A zero divisor gives 0, the same as division.
    case OP_MOD: {
        double n = valueToNumber(a), d = valueToNumber(b);
        if (d == 0) return arith(a, b, 0);
        return arith(a, b, wholeFmod(n, d));
    }
    default:
        // An operator index the table does not hold reads as "+" (the writer's default).
        return evalBin(OP_ADD, std::move(a), std::move(b));
    }
}
