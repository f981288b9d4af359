// The save file's JSON reader (a flat tree with a depth limit) and the writer's string
// and number forms.
#include "player/save/json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace json {

// ---- Reading --------------------------------------------------------------------------

std::string_view Ref::str() const {
    // Strings with no escapes point into the input text, and decoded ones point into decoded_.
    // Both are kept as offset and length, not as pointers, because decoded_ may reallocate while
    // parsing goes on. An absent or non-string handle gives an empty view.
    if (!doc_ || kind() != Kind::String) return {};
    const Node& n = doc_->nodes_[index_];
    const char* base = n.decoded ? doc_->decoded_.data() : doc_->text_.data();
    return std::string_view(base + n.str.off, n.str.len);
}

// Members sit as key node i and value node i+1, and the value's end jumps over its whole subtree
// to the next key. Example: in {"a":[1,2],"b":3} the nodes are object 0, "a" 1, array 2 (end 5),
// 3, 4, "b" 5, 3 at 6. Looking up "b" tries 1, then jumps to 5 and returns node 6. A later
// duplicate key is never reached.
Ref Ref::get(std::string_view key) const {
    Ref found;
    if (!isObject()) return found;
    for (uint32_t i = index_ + 1, end = doc_->nodes_[index_].end; i < end;) {
        uint32_t value = i + 1;
        if (Ref(doc_, i).str() == key) return Ref(doc_, value);
        i = next(value);
    }
    return found;
}

// A recursive descent over the text that appends nodes in document order. p_ is the read position.
// A container's end is set only after its children are added, so it lands just past its subtree.
class Parser {
public:
    Parser(Document& doc, std::string_view text) : doc_(doc), t_(text.data()), n_(text.size()) {}

    bool document() {
        // Offsets and lengths are stored as uint32_t, so a text of 2^32-1 bytes or more is refused
        // up front.
        if (n_ >= std::numeric_limits<uint32_t>::max()) return false;
        if (!value(0)) return false;
        skipWhite();
        // Anything but white space after the value fails the whole parse.
        return p_ == n_;
    }

private:
    static bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    void skipWhite() {
        while (p_ < n_ && isWhite(t_[p_])) p_++;
    }

    // add returns an index, not a reference, because emplace_back may reallocate nodes_. Callers
    // index doc_.nodes_ again after parsing children.
    uint32_t add(Kind kind) {
        doc_.nodes_.emplace_back();
        doc_.nodes_.back().kind = kind;
        return static_cast<uint32_t>(doc_.nodes_.size() - 1);
    }
    void close(uint32_t node) { doc_.nodes_[node].end = static_cast<uint32_t>(doc_.nodes_.size()); }

    // Only containers raise the depth, so the outermost object counts as depth 1 and at most
    // kMaxDepth containers nest.
    bool value(int depth) {
        skipWhite();
        if (p_ >= n_) return false;
        char c = t_[p_];
        switch (c) {
        case '{': return object(depth + 1);
        case '[': return array(depth + 1);
        case '"': return string();
        case 't': return word("true", Kind::True);
        case 'f': return word("false", Kind::False);
        case 'n': return word("null", Kind::Null);
        // A value starting with '+' or '.' fails here.
        default: return (c == '-' || isDigit(c)) && number();
        }
    }

    // Only the word's own bytes are compared. For "truex" the word passes, then the enclosing
    // container or document() fails on the 'x'.
    bool word(std::string_view w, Kind kind) {
        if (n_ - p_ < w.size() || std::memcmp(t_ + p_, w.data(), w.size()) != 0) return false;
        p_ += w.size();
        close(add(kind));
        return true;
    }

