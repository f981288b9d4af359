// libFuzzer target for the compiler's front end: arbitrary bytes go through the UTF-8
// check, the lexer, the parser and the local-name pass of one file. With
// QUELTA_FUZZ_ALL=1 in the environment, a file that parses also runs the whole-game
// passes, the checks and (when they find no error) the bytecode writer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string_view>

#include "compiler/check.h"
#include "compiler/diag.h"
#include "compiler/driver.h"
#include "compiler/emit.h"
#include "compiler/lexer.h"
#include "compiler/parser.h"
#include "compiler/passes.h"
#include "compiler/source.h"
#include "compiler/tree.h"

namespace {

bool wholeCompile() {
    static const bool on = [] {
        const char* v = std::getenv("QUELTA_FUZZ_ALL");
        return v && *v && *v != '0';
    }();
    return on;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Messages are part of what is exercised, but nobody needs to read them.
    static std::FILE* sink = std::fopen("/dev/null", "w");
    diagSetStream(sink);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    compileReset();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Str path = "fuzz.quelta";
    try {
        diagFile(path);
        checkUtf8(text, path);
        Node* program = parseProgram(text, path);
        scopeFile(program, path);
        if (wholeCompile()) {
            // Includes are not followed: the program is this one file.
            NodeList& decls = program->items;
            decls.erase(std::remove_if(decls.begin(), decls.end(), [](Node* n) { return n && n->kind == N_INCLUDE; }),
                        decls.end());
            runWholeGamePasses(program);
            validate(program);
            if (diagFlush() == 0) (void)compileToBytecode(program);
        } else {
            diagFlush();
        }
    } catch (const CompileExit&) {
    }
    compileReset();
    return 0;
}
