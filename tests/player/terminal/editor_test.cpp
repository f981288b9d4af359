// The line editor driven by scripted keys: editing, escape sequences, the buffer limit,
// history, TAB completion and what is drawn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "player/terminal/editor.h"

namespace {

// Keys from a string; the output collected. The input ends after the last byte.
struct Session {
    explicit Session(std::string k) : keys(std::move(k)) {}

    std::string keys;
    size_t pos = 0;
    std::string out;
    int width = 80;
    std::vector<std::string> candidates;
    size_t candidateStart = std::string::npos;  // npos: the start of the last word
    int completions = 0;

    lineedit::Io io() {
        lineedit::Io io;
        io.read = [this](int waitMs) {
            if (pos < keys.size()) return static_cast<int>(static_cast<unsigned char>(keys[pos++]));
            return waitMs >= 0 ? lineedit::KEY_TIMEOUT : lineedit::KEY_END;
        };
        io.pending = [] { return false; };
        io.write = [this](std::string_view s) { out += s; };
        io.width = [this] { return width; };
        io.complete = [this](std::string_view line, size_t cursor, size_t& start) {
            completions++;
            if (candidateStart != std::string::npos) {
                start = candidateStart;
            } else {
                size_t space = line.substr(0, cursor).rfind(' ');
                start = space == std::string_view::npos ? 0 : space + 1;
            }
            StrVec v;
            v.items = candidates;
            return v;
        };
        return io;
    }

