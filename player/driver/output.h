// The one output channel of the story: every line the player shows goes through here, so
// that -C can capture and discard everything a replay prints.
#pragma once

#include <string>
#include <string_view>

#include "player/decode.h"

void outRaw(std::string_view text);                           // one line
void outLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void outText(const Expr* e);                                   // an expression's text as one line
void outEcho(std::string_view command);                        // "> %s", not while capturing
bool outCapturing();
void queltaCaptureBegin();
std::string queltaCaptureEnd();                                // the captured text
// While set, every line is dropped (the fuzz target runs game code without output).
void outDiscard(bool on);
