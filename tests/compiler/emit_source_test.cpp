// Whole games compiled from source: the trees the front end builds, written out.
// The expected bytes are assembled by hand; the file is taken apart here with a
// header reader of its own, not with the player's.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>

#include "compiler/check.h"
#include "compiler/diag.h"
#include "compiler/driver.h"
#include "compiler/emit.h"
#include "compiler/parser.h"
#include "compiler/passes.h"
#include "compiler/source.h"
#include "emit_fixture.h"

using namespace emitfx;

namespace {

// Holds one compiled file taken apart: the feature word, the string pool in index order, and
// everything after the pool as the body.
struct Image {
    uint32_t features = 0;
    std::vector<std::string> pool;
    std::vector<uint8_t> body;
};

// Reads a varint as Bytes::var writes it and moves pos past it. If the bytes run out before a byte
// without the high bit, the bits read so far are returned.
uint64_t readVarint(const std::vector<uint8_t>& v, size_t& pos) {
    uint64_t x = 0;
    for (int shift = 0; pos < v.size(); shift += 7) {
        uint8_t b = v[pos++];
        x |= static_cast<uint64_t>(b & 0x7F) << shift;
        if (!(b & 0x80)) break;
    }
    return x;
}

class EmitSource : public ::testing::Test {
protected:
    // compileReset is called before and after every test, and again between the cases of
    // CodeAsTheFrontEndLeavesIt, so each compile starts from the same reset state.
    void SetUp() override { compileReset(); }
    void TearDown() override { SetUp(); }

