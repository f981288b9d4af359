// Diagnostics: records each message with its file and line, shows local names as the
// author wrote them, and prints everything sorted by file order and line.
#include "compiler/diag.h"

#include <algorithm>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

struct Diagnostic {
    std::string file;
    bool hasFile = false;
    int line = 0;
    int seq = 0;
    std::string text;
    bool warning = false;
    bool printed = false;
};

struct ViewHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct DiagState {
    std::vector<Diagnostic> diags;
    int errors = 0;
    int warns = 0;
    int suppressed = 0;
    bool suppressedPrinted = false;
    std::vector<std::string> files;
    std::unordered_map<std::string, int> fileIndex;
    // Local names: internal form -> written form, and the distinct lengths of the
    // internal forms, longest first.
    std::unordered_map<std::string, std::string, ViewHash, std::equal_to<>> locals;
    std::vector<size_t> localLengths;
    std::unordered_set<std::string> seen;  // file \0 line \0 text, for de-duplication
    std::FILE* out = nullptr;
};

DiagState& st() {
    static DiagState s;
    return s;
}

// Shows every local name in `text` as written. At each place the longest internal
// name that starts there wins, so "a@x" never eats the start of "a@xy", whatever order
// the names were registered in. A replaced part is not looked at again.
void showLocalNames(std::string& text) {
    DiagState& s = st();
    if (s.locals.empty()) return;
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const std::string* to = nullptr;
        size_t len = 0;
        for (size_t l : s.localLengths) {
            if (l > text.size() - i) continue;
            auto it = s.locals.find(std::string_view(text).substr(i, l));
            if (it != s.locals.end()) {
                to = &it->second;
                len = l;
                break;
            }
        }
        if (to) {
            out += *to;
            i += len;
        } else {
            out += text[i++];
        }
    }
    text = std::move(out);
}

}  // namespace

void diagRecord(Str file, int line, bool warning, const std::string& message) {
    DiagState& s = st();
    if (warning && s.warns >= kDiagCap) return;
    if (!warning && s.errors >= kDiagCap) {
        s.suppressed++;
        return;
    }
    // Names are shown as written before the cut, so that no piece of an internal name
    // is left at the end of a long message.
    std::string text = message;
    showLocalNames(text);
    cutUtf8(text, 511);
    std::string key;
    key.reserve(text.size() + 32);
    key += file.data() ? "1" : "0";
    key.append(cstr(file));
    key += '\0';
    key += std::to_string(line);
    key += '\0';
    key += text;
    if (!s.seen.insert(std::move(key)).second) return;
    Diagnostic d;
    d.hasFile = file.data() != nullptr;
    d.file = std::string(cstr(file));
    d.line = line;
    d.seq = static_cast<int>(s.diags.size());
    d.text = std::move(text);
    d.warning = warning;
    s.diags.push_back(std::move(d));
    if (warning)
        s.warns++;
    else
        s.errors++;
}

void cutUtf8(std::string& text, size_t limit) {
    if (text.size() <= limit) return;
    size_t n = limit;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) n--;
    text.resize(n);
}

void diagFile(Str path) {
    DiagState& s = st();
    std::string p(cstr(path));
    if (s.fileIndex.count(p)) return;
    s.fileIndex.emplace(p, static_cast<int>(s.files.size()));
    s.files.push_back(std::move(p));
}

void diagLocalName(Str from, Str to) {
    DiagState& s = st();
    std::string_view f = cstr(from);
    if (f.empty() || !s.locals.emplace(std::string(f), std::string(cstr(to))).second) return;
    auto at = std::lower_bound(s.localLengths.begin(), s.localLengths.end(), f.size(), std::greater<>());
    if (at == s.localLengths.end() || *at != f.size()) s.localLengths.insert(at, f.size());
}

int diagFlush() {
    DiagState& s = st();
    auto pos = [&](const Diagnostic& d) {
        if (!d.hasFile) return -1;
        auto it = s.fileIndex.find(d.file);
        return it == s.fileIndex.end() ? static_cast<int>(s.files.size()) : it->second;
    };
    // A later flush (after the bytecode writer found a problem) prints only what is new.
    std::vector<Diagnostic*> order;
    order.reserve(s.diags.size());
    for (Diagnostic& d : s.diags)
        if (!d.printed) order.push_back(&d);
    std::stable_sort(order.begin(), order.end(), [&](const Diagnostic* a, const Diagnostic* b) {
        int pa = pos(*a), pb = pos(*b);
        if (pa != pb) return pa < pb;
        if (a->line != b->line) return a->line < b->line;
        return a->seq < b->seq;
    });
    std::FILE* out = diagStream();
    for (Diagnostic* d : order) {
        d->printed = true;
        const char* prefix = d->warning ? "warning: " : "";
        if (d->hasFile)
            std::fprintf(out, "queltac: %s:%d: %s%s\n", d->file.c_str(), d->line, prefix, d->text.c_str());
        else
            std::fprintf(out, "queltac: %s%s\n", prefix, d->text.c_str());
    }
    if (s.suppressed && !s.suppressedPrinted) {
        std::fprintf(out, "queltac: stopped after %d errors; there are more\n", kDiagCap);
        s.suppressedPrinted = true;
    }
    std::fflush(out);
    return s.errors;
}

int diagErrorCount() { return st().errors; }
int diagWarningCount() { return st().warns; }

void diagReset() {
    std::FILE* out = st().out;
    st() = DiagState();
    st().out = out;
}

void diagSetStream(std::FILE* stream) { st().out = stream; }
std::FILE* diagStream() { return st().out ? st().out : stderr; }

void fatalAt(Str file, int line, const std::string& message) {
    std::fprintf(diagStream(), "queltac: %s:%d: %s\n", cstr(file), line, message.c_str());
    std::fflush(diagStream());
    throw CompileExit{1};
}

void fatal(const std::string& message) {
    std::fprintf(diagStream(), "queltac: %s\n", message.c_str());
    std::fflush(diagStream());
    throw CompileExit{1};
}
