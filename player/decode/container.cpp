// The file as a whole: unscrambling, header, string pool, primitive reads, and the
// reader's one error path.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "player/decode/internal.h"

namespace qdecode {

namespace {
std::string g_decodeMsg;  // the last load error, without the program prefix
}

// Every read error passes through here. The message is cut to at most 159 characters, and strnlen
// never reads past that bound. DecodeFailure then lets each caller choose to print and exit
// (printingFailures) or to return null (decodeGameOrNull).
void die(const char* message) {
    g_decodeMsg.assign(message, strnlen(message, 159));
    throw DecodeFailure{};
}

// Refuses when count times size would pass UINT32_MAX, testing with a division so the product
// itself cannot overflow. With size 16, the limit is 268435455, so a count of 300000000 is
// refused. A count of 0 always passes.
void checkAlloc(uint64_t count, size_t size) {
    if (count != 0 && (size > UINT32_MAX || count > UINT32_MAX / size))
        die("bytecode asks for more memory than can exist");
}

// Every byte read is bounds-checked here, so pos never passes len. r_real's subtraction depends on
// that.
uint8_t r_u8(Reader& r) {
    if (r.pos >= r.len) die("truncated bytecode");
    return r.data[r.pos++];
}

int r_flag(Reader& r) { return r_u8(r) != 0; }

double r_real(Reader& r) {
    if (r.len - r.pos < 8) die("truncated bytecode");
    uint64_t bits = 0;
    // The loop starts from the eighth byte, so the first byte in the file ends up lowest: the
    // bytes are little-endian. The bytes 00 00 00 00 00 00 F0 3F read as 1.0.
    for (int i = 7; i >= 0; i--) bits = (bits << 8) | r.data[r.pos + static_cast<size_t>(i)];
    r.pos += 8;
    return std::bit_cast<double>(bits);
}

// Each byte gives its low 7 bits, least significant first, and a set high bit means more bytes
// follow. The bytes AC 02 give 0x2C + (2 << 7) = 300.
uint64_t r_varint(Reader& r) {
    uint64_t value = 0;
    for (int i = 0; i < qfmt::MAX_VARINT_BYTES; i++) {
        uint8_t b = r_u8(r);
        value |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) return value;
    }
    // This is reached only when every allowed byte had its high bit set.
    die("bad varint");
}

uint64_t r_count(Reader& r) {
    uint64_t n = r_varint(r);
    if (n > qfmt::MAX_COUNT) die("bytecode claims more of something than can exist");
    return n;
}

const char* r_pooled(Reader& r) {
    uint64_t index = r_varint(r);
    // The index is checked against the pool as it stands. Strings are only looked up after
    // readPool has filled the pool.
    if (index >= r.pool->size()) die("bad string index");
    return (*r.pool)[static_cast<size_t>(index)];
}

