// The command-line reader: plain lines from a pipe or file, the raw-mode line editor on a
// terminal, and the terminal handling that puts the terminal back however the program ends.
#include "player/terminal/editor.h"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "player/terminal/completion.h"

namespace lineedit {
namespace {

std::vector<std::string> g_history;

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// ---- What the screen shows ---------------------------------------------------------------

struct Range {
    char32_t lo, hi;
};

// Characters that take two columns: East Asian wide and full-width forms, and the emoji
// blocks that terminals draw wide.
constexpr Range WIDE[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},
    {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},
    {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},
    {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},
    {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18AFF}, {0x1B000, 0x1B2FF},
    {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F251},
    {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB}, {0x1F900, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Combining marks: drawn over the character before them, no column of their own.
constexpr Range COMBINING[] = {
    {0x0300, 0x036F}, {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5}, {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC}, {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0711, 0x0711},
    {0x0730, 0x074A}, {0x0900, 0x0902}, {0x093A, 0x093A}, {0x093C, 0x093C}, {0x0941, 0x0948},
    {0x094D, 0x094D}, {0x0951, 0x0957}, {0x0962, 0x0963}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A},
    {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F},
    {0xFE20, 0xFE2F},
};

// Characters a terminal would act on or hide rather than show: C1 controls, invisible
// format and direction controls, tags and non-characters.
constexpr Range HIDDEN[] = {
    {0x0080, 0x009F}, {0x061C, 0x061C}, {0x180E, 0x180E}, {0x200B, 0x200F}, {0x2028, 0x202E},
    {0x2060, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0xFFFE, 0xFFFF}, {0xE0000, 0xE007F},
};

template <size_t N> bool inRanges(const Range (&ranges)[N], char32_t c) {
    const Range* end = ranges + N;
    const Range* r = std::lower_bound(ranges, end, c, [](const Range& x, char32_t v) { return x.hi < v; });
    return r != end && r->lo <= c;
}

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// One character as drawn: the bytes of the line it covers, what is written, its columns.
struct Glyph {
    size_t begin, end;
    std::string_view shown;
    int columns;
};

// Decodes one well-formed UTF-8 character at s[i]; 0 when there is none there.
size_t decodeUtf8(std::string_view s, size_t i, char32_t& cp) {
    auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = at(i);
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) n = 2;
    else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else
        return 0;
    if (i + n > s.size()) return 0;
    if (at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (size_t k = 2; k < n; k++)
        if (!isContinuation(at(i + k))) return 0;
    cp = static_cast<char32_t>(b & (0x7F >> n));
    for (size_t k = 1; k < n; k++) cp = (cp << 6) | (at(i + k) & 0x3F);
    return n;
}

Glyph glyphAt(std::string_view s, size_t i) {
    char32_t cp = 0;
    size_t n = decodeUtf8(s, i, cp);
    if (n == 0 || cp < 0x20 || cp == 0x7F || inRanges(HIDDEN, cp)) return {i, i + (n ? n : 1), REPLACEMENT, 1};
    int columns = inRanges(COMBINING, cp) ? 0 : inRanges(WIDE, cp) ? 2 : 1;
    return {i, i + n, s.substr(i, n), columns};
}

std::vector<Glyph> glyphsOf(std::string_view s) {
    std::vector<Glyph> out;
    for (size_t i = 0; i < s.size();) {
        out.push_back(glyphAt(s, i));
        i = out.back().end;
    }
    return out;
}

// ---- Keys ----------------------------------------------------------------------------------

enum class Key {
    None, Text, Backspace, Delete, Left, Right, Home, End, CutToEnd, Clear, Up, Down, Tab, Enter,
    Interrupt, CtrlD, InputEnd, Ignored
};

// How long the rest of an escape sequence or of a UTF-8 character may take to arrive.
constexpr int SEQUENCE_WAIT_MS = 60;

class KeyReader {
public:
    explicit KeyReader(Io& io) : io_(io) {}

