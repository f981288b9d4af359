// Command words: the fold table, the synonym table, the prepositions and splitting.
#include "player/world/command.h"

#include <array>
#include <cstring>

namespace {

// An inclusive code point range; only code points at multiples of step from lowest are mapped, by
// adding offset.
struct FoldRow {
    uint32_t lowest, highest, step;
    int32_t offset;
};

// The simple lower-case mapping of Latin-1 Supplement to Latin Extended-B (U+0130 stays
// as it is), the Greek capitals, Cyrillic and Latin Extended Additional. The first row
// that covers a code point (with the step) decides.
constexpr FoldRow kFold[] = {
    {0x00C0, 0x00D6, 1, +32},
    {0x00D8, 0x00DE, 1, +32},
    {0x0100, 0x012E, 2, +1},
    {0x0132, 0x0136, 2, +1},
    {0x0139, 0x0147, 2, +1},
    {0x014A, 0x0176, 2, +1},
    {0x0178, 0x0178, 1, -121},
    {0x0179, 0x017D, 2, +1},
    {0x0181, 0x0181, 1, +210},
    {0x0182, 0x0184, 2, +1},
    {0x0186, 0x0186, 1, +206},
    {0x0187, 0x0187, 1, +1},
    {0x0189, 0x018A, 1, +205},
    {0x018B, 0x018B, 1, +1},
    {0x018E, 0x018E, 1, +79},
    {0x018F, 0x018F, 1, +202},
    {0x0190, 0x0190, 1, +203},
    {0x0191, 0x0191, 1, +1},
    {0x0193, 0x0193, 1, +205},
    {0x0194, 0x0194, 1, +207},
    {0x0196, 0x0196, 1, +211},
    {0x0197, 0x0197, 1, +209},
    {0x0198, 0x0198, 1, +1},
    {0x019C, 0x019C, 1, +211},
    {0x019D, 0x019D, 1, +213},
    {0x019F, 0x019F, 1, +214},
    {0x01A0, 0x01A4, 2, +1},
    {0x01A6, 0x01A6, 1, +218},
    {0x01A7, 0x01A7, 1, +1},
    {0x01A9, 0x01A9, 1, +218},
    {0x01AC, 0x01AC, 1, +1},
    {0x01AE, 0x01AE, 1, +218},
    {0x01AF, 0x01AF, 1, +1},
    {0x01B1, 0x01B2, 1, +217},
    {0x01B3, 0x01B5, 2, +1},
    {0x01B7, 0x01B7, 1, +219},
    {0x01B8, 0x01B8, 1, +1},
    {0x01BC, 0x01BC, 1, +1},
    {0x01C4, 0x01C4, 1, +2},
    {0x01C5, 0x01C5, 1, +1},
    {0x01C7, 0x01C7, 1, +2},
    {0x01C8, 0x01C8, 1, +1},
    {0x01CA, 0x01CA, 1, +2},
    {0x01CB, 0x01DB, 2, +1},
    {0x01DE, 0x01EE, 2, +1},
    {0x01F1, 0x01F1, 1, +2},
    {0x01F2, 0x01F4, 2, +1},
    {0x01F6, 0x01F6, 1, -97},
    {0x01F7, 0x01F7, 1, -56},
    {0x01F8, 0x021E, 2, +1},
    {0x0220, 0x0220, 1, -130},
    {0x0222, 0x0232, 2, +1},
    {0x023A, 0x023A, 1, +10795},
    {0x023B, 0x023B, 1, +1},
    {0x023D, 0x023D, 1, -163},
    {0x023E, 0x023E, 1, +10792},
    {0x0241, 0x0241, 1, +1},
    {0x0243, 0x0243, 1, -195},
    {0x0244, 0x0244, 1, +69},
    {0x0245, 0x0245, 1, +71},
    {0x0246, 0x024E, 2, +1},
    {0x0386, 0x0386, 1, +38},
    {0x0388, 0x038A, 1, +37},
    {0x038C, 0x038C, 1, +64},
    {0x038E, 0x038F, 1, +63},
    {0x0391, 0x03A1, 1, +32},
    {0x03A3, 0x03AB, 1, +32},
    {0x0400, 0x040F, 1, +80},
    {0x0410, 0x042F, 1, +32},
    {0x0460, 0x0480, 2, +1},
    {0x048A, 0x04BE, 2, +1},
    {0x04C0, 0x04C0, 1, +15},
    {0x04C1, 0x04CD, 2, +1},
    {0x04D0, 0x04FE, 2, +1},
    {0x1E00, 0x1E94, 2, +1},
    {0x1E9E, 0x1E9E, 1, -7615},
    {0x1EA0, 0x1EFE, 2, +1},
};

// Target is either a verb, or a verb and a first argument separated by a colon.
struct Synonym {
    const char* word;
    const char* target;
};

// Lookup compares exact bytes, and commandSplit looks up words that are already folded, so entries
// must be lower case. For example, "n" has the target "go:north".
constexpr Synonym kSynonyms[] = {
    {"go", "go"}, {"walk", "go"}, {"move", "go"},
    {"north", "go:north"}, {"south", "go:south"}, {"east", "go:east"},
    {"west", "go:west"}, {"up", "go:up"}, {"down", "go:down"},
    {"n", "go:north"}, {"s", "go:south"}, {"e", "go:east"},
    {"w", "go:west"}, {"u", "go:up"}, {"d", "go:down"},
    {"look", "look"}, {"l", "look"},
    {"examine", "examine"}, {"x", "examine"},
    {"take", "take"}, {"get", "take"}, {"grab", "take"},
    {"drop", "drop"},
    {"inventory", "inventory"}, {"inv", "inventory"}, {"i", "inventory"},
    {"use", "use"},
    {"open", "open"},
    {"close", "close"}, {"shut", "close"},
    {"search", "search"}, {"inspect", "search"}, {"rummage", "search"}, {"frisk", "search"},
    {"read", "read"}, {"peruse", "read"},
    {"talk", "talk"}, {"speak", "talk"},
    {"ask", "ask"}, {"question", "ask"},
    {"topics", "topics"}, {"subjects", "topics"},
    {"attack", "attack"}, {"kill", "attack"}, {"fight", "attack"}, {"hit", "attack"}, {"punch", "attack"},
    {"equip", "equip"}, {"wield", "equip"}, {"wear", "equip"},
    {"unequip", "unequip"},
    {"put", "put"}, {"place", "put"}, {"insert", "put"},
    {"enter", "board"}, {"board", "board"}, {"embark", "board"}, {"mount", "board"},
    {"ride", "board"}, {"aboard", "board"}, {"climb", "board"},
    {"disembark", "disembark"}, {"dismount", "disembark"}, {"alight", "disembark"},
    {"steer", "steer"},
    {"wait", "wait"}, {"z", "wait"},
    {"status", "status"}, {"stats", "status"}, {"health", "status"},
    {"help", "help"}, {"?", "help"},
};
// The table's length is fixed here; any entry added or removed must change this count too.
static_assert(std::size(kSynonyms) == 72);

// Used by commandSplit to find a leading preposition and the split between the object and the
// second phrase.
constexpr const char* kPrepositions[] = {
    "in", "into", "inside", "on", "onto", "at", "to", "with",
    "from", "under", "behind", "over", "against", "about", "for", "through",
};

// Linear scan; the first matching entry wins.
const Synonym* findSynonym(std::string_view word) {
    for (const Synonym& s : kSynonyms)
        if (word == s.word) return &s;
    return nullptr;
}

// Chooses 1 to 4 bytes by the code point's size. Example: 0xE9 gives 0xC3 (0xC0 | 3) then 0xA9
// (0x80 | 0x29).
void putUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Words are split on spaces and tabs only, while trimming uses every white byte.
bool isWordSpace(char c) { return c == ' ' || c == '\t'; }
bool isWhiteByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

// ASCII takes the fast path. Above it, the first row that covers the code point decides. Example:
// 0x0100 maps to 0x0101, but 0x0101 sits at an odd distance from the row's lowest value with step
// 2, so it matches no row and stays as it is.
uint32_t commandFoldCp(uint32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    for (const FoldRow& row : kFold)
        if (c >= row.lowest && c <= row.highest && (c - row.lowest) % row.step == 0)
            return static_cast<uint32_t>(static_cast<int64_t>(c) + row.offset);
    return c;
}

std::string commandFold(std::string_view text) {
    std::string out;
    // Folding can change the length. 0x023A + 10795 = 0x2C65 grows from 2 bytes to 3, while 0x1E9E
    // - 7615 = 0xDF shrinks from 3 bytes to 2.
    out.reserve(text.size() + 8);
    size_t i = 0, n = text.size();
    while (i < n) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(commandFoldCp(b)));
            i++;
            continue;
        }
        // A continuation byte, or a lead byte of 0xF8 or above, gets length 0. Such bytes, like
        // truncated sequences, are copied through unchanged, one byte at a time.
        size_t len = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        bool whole = len != 0 && i + len <= n;
        for (size_t k = 1; whole && k < len; k++)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) whole = false;
        if (!whole) {
            out.push_back(static_cast<char>(b));
            i++;
            continue;
        }
        // Removes the lead byte's length marker; each continuation byte then adds its low 6 bits.
        uint32_t c = len == 2 ? b & 0x1Fu : len == 3 ? b & 0x0Fu : b & 0x07u;
        for (size_t k = 1; k < len; k++) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        putUtf8(out, commandFoldCp(c));
        i += len;
    }
    return out;
}

