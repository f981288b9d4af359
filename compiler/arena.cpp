// Arenas of the tree: records in blocks that never move, and strings in chunks. The first
// blocks are small, so a small game stays small; later ones are 2 MiB, and those of a big
// pool whole pages that may be huge pages (hugepage.h).
#include "compiler/arena.h"

#include <cstdarg>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/hugepage.h"
#include "compiler/tree.h"

namespace {

constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kFirstBlock = size_t(32) << 10;

// One block of memory: from the heap, or whole pages that may be huge pages. A huge
// page is resident as a whole once touched, so a pool takes them only when it is big
// enough for that to be a small part of it.
class Block {
  public:
    Block(size_t bytes, bool huge) : huge_(huge && bytes >= kHugePage), size_(huge_ ? hugeRound(bytes) : bytes) {
        data_ = huge_ ? static_cast<char*>(hugeAlloc(size_)) : static_cast<char*>(::operator new(size_));
    }
    Block(Block&& o) noexcept : huge_(o.huge_), size_(o.size_), data_(o.data_) { o.data_ = nullptr; }
    Block& operator=(Block&&) = delete;
    ~Block() {
        if (!data_) return;
        if (huge_)
            hugeFree(data_, size_);
        else
            ::operator delete(data_);
    }
    char* data() const { return data_; }
    size_t size() const { return size_; }

  private:
    bool huge_;
    size_t size_;
    char* data_;
};

// The size of the next block: doubling from kFirstBlock up to a huge page.
size_t nextBlockSize(size_t blocks) { return blocks >= 6 ? kHugePage : kFirstBlock << blocks; }
// Whether the next block may be huge pages: once the blocks before it hold 10 MiB.
bool nextBlockHuge(size_t blocks) { return blocks >= 10; }

// A pool of records in blocks that never move, so pointers stay valid until clear().
template <class T> struct Pool {
    std::vector<Block> blocks;
    size_t used = 0, room = 0;  // records handed out of the last block, and its capacity
    T* make() {
        if (used == room) {
            blocks.emplace_back(nextBlockSize(blocks.size()), nextBlockHuge(blocks.size()));
            used = 0;
            room = blocks.back().size() / sizeof(T);
        }
        return new (blocks.back().data() + used++ * sizeof(T)) T();
    }
    void clear() {
        for (size_t b = 0; b < blocks.size(); b++) {
            size_t n = b + 1 == blocks.size() ? used : blocks[b].size() / sizeof(T);
            T* first = reinterpret_cast<T*>(blocks[b].data());
            for (size_t i = 0; i < n; i++) first[i].~T();
        }
        blocks.clear();
        used = room = 0;
    }
    ~Pool() { clear(); }
};

// One table of shared texts: position -> text, and text -> position.
struct SharedTexts {
    std::vector<KeptStr> texts{KeptStr()};  // position 0: absent
    std::unordered_map<std::string_view, uint32_t> index;
    const char* lastData = nullptr;         // the last text looked up, by address
    uint32_t lastIndex = 0;
};

// The texts kept by keepShared, found by hash: open addressing, at most half full.
struct SharedKept {
    struct Slot {
        const char* text = nullptr;  // null: empty slot
        uint32_t size = 0;
        uint32_t hash = 0;
    };
    std::vector<Slot> slots;
    size_t used = 0;
};

// Eight bytes at a time: every word of the sources passes through here.
uint32_t hashText(std::string_view s) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    uint64_t tail = 0;
    for (size_t k = 0; i < s.size(); i++, k++) tail |= uint64_t(static_cast<unsigned char>(s[i])) << (8 * k);
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 29;
    return static_cast<uint32_t>(h);
}

struct TreeArena {
    SharedTexts tables[2];
    SharedKept shared;
    Pool<Node> nodes;
    Pool<NodeExt> exts;
    Pool<Decl> decls;
    Pool<ThinList<Node*>> nodeLists;
    Pool<ThinList<KeptStr>> strLists;
    std::vector<Block> chunks;
    std::vector<std::unique_ptr<char[]>> big;
    size_t chunkUsed = 0;
    size_t chunkSize = 0;
};