    bool object(int depth) {
        if (depth > kMaxDepth) return false;
        uint32_t node = add(Kind::Object);
        p_++;
        skipWhite();
        uint32_t count = 0;
        if (p_ < n_ && t_[p_] == '}') {
            p_++;
        } else {
            while (true) {
                skipWhite();
                // Keys are parsed as string nodes, which get and forEachMember rely on when
                // reading node i as a key. A trailing comma fails here because a quote is
                // required.
                if (p_ >= n_ || t_[p_] != '"' || !string()) return false;
                skipWhite();
                if (p_ >= n_ || t_[p_] != ':') return false;
                p_++;
                if (!value(depth)) return false;
                count++;
                skipWhite();
                if (p_ >= n_) return false;
                if (t_[p_] == ',') {
                    p_++;
                    continue;
                }
                if (t_[p_] != '}') return false;
                p_++;
                break;
            }
        }
        // node is re-indexed rather than held as a reference, since the members' add calls may
        // have moved nodes_.
        doc_.nodes_[node].count = count;
        close(node);
        return true;
    }

    bool array(int depth) {
        if (depth > kMaxDepth) return false;
        uint32_t node = add(Kind::Array);
        p_++;
        skipWhite();
        uint32_t count = 0;
        if (p_ < n_ && t_[p_] == ']') {
            p_++;
        } else {
            while (true) {
                // After a trailing comma value() meets ']', which takes the default case and
                // fails.
                if (!value(depth)) return false;
                count++;
                skipWhite();
                if (p_ >= n_) return false;
                if (t_[p_] == ',') {
                    p_++;
                    continue;
                }
                if (t_[p_] != ']') return false;
                p_++;
                break;
            }
        }
        doc_.nodes_[node].count = count;
        close(node);
        return true;
    }

    // Up to four hex digits after \u; the code point, or -1 when fewer than four follow
    // (only the hex digits that are there are taken).
    int32_t hex4() {
        int32_t cp = 0;
        for (int k = 0; k < 4; k++) {
            if (p_ >= n_) return -1;
            char c = t_[p_];
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) return -1;
            cp = cp * 16 + d;
            p_++;
        }
        return cp;
    }

    // Example: U+00E9 becomes C3 A9. Code points above 0xFFFF come only from surrogate pairs.
    static void putUtf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }

    // \u escapes: a surrogate pair becomes its one character; a lone or broken escape
    // becomes U+FFFD.
    void unicodeEscape(std::string& out) {
        constexpr uint32_t kReplacement = 0xFFFD;
        int32_t cp = hex4();
        if (cp < 0 || (cp >= 0xDC00 && cp <= 0xDFFF)) {
            putUtf8(out, kReplacement);
            return;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (n_ - p_ >= 6 && t_[p_] == '\\' && t_[p_ + 1] == 'u') {
                size_t back = p_;
                p_ += 2;
                int32_t low = hex4();
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    putUtf8(out, 0x10000 + ((static_cast<uint32_t>(cp) - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00));
                    return;
                }
                p_ = back;  // the next escape stands on its own
            }
            putUtf8(out, kReplacement);
            return;
        }
        putUtf8(out, static_cast<uint32_t>(cp));
    }

    bool string() {
        p_++;  // the opening quote
        size_t start = p_;
        while (p_ < n_ && t_[p_] != '"' && t_[p_] != '\\' && t_[p_] != '\0') p_++;
        if (p_ >= n_ || t_[p_] == '\0') return false;
        uint32_t node = add(Kind::String);
        if (t_[p_] == '"') {
            doc_.nodes_[node].str = {static_cast<uint32_t>(start), static_cast<uint32_t>(p_ - start)};
            p_++;
            close(node);
            return true;
        }
        // On the first escape, the bytes scanned so far are copied to decoded_ and the rest is
        // decoded byte by byte.
        std::string& out = doc_.decoded_;
        size_t off = out.size();
        if (off + (p_ - start) >= std::numeric_limits<uint32_t>::max()) return false;
        out.append(t_ + start, p_ - start);
        while (true) {
            if (p_ >= n_ || t_[p_] == '\0') return false;
            char c = t_[p_++];
            if (c == '"') break;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (p_ >= n_ || t_[p_] == '\0') return false;
            char e = t_[p_++];
            switch (e) {
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': unicodeEscape(out); break;
            // An unknown escape letter is taken as itself, so \/ gives '/' and \q gives 'q'.
            default: out.push_back(e); break;
            }
        }
        if (out.size() >= std::numeric_limits<uint32_t>::max()) return false;
        Node& n = doc_.nodes_[node];
        n.decoded = true;
        n.str = {static_cast<uint32_t>(off), static_cast<uint32_t>(out.size() - off)};
        close(node);
        return true;
    }

    // An optional "-", digits, optionally "." and digits, optionally an exponent; the
    // whole text must be a number. A fraction or an exponent marks it real.
    bool number() {
        // The scan is loose and strtod decides. "-" alone fails because nothing converts. "1e"
        // fails because strtod stops before the 'e'. "1." reads as 1 and is marked real.
        size_t start = p_;
        bool real = false;
        if (t_[p_] == '-') p_++;
        while (p_ < n_ && isDigit(t_[p_])) p_++;
        if (p_ < n_ && t_[p_] == '.') {
            real = true;
            p_++;
            while (p_ < n_ && isDigit(t_[p_])) p_++;
        }
        if (p_ < n_ && (t_[p_] == 'e' || t_[p_] == 'E')) {
            real = true;
            p_++;
            if (p_ < n_ && (t_[p_] == '+' || t_[p_] == '-')) p_++;
            while (p_ < n_ && isDigit(t_[p_])) p_++;
        }
        size_t len = p_ - start;
        if (len > kMaxNumberText) return false;
        // The copy gives strtod a terminated string, since the input need not end at the number.
        // The length check bounds this stack buffer.
        char buf[kMaxNumberText + 1];
        std::memcpy(buf, t_ + start, len);
        buf[len] = '\0';
        char* end = nullptr;
        // 1e999 overflows to infinity here, which is how putNumber's infinities read back.
        double x = std::strtod(buf, &end);
        if (end != buf + len) return false;
        uint32_t node = add(Kind::Number);
        doc_.nodes_[node].num = x;
        doc_.nodes_[node].real = real;
        close(node);
        return true;
    }

    Document& doc_;
    const char* t_;
    size_t n_;
    size_t p_ = 0;
};