    Key next(std::string& text) {
        int b = take(-1);
        if (b == KEY_END) return Key::InputEnd;
        if (b == KEY_TIMEOUT) return Key::None;
        switch (b) {
            case 1: return Key::Home;
            case 3: return Key::Interrupt;
            case 4: return Key::CtrlD;
            case 5: return Key::End;
            case 8:
            case 127: return Key::Backspace;
            case 9: return Key::Tab;
            case 10:
            case 13: return Key::Enter;
            case 11: return Key::CutToEnd;
            case 21: return Key::Clear;
            case 27: return escape();
            default: break;
        }
        if (b < 32) return Key::Ignored;
        text.assign(1, static_cast<char>(b));
        if (b >= 0xC2 && b <= 0xF4) {
            // A whole character is inserted at once, so a full line never keeps half of one.
            size_t want = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
            while (want-- > 0) {
                int c = take(SEQUENCE_WAIT_MS);
                if (c < 0) break;
                if (!isContinuation(static_cast<unsigned char>(c))) {
                    pushBack(c);
                    break;
                }
                text.push_back(static_cast<char>(c));
            }
        }
        return Key::Text;
    }

private:
    int take(int waitMs) {
        if (back_ >= 0) {
            int b = back_;
            back_ = -1;
            return b;
        }
        if (ended_) return KEY_END;
        int b = io_.read(waitMs);
        if (b == KEY_END && waitMs >= 0) {
            ended_ = true;  // seen inside a sequence: reported with the next key
            return KEY_TIMEOUT;
        }
        return b;
    }
    void pushBack(int b) { back_ = b; }

    // After ESC: CSI (ESC [ ... final) and SS3 (ESC O x) sequences of the cursor keys,
    // Home, End and Delete in their usual forms; anything else is a key without meaning.
    Key escape() {
        int b = take(SEQUENCE_WAIT_MS);
        if (b < 0) return Key::Ignored;  // ESC on its own
        if (b == '[') return csi();
        if (b == 'O') {
            int c = take(SEQUENCE_WAIT_MS);
            switch (c) {
                case 'A': return Key::Up;
                case 'B': return Key::Down;
                case 'C': return Key::Right;
                case 'D': return Key::Left;
                case 'H': return Key::Home;
                case 'F': return Key::End;
                default: break;
            }
            if (c >= 0 && (c < 0x20 || c > 0x7E)) pushBack(c);
            return Key::Ignored;
        }
        if (b >= 0x20 && b <= 0x7E) return Key::Ignored;  // Alt with a key
        pushBack(b);
        return Key::Ignored;
    }

    Key csi() {
        std::string params;
        while (true) {
            int c = take(SEQUENCE_WAIT_MS);
            if (c < 0) return Key::Ignored;
            if (c >= 0x20 && c <= 0x3F) {
                if (params.size() < 16) params.push_back(static_cast<char>(c));
                continue;
            }
            if (c < 0x40 || c > 0x7E) {
                pushBack(c);  // not part of a sequence after all
                return Key::Ignored;
            }
            switch (c) {
                case 'A': return Key::Up;
                case 'B': return Key::Down;
                case 'C': return Key::Right;
                case 'D': return Key::Left;
                case 'H': return Key::Home;
                case 'F': return Key::End;
                case '~': {
                    int n = std::atoi(params.c_str());
                    if (params.empty() || params[0] < '0' || params[0] > '9') return Key::Ignored;
                    if (n == 1 || n == 7) return Key::Home;
                    if (n == 4 || n == 8) return Key::End;
                    if (n == 3) return Key::Delete;
                    return Key::Ignored;
                }
                default: return Key::Ignored;
            }
        }
    }

    Io& io_;
    int back_ = -1;
    bool ended_ = false;
};

// ---- The editor --------------------------------------------------------------------------

// The screen width for the listing of candidates: COLUMNS when it holds 21 to 499.
int listingWidth() {
    const char* env = std::getenv("COLUMNS");
    if (!env || !*env) return 80;
    long n = 0;
    for (const char* p = env; *p; p++) {
        if (*p < '0' || *p > '9' || n > 1000) return 80;
        n = n * 10 + (*p - '0');
    }
    return n >= 21 && n <= 499 ? static_cast<int>(n) : 80;
}

// Cuts text to at most cap bytes without splitting a character.
void cutToFit(std::string& text, size_t cap) {
    if (text.size() <= cap) return;
    size_t n = cap;
    while (n > 0 && isContinuation(static_cast<unsigned char>(text[n]))) n--;
    text.resize(n);
}

class Editor {
public:
    Editor(Io& io, std::string& line, size_t size) : io_(io), keys_(io), line_(line), size_(size) {
        line_.clear();
        histPos_ = g_history.size();
    }

