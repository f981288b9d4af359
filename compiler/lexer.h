// The lexer: the text of one source file to a list of tokens. Keywords are not
// recognised here; every word is an identifier. Lexical errors are fatal.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "compiler/tree.h"

struct Token {
    enum Kind : uint8_t { IDENT = 0, STRING = 1, NUMBER = 2, PUNCT = 3, END = 4 };
    Str text;          // identifier word, string content, punctuation; absent for numbers and the end
    Str file;          // display path, shared by every token of one file
    double number = 0; // value of a number token
    int line = 1;
    Kind kind = END;
    bool isFloat = false;
};

using TokenList = std::vector<Token, HugeAllocator<Token>>;

// Lex `text` (which ends at its first NUL byte). Strings are kept (tree.h), so tokens
// stay valid for the whole compile. The list always ends with exactly one END token.
TokenList lex(std::string_view text, Str path);
