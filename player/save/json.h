// The save file's JSON: a small reader that turns a whole text into a read-only tree, and
// the writer's pieces (strings and numbers in the file's own forms).
//
// The tree is one flat array of nodes in document order. A container's children follow
// it directly, and every node knows where its subtree ends, so walking a document needs
// no pointers and a large file costs one allocation per few thousand values. An object's
// members are stored as a key (a string node) followed by its value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// Nesting deeper than this many objects and arrays is refused.
inline constexpr int kMaxDepth = 100;
// A number's text may be at most this long. The writer's longest number is a whole
// number written digit by digit (310 characters for the largest double).
inline constexpr size_t kMaxNumberText = 400;

enum class Kind : uint8_t { Null, False, True, Number, String, Array, Object };

struct Node {
    Kind kind = Kind::Null;
    bool real = false;     // Number: its text had a fraction or an exponent
    bool decoded = false;  // String: the text is in the document's own buffer, not the input
    uint32_t end = 0;      // index just past this node's subtree
    union {
        double num;
        struct {
            uint32_t off, len;
        } str;
        uint32_t count;  // Array, Object: number of elements or members
    };
    Node() : num(0) {}
};

class Document;

// A handle on one node of a document; a default handle stands for "absent".
class Ref {
public:
    Ref() = default;
    Ref(const Document* doc, uint32_t index) : doc_(doc), index_(index) {}

    explicit operator bool() const { return doc_ != nullptr; }
    Kind kind() const;  // Null for an absent value too
    bool isNumber() const { return kind() == Kind::Number; }
    bool isString() const { return kind() == Kind::String; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isObject() const { return kind() == Kind::Object; }
    bool isBool() const { return kind() == Kind::True || kind() == Kind::False; }
    double num() const;
    bool real() const;
    std::string_view str() const;
    uint32_t size() const;  // elements or members of a container, else 0

    // The value of the first member with this key (absent when there is none or this is
    // not an object).
    Ref get(std::string_view key) const;

    // Elements of an array, members of an object, in document order.
    template <class F> void forEach(F&& fn) const;         // fn(Ref element)
    template <class F> void forEachMember(F&& fn) const;   // fn(std::string_view key, Ref value)

private:
    uint32_t next(uint32_t i) const;
    const Document* doc_ = nullptr;
    uint32_t index_ = 0;
};

class Document {
public:
    // Parses the whole text; false when it is not one JSON value with nothing but white
    // space around it, or breaks a limit. The text must outlive the document.
    bool parse(std::string_view text);
    Ref root() const { return nodes_.empty() ? Ref() : Ref(this, 0); }

private:
    friend class Ref;
    friend class Parser;
    std::string_view text_;
    std::string decoded_;  // strings that held escapes, decoded
    std::vector<Node> nodes_;
};

inline Kind Ref::kind() const { return doc_ ? doc_->nodes_[index_].kind : Kind::Null; }
inline double Ref::num() const { return doc_ && kind() == Kind::Number ? doc_->nodes_[index_].num : 0; }
inline bool Ref::real() const { return doc_ && kind() == Kind::Number && doc_->nodes_[index_].real; }
inline uint32_t Ref::size() const {
    return doc_ && (kind() == Kind::Array || kind() == Kind::Object) ? doc_->nodes_[index_].count : 0;
}
inline uint32_t Ref::next(uint32_t i) const { return doc_->nodes_[i].end; }

template <class F> void Ref::forEach(F&& fn) const {
    if (!isArray()) return;
    for (uint32_t i = index_ + 1, end = doc_->nodes_[index_].end; i < end; i = next(i)) fn(Ref(doc_, i));
}

template <class F> void Ref::forEachMember(F&& fn) const {
    if (!isObject()) return;
    for (uint32_t i = index_ + 1, end = doc_->nodes_[index_].end; i < end;) {
        uint32_t value = i + 1;
        fn(Ref(doc_, i).str(), Ref(doc_, value));
        i = next(value);
    }
}

// ---- Writing ------------------------------------------------------------------------

// A string: quotes around the bytes, with \" \\ \n \r \t and \u00XX for the other bytes
// below 0x20; every other byte as it is.
void putString(std::string& out, std::string_view s);
// A number: a whole number below 10^15 in magnitude as a decimal integer, anything else
// in the shortest form that reads back exactly ("%.17g"). Infinities are written as
// 1e999 and -1e999, which read back as themselves; NaN has no number form and is written
// as the object {"r":"NaN"}.
void putNumber(std::string& out, double x);
// A whole number of any size in full digits, which reads back as whole (no exponent).
void putWholeDigits(std::string& out, double x);

}  // namespace json
