// The local-name pass: a declaration marked `local` gets a name private to its file
// ("name@tag"), and every reference to it inside the same file follows.

#include "compiler/passes/internal.h"

namespace {

// Engine names that a local declaration never takes away from the game.
bool isReservedEngineName(Str name) {
    static const char* const kReserved[] = {"hp",    "maxhp", "attack", "defense", "turn",
                                            "score", "maxscore", "noun", "other",  "prep"};
    for (const char* r : kReserved)
        if (name == r) return true;
    return false;
}

int categoryOf(NodeKind kind) {
    switch (kind) {
    case N_FLAG:
    case N_STAT:
        return REN_VALUES;
    case N_ROOM:
    case N_VEHICLE:
        return REN_PLACES;
    case N_ITEM:
        return REN_ITEMS;
    case N_NPC:
        return REN_NPCS;
    case N_ENEMY:
        return REN_ENEMIES;
    case N_SCENE:
        return REN_SCENES;
    case N_PROC:
        return REN_PROCS;
    default:
        return -1;
    }
}

// The file tag: the file name without its directories, less a final ".quelta" when the
// name is longer than that.
Str tagOf(Str path) {
    size_t slash = path.rfind('/');
    Str base = slash == Str::npos ? path : path.substr(slash + 1);
    static constexpr Str kExt = ".quelta";
    if (base.size() > kExt.size() && base.substr(base.size() - kExt.size()) == kExt)
        base = base.substr(0, base.size() - kExt.size());
    return keep(base);
}

// Two files with one tag could not keep their local names apart.
void checkTagUnique(const Node* decl, Str tag, Str path) {
    auto& tags = passesState().tags;
    auto [it, fresh] = tags.emplace(std::string(tag), std::string(path));
    if (fresh || it->second == path) return;
    diagAt(decl->file.data() ? Str(decl->file) : path, decl->line,
           "\"%s\" and \"%s\" have the same file name, so their `local` names cannot be kept apart",
           it->second, path);
}

Str mangle(Str name, Str tag) { return keepf("%s@%s", cstr(name), cstr(tag)); }

// Messages show the written name (handed to the diagnostics by passesRegisterLocals).
void registerLocalName(Str mangled, Str written) {
    if (passesState().registeredLocals.emplace(mangled).second) passesState().pendingLocals.emplace_back(mangled, written);
}

// The player can still type the name as written.
void keepWrittenAlias(Node* decl, Str written) {
    NodeList& aliases = decl->D().aliases;
    for (const Node* a : aliases)
        if (a && a->kind == N_STRING && a->text == written) return;
    Node* alias = node_new(N_STRING);
    alias->text = written;
    aliases.push_back(alias);
}

}  // namespace

void scopeFile(Node* fileProgram, Str path) {
    if (!fileProgram) return;
    RenameSet set;
    set.local = true;
    Str tag;
    bool renamed = false;
    for (Node* d : fileProgram->items) {
        if (!d || !d->isLocal || d->name.empty()) continue;
        int category = categoryOf(d->kind);
        if (category < 0 || isReservedEngineName(d->name)) continue;
        if (!tag.data()) tag = tagOf(path);
        checkTagUnique(d, tag, path);
        Str written = d->name;
        Str mangled = mangle(written, tag);
        set.add(category, written, mangled);
        registerLocalName(mangled, written);
        // A stat also provides max<stat>.
        if (d->kind == N_STAT) {
            set.add(REN_STATS, written, mangled);
            set.add(REN_VALUES, keepf("max%s", cstr(written)), keepf("max%s", cstr(mangled)));
        }
        if (d->kind == N_VEHICLE) set.add(REN_VEHICLES, written, mangled);
        if (d->kind == N_FLAG && !d->ofRecord().empty()) set.add(REN_RECORD_FLAGS, written, mangled);
        if (d->kind == N_FLAG && d->shaped) set.add(REN_SHAPED_FLAGS, written, mangled);
        if (d->kind == N_ITEM || d->kind == N_NPC || d->kind == N_ENEMY || d->kind == N_VEHICLE)
            keepWrittenAlias(d, written);
        d->name = mangled;
        renamed = true;
    }
    if (!renamed) return;
    for (Node* d : fileProgram->items) sDecl(set, d);
}
