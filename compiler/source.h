// Source files and includes: read each file whole, check UTF-8, lex, parse and scope
// it, and splice the declarations of every file into one program in include order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "compiler/tree.h"

Node* loadProgram(const std::string& path);
Node* loadTree(Str path);
void mergeInto(Node* target, Node* fileProgram, Str displayPath);
// The display path of the file an include names, or nothing when it was read already.
std::optional<Str> shouldRead(Str includingPath, Str name, int line);
std::string readFile(Str path);
std::string dirOf(std::string_view path);
// Records one error diagnostic for the first UTF-8 problem in the file, if any.
void checkUtf8(std::string_view bytes, Str path);
// Forget the include state (tests and fuzzing run several compiles in one process).
void sourceReset();