    bool run() {
        while (true) {
            if (io_.redrawWanted && io_.redrawWanted()) dirty_ = true;
            if (dirty_ && !(io_.pending && io_.pending())) draw();
            std::string text;
            Key key = keys_.next(text);
            if (key == Key::None) continue;
            bool tab = key == Key::Tab;
            switch (key) {
                case Key::Text: insert(text); break;
                case Key::Backspace:
                    if (cursor_ > 0) {
                        size_t p = prevBoundary(cursor_);
                        line_.erase(p, cursor_ - p);
                        cursor_ = p;
                    }
                    break;
                case Key::Delete:
                    if (cursor_ < line_.size()) line_.erase(cursor_, nextBoundary(cursor_) - cursor_);
                    break;
                case Key::Left:
                    if (cursor_ > 0) cursor_ = prevBoundary(cursor_);
                    break;
                case Key::Right:
                    if (cursor_ < line_.size()) cursor_ = nextBoundary(cursor_);
                    break;
                case Key::Home: cursor_ = 0; break;
                case Key::End: cursor_ = line_.size(); break;
                case Key::CutToEnd: line_.erase(cursor_); break;
                case Key::Clear:
                    line_.clear();
                    cursor_ = 0;
                    break;
                case Key::Up: historyMove(-1); break;
                case Key::Down: historyMove(+1); break;
                case Key::Tab: complete(); break;
                case Key::Enter: return finish();
                case Key::Interrupt:
                    // The line as it stands, cursor at its end and room left for "^C".
                    cursor_ = line_.size();
                    reserve_ = 2;
                    draw();
                    io_.write("^C\n");
                    line_.clear();
                    return true;
                case Key::CtrlD:
                    if (!line_.empty()) break;
                    if (dirty_) draw();
                    return false;
                case Key::InputEnd:
                    // The terminal is gone: nothing more can be typed, so the half-typed
                    // line is dropped rather than waited on for ever.
                    return false;
                default: break;
            }
            lastWasTab_ = tab;
            dirty_ = true;
        }
    }

private:
    size_t prevBoundary(size_t i) const {
        size_t j = i - 1;
        while (j > 0 && isContinuation(static_cast<unsigned char>(line_[j]))) j--;
        return j;
    }
    size_t nextBoundary(size_t i) const {
        size_t j = i + 1;
        while (j < line_.size() && isContinuation(static_cast<unsigned char>(line_[j]))) j++;
        return j;
    }

    // Room for extra more bytes in the buffer (completion also keeps one for a space).
    bool fits(size_t extra) const { return line_.size() + extra < size_; }

    void insert(std::string_view text) {
        if (text.empty() || !fits(text.size())) return;
        line_.insert(cursor_, text);
        cursor_ += text.size();
    }

    void historyMove(int step) {
        if (step < 0 && histPos_ == 0) return;
        if (step > 0 && histPos_ >= g_history.size()) return;
        if (histPos_ == g_history.size()) saved_ = line_;
        histPos_ = step < 0 ? histPos_ - 1 : histPos_ + 1;
        line_ = histPos_ == g_history.size() ? saved_ : g_history[histPos_];
        cutToFit(line_, size_ - 1);
        cursor_ = line_.size();
    }