// Resets the whole command, then trims white bytes at both ends; returns false for empty or
// all-white input. Inner spacing is kept in text, and folded is text after commandFold.
bool commandParse(std::string_view text, Command& command) {
    command = Command{};
    size_t b = 0, e = text.size();
    while (b < e && isWhiteByte(text[b])) b++;
    while (e > b && isWhiteByte(text[e - 1])) e--;
    if (b == e) return false;
    command.text.assign(text.substr(b, e - b));
    command.folded = commandFold(command.text);
    return true;
}

bool commandIsPreposition(std::string_view word) {
    for (const char* p : kPrepositions)
        if (word == p) return true;
    return false;
}

// For a colon target the verb is copied into a static 16-byte buffer, capped at 15 bytes, which
// the next call overwrites; callers must copy it before calling again. A target without a colon is
// returned directly.
const char* commandVerbFor(std::string_view word) {
    static char verbBuffer[16];
    const Synonym* s = findSynonym(word);
    if (!s) return nullptr;
    const char* colon = std::strchr(s->target, ':');
    if (!colon) return s->target;
    size_t len = static_cast<size_t>(colon - s->target);
    if (len > 15) len = 15;
    std::memcpy(verbBuffer, s->target, len);
    verbBuffer[len] = '\0';
    return verbBuffer;
}

