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

namespace {

Node* cl(const Node* n, bool inSeries, double index) { return cloneWalk(n, inSeries, index); }

void clList(NodeList& list, bool inSeries, double index) {
    for (Node*& e : list) e = cl(e, inSeries, index);
}

}  // namespace

// Deep copy. Every child, list and declaration attribute is copied, so that a clone can
// be changed (series members, "in (...)" alternatives) without touching its original;
// inside a series, "member" becomes the member's index.
Node* cloneWalk(const Node* node, bool inSeries, double index) {
    if (!node) return nullptr;
    if (inSeries && node->kind == N_MEMBER) {
        Node* num = node_new(N_NUMBER);
        num->number = index;
        num->line = node->line;
        num->file = node->file;
        return num;
    }
    Node* n = node_new(node->kind);
    Decl* keepDecl = nullptr;
    *n = *node;
    n->decl = keepDecl;
    n->a = cl(node->a, inSeries, index);
    n->b = cl(node->b, inSeries, index);
    n->c = cl(node->c, inSeries, index);
    n->d = cl(node->d, inSeries, index);
    n->dynName = cl(node->dynName, inSeries, index);
    n->dynPlace = cl(node->dynPlace, inSeries, index);
    n->placeIndex = cl(node->placeIndex, inSeries, index);
    n->length = cl(node->length, inSeries, index);
    n->columns = cl(node->columns, inSeries, index);
    clList(n->items, inSeries, index);
    if (node->decl) {
        Decl& d = n->D();
        d = *node->decl;
        Node** singles[] = {
            &d.title, &d.description, &d.examine, &d.seesOutIf, &d.reachesOutIf, &d.reachesOutElse,
            &d.darkIf, &d.onEnter, &d.onExit, &d.onTurn, &d.onAnswer, &d.onArrive, &d.onTake,
            &d.onDrop, &d.onUse, &d.onOpen, &d.onClose, &d.onRead, &d.onSearch, &d.onEquip,
            &d.onUnequip, &d.onTalk, &d.otherwise, &d.onDefeat, &d.onAttack, &d.count, &d.plural,
            &d.uses, &d.empty, &d.damage, &d.defense, &d.text, &d.opensIf, &d.opensElse,
            &d.takesIf, &d.takesElse, &d.dropsIf, &d.dropsElse, &d.equipsIf, &d.equipsElse,
            &d.unequipsIf, &d.unequipsElse, &d.dialogue, &d.hp, &d.attack, &d.hostile,
            &d.retaliates, &d.ambush, &d.boardsIf, &d.boardsElse, &d.movesIf, &d.movesElse,
            &d.bareIf, &d.sealedIf, &d.label, &d.free,
        };
        for (Node** s : singles) *s = cl(*s, inSeries, index);
        NodeList* lists[] = {&d.aliases, &d.whenTexts, &d.npcs, &d.enemies, &d.vehicles,
                             &d.topics, &d.disembarkWords, &d.steerWords, &d.rooms};
        for (NodeList* l : lists) clList(*l, inSeries, index);
    }
    return n;
}

Node* node_clone(const Node* node) { return cloneWalk(node, false, 0); }
