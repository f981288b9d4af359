#include "compiler/lexer.h"

// Placeholder until the lexer lands.
TokenList lex(std::string_view, Str path) {
    TokenList t(1);
    t[0].file = path;
    return t;
}