// Walks the table by index; a null out-pointer is simply skipped.
bool commandSynonymAt(int index, const char** word, const char** target) {
    if (index < 0 || static_cast<size_t>(index) >= std::size(kSynonyms)) return false;
    if (word) *word = kSynonyms[index].word;
    if (target) *target = kSynonyms[index].target;
    return true;
}

// Joins the half-open range [from, to) with single spaces. A too-large end is clamped, and from >=
// to gives an empty string.
std::string joinWords(const std::vector<std::string>& words, size_t from, size_t to) {
    std::string out;
    if (to > words.size()) to = words.size();
    for (size_t i = from; i < to; i++) {
        if (i > from) out.push_back(' ');
        out += words[i];
    }
    return out;
}

bool sameWord(std::string_view a, std::string_view b) { return commandFold(a) == commandFold(b); }

// Empty when the line has no word or the word is longer than 15 bytes. If folding makes it 16
// bytes or more, the word is returned unfolded.
std::string firstWordOf(std::string_view line) {
    size_t b = 0;
    while (b < line.size() && isWhiteByte(line[b])) b++;
    size_t e = b;
    while (e < line.size() && !isWhiteByte(line[e])) e++;
    if (e == b || e - b > 15) return "";
    std::string folded = commandFold(line.substr(b, e - b));
    return folded.size() < 16 ? folded : std::string(line.substr(b, e - b));
}

