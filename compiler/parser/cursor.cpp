#include "compiler/parser.h"
#include "compiler/parser/internal.h"

// Placeholder until the cursor lands.
ParserState& ps() {
    static ParserState s;
    return s;
}
void parserReset() { ps() = ParserState(); }