    void complete() {
        if (!io_.complete) return;
        size_t start = cursor_, typed = 0;
        StrVec found;
        try {
            found = io_.complete(line_, cursor_, start);
        } catch (const std::bad_alloc&) {
            return;
        }
        if (found.items.empty()) return;
        start = std::min(start, cursor_);
        typed = completionTypedLength(line_, start, cursor_);
        // The candidates follow the text before them; when that is a finished word with no
        // space after it, one is put in between so the two do not run together.
        std::string glue = start == cursor_ && cursor_ > 0 && line_[cursor_ - 1] != ' ' ? " " : "";
        bool atEnd = cursor_ == line_.size();
        if (found.items.size() == 1) {
            const std::string& only = found.items[0];
            bool whole = only.size() <= typed;
            if (!whole) {
                std::string rest = glue + only.substr(typed);
                if (fits(rest.size() + 1)) {
                    insert(rest);
                    whole = true;
                }
            }
            if (whole && atEnd && fits(1) && (line_.empty() || line_.back() != ' ')) {
                line_.push_back(' ');
                cursor_ = line_.size();
            }
            return;
        }
        const std::string& first = found.items[0];
        size_t common = first.size();
        for (const std::string& c : found.items) {
            size_t k = 0;
            while (k < common && k < c.size() && c[k] == first[k]) k++;
            common = k;
        }
        // A common prefix that ends inside a character stops before it.
        while (common > 0 && common < first.size() && isContinuation(static_cast<unsigned char>(first[common])))
            common--;
        if (common > typed) {
            std::string rest = glue + first.substr(typed, common - typed);
            if (fits(rest.size() + 1)) {
                insert(rest);
                return;
            }
        }
        if (lastWasTab_) list(found);
    }

    void list(StrVec& found) {
        std::vector<std::string> sorted = found.items;
        std::sort(sorted.begin(), sorted.end());
        size_t widest = 0;
        for (const std::string& c : sorted) widest = std::max(widest, displayColumns(c));
        size_t perRow = std::max<size_t>(1, static_cast<size_t>(listingWidth()) / (widest + 2));
        std::string out = "\n";
        for (size_t i = 0; i < sorted.size(); i++) {
            size_t columns = 0;
            for (const Glyph& g : glyphsOf(sorted[i])) {
                out += g.shown;
                columns += static_cast<size_t>(g.columns);
            }
            out.append(widest + 2 - columns, ' ');
            if ((i + 1) % perRow == 0 || i + 1 == sorted.size()) out += "\n";
        }
        io_.write(out);
        dirty_ = true;
    }

    bool finish() {
        if (dirty_) draw();
        std::string out;
        if (windowed_) {
            // The whole command goes into the scrollback, not just the part that was shown.
            out = "\r\x1b[K";
            for (const Glyph& g : glyphsOf(line_)) out += g.shown;
        }
        out += "\n";
        io_.write(out);
        if (!line_.empty() && (g_history.empty() || g_history.back() != line_)) {
            if (g_history.size() >= HISTORY_LIMIT) g_history.erase(g_history.begin());
            g_history.push_back(line_);
        }
        return true;
    }

    // Draws the line from the first column: "\r\e[K", the text, then the cursor moved back
    // over the columns after it. A line wider than the screen is shown as a window around
    // the cursor, so it never wraps onto a second row that a redraw could not reach.
    void draw() {
        dirty_ = false;
        std::vector<Glyph> glyphs = glyphsOf(line_);
        size_t room = static_cast<size_t>(std::max(2 + reserve_, io_.width ? io_.width() : 80) - 1 - reserve_);
        // upto[k]: columns of the glyphs before glyph k.
        std::vector<size_t> upto(glyphs.size() + 1, 0);
        for (size_t k = 0; k < glyphs.size(); k++) upto[k + 1] = upto[k] + static_cast<size_t>(glyphs[k].columns);
        auto glyphIndex = [&](size_t byte) {
            return static_cast<size_t>(std::lower_bound(glyphs.begin(), glyphs.end(), byte,
                                                        [](const Glyph& g, size_t b) { return g.begin < b; }) -
                                       glyphs.begin());
        };
        size_t cur = glyphIndex(cursor_);
        size_t from = 0;  // first glyph shown
        windowed_ = upto.back() > room;
        if (windowed_) {
            from = std::min(glyphIndex(scroll_), cur);
            while (from < cur && upto[cur] - upto[from] > room) from++;
            while (from > 0 && upto.back() - upto[from - 1] <= room) from--;
        }
        scroll_ = from < glyphs.size() ? glyphs[from].begin : line_.size();
        std::string out = "\r\x1b[K";
        size_t used = 0, back = 0;
        for (size_t k = from; k < glyphs.size(); k++) {
            size_t c = static_cast<size_t>(glyphs[k].columns);
            if (used + c > room) break;
            out += glyphs[k].shown;
            used += c;
            if (k >= cur) back += c;
        }
        if (back > 0) out += "\x1b[" + std::to_string(back) + "D";
        io_.write(out);
    }