    // Edits one line; returns what readCommandLine would.
    bool edit(std::string& line, size_t size = 1024) {
        lineedit::Io i = io();
        return lineedit::editLine(i, line, size);
    }
    std::string line(size_t size = 1024) {
        std::string l;
        EXPECT_TRUE(edit(l, size)) << "for keys " << ::testing::PrintToString(keys);
        return l;
    }
};

std::string typed(const std::string& keys, size_t size = 1024) {
    lineedit::historyClear();
    Session s(keys);
    return s.line(size);
}

TEST(LineEditor, KeysOfTheTable) {
    struct Case {
        const char* keys;
        const char* line;
    } cases[] = {
        {"abc\r", "abc"},
        {"abc\n", "abc"},
        {"h\xC3\xA9llo\x7F\x7F\r", "h\xC3\xA9l"},  // Backspace over ASCII
        {"\xC3\xA9\x7F\r", ""},                    // and over both bytes of é
        {"ab\xC3\xA9\b\b\r", "a"},                 // 8 is Backspace too
        {"\xC3\xA9" "a\x1b[D\x1b[Dx\r", "x\xC3\xA9" "a"},  // Left steps over é as one
        {"\xE6\x97\xA5\xE6\x9C\xAC\x1b[D\x7F\r", "\xE6\x9C\xAC"},
        {"abc\x1b[D\x1b[D\x1b[C!\r", "ab!c"},
        {"abc\x1bOD\x1bODX\x1bOCY\r", "aXbYc"},          // SS3 cursor keys
        {"abc\x1b[1;5D_\r", "ab_c"},                      // with a modifier
        {"abc\x1b[H<\r", "<abc"},                         // Home in its forms
        {"abc\x1bOH<\r", "<abc"},
        {"abc\x1b[1~<\r", "<abc"},
        {"abc\x1b[7~<\r", "<abc"},
        {"abc\x01<\r", "<abc"},
        {"abc\x01\x1b[F>\r", "abc>"},                     // End in its forms
        {"abc\x01\x1bOF>\r", "abc>"},
        {"abc\x01\x1b[4~>\r", "abc>"},
        {"abc\x01\x1b[8~>\r", "abc>"},
        {"abc\x01\x05>\r", "abc>"},
        {"a\xC3\xA9" "c\x01\x1b[C\x1b[3~\r", "ac"},       // Delete takes all of é
        {"abc\x1b[3~\r", "abc"},                          // nothing at the end
        {"abcdef\x01\x1b[C\x1b[C\x0b\r", "ab"},           // Ctrl-K
        {"abc\x15xy\r", "xy"},                            // Ctrl-U
        {"\x7F\x1b[D\x1b[3~ok\r", "ok"},                  // at the start: nothing to do
        // Keys without meaning change nothing.
        {"a\x02\x1a\x1c\x1f\x1b[2~\x1b[5~\x1b[6~\x1b[<0;3;4M\x1b[15~\x1bOP\x1b[Z" "b\r", "ab"},
        {"a\x1bxb\r", "ab"},     // Alt-x
        {"a\x1b\x1b[Db\r", "ba"},  // ESC, then a whole sequence
        {"a\x1b[\rb\r", "a"},      // a sequence cut short by Enter: Enter still counts
        // Bytes that are not UTF-8 are kept as typed.
        {"a\x80\xFF" "b\r", "a\x80\xFF" "b"},
        {"\xC3" "a\r", "\xC3" "a"},
        {"\xF0\x9F\x98\x80" "!\r", "\xF0\x9F\x98\x80!"},
    };
    for (const Case& c : cases) EXPECT_EQ(typed(c.keys), c.line) << ::testing::PrintToString(std::string(c.keys));
    EXPECT_EQ(typed(std::string("a\0b\r", 4)), "ab");  // NUL is a control byte
}

TEST(LineEditor, LineEndsAndResults) {
    lineedit::historyClear();
    Session ctrlD{"\x04"};
    std::string line = "old";
    EXPECT_FALSE(ctrlD.edit(line));
    EXPECT_EQ(line, "");

    Session ignoredD{"ab\x04" "c\r"};
    EXPECT_EQ(ignoredD.line(), "abc");

    lineedit::historyClear();
    Session interrupt{"abc\x1b[D\x03"};
    EXPECT_TRUE(interrupt.edit(line));
    EXPECT_EQ(line, "");
    EXPECT_EQ(interrupt.out.substr(interrupt.out.size() - 3), "^C\n");
    EXPECT_TRUE(lineedit::history().empty());

    // The input ends in the middle of a line: nothing more can come, so it ends the game.
    Session cut{"half"};
    EXPECT_FALSE(cut.edit(line));
    Session empty{""};
    EXPECT_FALSE(empty.edit(line));
}

TEST(LineEditor, BufferLimit) {
    EXPECT_EQ(typed("abcdefghij\r", 8), "abcdefg");
    EXPECT_EQ(typed("abcdefg\x01X\r", 8), "abcdefg");
    // A character that does not fit whole is left out whole.
    EXPECT_EQ(typed("abc\xC3\xA9\r", 5), "abc");
    EXPECT_EQ(typed("ab\xC3\xA9\r", 5), "ab\xC3\xA9");
    std::string big(5000, 'x');
    EXPECT_EQ(typed(big + "\r"), std::string(1023, 'x'));
}

// Splits the output into drawn frames and checks that each fits on one row of the screen.
// A frame that ends the line (followed by a line feed) may be the whole command written
// for the scrollback, so it is left out.
void expectOneRowFrames(const std::string& out, int width, bool someFrame = true) {
    size_t pos = 0;
    int frames = 0;
    while ((pos = out.find("\r\x1b[K", pos)) != std::string::npos) {
        pos += 4;
        size_t end = out.find_first_of("\r\n", pos);
        std::string frame = out.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        bool interrupted = frame.size() >= 2 && frame.compare(frame.size() - 2, 2, "^C") == 0;
        if (end != std::string::npos && out[end] == '\n' && !interrupted) continue;
        size_t esc = frame.find("\x1b[");
        size_t back = 0;
        if (esc != std::string::npos) {
            back = std::strtoul(frame.c_str() + esc + 2, nullptr, 10);
            EXPECT_EQ(frame.back(), 'D');
            frame.resize(esc);
        }
        size_t columns = lineedit::displayColumns(frame);
        EXPECT_LT(columns, static_cast<size_t>(width)) << frame;
        EXPECT_LE(back, columns);
        frames++;
    }
    EXPECT_TRUE(frames > 0 || !someFrame);
}

TEST(LineEditor, Drawing) {
    lineedit::historyClear();
    Session e{"\xC3\xA9\x1b[D\r"};
    e.line();
    EXPECT_NE(e.out.find("\r\x1b[K\xC3\xA9\x1b[1D"), std::string::npos);  // one column back
    Session wide{"\xE6\x97\xA5" "a\x1b[D\x1b[D\r"};
    wide.line();
    EXPECT_NE(wide.out.find("\r\x1b[K\xE6\x97\xA5" "a\x1b[3D"), std::string::npos);
    Session clear{"abc\x15\r"};
    clear.line();
    EXPECT_NE(clear.out.find("\r\x1b[Kabc\r\x1b[K\n"), std::string::npos);

    // Bytes a terminal cannot show are drawn as U+FFFD, never sent raw.
    Session bad{"a\x80\xFF\xC2\x9B\xE2\x80\xAE" "b\r"};
    EXPECT_EQ(bad.line(), "a\x80\xFF\xC2\x9B\xE2\x80\xAE" "b");
    EXPECT_EQ(bad.out.find('\x80'), std::string::npos);
    EXPECT_EQ(bad.out.find('\xFF'), std::string::npos);
    EXPECT_EQ(bad.out.find("\xC2\x9B"), std::string::npos);
    EXPECT_EQ(bad.out.find("\xE2\x80\xAE"), std::string::npos);
    EXPECT_NE(bad.out.find("a\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" "b"), std::string::npos);
}

TEST(LineEditor, LongLineIsAWindowOnOneRow) {
    lineedit::historyClear();
    std::string keys;
    for (int i = 0; i < 60; i++) keys += static_cast<char>('a' + i % 26);
    keys += "\xE6\x97\xA5\xE6\x97\xA5";
    for (int i = 0; i < 45; i++) keys += "\x1b[D";
    keys += "X\x01Y\x05";
    for (int i = 0; i < 20; i++) keys += "\x7F";
    keys += "\r";
    Session s{keys};
    s.width = 20;
    std::string line = s.line();
    std::string letters = keys.substr(0, 42);
    std::string expected = "Y";
    expected.append(letters, 0, 17).append("X").append(letters, 17);
    EXPECT_EQ(line, expected);
    std::string before = s.out.substr(0, s.out.rfind("\r\x1b[K"));
    expectOneRowFrames(before, 20);
    // Enter writes the whole command, so the scrollback shows all of it.
    EXPECT_EQ(s.out.substr(s.out.rfind("\r\x1b[K") + 4), line + "\n");
}

TEST(LineEditor, History) {
    lineedit::historyClear();
    Session s{"one\rtwo\rtwo\r\rthree\r"};
    std::string line;
    for (int i = 0; i < 5; i++) ASSERT_TRUE(s.edit(line));
    EXPECT_EQ(lineedit::history(), (std::vector<std::string>{"one", "two", "three"}));

    Session walk{"typing\x1b[A\x1b[A\x1b[A\x1b[A\x1b[B!\r"};  // the fourth Up goes nowhere
    EXPECT_EQ(walk.line(), "two!");
    Session back{"typing\x1b[A\x1b[A\x1b[B\x1b[B\x1b[B.\r"};   // the saved line comes back
    EXPECT_EQ(back.line(), "typing.");
    Session edited{"\x1b[A\x1b[A\x7F\x1b[B\x1b[A\r"};  // an entry edited and left is not kept
    EXPECT_EQ(edited.line(), "two!");

    // A shorter buffer shows entries cut to fit, never inside a character.
    lineedit::historyClear();
    Session add{"ab\xC3\xA9\r"};
    add.line();
    Session shorter{"\x1b[A\r"};
    EXPECT_EQ(shorter.line(4), "ab");

    lineedit::historyClear();
    std::string many;
    for (int i = 0; i < 300; i++) many += "line" + std::to_string(i) + "\r";
    Session fill{many};
    for (int i = 0; i < 300; i++) ASSERT_TRUE(fill.edit(line));
    ASSERT_EQ(lineedit::history().size(), 256u);
    EXPECT_EQ(lineedit::history().front(), "line44");
    EXPECT_EQ(lineedit::history().back(), "line299");
}

TEST(LineEditor, TabWithOneCandidate) {
    lineedit::historyClear();
    Session s{"ta\t\r"};
    s.candidates = {"take"};
    EXPECT_EQ(s.line(), "take ");
    Session upper{"TA\t\r"};  // what was typed stays as typed
    upper.candidates = {"take"};
    EXPECT_EQ(upper.line(), "TAke ");
    Session inside{"tax\x1b[D\t\r"};  // not at the end: no space
    inside.candidates = {"take"};
    EXPECT_EQ(inside.line(), "takex");
    Session complete{"take\t\t\r"};  // already whole: only the space, once
    complete.candidateStart = 0;
    complete.candidates = {"take"};
    EXPECT_EQ(complete.line(), "take ");
    // The rest must fit with a byte to spare: nothing changes when it does not.
    Session fit{"ta\t\r"};
    fit.candidates = {"take"};
    EXPECT_EQ(fit.line(6), "take ");
    Session full{"ta\t\r"};
    full.candidates = {"take"};
    EXPECT_EQ(full.line(5), "ta");
    Session none{"zz\t\r"};
    EXPECT_EQ(none.line(), "zz");
    // Right after a finished word the candidate is not glued to it.
    Session glue{"ask guard about\t\r"};
    glue.candidateStart = 15;
    glue.candidates = {"king"};
    EXPECT_EQ(glue.line(), "ask guard about king ");
}

TEST(LineEditor, TabWithSeveralCandidates) {
    lineedit::historyClear();
    Session prefix{"p\t\r"};
    prefix.candidates = {"polish", "ponder"};
    EXPECT_EQ(prefix.line(), "po");
    // A common prefix that ends inside a character is not inserted.
    Session split{"\t\r"};
    split.candidates = {"\xC3\xA9" "a", "\xC3\xA8" "b"};
    EXPECT_EQ(split.line(), "");

    ::setenv("COLUMNS", "30", 1);
    Session list{"e\t\t\r"};
    list.candidates = {"examine", "east", "enter", "e"};
    EXPECT_EQ(list.line(), "e");
    EXPECT_EQ(list.completions, 2);
    // Byte order; each padded to the longest + 2 columns; 30 / 9 = 3 to a row.
    EXPECT_NE(list.out.find("\ne        east     enter    \nexamine  \n\r\x1b[Ke"), std::string::npos) << list.out;

    struct Width {
        const char* columns;
        const char* listing;
    } widths[] = {
        {"21", "\nab  cd  ef  gh  ij  \nkl  mn  \n"},
        {"20", "\nab  cd  ef  gh  ij  kl  mn  \n"},  // below 21: 80 columns
        {"500", "\nab  cd  ef  gh  ij  kl  mn  \n"},
        {"30x", "\nab  cd  ef  gh  ij  kl  mn  \n"},
        {"", "\nab  cd  ef  gh  ij  kl  mn  \n"},
    };
    for (const Width& w : widths) {
        ::setenv("COLUMNS", w.columns, 1);
        Session s{"\t\t\r"};
        s.candidates = {"mn", "kl", "ij", "gh", "ef", "cd", "ab"};
        s.line();
        EXPECT_NE(s.out.find(w.listing), std::string::npos) << w.columns << ": " << s.out;
    }
    ::unsetenv("COLUMNS");

    // Another key between the two TABs: no listing.
    Session between{"e\t\x1b[C\t\r"};
    between.candidates = {"east", "examine"};
    between.line();
    EXPECT_EQ(between.out.find("east"), std::string::npos);
}

// Random keys, with escape sequences, UTF-8 and broken UTF-8 among them: the line always
// fits the buffer, and the screen only ever gets the editor's own sequences and text that
// is valid UTF-8 without control characters, drawn on one row.
TEST(LineEditor, RandomKeysKeepTheScreenSound) {
    std::mt19937 rng(20261216);
    const std::vector<std::string> pieces = {
        "\x1b[D", "\x1b[C", "\x1b[A", "\x1b[B", "\x1b[H", "\x1b[F", "\x1b[3~", "\x1b[1;5C", "\x1bOH", "\x1b[",
        "\x1b", "\x1bO", "\t", "\x7F", "\x01", "\x05", "\x0b", "\x15", "\x03", "\xC3\xA9", "\xE6\x97\xA5",
        "\xF0\x9F\x98\x80", "\xC3", "\x80", "\xFF", "\xC2\x9B", "\xE2\x80\xAE", "\xCC\x81", "a", "b", " ", "\r"};
    for (int session = 0; session < 300; session++) {
        lineedit::historyClear();
        std::string keys;
        int n = static_cast<int>(rng() % 400);
        for (int k = 0; k < n; k++) {
            if (rng() % 4 == 0) keys += static_cast<char>(rng() % 256);
            else keys += pieces[rng() % pieces.size()];
        }
        Session s(keys);
        s.width = 10 + static_cast<int>(rng() % 30);
        s.candidates = {"alpha", "alpine", "\xC3\xA9t\xC3\xA9"};
        size_t size = 2 + rng() % 40;
        std::string line;
        while (s.pos < s.keys.size() && s.edit(line, size)) ASSERT_LT(line.size(), size);

        // What remains of the output once the editor's own sequences are taken out.
        std::string text;
        for (size_t i = 0; i < s.out.size();) {
            if (s.out.compare(i, 4, "\r\x1b[K") == 0) {
                i += 4;
            } else if (s.out.compare(i, 2, "\x1b[") == 0) {
                size_t j = i + 2;
                while (j < s.out.size() && std::isdigit(static_cast<unsigned char>(s.out[j]))) j++;
                ASSERT_TRUE(j > i + 2 && j < s.out.size() && s.out[j] == 'D') << ::testing::PrintToString(s.out);
                i = j + 1;
            } else if (s.out[i] == '\n') {
                text += ' ';
                i++;
            } else {
                text += s.out[i++];
            }
        }
        for (size_t i = 0; i < text.size();) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            ASSERT_FALSE(c < 0x20 || c == 0x7F) << ::testing::PrintToString(text);
            size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            ASSERT_TRUE(c < 0x80 || (c >= 0xC2 && c <= 0xF4)) << ::testing::PrintToString(text);
            ASSERT_LE(i + len, text.size());
            for (size_t k = 1; k < len; k++) ASSERT_EQ(static_cast<unsigned char>(text[i + k]) & 0xC0, 0x80);
            ASSERT_FALSE(len == 2 && c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0);  // C1
            i += len;
        }
        expectOneRowFrames(s.out, s.width, false);
    }
}

}  // namespace
