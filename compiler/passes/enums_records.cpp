// Enums (numbering and their rules), records (their rules and the starting values of the
// flags that hold them), and the lookups of both that the checker uses per reference.

#include <unordered_set>

#include "compiler/passes/internal.h"

namespace {

// Whether a top-level declaration gives a name to something (start: and intro: only
// refer to one).
bool declaresName(const Node* d) {
    return d && !d->name.empty() && d->kind != N_START && d->kind != N_INTRO && d->kind != N_INCLUDE;
}

// Who else uses the name of an enum (or record): a declaration of another kind, or one of
// the same kind further down. Only the names of that kind are tracked, so a game with
// few enums pays one lookup per declaration in a small table.
struct NameUse {
    struct Use {
        bool other = false;
        size_t last = 0;  // index of the last declaration of the kind with this name
    };
    std::unordered_map<Str, Use> uses;

    NameUse(const NodeList& decls, NodeKind kind) {
        for (size_t i = 0; i < decls.size(); i++)
            if (decls[i] && decls[i]->kind == kind) uses[decls[i]->name].last = i;
        if (uses.empty()) return;
        for (const Node* d : decls) {
            if (!declaresName(d) || d->kind == kind) continue;
            auto it = uses.find(d->name);
            if (it != uses.end()) it->second.other = true;
        }
    }

    bool taken(Str name, size_t index) const {
        auto it = uses.find(name);
        return it != uses.end() && (it->second.other || it->second.last > index);
    }
};

// Enums and records this small are searched directly rather than through a hash table.
constexpr size_t kSmall = 16;

// Tells, name by name in order, whether a name came before.
class RepeatFinder {
public:
    explicit RepeatFinder(size_t count) : small_(count <= kSmall) {}
    bool seenBefore(Str name) {
        if (!small_) return !set_.insert(name).second;
        for (Str s : list_)
            if (s == name) return true;
        list_.push_back(name);
        return false;
    }

private:
    bool small_;
    std::vector<Str> list_;
    std::unordered_set<Str> set_;
};

// Once the error cap is reached every further error is only counted as suppressed; one
// more call records that, and the rest of a long run of reports can be skipped.
bool diagFull() { return diagErrorCount() >= kDiagCap; }

void checkOneEnum(Node* en, bool& capped) {
    // Numbering: a written value sets the running value; each member takes one more.
    double running = 0;
    for (Node* m : en->items) {
        if (!m) continue;
        if (m->truth)
            running = m->number;
        else
            m->number = running;
        running += 1;
    }

    RepeatFinder repeats(en->items.size());
    for (Node* m : en->items) {
        if (!m || !repeats.seenBefore(m->name)) continue;
        diagAt(posFile(m, en), posLine(m, en), "\"%s\" is named twice in \"%s\"", m->name, en->name);
    }

    // Every pair of members with one value. Earlier members that share a name would give
    // the same message at the same place, so one of each name is enough.
    auto pair = [&](const Node* earlier, const Node* m) {
        bool full = diagFull();
        diagAt(posFile(m, en), posLine(m, en),
               "\"%s\" and \"%s\" are both %g in \"%s\" — two names for one number is more often a typo than an "
               "alias, so it is refused",
               earlier->name, m->name, m->number, en->name);
        if (full) capped = true;
    };
    const NodeList& members = en->items;
    if (members.size() <= kSmall) {
        for (size_t i = 0; i < members.size() && !capped; i++)
            for (size_t j = 0; j < i && !capped && members[i]; j++)
                if (members[j] && members[j]->number == members[i]->number) pair(members[j], members[i]);
        return;
    }
    std::unordered_map<double, std::vector<Node*>> byValue;
    std::unordered_map<double, std::unordered_set<Str>> namesByValue;
    for (Node* m : members) {
        if (!m) continue;
        std::vector<Node*>& earlier = byValue[m->number];
        for (size_t j = 0; j < earlier.size() && !capped; j++) pair(earlier[j], m);
        if (namesByValue[m->number].insert(m->name).second) earlier.push_back(m);
    }
}

void checkOneRecord(Node* rec) {
    RepeatFinder repeats(rec->items.size());
    for (Node* f : rec->items) {
        if (!f || !repeats.seenBefore(f->name)) continue;
        diagAt(posFile(f, rec), posLine(f, rec), "\"%s\" is a field of \"%s\" twice", f->name, rec->name);
    }
}

void clearPositions(Node* n) {
    if (!n) return;
    n->line = 0;
    n->file = Str();
    clearPositions(n->a);
    clearPositions(n->b);
    clearPositions(n->c());
    clearPositions(n->d());
    for (Node* e : n->items) clearPositions(e);
}

}  // namespace

void checkEnums(Node* program) {
    // The first pass over the whole program: every file has been read, so the local
    // names can go to the diagnostics, and indexes of an earlier program must not answer
    // for this one.
    passesRegisterLocals();
    passesForgetLookups();
    if (!program) return;
    const NodeList& decls = program->items;
    NameUse use(decls, N_ENUM);
    bool capped = false;
    for (size_t i = 0; i < decls.size(); i++) {
        Node* en = decls[i];
        if (!en || en->kind != N_ENUM) continue;
        checkOneEnum(en, capped);
        passesIndexMembers(en);
        if (use.taken(en->name, i)) diagAt(en->file, en->line, "\"%s\" is already the name of something else", en->name);
    }
}

