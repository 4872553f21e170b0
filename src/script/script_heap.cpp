// The script context's own allocator: a cap on the bytes one track script may hold and on any
// one block (so no string is long enough for a single comparison or copy to take long), the
// running call's allocations charged to its budget, and a list of every block so that a context
// the engine gave up on (a fatal error) can be freed without the engine's help. It answers "no
// memory" instead of ending the program as the game's allocation wrappers do: running out is the
// script's failure, not the game's, and the engine turns it into an error the script sees.
#include <cstdlib>

#include "script/script_internal.h"

// The header keeps the payload at malloc's alignment.
struct alignas(16) script_block {
    script_block *prev, *next;
    size_t size;
};

namespace {

const size_t STOPPED_BLOCK_MAX = 4096;

script_block *head_of(void *ptr) {
    return (script_block *)ptr - 1;
}

void link(script_block *b) {
    b->prev = nullptr;
    b->next = script_state.blocks;
    if (b->next) b->next->prev = b;
    script_state.blocks = b;
}

void unlink(script_block *b) {
    if (b->prev)
        b->prev->next = b->next;
    else
        script_state.blocks = b->next;
    if (b->next) b->next->prev = b->prev;
}

// Whether a block of `size` bytes, `more` of them new, fits under the caps and the running call's
// budget. A call over its budget gets small blocks only (the error that stops it needs some), so
// built-in work that allocates stops at once.
int fits(size_t size, size_t more) {
    const size_t cap = SCRIPT_HEAP_CAP;
    if (size > SCRIPT_BLOCK_MAX || more > cap || script_state.used > cap - more) return 0;
    if (script_state.grace || (script_state.timed_out && size <= STOPPED_BLOCK_MAX)) return 1;
    return script_charge((double)more * SCRIPT_CHECK_WORK / (1 << 20));
}

void count(size_t add, size_t remove) {
    script_state.used = script_state.used - remove + add;
    if (script_state.used > script_state.peak) script_state.peak = script_state.used;
}

} // namespace

void *script_heap_alloc(void *, duk_size_t size) {
    if (size == 0 || !fits(size, size)) return nullptr;
    script_block *b = (script_block *)malloc(sizeof(script_block) + size);
    if (!b) return nullptr;
    b->size = size;
    link(b);
    count(size, 0);
    return b + 1;
}

void script_heap_free(void *, void *ptr) {
    if (!ptr) return;
    script_block *b = head_of(ptr);
    unlink(b);
    count(0, b->size);
    free(b);
}

void *script_heap_realloc(void *udata, void *ptr, duk_size_t size) {
    if (!ptr) return script_heap_alloc(udata, size);
    if (size == 0) {
        script_heap_free(udata, ptr);
        return nullptr;
    }
    script_block *b = head_of(ptr);
    size_t old = b->size;
    if (size > old ? !fits(size, size - old) : size > SCRIPT_BLOCK_MAX) return nullptr;
    unlink(b);
    script_block *n = (script_block *)realloc(b, sizeof(script_block) + size);
    if (!n) {
        link(b); // realloc failing leaves the old block as it was
        return nullptr;
    }
    n->size = size;
    link(n);
    count(size, old);
    return n + 1;
}

void script_heap_release_all(void) {
    while (script_state.blocks) {
        script_block *b = script_state.blocks;
        script_state.blocks = b->next;
        free(b);
    }
    script_state.used = 0;
}
