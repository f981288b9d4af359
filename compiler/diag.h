// Collected diagnostics: errors and warnings tied to a file and line, printed once in
// source order by diagFlush. Fatal errors print at once and leave through CompileExit.
#pragma once

#include <string>

#include "compiler/tree.h"

// Thrown to end the compile with an exit status once everything has been printed.
struct CompileExit {
    int status;
};

constexpr int kDiagCap = 20;

void diagRecord(Str file, int line, bool warning, const std::string& text);

template <class... A> void diagAt(Str file, int line, const char* fmt, const A&... a) {
    diagRecord(file, line, false, strf(fmt, a...));
}
template <class... A> void diagWarnAt(Str file, int line, const char* fmt, const A&... a) {
    diagRecord(file, line, true, strf(fmt, a...));
}

// Register a source path in the file order (first registration wins).
void diagFile(Str path);
// Every later message that contains `from` shows `to` instead.
void diagLocalName(Str from, Str to);
// Sort and print everything collected and not yet printed to standard error; returns the
// number of errors recorded in all.
int diagFlush();
int diagErrorCount();
int diagWarningCount();
// Forget everything (tests and fuzzing run several compiles in one process).
void diagReset();

// "queltac: <file>:<line>: <message>" at once, then CompileExit{1}.
[[noreturn]] void fatalAt(Str file, int line, const std::string& message);
// "queltac: <message>" at once, then CompileExit{1}.
[[noreturn]] void fatal(const std::string& message);

// Cuts text to at most `limit` bytes without splitting a UTF-8 character.
void cutUtf8(std::string& text, size_t limit);

// Where printed diagnostics go (standard error unless a test redirects it).
void diagSetStream(std::FILE* stream);
std::FILE* diagStream();
