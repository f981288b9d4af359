// Captures what the compiler's diagnostics print while a piece of test code runs.
#pragma once

#include <cstdio>
#include <string>

#include "compiler/diag.h"

// Runs `body` with the diagnostics going to a temporary file and returns what was printed.
template <class F> std::string captureDiagnostics(F&& body) {
    std::FILE* f = std::tmpfile();
    diagSetStream(f);
    try {
        body();
    } catch (...) {
        diagSetStream(nullptr);
        std::fclose(f);
        throw;
    }
    diagSetStream(nullptr);
    std::fflush(f);
    std::rewind(f);
    std::string out;
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, got);
    std::fclose(f);
    return out;
}