    // Compiles the source and returns the unscrambled file split into its parts.
    static Image compile(const std::string& source) {
        // One file per test, so that tests run side by side do not share it.
        std::string path = ::testing::TempDir() + "emit_source_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".quelta";
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before loadProgram reads it.
        std::ofstream(path, std::ios::binary) << source;
        Node* p = loadProgram(path);
        runWholeGamePasses(p);
        validate(p);
        Image image;
        // When the game has errors, the diagnostics are flushed so they show in the test log, and
        // an empty Image is returned, which makes the caller's byte checks fail too.
        if (diagErrorCount() != 0) {
            diagFlush();
            ADD_FAILURE() << "the game has errors";
            return image;
        }
        std::vector<uint8_t> file = compileToBytecode(p);
        // XORs each byte with the 16-byte key repeated across the file. Byte i uses key byte i %
        // 16, and applying XOR twice gives back the plain bytes.
        for (size_t i = 0; i < file.size(); i++) file[i] ^= qfmt::QUELTA_XOR_KEY[i % 16];
        // The header starts with the magic QLTA and the byte 0x10 (16), so the feature word's
        // varint begins at offset 5.
        EXPECT_EQ(std::string(file.begin(), file.begin() + 5), std::string("QLTA\x10"));
        size_t pos = 5;
        image.features = static_cast<uint32_t>(readVarint(file, pos));
        uint64_t count = readVarint(file, pos);
        // Each pool entry is a varint length followed by that many raw bytes, in index order.
        for (uint64_t i = 0; i < count; i++) {
            uint64_t n = readVarint(file, pos);
            image.pool.emplace_back(file.begin() + pos, file.begin() + pos + n);
            pos += n;
        }
        // Whatever follows the last pool entry is the body.
        image.body.assign(file.begin() + pos, file.end());
        return image;
    }
};

// Gives the pool index of s, or -1 when the pool lacks it.
int indexIn(const Image& image, const std::string& s) {
    for (size_t i = 0; i < image.pool.size(); i++)
        if (image.pool[i] == s) return static_cast<int>(i);
    return -1;
}

// True when needle appears as one contiguous run anywhere in hay.
bool containsBytes(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

}  // namespace

TEST_F(EmitSource, SmallGameByteForByte) {
    Image image = compile(R"(title: "Cave"
start: hall
flag lit = false
room hall "The Hall" {
  exit north -> yard if lit else "Too dark."
  item coin
  item coin
  on enter { set lit = true print 1e3 }
}
room yard "Yard" { }
item coin "a coin" { }
verb rub { print other }
)");
    // The exit rules out FEAT_NO_EXITS and coin is not fixed, so take is the only feature.
    EXPECT_EQ(image.features, qfmt::FEAT_TAKE);
    // Strings are pooled in the order the body first meets them. The verb's names therefore come
    // before the flag's, and "coins", which the compiler fills in for the item, comes last.
    EXPECT_EQ(image.pool, (std::vector<std::string>{"Cave", "hall", "rub", "other", "lit", "The Hall", "north", "yard",
                                                    "Too dark.", "coin", "", "Yard", "a coin", "coins"}));
    Bytes body{0, 1, 0, 0, 0, 0, 0, 0};                         // title, start, no player ... no intro
    body.add({1, 2, 0, 1, 0, 1, 2, 4, 3});                      // verb rub, usesOther, { print other }
    body.u8(0);                                                 // procs
    body.add({1, 4, 0, 1, 0, 2, 0});                            // flag lit = false
    body.add({2, 1, 2, 5, 0, 0, 0, 0});                         // room hall "The Hall"
    body.add({1, 6, 7, 0, 0, 4, 4, 2, 8, 0, 0});                // exit north -> yard if lit else "Too dark."
    body.add({1, 9, 2, 0, 0, 0});                               // coin twice; no people or creatures
    body.add({1, 2, 1, 4, 3, 1, 2, 88}).real(1000).add({0, 0});  // on enter { set lit = true print 1e3 }
    body.add({10, 0, 0, 0, 0});                                 // not a hull room
    body.add({7, 2, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0});  // room yard "Yard"
    body.add({0, 0, 0});                                        // creatures, groups, people
    // Neither the count 1 nor the plural "coins" appears in the source; the compiler supplies
    // both. The item flag word is written as a varint.
    body.add({1, 9, 2, 12}).var(qfmt::IF_COUNT | qfmt::IF_PLURAL).num(1).add({2, 13});  // the filled count, plural
    body.add({0, 0, 0, 0});                                     // score, stats, regions, vehicles
    EXPECT_EQ(hex(image.body), hex(body.v));
}

TEST_F(EmitSource, CodeAsTheFrontEndLeavesIt) {
    const std::string world = R"(title: "T"
start: hall
record pt { x = 0 y = [1, 2] }
flag hero of pt
flag row[3] of pt
flag grid[2][2] of pt
flag n = 0
room hall "Hall" { }
vehicle cart "a cart" { }
item coin "a coin" { }
)";
    // Each case's expected bytes depend on pool indices known only after compiling, so want is a
    // function of the Image.
    struct Case {
        const char* code;
        std::function<Bytes(const Image&)> want;
    };
    auto r = [](const Image& im, const char* s) { return indexIn(im, s); };
    const Case cases[] = {
        {"set grid[1][1][1] = 0", [&](const Image& im) { return Bytes{43, r(im, "grid"), 3}.num(1).num(1).num(1).num(0); }},
        {"set hero.x = 5", [&](const Image& im) { return Bytes{43, r(im, "hero"), 1}.num(0).num(5); }},
        {"set row[2].y = 5", [&](const Image& im) { return Bytes{43, r(im, "row"), 2}.num(2).num(1).num(5); }},
        {"set grid[1][0] = 5", [&](const Image& im) { return Bytes{39, r(im, "grid")}.num(1).num(0).num(5); }},
        {"print row[2].y", [&](const Image& im) { return Bytes{2, 78, r(im, "row"), 26, r(im, "row")}.num(2).num(1); }},
        {"print grid[1][0]", [&](const Image& im) { return Bytes{2, 79, r(im, "grid")}.num(1).num(0); }},
        {"print n[0]", [&](const Image& im) { return Bytes{2, 78, r(im, "n"), 4, r(im, "n")}.num(0); }},
        {"print random(6)", [&](const Image&) { return Bytes{2, 15}.num(6).u8(0); }},
        {"print 2.0 + 2", [&](const Image&) { return Bytes{2, 13, 0, 88}.real(2).num(2); }},
        {"print aboard(cart)", [&](const Image& im) { return Bytes{2, 13, 1, 4, r(im, "playervehicle"), 2, r(im, "cart")}; }},
        {"print noun means coin", [&](const Image& im) { return Bytes{2, 18, r(im, "coin"), 0}; }},
        {"print n in (1, 2)", [&](const Image& im) {
             // The list test becomes two comparisons, n against 1 and n against 2, each reading n
             // afresh.
             return Bytes{2, 7, 13, 1, 4, r(im, "n")}.num(1).add({13, 1, 4, r(im, "n")}).num(2);
         }},
        {"print size(row)", [&](const Image&) { return Bytes{2, 1}.real(3); }},
        {"print coin is here", [&](const Image& im) { return Bytes{2, 52, r(im, "coin"), 0}; }},
        {"if n > 1 { print 1 } else if n > 2 { print 2 }", [&](const Image& im) {
             // The else-if is written as an else holding one nested if. The inner if ends with 0
             // for its missing else.
             return Bytes{3, 13, 4, 4, r(im, "n")}.num(1).add({1, 2}).num(1).add({1, 1, 3, 13, 4, 4, r(im, "n")})
                 .num(2).add({1, 2}).num(2).u8(0);
         }},
        {"show look in help", [&](const Image& im) { return Bytes{42, 1, 2, r(im, "look")}; }},
    };
    // Cases compile one after another under the same test name and temp file, with SetUp resetting
    // compiler state between them. Only a fragment is matched, since the rest of the body holds
    // the whole world.
    for (const Case& c : cases) {
        SetUp();
        Image image = compile(world + "on turn { " + c.code + " }\n");
        Bytes want = c.want(image);
        EXPECT_TRUE(containsBytes(image.body, want.v)) << c.code << "\n  want " << hex(want.v) << "\n  body " << hex(image.body);
    }
}