    Io& io_;
    KeyReader keys_;
    std::string& line_;
    size_t size_;
    size_t cursor_ = 0;
    size_t histPos_ = 0;
    std::string saved_;
    bool lastWasTab_ = false;
    bool dirty_ = true;
    bool windowed_ = false;
    size_t scroll_ = 0;
    int reserve_ = 0;  // columns kept free at the end of the row
};

}  // namespace

bool editLine(Io& io, std::string& line, size_t size) {
    Editor editor(io, line, std::max<size_t>(size, 1));
    return editor.run();
}

const std::vector<std::string>& history() { return g_history; }
void historyClear() { g_history.clear(); }

size_t displayColumns(std::string_view text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        Glyph g = glyphAt(text, i);
        n += static_cast<size_t>(g.columns);
        i = g.end;
    }
    return n;
}

}  // namespace lineedit

// ---- The terminal ---------------------------------------------------------------------------

namespace {

termios g_cooked;                     // the terminal as it was before raw mode
termios g_raw;                        // raw mode as set
volatile sig_atomic_t g_rawOn = 0;    // the terminal is in raw mode now
volatile sig_atomic_t g_resumed = 0;  // continued after a stop: draw the line afresh

// Signals that end the program unless handled: while the terminal is raw each gets a
// handler that puts the terminal back and then hands the signal to what was there before
// (the default action, or another handler such as a sanitizer's). Ignored signals stay
// ignored.
constexpr int ENDING_SIGNALS[] = {SIGHUP, SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,
                                  SIGFPE, SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM, SIGTERM,
                                  SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS};
struct sigaction g_previous[NSIG];
volatile sig_atomic_t g_replaced[NSIG];

void restoreTerminal() {
    if (g_rawOn) {
        tcsetattr(STDIN_FILENO, TCSANOW, &g_cooked);
        g_rawOn = 0;
    }
}

bool isFault(int sig) { return sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL || sig == SIGTRAP; }

extern "C" void onEndingSignal(int sig, siginfo_t* info, void*) {
    restoreTerminal();
    sigaction(sig, &g_previous[sig], nullptr);
    g_replaced[sig] = 0;
    // A fault raised by the processor happens again on return, now for the previous
    // handler; anything else is sent on at once (our handler runs with SA_NODEFER).
    if (info && info->si_code > 0 && isFault(sig)) return;
    raise(sig);
}

extern "C" void onStopSignal(int sig) {
    int savedErrno = errno;
    bool wasRaw = g_rawOn;
    restoreTerminal();
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    struct sigaction ours {};
    sigaction(sig, &dfl, &ours);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, sig);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(sig);  // stopped here until continued
    sigaction(sig, &ours, nullptr);
    if (wasRaw) {
        g_rawOn = 1;
        tcsetattr(STDIN_FILENO, TCSANOW, &g_raw);
    }
    g_resumed = 1;
    errno = savedErrno;
}

