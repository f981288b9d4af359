// The seeded random generator (its whole state is W->rngState) and StrBuf, the text
// builder the runtime and the world share.
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "player/runtime/internal.h"

double rnd() {
    uint32_t s = (W ? W->rngState : 0) + 0x6D2B79F5u;
    if (W) W->rngState = s;
    uint32_t t = (s ^ (s >> 15)) * (s | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    t ^= t >> 14;
    return t / 4294967296.0;
}

int32_t randInt(int32_t a, int32_t b) {
    int64_t lo = std::min(a, b), hi = std::max(a, b);
    // The span in 64 bits: a span of more than 2^31 numbers stays inside the range.
    double span = static_cast<double>(hi - lo + 1);
    int64_t r = lo + static_cast<int64_t>(std::floor(rnd() * span));
    return static_cast<int32_t>(std::min(r, hi));
}

void sbInit(StrBuf& sb) {
    sb.text.clear();
    sb.text.reserve(128);
    sb.live = true;
}

void sbAdd(StrBuf& sb, std::string_view text) {
    if (sb.live) sb.text += text;
}

void sbAddf(StrBuf& sb, const char* format, ...) {
    if (!sb.live) return;
    va_list ap;
    va_start(ap, format);
    va_list measure;
    va_copy(measure, ap);
    int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n >= 0) {
        size_t at = sb.text.size();
        sb.text.resize(at + static_cast<size_t>(n) + 1);
        std::vsnprintf(sb.text.data() + at, static_cast<size_t>(n) + 1, format, ap);
        sb.text.resize(at + static_cast<size_t>(n));
    }
    va_end(ap);
}

void sbFree(StrBuf& sb) {
    sb.text.clear();
    sb.text.shrink_to_fit();
    sb.live = false;
}
