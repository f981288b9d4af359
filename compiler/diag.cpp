#include "compiler/diag.h"

#include <algorithm>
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
};

struct DiagState {
    std::vector<Diagnostic> diags;
    int errors = 0;
    int warns = 0;
    int suppressed = 0;
    std::vector<std::string> files;
    std::unordered_map<std::string, int> fileIndex;
    std::vector<std::pair<std::string, std::string>> locals;
    std::unordered_set<std::string> seen;  // file \0 line \0 text, for de-duplication
    std::FILE* out = nullptr;
};

DiagState& st() {
    static DiagState s;
    return s;
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    // The replacement is shorter than what it replaces, so this ends.
    size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos = 0;
    }
}

}  // namespace

void diagRecord(Str file, int line, bool warning, const std::string& message) {
    DiagState& s = st();
    if (warning && s.warns >= kDiagCap) return;
    if (!warning && s.errors >= kDiagCap) {
        s.suppressed++;
        return;
    }
    std::string text = message.size() > 511 ? message.substr(0, 511) : message;
    for (const auto& [from, to] : s.locals) replaceAll(text, from, to);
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

void diagFile(Str path) {
    DiagState& s = st();
    std::string p(cstr(path));
    if (s.fileIndex.count(p)) return;
    s.fileIndex.emplace(p, static_cast<int>(s.files.size()));
    s.files.push_back(std::move(p));
}

void diagLocalName(Str from, Str to) { st().locals.emplace_back(std::string(cstr(from)), std::string(cstr(to))); }

int diagFlush() {
    DiagState& s = st();
    auto pos = [&](const Diagnostic& d) {
        if (!d.hasFile) return -1;
        auto it = s.fileIndex.find(d.file);
        return it == s.fileIndex.end() ? static_cast<int>(s.files.size()) : it->second;
    };
    std::vector<const Diagnostic*> order;
    order.reserve(s.diags.size());
    for (const Diagnostic& d : s.diags) order.push_back(&d);
    std::sort(order.begin(), order.end(), [&](const Diagnostic* a, const Diagnostic* b) {
        int pa = pos(*a), pb = pos(*b);
        if (pa != pb) return pa < pb;
        if (a->line != b->line) return a->line < b->line;
        return a->seq < b->seq;
    });
    std::FILE* out = diagStream();
    for (const Diagnostic* d : order) {
        const char* prefix = d->warning ? "warning: " : "";
        if (d->hasFile)
            std::fprintf(out, "queltac: %s:%d: %s%s\n", d->file.c_str(), d->line, prefix, d->text.c_str());
        else
            std::fprintf(out, "queltac: %s%s\n", prefix, d->text.c_str());
    }
    if (s.suppressed) std::fprintf(out, "queltac: stopped after %d errors; there are more\n", kDiagCap);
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
