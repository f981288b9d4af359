// The output channel: lines go to standard output, or into the capture buffer while -C
// replays commands silently.
#include "player/driver/output.h"

#include <cstdarg>
#include <cstdio>

#include "player/runtime/runtime.h"

namespace {
bool g_capturing = false;
bool g_discarding = false;
std::string g_captured;
}  // namespace

void outDiscard(bool on) { g_discarding = on; }

// Discarding wins over capturing. While capturing, each line goes into g_captured with its newline
// instead of to standard output.
void outRaw(std::string_view text) {
    if (g_discarding) return;
    if (g_capturing) {
        g_captured.append(text);
        g_captured.push_back('\n');
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

void outLine(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    va_list measure;
    va_copy(measure, ap);
    // A null buffer only measures. The copied va_list is needed because measuring uses up its
    // arguments. Writing n + 1 bytes covers the terminator that std::string keeps past its size,
    // and a negative n prints nothing.
    int n = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (n >= 0) {
        std::string text(static_cast<size_t>(n), '\0');
        std::vsnprintf(text.data(), text.size() + 1, format, ap);
        outRaw(text);
    }
    va_end(ap);
}

void outText(const Expr* e) { outRaw(evalText(e)); }

void outEcho(std::string_view command) {
    // The command is echoed only when output is really reaching standard output.
    if (g_capturing || g_discarding) return;
    std::fputs("> ", stdout);
    std::fwrite(command.data(), 1, command.size(), stdout);
    std::fputc('\n', stdout);
}

bool outCapturing() { return g_capturing; }

void queltaCaptureBegin() {
    g_capturing = true;
    g_captured.clear();
}

std::string queltaCaptureEnd() {
    g_capturing = false;
    // Returns a copy. The buffer keeps its text until the next queltaCaptureBegin clears it.
    return g_captured;
}
