// Command words: folding typed text to lower case, splitting one command into its verb,
// object, preposition and second phrase, the verb synonyms and the prepositions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One command in the shape the engine acts on.
struct Command {
    std::string folded;                  // the trimmed command, folded
    std::string text;                    // the trimmed command as typed
    std::vector<std::string> words;      // every word of folded (cut at spaces and tabs)
    std::string verbWord;                // the first word (folded)
    std::string verb;                    // canonical verb: synonym target or the word itself
    std::string objectPhrase;            // object words joined with single spaces
    std::string secondPhrase;            // words after the preposition that ends the object
    std::vector<std::string> args;       // argument words after a leading preposition
    std::string leadingPrep;             // preposition opening the arguments, or ""
    std::vector<std::string> nouns;      // the object split at "and" and at commas
    std::string prep;                    // preposition between object and second phrase, or the leading one

    // The words after the first.
    size_t restCount() const { return words.empty() ? 0 : words.size() - 1; }
};

// A code point folded: A-Z to a-z below 128, the fold table above.
uint32_t commandFoldCp(uint32_t c);
// The text with every code point folded; broken UTF-8 is copied unchanged, over-long
// forms come out in their shortest form.
std::string commandFold(std::string_view text);
// Trims and folds; false when nothing is left.
bool commandParse(std::string_view text, Command& command);
// Fills in the words and phrases of a parsed command.
void commandSplit(Command& command);
bool commandIsPreposition(std::string_view word);
// The canonical verb of a word by the synonym table (the part before a colon), or null.
const char* commandVerbFor(std::string_view word);
// The index-th pair of the synonym table (0 to 71); false beyond.
bool commandSynonymAt(int index, const char** word, const char** target);
// The words [from, to) joined with single spaces.
std::string joinWords(const std::vector<std::string>& words, size_t from, size_t to);
// Both equal after folding.
bool sameWord(std::string_view a, std::string_view b);
// The first word of a line: leading white space skipped, the run of non-white bytes,
// folded; "" when that run is longer than 15 bytes or the folded form is not shorter
// than 16 bytes (then the unfolded run stands).
std::string firstWordOf(std::string_view line);
