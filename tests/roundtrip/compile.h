// Compiles a one-file game in process with the compiler library, for tests that load the
// result with the player's reader.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/check.h"
#include "compiler/diag.h"
#include "compiler/emit.h"
#include "compiler/lexer.h"
#include "compiler/parser.h"
#include "compiler/driver.h"
#include "compiler/passes.h"
#include "compiler/source.h"
#include "compiler/tree.h"
#include "player/decode.h"

namespace qtest {

struct Compiled {
    std::vector<uint8_t> bytes;  // empty when the compile failed
    std::string diagnostics;
};

// Runs the compiler's phases over `source` as the file game.quelta (no includes).
inline Compiled compileSource(std::string_view source) {
    Compiled out;
    char* text = nullptr;
    size_t size = 0;
    std::FILE* diag = open_memstream(&text, &size);
    compileReset();
    diagSetStream(diag);
    try {
        Str path = "game.quelta";
        diagFile(path);
        Node* program = parseProgram(source, path);
        scopeFile(program, path);
        runWholeGamePasses(program);
        validate(program);
        if (diagFlush() == 0) out.bytes = compileToBytecode(program);
    } catch (const CompileExit&) {
    }
    diagSetStream(stderr);
    compileReset();
    std::fclose(diag);
    out.diagnostics.assign(text, size);
    std::free(text);
    return out;
}

// The whole of a file as text (empty when it cannot be read).
inline std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A game's source with each line `include "x"` replaced by the file x beside it, for
// compileSource, which compiles one file.
inline std::string sourceWithIncludes(const std::string& path) {
    std::string dir = path.substr(0, path.rfind('/') + 1);
    std::istringstream in(readText(path));
    std::string out, line;
    while (std::getline(in, line)) {
        if (line.rfind("include \"", 0) == 0) {
            size_t end = line.find('"', 9);
            out += readText(dir + line.substr(9, end - 9));
        } else {
            out += line;
        }
        out += '\n';
    }
    return out;
}

// Compiles and loads; a compile error or load error fails the calling test.
inline GamePtr compileAndLoad(std::string_view source, std::string* error = nullptr) {
    Compiled c = compileSource(source);
    if (c.bytes.empty()) {
        if (error) *error = "compile failed:\n" + c.diagnostics;
        return nullptr;
    }
    GamePtr g(decodeGameOrNull(c.bytes.data(), c.bytes.size()));
    if (!g && error) *error = std::string("load failed: ") + decodeError();
    return g;
}

}  // namespace qtest
