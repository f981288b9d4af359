// Shared by the checker's files.
#pragma once

#include <span>
#include <string>

#include "compiler/diag.h"
#include "compiler/tree.h"

// Records an error at the node's file and line; a null node, or one made without a
// position, records an error without a position.
template <class... A> void semErr(const Node* node, const char* fmt, const A&... a) {
    bool positioned = node && node->line > 0;
    diagRecord(positioned ? Str(node->file) : Str(), positioned ? node->line : 0, false, strf(fmt, a...));
}
template <class... A> void semWarn(const Node* node, const char* fmt, const A&... a) {
    bool positioned = node && node->line > 0;
    diagRecord(positioned ? Str(node->file) : Str(), positioned ? node->line : 0, true, strf(fmt, a...));
}

// The declaration rules and the values they fill in; validate runs them first.
void checkDeclarations(Node* program);

// The reference, statement and expression checks; run last by validate.
int checkReferences(Node* program);

// The fixed name lists of the checker.
bool isEngineCommand(Str word);    // the engine's own command words (exit-name warning)
bool isReservedFlagName(Str name); // names no flag may take
bool isEngineName(Str name);       // reserved flag names plus score and maxscore
// The engine names in their fixed order (for messages that follow it).
std::span<const Str> engineNameList();

// The plural an item's title gives when several of it can be about ("box of matches" ->
// "boxes of matches"); false when the title leaves nothing to make one from.
bool makePlural(Str title, std::string& out);
