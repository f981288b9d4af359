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
size_t g_chunk = 0;  // the chunk in use
size_t g_used = 0;   // positions used in it

Local* localsPush(int32_t n, size_t& mark) {
    mark = (g_chunk << 32) | g_used;
    if (n <= 0) return nullptr;
    size_t need = static_cast<size_t>(n);
    if (g_chunks.empty()) {
        g_chunks.push_back({std::make_unique<Local[]>(std::max<size_t>(need, 4096)), std::max<size_t>(need, 4096)});
        g_chunk = 0;
        g_used = 0;
    }
    if (g_used + need > g_chunks[g_chunk].size) {
        // The chunks after the one in use are free: take the next, or a bigger one.
        size_t next = g_chunk + 1;
        if (next == g_chunks.size()) {
            g_chunks.push_back({});
        }
        if (g_chunks[next].size < need) {
            size_t size = std::max<size_t>(need, 4096);
            g_chunks[next] = {std::make_unique<Local[]>(size), size};
        }
        g_chunk = next;
        g_used = 0;
    }
    Local* at = g_chunks[g_chunk].slots.get() + g_used;
    g_used += need;
    return at;
}

void localsPop(size_t mark) {
    g_chunk = mark >> 32;
    g_used = mark & 0xFFFFFFFFu;
}

// The native stack the game's code may use: deep nesting of procs and of event blocks
// run by the world engine is refused before the stack can run out.
uintptr_t g_stackBase = 0;
size_t g_stackBudget = 0;
bool g_deepReported = false;

bool stackAllows() {
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (!g_frame || g_stackBase == 0) {
        if (!g_frame) g_stackBase = here;
        if (g_stackBudget == 0) {
            rlimit rl{};
            size_t limit = 8u << 20;
            if (getrlimit(RLIMIT_STACK, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur > 0)
                limit = static_cast<size_t>(rl.rlim_cur);
            g_stackBudget = std::min<size_t>(limit / 2, 64u << 20);
        }
        return true;
    }
    if (here > g_stackBase || g_stackBase - here < g_stackBudget) return true;
    if (!g_deepReported) {
        g_deepReported = true;
        outRaw("(runtime error: game code is nested too deeply to run; stopping.)");
    }
    return false;
}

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

void runScoped(const std::vector<Stmt*>& stmts) {
    Frame* f = g_frame;
    int32_t mark = f ? f->count : 0;
    for (const Stmt* s : stmts) {
        if (stopped()) break;
        s->ex(s);
    }
    if (f && f->count > mark) releaseTo(f, mark);
}

void runUnit(const std::vector<Stmt*>& stmts, int32_t slots, bool proc, Value* args, int argCount,
             const std::vector<int32_t>* params) {
    if (!stackAllows()) return;
    Frame f;
    f.prev = g_frame;
    f.proc = proc;
    f.cap = slots;
    f.slots = localsPush(slots, f.arenaMark);
    if (params) {
        int32_t n = static_cast<int32_t>(std::min<size_t>(params->size(), static_cast<size_t>(slots)));
        for (int32_t i = 0; i < n; i++) {
            if (i < argCount) {
                f.slots[i].v = std::move(args[i]);
                f.slots[i].sym = (*params)[static_cast<size_t>(i)];
            }
        }
        f.count = n;
    }
    g_frame = &f;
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
    runUnit(block.stmts, block.frameSlots, false, nullptr, 0, nullptr);
}

void setReturnValue(Value v) {
    g_returnValue = std::move(v);
    g_flow |= FLOW_RETURN;
}

namespace {

const std::vector<int32_t>& paramsOf(int32_t proc);

}  // namespace

void runProc(int32_t proc, Value* args, int count) {
    if (g_frameDepth >= MAX_PROC_DEPTH) {
        outRaw("(runtime error: a proc called itself too many times; stopping.)");
        for (int i = 0; i < count; i++) args[i] = Value();
    } else if (!G || proc < 0 || static_cast<size_t>(proc) >= G->procs.size()) {
        for (int i = 0; i < count; i++) args[i] = Value();
    } else {
        const Proc& p = G->procs[static_cast<size_t>(proc)];
        g_frameDepth++;
        runUnit(p.body.stmts, p.body.frameSlots, true, args, count, &paramsOf(proc));
        g_frameDepth--;
        for (int i = 0; i < count; i++) args[i] = Value();  // those beyond the parameters
    }
    if (g_flow & FLOW_RETURN) {
        g_lastReturn = std::move(g_returnValue);
        g_returnValue = Value();
        g_flow &= ~FLOW_RETURN;
    } else {
        g_lastReturn = Value();
    }
}

Value callProc(int32_t proc, Value* args, int count) {
    runProc(proc, args, count);
    return std::move(g_lastReturn);
}

void runProcWith(std::string_view name, Value* args, int count) { runProc(procIndexOf(name), args, count); }

Value callProcWith(std::string_view name, Value* args, int count) { return callProc(procIndexOf(name), args, count); }

// ---- Parameter symbols, filled by the linker ------------------------------------------------

namespace {

std::vector<std::vector<int32_t>> g_params;

const std::vector<int32_t>& paramsOf(int32_t proc) {
    static const std::vector<int32_t> none;
    return static_cast<size_t>(proc) < g_params.size() ? g_params[static_cast<size_t>(proc)] : none;
}

}  // namespace

void procsLink(std::vector<std::vector<int32_t>> params) { g_params = std::move(params); }

void procsForget() {
    g_returnValue = Value();
    g_lastReturn = Value();
    g_frame = nullptr;
    g_frameDepth = 0;
    g_chunks.clear();
    g_chunk = 0;
    g_used = 0;
    g_deepReported = false;
}

void procsResetCommand() { g_deepReported = false; }
