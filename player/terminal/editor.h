// Reading the player's command lines: plain lines from a file or pipe, and on a terminal
// a single-line editor with UTF-8 aware cursor keys, a history of 256 lines and TAB
// completion.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "player/runtime/value.h"

// The size of the line buffer of interactive play: a line holds at most 1023 bytes.
inline constexpr size_t COMMAND_LINE_SIZE = 1024;
inline constexpr size_t HISTORY_LIMIT = 256;

// Reads one command line into line (at most size - 1 bytes). True with a line, possibly
// empty; false at the end of input. When standard input and output are both terminals the
// line is edited in raw mode, and the terminal is put back however the program ends;
// otherwise one plain line is read (a longer line arrives in pieces on later calls).
bool readCommandLine(std::string& line, size_t size = COMMAND_LINE_SIZE);

// The editor without the terminal, for readCommandLine and the tests.
namespace lineedit {

inline constexpr int KEY_TIMEOUT = -1;  // nothing arrived within the wait
inline constexpr int KEY_END = -2;      // end of input

struct Io {
    // The next input byte (0-255), KEY_TIMEOUT after waitMs milliseconds without one
    // (waitMs < 0 waits as long as it takes), or KEY_END.
    std::function<int(int waitMs)> read;
    // True while more input is already waiting: drawing is put off until it is consumed,
    // so a long paste is drawn once.
    std::function<bool()> pending;
    // Writes and flushes one batch of output.
    std::function<void(std::string_view)> write;
    // Columns of the screen for the line itself; the listing of candidates uses COLUMNS.
    std::function<int()> width;
    // Candidates for TAB: the line, the cursor, and where the replaced text starts.
    std::function<StrVec(std::string_view, size_t, size_t&)> complete;
    // Asked after every key: true when the screen must be drawn afresh (after the program
    // was stopped and continued).
    std::function<bool()> redrawWanted;
};

// Edits one line with the keys read from io; the same result as readCommandLine.
bool editLine(Io& io, std::string& line, size_t size);

// The history, oldest first.
const std::vector<std::string>& history();
void historyClear();

// Columns that the screen gives the text when the editor draws it (characters that a
// terminal cannot show faithfully are drawn as U+FFFD and count one column).
size_t displayColumns(std::string_view text);

}  // namespace lineedit
