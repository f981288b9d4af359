// libFuzzer target: arbitrary bytes through the player's bytecode reader. Every input must
// either load (and be released) or be refused with a message; nothing may crash, hang or
// read out of bounds.
//
// Inputs are taken as unscrambled file images and scrambled here before loading, so that
// the fuzzer's insertions, erasures and copies keep the bytes after them readable (on a
// scrambled image, every shifted byte would meet the wrong key byte). An input that is
// already scrambled (its first four bytes are the scrambled magic) is loaded as it is.
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/format.h"
#include "player/decode.h"

namespace {

bool isScrambled(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < 4) return false;
    for (size_t i = 0; i < 4; i++)
        if (bytes[i] != (static_cast<uint8_t>(qfmt::MAGIC[i]) ^ qfmt::QUELTA_XOR_KEY[i])) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    if (!isScrambled(bytes)) qfmt::scramble(bytes.data(), bytes.size());
    // The two format-number refusals end the run; keep the fuzzer on files it reads.
    if (bytes.size() > 4) bytes[4] = static_cast<uint8_t>(qfmt::FORMAT_VERSION ^ qfmt::QUELTA_XOR_KEY[4]);
    try {
        gameFree(decodeGameOrNull(bytes.data(), bytes.size()));
    } catch (const PlayerExit&) {
    }
    return 0;
}
