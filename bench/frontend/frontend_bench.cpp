// Times the phases of one compile in process: loading (read, UTF-8 check, lex, parse,
// local names, includes), the whole-game passes, the checks and the bytecode writer.
// Built and run by run.sh against the compiler library of a build folder.
#include <ctime>
#include <cstdio>
#include <string>

#include "compiler/check.h"
#include "compiler/diag.h"
#include "compiler/driver.h"
#include "compiler/emit.h"
#include "compiler/passes.h"
#include "compiler/source.h"

namespace {

// Processor time rather than wall time: the machines that run this are shared.
double since(std::clock_t t0) { return static_cast<double>(std::clock() - t0) / CLOCKS_PER_SEC; }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s game.quelta\n", argv[0]);
        return 2;
    }
    try {
        std::clock_t t0 = std::clock();
        Node* program = loadProgram(argv[1]);
        double load = since(t0);

        t0 = std::clock();
        runWholeGamePasses(program);
        double passes = since(t0);

        t0 = std::clock();
        validate(program);
        double check = since(t0);
        int errors = diagFlush();

        double emit = 0;
        size_t bytes = 0;
        if (errors == 0) {
            t0 = std::clock();
            bytes = compileToBytecode(program).size();
            emit = since(t0);
        }
        std::printf("load+lex+parse %.3f s  passes %.3f s  checks %.3f s  emit %.3f s  (%zu declarations, %d errors, "
                    "%zu bytes)\n",
                    load, passes, check, emit, program->items.size(), errors, bytes);
        return errors ? 1 : 0;
    } catch (const CompileExit& e) {
        return e.status;
    }
}