void installHandlers() {
    for (int sig : ENDING_SIGNALS) {
        struct sigaction current {};
        if (sigaction(sig, nullptr, &current) != 0) continue;
        if (!(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_IGN) continue;
        struct sigaction act {};
        act.sa_sigaction = onEndingSignal;
        sigemptyset(&act.sa_mask);
        act.sa_flags = SA_SIGINFO | SA_NODEFER;
        g_previous[sig] = current;
        if (sigaction(sig, &act, nullptr) == 0) g_replaced[sig] = 1;
    }
    struct sigaction current {};
    if (sigaction(SIGTSTP, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
        current.sa_handler == SIG_DFL) {
        struct sigaction act {};
        act.sa_handler = onStopSignal;
        sigemptyset(&act.sa_mask);
        act.sa_flags = 0;  // no restart: the read returns so that the line is drawn again
        g_previous[SIGTSTP] = current;
        if (sigaction(SIGTSTP, &act, nullptr) == 0) g_replaced[SIGTSTP] = 1;
    }
}

void removeHandlers() {
    for (int sig = 1; sig < NSIG; sig++) {
        if (!g_replaced[sig]) continue;
        sigaction(sig, &g_previous[sig], nullptr);
        g_replaced[sig] = 0;
    }
}

// Raw mode for the time one line is edited: keys arrive one at a time without echo, and
// Ctrl-C, Ctrl-Z, Ctrl-S and Ctrl-Q arrive as keys. Output processing stays on.
class RawMode {
public:
    RawMode() {
        static bool registered = false;
        if (!registered) {
            std::atexit(restoreTerminal);
            registered = true;
        }
        if (tcgetattr(STDIN_FILENO, &g_cooked) != 0) return;
        g_raw = g_cooked;
        g_raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INLCR | IGNCR | ISTRIP | IXON);
        g_raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
        g_raw.c_cc[VMIN] = 1;
        g_raw.c_cc[VTIME] = 0;
        installHandlers();
        g_rawOn = 1;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &g_raw) != 0) {
            g_rawOn = 0;
            removeHandlers();
            return;
        }
        active_ = true;
    }
    ~RawMode() {
        if (!active_) return;
        std::fflush(stdout);
        restoreTerminal();
        removeHandlers();
    }
    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;
    bool active() const { return active_; }

private:
    bool active_ = false;
};

// Keys read from the terminal; what was read and not yet used is kept for the next line
// (a pasted block of several lines).
struct TerminalInput {
    unsigned char bytes[4096];
    size_t pos = 0, len = 0;
    bool ended = false;

    int read(int waitMs) {
        if (pos < len) return bytes[pos++];
        if (ended) return lineedit::KEY_END;
        while (true) {
            if (g_resumed) return lineedit::KEY_TIMEOUT;
            if (waitMs >= 0) {
                pollfd p{STDIN_FILENO, POLLIN, 0};
                int r = poll(&p, 1, waitMs);
                if (r < 0 && errno == EINTR) continue;
                if (r <= 0) return lineedit::KEY_TIMEOUT;
            }
            ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
            if (n > 0) {
                pos = 0;
                len = static_cast<size_t>(n);
                return bytes[pos++];
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{STDIN_FILENO, POLLIN, 0};
                poll(&p, 1, -1);
                continue;
            }
            ended = true;
            return lineedit::KEY_END;
        }
    }
};
TerminalInput g_input;

int terminalWidth() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    const char* env = std::getenv("COLUMNS");
    int n = env ? std::atoi(env) : 0;
    return n > 0 && n < 10000 ? n : 80;
}

// One plain line as the standard line reader gives it: at most size - 1 bytes, cut at the
// first carriage return, line feed or NUL.
bool readPlainLine(std::string& line, size_t size) {
    line.clear();
    size_t cap = size > 1 ? size - 1 : 1;
    bool any = false;
    int c;
    while (line.size() < cap && (c = std::getc(stdin)) != EOF) {
        any = true;
        line.push_back(static_cast<char>(c));
        if (c == '\n') break;
    }
    if (!any) return false;
    size_t cut = line.find_first_of(std::string_view("\r\n\0", 3));
    if (cut != std::string::npos) line.resize(cut);
    return true;
}

}  // namespace

bool readCommandLine(std::string& line, size_t size) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return readPlainLine(line, size);
    RawMode raw;
    if (!raw.active()) return readPlainLine(line, size);
    lineedit::Io io;
    io.read = [](int waitMs) { return g_input.read(waitMs); };
    io.pending = [] { return g_input.pos < g_input.len; };
    io.write = [](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    };
    io.width = terminalWidth;
    io.complete = [](std::string_view text, size_t cursor, size_t& start) { return completionsFor(text, cursor, start); };
    io.redrawWanted = [] {
        bool wanted = g_resumed;
        g_resumed = 0;
        return wanted;
    };
    return lineedit::editLine(io, line, size);
}
