// TAB completion: what could come next at the cursor of a half-typed command line, given
// the world as it is now. The line editor asks on TAB; -C prints the answer for a line.
#pragma once

#include <cstddef>
#include <string_view>

#include "player/runtime/value.h"

// The candidates (folded, in the order first offered, no duplicates) for the line with the
// cursor at the given byte offset; only the bytes before the cursor count. start is set to
// where the text that the candidates would replace begins (the cursor when there is none).
// Reads G and W and changes neither: what game code prints meanwhile is discarded, and the
// random generator and step budget are left as they were.
StrVec completionsFor(std::string_view line, size_t cursor, size_t& start);

// Whether a built-in command word may be offered (completion and HELP): forced in by the
// game, else not when a game verb owns it or the game hid it, else fallback.
bool commandOffered(std::string_view word, bool fallback);

// How many leading bytes of every candidate stand for line[start, cursor): the length of
// that text folded.
size_t completionTypedLength(std::string_view line, size_t start, size_t cursor);
