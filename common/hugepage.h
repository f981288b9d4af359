// Large blocks for the arenas, in whole 2 MiB pages that the kernel may back with huge
// pages: a large game touches hundreds of megabytes once, and faulting that in one small
// page at a time costs more than building the tree.
#pragma once

#include <cstddef>

size_t hugeRound(size_t bytes);
void* hugeAlloc(size_t bytes);
void hugeFree(void* p, size_t bytes);
