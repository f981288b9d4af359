// Blocks of whole 2 MiB pages, aligned so that they may be huge pages.
#include "common/hugepage.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace {

constexpr size_t kHugePage = size_t(2) << 20;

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