TreeArena& arena() {
    static TreeArena a;
    return a;
}

}  // namespace

Node* arenaNode() { return arena().nodes.make(); }
NodeExt* arenaExt() { return arena().exts.make(); }
Decl* arenaDecl() { return arena().decls.make(); }
ThinList<Node*>* arenaNodeList() { return arena().nodeLists.make(); }
ThinList<KeptStr>* arenaStrList() { return arena().strLists.make(); }

Str keep(std::string_view s) {
    TreeArena& a = arena();
    size_t need = s.size() + 1;
    char* dst;
    if (need > kHugePage / 4) {
        // A large string gets a block of its own; the current chunk stays in use.
        a.big.emplace_back(new char[need]);
        dst = a.big.back().get();
    } else {
        if (a.chunks.empty() || a.chunkUsed + need > a.chunkSize) {
            size_t size = nextBlockSize(a.chunks.size());
            while (size < need) size *= 2;
            a.chunks.emplace_back(size, nextBlockHuge(a.chunks.size()));
            a.chunkUsed = 0;
            a.chunkSize = a.chunks.back().size();
        }
        dst = a.chunks.back().data() + a.chunkUsed;
        a.chunkUsed += need;
    }
    if (!s.empty()) std::memcpy(dst, s.data(), s.size());
    dst[s.size()] = '\0';
    return Str(dst, s.size());
}

Str keepShared(std::string_view s) {
    // A long text is rarely repeated and would cost a long hash: kept as it is.
    if (s.size() > 256 || s.size() > UINT32_MAX) return keep(s);
    SharedKept& t = arena().shared;
    if ((t.used + 1) * 2 > t.slots.size()) {
        std::vector<SharedKept::Slot> old(std::max<size_t>(1024, t.slots.size() * 2));
        old.swap(t.slots);
        size_t mask = t.slots.size() - 1;
        for (const SharedKept::Slot& e : old) {
            if (!e.text) continue;
            size_t i = e.hash & mask;
            while (t.slots[i].text) i = (i + 1) & mask;
            t.slots[i] = e;
        }
    }
    uint32_t h = hashText(s);
    size_t mask = t.slots.size() - 1;
    size_t i = h & mask;
    while (const char* text = t.slots[i].text) {
        if (t.slots[i].hash == h && t.slots[i].size == s.size() && std::memcmp(text, s.data(), s.size()) == 0)
            return Str(text, s.size());
        i = (i + 1) & mask;
    }
    Str kept = keep(s);
    t.slots[i] = SharedKept::Slot{kept.data(), static_cast<uint32_t>(s.size()), h};
    t.used++;
    return kept;
}

void keepSharedDone() { arena().shared = SharedKept(); }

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

const char* KeptStr::terminated(Str s) {
    if (!s.data()) return nullptr;
    return s.data()[s.size()] == '\0' ? s.data() : keep(s).data();
}

uint32_t tableIndex(TextTable table, Str text) {
    if (!text.data()) return 0;
    SharedTexts& t = arena().tables[static_cast<int>(table)];
    // Nodes of one file are made one after another with the same path.
    if (text.data() == t.lastData && t.texts[t.lastIndex].size() == text.size()) return t.lastIndex;
    auto it = t.index.find(text);
    uint32_t i;
    if (it != t.index.end()) {
        i = it->second;
    } else {
        KeptStr kept(text);
        i = static_cast<uint32_t>(t.texts.size());
        t.texts.push_back(kept);
        t.index.emplace(Str(kept), i);
    }
    t.lastData = text.data();
    t.lastIndex = i;
    return i;
}

KeptStr tableText(TextTable table, uint32_t index) {
    const SharedTexts& t = arena().tables[static_cast<int>(table)];
    return index < t.texts.size() ? t.texts[index] : KeptStr();
}

void zcFreeAll() {
    TreeArena& a = arena();
    for (SharedTexts& t : a.tables) t = SharedTexts();
    a.shared = SharedKept();
    a.nodes.clear();
    a.exts.clear();
    a.decls.clear();
    a.nodeLists.clear();
    a.strLists.clear();
    a.chunks.clear();
    a.big.clear();
    a.chunkUsed = a.chunkSize = 0;
}