void expandRecords(Node* program) {
    if (!program) return;
    NodeList& decls = program->items;
    NameUse use(decls, N_RECORD);
    for (size_t i = 0; i < decls.size(); i++) {
        Node* rec = decls[i];
        if (!rec || rec->kind != N_RECORD) continue;
        checkOneRecord(rec);
        passesIndexMembers(rec);
        if (use.taken(rec->name, i))
            diagAt(rec->file, rec->line, "\"%s\" is already the name of something else", rec->name);
    }
    for (Node* flag : decls) {
        if (!flag || flag->kind != N_FLAG || flag->ofRecord().empty()) continue;
        if (Node* rec = recordIn(decls, flag->ofRecord())) {
            flag->a = recordFresh(rec);
        } else {
            diagAt(flag->file, flag->line, "\"%s\" is not a record, so \"%s\" has no fields to hold", flag->ofRecord(),
                   flag->name);
            flag->a = node_new(N_NUMBER);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Lookups. The checker asks them once per reference, so they answer from hash indexes
// built once per declaration list (and once per enum or record); an index is rebuilt when
// its list has changed size or storage.

namespace {

PassesState::ListIndex& listIndex(const NodeList& decls) {
    PassesState::ListIndex& ix = passesState().lists[&decls];
    if (ix.data == decls.data() && ix.size == decls.size()) return ix;
    ix = PassesState::ListIndex();
    ix.data = decls.data();
    ix.size = decls.size();
    for (size_t i = 0; i < decls.size(); i++) {
        const Node* d = decls[i];
        if (!d) continue;
        if (d->kind == N_RECORD) ix.records.emplace(d->name, i);
        if (d->kind == N_ENUM) ix.enums.emplace(d->name, i);
    }
    return ix;
}

Node* findDecl(const NodeList& decls, Str name, NodeKind kind) {
    for (int attempt = 0; attempt < 2; attempt++) {
        PassesState::ListIndex& ix = listIndex(decls);
        auto& map = kind == N_RECORD ? ix.records : ix.enums;
        auto it = map.find(name);
        if (it == map.end()) return nullptr;
        Node* d = it->second < decls.size() ? decls[it->second] : nullptr;
        if (d && d->kind == kind && d->name == name) return d;
        ix.data = nullptr;  // the list was changed in place: index it again
    }
    return nullptr;
}

const PassesState::MemberIndex* memberIndex(const Node* owner) {
    auto& members = passesState().members;
    auto it = members.find(owner);
    if (it == members.end() || it->second.data != owner->items.data() || it->second.size != owner->items.size()) {
        passesIndexMembers(owner);
        it = members.find(owner);
    }
    return &it->second;
}

long long memberPos(const Node* owner, Str name) {
    if (!owner) return -1;
    const NodeList& items = owner->items;
    if (items.size() > kSmall) {
        const PassesState::MemberIndex* ix = memberIndex(owner);
        auto it = ix->pos.find(name);
        if (it == ix->pos.end()) return -1;
        if (it->second < items.size() && items[it->second] && items[it->second]->name == name)
            return static_cast<long long>(it->second);
    }
    for (size_t i = 0; i < items.size(); i++)
        if (items[i] && items[i]->name == name) return static_cast<long long>(i);
    return -1;
}

// The names separated by ", ", in at most `size` bytes: when the next name would not
// fit, ", ..." ends the list.
std::string namesOf(const Node* owner, size_t size) {
    std::string out;
    if (!owner) return out;
    bool first = true;
    for (const Node* m : owner->items) {
        if (!m) continue;
        size_t need = first ? m->name.size() + 6 : out.size() + m->name.size() + 8;
        if (need >= size) {
            out += ", ...";
            break;
        }
        if (!first) out += ", ";
        out += m->name;
        first = false;
    }
    return out;
}

}  // namespace

void passesIndexMembers(const Node* owner) {
    if (!owner || owner->items.size() <= kSmall) return;
    PassesState::MemberIndex& ix = passesState().members[owner];
    ix = PassesState::MemberIndex();
    ix.data = owner->items.data();
    ix.size = owner->items.size();
    for (size_t i = 0; i < owner->items.size(); i++)
        if (owner->items[i]) ix.pos.emplace(owner->items[i]->name, i);
}

Node* recordIn(const NodeList& decls, Str name) { return findDecl(decls, name, N_RECORD); }
Node* enumIn(const NodeList& decls, Str name) { return findDecl(decls, name, N_ENUM); }

int recordFieldIndex(const Node* record, Str field) { return static_cast<int>(memberPos(record, field)); }

Node* enumMemberIn(const Node* en, Str name) {
    long long i = memberPos(en, name);
    return i < 0 ? nullptr : en->items[static_cast<size_t>(i)];
}

Node* recordFresh(const Node* record) {
    Node* list = node_new(N_LIST);
    if (!record) return list;
    for (const Node* f : record->items) {
        if (!f) continue;
        Node* v = f->a ? node_clone(f->a) : node_new(N_NUMBER);
        clearPositions(v);
        list->items.push_back(v);
    }
    return list;
}

std::string enumNamesOf(const Node* en, size_t size) { return namesOf(en, size); }
std::string recordFieldsOf(const Node* record, size_t size) { return namesOf(record, size); }
