#include "compiler/tree.h"

#include <cstdarg>
#include <cstring>
#include <memory>
#include <new>

#include <sys/mman.h>

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

// One block of memory for the arenas, 2 MiB aligned so that the kernel may back it with
// huge pages: a large game touches hundreds of megabytes once, and faulting that in one
// small page at a time costs more than building the tree.
class BigBlock {
  public:
    explicit BigBlock(size_t bytes) : size_(hugeRound(bytes)) { data_ = static_cast<char*>(hugeAlloc(size_)); }
    BigBlock(BigBlock&& o) noexcept : data_(o.data_), size_(o.size_) { o.data_ = nullptr; }
    BigBlock& operator=(BigBlock&&) = delete;
    ~BigBlock() {
        if (data_) hugeFree(data_, size_);
    }
    char* data() const { return data_; }
    size_t size() const { return size_; }

  private:
    char* data_;
    size_t size_;
};

// A pool of records in blocks that never move, so pointers stay valid until clear().
template <class T> struct Pool {
    static constexpr size_t kPerBlock = kHugePage / sizeof(T);
    std::vector<BigBlock> blocks;
    size_t used = kPerBlock;
    T* make() {
        if (used == kPerBlock) {
            blocks.emplace_back(kPerBlock * sizeof(T));
            used = 0;
        }
        return new (blocks.back().data() + used++ * sizeof(T)) T();
    }
    void clear() {
        for (size_t b = 0; b < blocks.size(); b++) {
            size_t n = b + 1 == blocks.size() ? used : kPerBlock;
            T* first = reinterpret_cast<T*>(blocks[b].data());
            for (size_t i = 0; i < n; i++) first[i].~T();
        }
        blocks.clear();
        used = kPerBlock;
    }
    ~Pool() { clear(); }
};

// Arenas of the tree.
struct TreeArena {
    Pool<Node> nodes;
    Pool<Decl> decls;
    std::vector<BigBlock> chunks;
    std::vector<std::unique_ptr<char[]>> big;
    size_t chunkUsed = 0;
    size_t chunkSize = 0;
};

TreeArena& arena() {
    static TreeArena a;
    return a;
}

constexpr size_t kChunk = kHugePage;

}  // namespace