// The node count is only estimated at one node per eight bytes. On failure nodes_ is emptied, so
// root() gives an absent handle.
bool Document::parse(std::string_view text) {
    text_ = text;
    decoded_.clear();
    nodes_.clear();
    // A rough guess that saves most of the regrowing on a large file.
    nodes_.reserve(text.size() / 8 + 16);
    Parser parser(*this, text);
    if (parser.document()) return true;
    nodes_.clear();
    decoded_.clear();
    return false;
}

// ---- Writing --------------------------------------------------------------------------

void putString(std::string& out, std::string_view s) {
    // Unescaped bytes are appended in runs. Example: a"b appends "a", then \", then "b" after the
    // loop. Bytes 0x7F and above pass through unchanged.
    static const char kHex[] = "0123456789abcdef";
    out.push_back('"');
    size_t run = 0;
    for (size_t i = 0; i < s.size(); i++) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
            break;
        }
    }
    out.append(s.data() + run, s.size() - run);
    out.push_back('"');
}

void putNumber(std::string& out, double x) {
    char buf[64];
    std::to_chars_result r;
    if (std::isnan(x)) {
        // numberIn in restore.cpp reads this object back as NaN.
        out += "{\"r\":\"NaN\"}";
        return;
    }
    if (std::isinf(x)) {
        out += x > 0 ? "1e999" : "-1e999";
        return;
    }
    // Example: 3.0 is written "3" and 0.1 is written "0.10000000000000001". A whole 1e15 takes the
    // general branch, which still prints plain digits at 17 significant digits.
    if (std::fabs(x) < 1e15 && std::trunc(x) == x) {
        r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(x));
    } else {
        r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::general, 17);
    }
    out.append(buf, static_cast<size_t>(r.ptr - buf));
}

// Example: 1e20 is written "100000000000000000000". The largest double needs 309 digits plus a
// sign, which fits the buffer. If to_chars reports an error, putNumber's form is used instead.
void putWholeDigits(std::string& out, double x) {
    char buf[kMaxNumberText];
    std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, 0);
    if (r.ec != std::errc()) {
        putNumber(out, x);
        return;
    }
    out.append(buf, static_cast<size_t>(r.ptr - buf));
}

}  // namespace json
