// libFuzzer target: arbitrary bytes through the player's bytecode reader. Every input must
// either load (and be released) or be refused with a message; nothing may crash, hang or
// read out of bounds.
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/format.h"
#include "player/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    // The two format-number refusals end the run; keep the fuzzer on files it reads.
    if (bytes.size() > 4) bytes[4] = static_cast<uint8_t>(qfmt::FORMAT_VERSION ^ qfmt::QUELTA_XOR_KEY[4]);
    try {
        gameFree(decodeGameOrNull(bytes.data(), bytes.size()));
    } catch (const PlayerExit&) {
    }
    return 0;
}
