// Hand assembly of .queltab files for the reader's tests.
#pragma once

#include <bit>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/format.h"

namespace qtest {

// Body bytes plus the string pool they refer to.
struct Asm {
    std::vector<std::string> pool;
    std::unordered_map<std::string, uint64_t> poolIndex;
    std::vector<uint8_t> body;

    Asm& u8(int b) {
        body.push_back(static_cast<uint8_t>(b));
        return *this;
    }
    Asm& varint(uint64_t v) {
        qfmt::putVarint(body, v);
        return *this;
    }
    Asm& real(double d) {
        uint64_t bits = std::bit_cast<uint64_t>(d);
        for (int i = 0; i < 8; i++) body.push_back(static_cast<uint8_t>(bits >> (8 * i)));
        return *this;
    }
    Asm& ref(std::string_view s) {
        auto [it, fresh] = poolIndex.emplace(std::string(s), pool.size());
        if (fresh) pool.emplace_back(s);
        return varint(it->second);
    }
    // Common expression leaves.
    Asm& name(std::string_view s) { return u8(qfmt::E_NAME).ref(s); }
    Asm& text(std::string_view s) { return u8(qfmt::E_TEXT).ref(s); }
    Asm& num(double d) { return u8(qfmt::E_NUMBER).real(d); }
    Asm& none() { return u8(0); }

    // Header (magic, format, features), pool and body, scrambled unless asked not to.
    std::vector<uint8_t> file(int format = qfmt::FORMAT_VERSION, uint64_t features = 0,
                              bool scrambled = true) const {
        std::vector<uint8_t> out(qfmt::MAGIC, qfmt::MAGIC + 4);
        out.push_back(static_cast<uint8_t>(format));
        qfmt::putVarint(out, features);
        qfmt::putVarint(out, pool.size());
        for (const std::string& s : pool) {
            qfmt::putVarint(out, s.size());
            out.insert(out.end(), s.begin(), s.end());
        }
        out.insert(out.end(), body.begin(), body.end());
        if (scrambled) qfmt::scramble(out.data(), out.size());
        return out;
    }
    size_t headerSize() const { return file(qfmt::FORMAT_VERSION, 0, false).size() - body.size(); }
};

// Writes a piece of a file: a section, a record, an operand.
using Piece = std::function<void(Asm&)>;
using qfmt::Section;

// Every section in file order.
inline std::vector<Section> allSections() {
    std::vector<Section> v;
    for (int n = 1; n <= qfmt::SECTION_COUNT; n++) v.push_back(static_cast<Section>(n));
    return v;
}

// Writes a section as an empty game would have it.
inline void defaultSection(Asm& a, Section s) {
    switch (s) {
    case Section::TITLE: a.ref("Test Game"); break;
    case Section::START: a.ref("hall"); break;
    case Section::PLAYER: case Section::ON_DEATH: case Section::ON_TURN: case Section::SEED:
    case Section::INTRO: case Section::SCORE: a.u8(0); break;
    default: a.varint(0); break;
    }
}

// The sections up to and with `last`, each from `sections` when given there, else empty.
inline Asm gameAsm(const std::map<Section, Piece>& sections = {}, Section last = Section::VEHICLES) {
    Asm a;
    for (Section s : allSections()) {
        if (s > last) break;
        auto it = sections.find(s);
        if (it != sections.end())
            it->second(a);
        else
            defaultSection(a, s);
    }
    return a;
}

inline std::vector<uint8_t> gameBytes(const std::map<Section, Piece>& sections = {}, Section last = Section::VEHICLES) {
    return gameAsm(sections, last).file();
}

// A game whose only code is `code`, the one line of scene "s".
inline std::vector<uint8_t> exprGame(const Piece& code) {
    return gameBytes({{Section::SCENES, [&](Asm& a) {
                           a.varint(1).ref("s").varint(1);
                           code(a);
                       }}});
}

// A game whose top-level on turn block holds the one statement `code`.
inline std::vector<uint8_t> stmtGame(const Piece& code) {
    return gameBytes({{Section::ON_TURN, [&](Asm& a) {
                           a.u8(1).varint(1);
                           code(a);
                       }}});
}

}  // namespace qtest
