// The file as a whole: header, format number, varints, counts, pool, truncation.
#include <gtest/gtest.h>

#include "player/decode.h"
#include "player/decode/internal.h"
#include "tests/player/bytes.h"

#include <cstring>

using namespace qtest;

namespace {

std::string loadResult(const std::vector<uint8_t>& bytes) {
    GamePtr g(decodeGameOrNull(bytes.data(), bytes.size()));
    return g ? "loaded" : decodeError();
}

// A header with the given feature-word varint bytes and pool-count bytes, then a game.
std::vector<uint8_t> withHeader(std::vector<uint8_t> features, std::vector<uint8_t> poolCount,
                                const std::vector<uint8_t>& rest) {
    std::vector<uint8_t> out;
    out.reserve(5 + features.size() + poolCount.size() + rest.size());
    for (auto part : {std::vector<uint8_t>{'Q', 'L', 'T', 'A', 16}, features, poolCount, rest})
        for (uint8_t b : part) out.push_back(b);
    qfmt::scramble(out.data(), out.size());
    return out;
}

}  // namespace

TEST(DecodeContainer, EmptyGameLoads) {
    Asm a = gameAsm();
    auto bytes = a.file(16, qfmt::FEAT_TAKE | qfmt::FEAT_VEHICLES);
    GamePtr g(decodeGameOrNull(bytes.data(), bytes.size()));
    ASSERT_TRUE(g) << decodeError();
    EXPECT_STREQ(g->title, "Test Game");
    EXPECT_STREQ(g->startRoom, "hall");
    EXPECT_EQ(g->features, qfmt::FEAT_TAKE | qfmt::FEAT_VEHICLES);
    EXPECT_EQ(g->introScene, nullptr);
    EXPECT_EQ(g->onDeath.present, 0);
}

// The driver reads a file's header first and then loads the bytes where they are.
TEST(DecodeContainer, InPlaceLoadAndHeaderCheck) {
    auto bytes = gameBytes();
    auto plain = gameAsm().file(16, 0, false);
    GamePtr g(decodeGameInPlace(bytes.data(), bytes.size()));
    ASSERT_TRUE(g);
    EXPECT_STREQ(g->title, "Test Game");
    EXPECT_EQ(bytes, plain);  // unscrambled where it lay, not copied

    auto head = gameBytes();
    decodeCheckHeader(head.data(), head.size());  // a good header passes
    head[0] ^= 1;
    testing::internal::CaptureStderr();
    EXPECT_THROW(decodeCheckHeader(head.data(), 1u << 31), PlayerExit);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "queltaplay: not a Quelta bytecode file (bad magic header)\n");
}

TEST(DecodeContainer, BadMagic) {
    const std::string magic = "not a Quelta bytecode file (bad magic header)";
    auto good = gameBytes();
    for (size_t n = 0; n <= 4; n++)
        EXPECT_EQ(loadResult({good.begin(), good.begin() + static_cast<long>(n)}), magic) << n;
    // The magic is scrambled on disk like every other byte: the plain text is refused.
    EXPECT_EQ(loadResult(gameAsm().file(16, 0, false)), magic);
    auto wrong = good;
    wrong[2] ^= 1;
    EXPECT_EQ(loadResult(wrong), magic);
}