namespace {

// Copies each string into poolText with a NUL after it. For "ab" and "c", poolText is "ab\0c\0"
// and the offsets are 0 and 3. Pointers are made only at the end, since poolText may move while it
// grows.
void readPool(Reader& r, Game& g) {
    uint64_t poolCount = r_count(r);
    std::vector<size_t> offsets;
    reserveFor(r, offsets, poolCount);
    for (uint64_t i = 0; i < poolCount; i++) {
        // The length is cut to 32 bits before it is checked against the bytes that remain.
        uint32_t n = static_cast<uint32_t>(r_varint(r));
        if (n > r.remaining()) die("truncated string pool");
        offsets.push_back(g.poolText.size());
        g.poolText.insert(g.poolText.end(), r.data + r.pos, r.data + r.pos + n);
        g.poolText.push_back('\0');
        r.pos += n;
    }
    // The text no longer grows: its addresses are final.
    g.pool.reserve(offsets.size());
    for (size_t off : offsets) g.pool.push_back(g.poolText.data() + off);
}

// The magic and the format number of the first bytes of a file (plain, at least the
// first five when there are that many). The two format refusals print and end the run.
void checkHeader(const uint8_t* plain, size_t length) {
    // Requiring more than four bytes makes plain[4] readable below.
    if (length <= 4 || std::memcmp(plain, qfmt::MAGIC, 4) != 0) die("not a Quelta bytecode file (bad magic header)");
    int format = plain[4];
    // These two refusals print and throw PlayerExit directly, not DecodeFailure, so even
    // decodeGameOrNull does not turn them into null.
    if (format > qfmt::FORMAT_VERSION) {
        std::fprintf(stderr,
                     "queltaplay: this game was compiled by a newer queltac (format %d; this "
                     "player reads up to %d). Update the player.\n",
                     format, qfmt::FORMAT_VERSION);
        throw PlayerExit{1};
    }
    if (format < qfmt::FORMAT_VERSION) {
        std::fprintf(stderr,
                     "queltaplay: format %d is too old for this player (it reads %d and up). "
                     "Recompile the game with the current queltac.\n",
                     format, qfmt::FORMAT_VERSION);
        throw PlayerExit{1};
    }
}

// Loads from plain (unscrambled) bytes, which must stay alive during the call.
Game* loadPlain(const uint8_t* plain, size_t length) {
    // Only bad_alloc is turned into a die(). A DecodeFailure goes on to the caller, and in both
    // cases the unique_ptr frees the partly built Game.
    try {
        checkHeader(plain, length);
        auto game = std::make_unique<Game>();
        Reader r;
        r.data = plain;
        r.len = length;
        // Reading starts after the four magic bytes and the format byte. The pool is read before
        // the sections because the sections name strings by pool index.
        r.pos = 5;
        r.pool = &game->pool;
        r.format = plain[4];
        r.game = game.get();
        game->features = static_cast<uint32_t>(r_varint(r));
        readPool(r, *game);
        readSections(r, *game);
        buildIndexes(*game);
        return game.release();
    } catch (const std::bad_alloc&) {
        die("out of memory");
    }
}

Game* load(const uint8_t* bytes, size_t length) {
    // Works on a copy, so the caller's bytes stay scrambled. The copy lives until loadPlain
    // returns, which loadPlain requires.
    std::vector<uint8_t> copy;
    try {
        copy.assign(bytes, bytes + length);
    } catch (const std::bad_alloc&) {
        die("out of memory");
    }
    qfmt::scramble(copy.data(), copy.size());
    return loadPlain(copy.data(), copy.size());
}

template <class F> Game* printingFailures(F load) {
    try {
        return load();
    } catch (const DecodeFailure&) {
        std::fprintf(stderr, "queltaplay: %s\n", decodeError());
        throw PlayerExit{1};
    }
}

}  // namespace
}  // namespace qdecode

Game* decodeGame(const uint8_t* bytes, size_t length) {
    return qdecode::printingFailures([&] { return qdecode::load(bytes, length); });
}

Game* decodeGameInPlace(uint8_t* bytes, size_t length) {
    // The caller's bytes are unscrambled even when the load then fails.
    qfmt::scramble(bytes, length);
    return qdecode::printingFailures([&] { return qdecode::loadPlain(bytes, length); });
}

void decodeCheckHeader(const uint8_t* bytes, size_t length) {
    // The buffer starts zeroed and takes at most five bytes. checkHeader is still given the whole
    // length, so a file of four bytes or fewer is refused just as a full load would refuse it.
    uint8_t head[5] = {};
    size_t n = std::min(length, sizeof head);
    std::memcpy(head, bytes, n);
    qfmt::scramble(head, n);
    qdecode::printingFailures([&] {
        qdecode::checkHeader(head, length);
        return nullptr;
    });
}

Game* decodeGameOrNull(const uint8_t* bytes, size_t length) {
    try {
        // Catches only DecodeFailure: the PlayerExit of the format refusals still passes through.
        return qdecode::load(bytes, length);
    } catch (const qdecode::DecodeFailure&) {
        return nullptr;
    }
}

const char* decodeError() { return qdecode::g_decodeMsg.c_str(); }