// Works on folded, so commandParse must run first.
void commandSplit(Command& c) {
    c.words.clear();
    const std::string& src = c.folded;
    size_t i = 0;
    while (i < src.size()) {
        while (i < src.size() && isWordSpace(src[i])) i++;
        size_t start = i;
        while (i < src.size() && !isWordSpace(src[i])) i++;
        if (i > start) c.words.emplace_back(src, start, i - start);
    }
    // Cleared before the early return, so an empty command leaves every field empty.
    c.verbWord.clear(), c.verb.clear(), c.objectPhrase.clear(), c.secondPhrase.clear();
    c.args.clear(), c.leadingPrep.clear(), c.nouns.clear(), c.prep.clear();
    if (c.words.empty()) return;

    // verbWord keeps the word as typed (folded); verb becomes the synonym's target.
    c.verbWord = c.verb = c.words[0];
    std::vector<std::string> list;
    // Example: "n" gives verb "go", and "north" goes to the front of the word list.
    if (const Synonym* s = findSynonym(c.words[0])) {
        const char* colon = std::strchr(s->target, ':');
        if (colon) {
            c.verb = commandVerbFor(c.words[0]);
            list.emplace_back(colon + 1);
        } else {
            c.verb = s->target;
        }
    }
    list.insert(list.end(), c.words.begin() + 1, c.words.end());

    size_t n = list.size();
    if (n == 0) return;
    size_t objFrom = 0, objTo = n;  // object words are list[objFrom, objTo)
    size_t searchFrom = 1;
    // A single word becomes the only argument, and no preposition search takes place.
    if (n == 1) {
        c.args = list;
    } else if (commandIsPreposition(list[0])) {
        c.prep = c.leadingPrep = list[0];
        c.args.assign(list.begin() + 1, list.end());
        objFrom = 1;
        // With just two words, such as "in box", no search happens and objectPhrase is "box".
        searchFrom = n == 2 ? n : 2;
    } else {
        c.args = list;
    }
    size_t p = n;
    // Without a leading preposition the search starts at index 1, so the first word is never taken
    // as the split. Example: "lamp from table" gives object "lamp", prep "from", second phrase
    // "table".
    if (n >= 2)
        for (size_t k = searchFrom; k < n; k++)
            if (commandIsPreposition(list[k])) {
                p = k;
                break;
            }
    objTo = p;

    c.objectPhrase = joinWords(list, objFrom, objTo);
    std::string noun;
    auto closeNoun = [&] {
        if (!noun.empty()) c.nouns.push_back(noun);
        noun.clear();
    };
    // Nouns are split on "and" and on trailing commas. Example: "lamp, rope and key" gives [lamp,
    // rope, key]; a lone "," just closes the current noun.
    for (size_t k = objFrom; k < objTo; k++) {
        const std::string& w = list[k];
        if (w == "and") {
            closeNoun();
        } else if (!w.empty() && w.back() == ',') {
            if (w.size() > 1) {
                if (!noun.empty()) noun.push_back(' ');
                noun.append(w, 0, w.size() - 1);
            }
            closeNoun();
        } else {
            if (!noun.empty()) noun.push_back(' ');
            noun += w;
        }
    }
    closeNoun();

    // Without a later preposition, prep keeps any leading preposition and secondPhrase stays
    // empty.
    if (p < n) {
        c.prep = list[p];
        c.secondPhrase = joinWords(list, p + 1, n);
    }
}
