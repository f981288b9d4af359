// Procedures, locals and frames: the stack of locals, running a unit of code in a frame of
// its own, proc calls with their parameters and return values, the recursion limit.
#include <sys/resource.h>

#include <memory>

#include "player/runtime/internal.h"

Frame* g_frame = nullptr;
int32_t g_frameDepth = 0;

namespace {

constexpr int32_t MAX_PROC_DEPTH = 32;

Value g_returnValue;  // given by the latest return
Value g_lastReturn;   // result of the latest finished call

// The locals of running frames, in chunks that never move; frames take and give back
// room in last-in, first-out order.
struct Chunk {
    std::unique_ptr<Local[]> slots;
    size_t size = 0;
};
std::vector<Chunk> g_chunks;
size_t g_chunk = 0;             // the chunk in use
size_t g_used = 0;              // positions used in it
Local* g_chunkBase = nullptr;   // the chunk in use, and its size
size_t g_chunkSize = 0;

Local* localsPushSlow(size_t need) {
    // The chunks after the one in use are free: take the next, or a bigger one.
    size_t next = g_chunks.empty() ? 0 : g_chunk + 1;
    if (next == g_chunks.size()) g_chunks.push_back({});
    if (g_chunks[next].size < need) {
        size_t size = std::max<size_t>(need, 4096);
        g_chunks[next] = {std::make_unique<Local[]>(size), size};
    }
    g_chunk = next;
    g_chunkBase = g_chunks[next].slots.get();
    g_chunkSize = g_chunks[next].size;
    g_used = need;
    return g_chunkBase;
}

inline Local* localsPush(int32_t n, size_t& mark) {
    mark = (g_chunk << 32) | g_used;
    if (n <= 0) return nullptr;
    size_t need = static_cast<size_t>(n);
    if (g_used + need <= g_chunkSize) {
        Local* at = g_chunkBase + g_used;
        g_used += need;
        return at;
    }
    return localsPushSlow(need);
}

inline void localsPop(size_t mark) {
    size_t chunk = mark >> 32;
    if (chunk != g_chunk) {
        g_chunk = chunk;
        g_chunkBase = g_chunks[chunk].slots.get();
        g_chunkSize = g_chunks[chunk].size;
    }
    g_used = mark & 0xFFFFFFFFu;
}

// The native stack the game's code may use: deep nesting of procs and of event blocks
// run by the world engine is refused before the stack can run out. The budget is counted
// from where the outermost running code began.
uintptr_t g_stackLow = 0;
size_t g_stackBudget = 0;
bool g_deepReported = false;

void stackBase(uintptr_t here) {
    if (g_stackBudget == 0) {
        rlimit rl{};
        size_t limit = 8u << 20;
        if (getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur > 0)
            limit = static_cast<size_t>(rl.rlim_cur);
        g_stackBudget = std::min<size_t>(limit / 2, 64u << 20);
    }
    g_stackLow = here > g_stackBudget ? here - g_stackBudget : 0;
}

[[gnu::noinline]] bool stackRefused() {
    if (!g_deepReported) {
        g_deepReported = true;
        outRaw("(runtime error: game code is nested too deeply to run; stopping.)");
    }
    return false;
}

inline bool stackAllows() {
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (!g_frame) {
        stackBase(here);
        return true;
    }
    return here >= g_stackLow || stackRefused();
}

// What a proc call needs, by the proc's position.
struct ProcCode {
    const std::vector<Stmt*>* stmts = nullptr;
    int32_t slots = 0;
    std::vector<int32_t> params;
};
std::vector<ProcCode> g_procs;

}  // namespace

void releaseTo(Frame* f, int32_t mark) {
    for (int32_t i = f->count - 1; i >= mark; i--) {
        Local& l = f->slots[i];
        l.sym = -1;
        l.v = Value();
    }
    if (f->count > mark) f->count = mark;
}

Value* findLocal(int32_t sym, bool skipCurrent) {
    if (sym < 0) return nullptr;
    Frame* f = g_frame;
    if (f && skipCurrent) f = f->proc ? nullptr : f->prev;
    for (; f; f = f->prev) {
        for (int32_t i = f->count - 1; i >= 0; i--)
            if (f->slots[i].sym == sym) return &f->slots[i].v;
        if (f->proc) break;
    }
    return nullptr;
}

