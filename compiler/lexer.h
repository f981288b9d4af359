// The lexer: the text of one source file to a list of tokens. Keywords are not
// recognised here; every word is an identifier. Lexical errors are fatal.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include <string>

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

using TokenList = std::vector<Token>;

// Turns the text of one file (which ends at its first NUL byte) into tokens one at a
// time, as the parser asks for them, so that the tokens of a file are never all held at
// once. Words and strings are kept (tree.h), so a token's text stays valid for the whole
// compile. After the END token, next() gives END again.
class Lexer {
  public:
    Lexer(std::string_view text, Str path);
    Token next();

  private:
    std::string_view text_;
    Str path_;
    size_t pos_ = 0;
    int line_ = 1;
    std::string buf_;  // reused for string contents and number texts
};

// Every token of `text`; the list ends with exactly one END token.
TokenList lex(std::string_view text, Str path);