TEST(DecodeContainer, FormatNumberRefusalsEndTheRunEvenUnderOrNull) {
    struct Case {
        int format;
        const char* line;
    } cases[] = {
        {15, "queltaplay: format 15 is too old for this player (it reads 16 and up). Recompile "
             "the game with the current queltac.\n"},
        {17, "queltaplay: this game was compiled by a newer queltac (format 17; this player reads "
             "up to 16). Update the player.\n"},
        {0, "queltaplay: format 0 is too old for this player (it reads 16 and up). Recompile "
            "the game with the current queltac.\n"},
    };
    for (const Case& c : cases) {
        // Nothing after the format byte is looked at.
        auto bytes = gameAsm().file(c.format);
        bytes.resize(5);
        testing::internal::CaptureStderr();
        int status = -1;
        try {
            decodeGameOrNull(bytes.data(), bytes.size());
        } catch (const PlayerExit& e) {
            status = e.status;
        }
        EXPECT_EQ(status, 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
}

TEST(DecodeContainer, DecodeGamePrintsTheMessageAndEndsTheRun) {
    std::vector<uint8_t> bytes{1, 2, 3};
    testing::internal::CaptureStderr();
    int status = -1;
    try {
        decodeGame(bytes.data(), bytes.size());
    } catch (const PlayerExit& e) {
        status = e.status;
    }
    EXPECT_EQ(status, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "queltaplay: not a Quelta bytecode file (bad magic header)\n");
}

TEST(DecodeContainer, VarintLimits) {
    // The pool and body of an empty game, after its one-byte feature word.
    auto plain = gameAsm().file(16, 0, false);
    std::vector<uint8_t> poolAndBody(plain.begin() + 6, plain.end());

    // Ten bytes, the last with the high bit clear: accepted (bits above 64 are lost).
    std::vector<uint8_t> ten(9, 0x80);
    ten.push_back(0x01);
    auto ok = withHeader(ten, {}, poolAndBody);
    GamePtr g(decodeGameOrNull(ok.data(), ok.size()));
    ASSERT_TRUE(g) << decodeError();
    EXPECT_EQ(g->features, 0u);
    // The low 32 bits of the feature word are kept.
    EXPECT_EQ(loadResult(withHeader({0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, {}, poolAndBody)), "loaded");

    std::vector<uint8_t> eleven(10, 0x80);
    eleven.push_back(0x01);
    EXPECT_EQ(loadResult(withHeader(eleven, {}, poolAndBody)), "bad varint");
}

TEST(DecodeContainer, CountLimitAndLyingCounts) {
    // A million empty pool strings are accepted; one more is refused.
    std::vector<uint8_t> million;
    qfmt::putVarint(million, 1000000);
    million.insert(million.end(), 1000000, 0);
    std::vector<uint8_t> rest;
    for (int i = 0; i < 2; i++) rest.push_back(0);  // title and start: pool string 0
    for (int n = 3; n <= 20; n++) rest.push_back(0);
    auto bytes = withHeader({0}, million, rest);
    GamePtr g(decodeGameOrNull(bytes.data(), bytes.size()));
    ASSERT_TRUE(g) << decodeError();
    EXPECT_EQ(g->pool.size(), 1000000u);
    EXPECT_STREQ(g->title, "");

    std::vector<uint8_t> tooMany;
    qfmt::putVarint(tooMany, 1000001);
    EXPECT_EQ(loadResult(withHeader({0}, tooMany, {})), "bytecode claims more of something than can exist");

    // Counts that the remaining bytes cannot hold fail as truncated, without reserving room
    // for them first.
    for (Section section : allSections()) {
        if (section == Section::TITLE || section == Section::START) continue;  // refs, not counts
        if (section == Section::PLAYER || section == Section::ON_DEATH || section == Section::ON_TURN ||
            section == Section::SEED || section == Section::INTRO || section == Section::SCORE)
            continue;  // a byte first
        auto cut = gameBytes({{section, [](Asm& a) { a.varint(1000000); }}}, section);
        EXPECT_EQ(loadResult(cut), "truncated bytecode") << qfmt::sectionName(section);
    }
}

TEST(DecodeContainer, StringPool) {
    // A string longer than the rest of the file.
    std::vector<uint8_t> longString{2, 0x05, 'a', 'b'};
    EXPECT_EQ(loadResult(withHeader({0}, longString, {})), "truncated string pool");
    std::vector<uint8_t> hugeLength{1, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
    EXPECT_EQ(loadResult(withHeader({0}, hugeLength, {})), "truncated string pool");
    std::vector<uint8_t> cutLength{1, 0x85};
    EXPECT_EQ(loadResult(withHeader({0}, cutLength, {})), "truncated bytecode");

    // References must be below the pool count, compared as 64-bit numbers.
    for (uint64_t index : {uint64_t(2), uint64_t(1) << 32, ~uint64_t(0)}) {
        Asm a;
        a.ref("T").ref("hall");
        a.body.clear();
        a.varint(index);
        for (Section s : allSections())
            if (s != Section::TITLE) defaultSection(a, s);
        EXPECT_EQ(loadResult(a.file()), "bad string index") << index;
    }

    // Pool strings are kept whole and NUL-terminated; the same text is one pool entry.
    Asm a = gameAsm({{Section::TITLE, [](Asm& x) { x.ref("Caf\xc3\xa9"); }}, {Section::START, [](Asm& x) { x.ref("Caf\xc3\xa9"); }}});
    auto bytes = a.file();
    GamePtr g(decodeGameOrNull(bytes.data(), bytes.size()));
    ASSERT_TRUE(g);
    EXPECT_STREQ(g->title, "Caf\xc3\xa9");
    EXPECT_EQ(g->title, g->startRoom);
}

TEST(DecodeContainer, AllocationLimit) {
    try {
        qdecode::checkAlloc(1000000, 8192);
        FAIL() << "no refusal";
    } catch (const qdecode::DecodeFailure&) {
        EXPECT_STREQ(decodeError(), "bytecode asks for more memory than can exist");
    }
    EXPECT_NO_THROW(qdecode::checkAlloc(1000000, 4294));
    EXPECT_NO_THROW(qdecode::checkAlloc(0, SIZE_MAX));
}