void bindAt(int32_t pos, int32_t sym, Value v) {
    Frame* f = g_frame;
    if (!f || pos < 0 || pos >= f->cap) return;  // no room: the local is not bound
    if (f->count > pos) releaseTo(f, pos);
    for (int32_t i = f->count; i < pos; i++) f->slots[i].sym = -1;
    f->slots[pos].v = std::move(v);
    f->slots[pos].sym = sym;
    f->count = pos + 1;
}


void runUnit(const std::vector<Stmt*>& stmts, int32_t slots) {
    if (!stackAllows()) return;
    Frame f;
    f.prev = g_frame;
    f.cap = slots;
    f.slots = localsPush(slots, f.arenaMark);
    g_frame = &f;
    // Code the engine runs may start after the engine ended the story or entered a
    // question, and the engine may do so after it ends: its flags are looked at both times.
    engineMayStop();
    for (const Stmt* s : stmts) {
        if (stopped()) break;
        s->ex(s);
    }
    releaseTo(&f, 0);
    localsPop(f.arenaMark);
    g_frame = f.prev;
    engineMayStop();
}

void execBlock(const Block& block) {
    if (block.stmts.empty()) return;
    runUnit(block.stmts, block.frameSlots);
}

void setReturnValue(Value&& v) {
    g_returnValue = std::move(v);
    g_flow |= FLOW_RETURN;
}

namespace {

[[gnu::noinline]] Value tooDeep() {
    outRaw("(runtime error: a proc called itself too many times; stopping.)");
    return Value();
}

}  // namespace

Value callProc(int32_t proc, Value* args, int count) {
    if (g_frameDepth >= MAX_PROC_DEPTH) return tooDeep();
    if (proc < 0 || static_cast<size_t>(proc) >= g_procs.size() || !stackAllows()) return Value();
    const ProcCode& pc = g_procs[static_cast<size_t>(proc)];
    // A proc's body needs no look at the engine's flags: only the code it runs can change
    // them meanwhile, and that code says so.
    Frame f;
    f.prev = g_frame;
    f.proc = true;
    f.cap = pc.slots;
    f.slots = localsPush(pc.slots, f.arenaMark);
    int32_t params = static_cast<int32_t>(pc.params.size());
    int32_t bound = std::min(params, count);
    const int32_t* syms = pc.params.data();
    for (int32_t i = 0; i < bound; i++) {
        f.slots[i].v.adopt(args[i]);
        f.slots[i].sym = syms[i];
    }
    f.count = params;
    g_frame = &f;
    g_frameDepth++;
    for (const Stmt* s : *pc.stmts) {
        if (stopped()) break;
        s->ex(s);
    }
    g_frameDepth--;
    for (int32_t i = f.count - 1; i >= 0; i--) {
        f.slots[i].sym = -1;
        f.slots[i].v = Value();
    }
    localsPop(f.arenaMark);
    g_frame = f.prev;
    // The arguments not bound to parameters are dropped by their owner.
    if (g_flow & FLOW_RETURN) {
        g_flow &= ~FLOW_RETURN;
        return std::move(g_returnValue);
    }
    return Value();
}

void runProc(int32_t proc, Value* args, int count) { g_lastReturn = callProc(proc, args, count); }

void runProcWith(std::string_view name, Value* args, int count) {
    runProc(procIndexOf(name), args, count);
    for (int i = 0; i < count; i++) args[i] = Value();
}

Value callProcWith(std::string_view name, Value* args, int count) {
    runProc(procIndexOf(name), args, count);
    return std::move(g_lastReturn);
}

// ---- What the linker found ---------------------------------------------------------------

void procsLink(std::vector<std::vector<int32_t>> params) {
    g_procs.assign(G->procs.size(), {});
    for (size_t i = 0; i < G->procs.size(); i++) {
        ProcCode& pc = g_procs[i];
        pc.stmts = &G->procs[i].body.stmts;
        pc.params = i < params.size() ? std::move(params[i]) : std::vector<int32_t>();
        // Every parameter has a position of its own, even one no local outlives.
        pc.slots = std::max(G->procs[i].body.frameSlots, static_cast<int32_t>(pc.params.size()));
    }
}

void procsForget() {
    g_returnValue = Value();
    g_lastReturn = Value();
    g_frame = nullptr;
    g_frameDepth = 0;
    g_chunks.clear();
    g_chunk = 0;
    g_used = 0;
    g_chunkBase = nullptr;
    g_chunkSize = 0;
    g_deepReported = false;
}

void procsResetCommand() { g_deepReported = false; }