size_t hugeRound(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

void* hugeAlloc(size_t bytes) {
    size_t len = hugeRound(bytes);
    // Map one huge page more than needed, then trim to a 2 MiB aligned start.
    void* p = mmap(nullptr, len + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    uintptr_t start = reinterpret_cast<uintptr_t>(p);
    uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) munmap(p, aligned - start);
    uintptr_t end = start + len + kHugePage;
    if (end > aligned + len) munmap(reinterpret_cast<void*>(aligned + len), end - (aligned + len));
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(aligned), len, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<void*>(aligned);
}

void hugeFree(void* p, size_t bytes) {
    if (p) munmap(p, hugeRound(bytes));
}

Decl& Node::D() {
    if (!decl) decl = arena().decls.make();
    return *decl;
}

Node* node_new(NodeKind kind) {
    Node* n = arena().nodes.make();
    n->kind = kind;
    return n;
}

Str keep(std::string_view s) {
    TreeArena& a = arena();
    size_t need = s.size() + 1;
    char* dst;
    if (need > kChunk / 4) {
        // A large string gets a block of its own; the current chunk stays in use.
        a.big.emplace_back(new char[need]);
        dst = a.big.back().get();
    } else {
        if (a.chunks.empty() || a.chunkUsed + need > a.chunkSize) {
            a.chunks.emplace_back(kChunk);
            a.chunkUsed = 0;
            a.chunkSize = kChunk;
        }
        dst = a.chunks.back().data() + a.chunkUsed;
        a.chunkUsed += need;
    }
    if (!s.empty()) std::memcpy(dst, s.data(), s.size());
    dst[s.size()] = '\0';
    return Str(dst, s.size());
}

Str keepf(const char* fmt, ...) {
    va_list ap, ap2;
    va_start(ap, fmt);
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string buf(n > 0 ? static_cast<size_t>(n) + 1 : 1, '\0');
    if (n > 0) std::vsnprintf(buf.data(), buf.size(), fmt, ap2);
    va_end(ap2);
    buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return keep(buf);
}

void zcFreeAll() {
    TreeArena& a = arena();
    a.nodes.clear();
    a.decls.clear();
    a.chunks.clear();
    a.big.clear();
    a.chunkUsed = a.chunkSize = 0;
}

// Deep copy. Every child, list and declaration attribute is copied, so that a clone can
// be changed (series members, "in (...)" alternatives) without touching its original;
// inside a series, "member" becomes the member's index. The walk keeps its own stack, so
// deep trees cannot exhaust the call stack.
Node* cloneWalk(const Node* node, bool inSeries, double index) {
    if (!node) return nullptr;
    // Each entry is a slot of a copy that still points at the original it copies.
    std::vector<Node**> pending;
    Node* root = const_cast<Node*>(node);
    pending.push_back(&root);
    while (!pending.empty()) {
        Node** slot = pending.back();
        pending.pop_back();
        const Node* from = *slot;
        if (inSeries && from->kind == N_MEMBER) {
            Node* num = node_new(N_NUMBER);
            num->number = index;
            num->line = from->line;
            num->file = from->file;
            *slot = num;
            continue;
        }
        Node* n = node_new(from->kind);
        *n = *from;
        if (from->decl) {
            n->decl = nullptr;
            n->D() = *from->decl;
        }
        *slot = n;
        forEachChildSlot(n, [&](Node*& child) {
            if (child) pending.push_back(&child);
        });
    }
    return root;
}

Node* node_clone(const Node* node) { return cloneWalk(node, false, 0); }

const char* nodeKindName(int kind) {
    static const char* const names[] = {
        "PROGRAM", "TITLE", "START", "FLAG", "ROOM", "QUESTION", "ITEM", "NPC", "EXIT", "BLOCK", "PLAYER",
        "ON_DEATH", "ENEMY", "DESC_WHEN", "ON_TURN", "SEED", "STATUS", "REPEAT", "WHILE", "BREAK", "CONTINUE",
        "STAT", "INCLUDE", "SCENE", "INTRO", "VERB", "NUMBER", "STRING", "TRUTH", "NAME", "NOT", "AND", "OR",
        "HAS", "HERE", "ALIVE", "EHP", "MAXEHP", "ROOMTITLE", "ISOPEN", "RANDOM", "CHANCE", "ONEOF", "NOUN_IS",
        "OTHER_IS", "TONUMBER", "ISNUMBER", "ISINT", "NOUN_IS_NPC", "OTHER_IS_NPC", "NOUN_IS_ENEMY",
        "OTHER_IS_ENEMY", "MEANS", "NPCHERE", "NPCIN", "ROOMOF", "CALL", "EXITCOUNT", "EXITNAME", "EXITTO",
        "EXITOPEN", "REGIONOF", "ITEMCOUNT", "ITEMNAME", "NPCCOUNT", "NPCNAME", "ENEMYCOUNT", "ENEMYNAME",
        "IFEXPR", "BINOP", "SUBSCRIPT", "COUNT", "COUNT_HERE", "FIELD", "REMOVE_ALL", "REFUSE", "SET_FIELD",
        "PROC", "DO", "GROUP", "REGION", "VEHICLE", "SIZE", "ROWSCOLS", "GROW", "HELP_SHOWHIDE", "FLAGREF",
        "SET_FLAGREF", "HAS_FLAG", "LET", "OPEN_EXIT", "CLOSE_EXIT", "SHUFFLE", "PASS", "RESET_TURN",
        "RESET_ELAPSED", "SORT", "PAD", "MATH1", "MATH2", "TEXT1", "CONTAINS", "SUBSTR", "EQUIPPED",
        "MEMBER_HERE", "LIST", "IN", "SPLIT", "JOIN", "AT", "APPEND", "REPLACE", "INDEX", "IS_HERE", "MEMBER",
        "SET", "PRINT", "IF", "SPAWN", "REMOVE", "GOTO", "FINISH", "HEAL", "HURT", "PLAY", "MOVE", "PROVOKE",
        "EQUIP", "UNEQUIP", "RETURN", "SET_EHP", "SET_MAXEHP", "SET_COUNT", "SET_COUNT_HERE", "BOARD",
        "DISEMBARK", "ENUM", "RECORD",
    };
    static_assert(sizeof(names) / sizeof(names[0]) == N_KIND_COUNT);
    return kind >= 0 && kind < N_KIND_COUNT ? names[kind] : "?";
}
