/*
 * The road's store of small blocks: chunks of words handed out in order, a free list per size;
 * a larger block is the allocator's behind a link into the store's list of them. The chunks
 * are regions of the kernel's: the first small, each next twice the last up to a huge page,
 * then huge pages, so a small road stays small and a large one faults once per 2 MB (where the
 * kernel gives huge pages) instead of once per 4 kB page.
 */
#include "road/core/roadStore.h"

#include "platform/Platform.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

/* The head of a block above the largest size; the block follows it, as aligned as malloc's. */
struct tRoadStoreBig {
    tRoadStoreBig* Prev;
    tRoadStoreBig* Next;
};
static_assert(sizeof(tRoadStoreBig) % alignof(std::max_align_t) == 0, "blocks keep malloc's alignment");

/* The head of a chunk; its words follow it. */
struct tRoadStoreChunk {
    tRoadStoreChunk* Next;
    size_t           Bytes;           /* the whole region, head included */
};

namespace {

size_t wordsOf(size_t bytes) { return (bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t); }

void* bigGet(tRoadStore* st, size_t words)
{
    auto* b = static_cast<tRoadStoreBig*>(malloc(sizeof(tRoadStoreBig) + words * sizeof(uint64_t)));
    if (b == nullptr)
        return nullptr;
    b->Prev = nullptr;
    b->Next = st->Big;
    if (st->Big != nullptr)
        st->Big->Prev = b;
    st->Big = b;
    return b + 1;
}

void bigPut(tRoadStore* st, void* p)
{
    tRoadStoreBig* b = static_cast<tRoadStoreBig*>(p) - 1;
    (b->Prev != nullptr ? b->Prev->Next : st->Big) = b->Next;
    if (b->Next != nullptr)
        b->Next->Prev = b->Prev;
    free(b);
}

/* The next chunk: twice the last, up to a huge page. */
bool newChunk(tRoadStore* st)
{
    /* What the last chunk has left is too small for the block asked for, not for a later one. */
    if (const size_t rest = st->CurWords - st->Used; st->Cur != nullptr && rest > 0 && !st->Closing) {
        void* tail = st->Cur + st->Used;
        *static_cast<void**>(tail) = st->Free[rest];
        st->Free[rest] = tail;
        st->Used = st->CurWords;
    }
    const size_t huge = Plat_MemHugeBytes();
    size_t bytes = tRoadStore::FirstChunkBytes;
    if (st->Chunks != nullptr)
        bytes = st->Chunks->Bytes < huge ? 2 * st->Chunks->Bytes : st->Chunks->Bytes;
    if (bytes > huge)
        bytes = huge;
    auto* chunk = static_cast<tRoadStoreChunk*>(Plat_MemMap(bytes));
    if (chunk == nullptr)
        return false;
    chunk->Next = st->Chunks;
    chunk->Bytes = bytes;
    st->Chunks = chunk;
    st->Cur = reinterpret_cast<uint64_t*>(chunk + 1);
    st->Used = 0;
    st->CurWords = (bytes - sizeof(tRoadStoreChunk)) / sizeof(uint64_t);
    return true;
}

} // namespace

tRoadStore* roadStoreMake(tRoad* road)
{
    road->Store = static_cast<tRoadStore*>(calloc(1, sizeof(tRoadStore)));
    return road->Store;
}

void* roadStoreGetMore(tRoadStore* st, size_t words)
{
    if (st == nullptr)
        return malloc(words * sizeof(uint64_t));
    if (words > tRoadStore::MaxWords)
        return bigGet(st, words);
    /* No block of the size waits and the last chunk has too few words left. */
    if (!newChunk(st))
        return nullptr;
    void* p = st->Cur + st->Used;
    st->Used += words;
    return p;
}

void* roadStoreGetZero(tRoadStore* st, size_t bytes)
{
    const size_t words = wordsOf(bytes);
    /* Words of a chunk never handed out are still the kernel's zeros (a chunk's rest goes to a
     * free list when the next one is made): only a block given back before, or the allocator's,
     * is cleared. Most blocks of a road being read are new. */
    const bool fresh = st != nullptr && words <= tRoadStore::MaxWords && st->Free[words] == nullptr;
    void* p = roadStoreGet(st, bytes);
    if (p != nullptr && !fresh)
        memset(p, 0, words * sizeof(uint64_t));
    return p;
}

void roadStorePut(tRoadStore* st, void* p, size_t bytes)
{
    const size_t words = wordsOf(bytes);
    if (p == nullptr)
        return;
    if (st == nullptr) {
        free(p);
        return;
    }
    if (st->Closing)
        return;   /* it goes with the store */
    if (words > tRoadStore::MaxWords) {
        bigPut(st, p);
        return;
    }
    *static_cast<void**>(p) = st->Free[words];
    st->Free[words] = p;
}

void* roadStoreMove(tRoadStore* st, void* old, size_t oldBytes, size_t bytes, size_t keep)
{
    void* p = roadStoreGet(st, bytes);
    if (p == nullptr)
        return nullptr;
    if (keep > 0)
        memcpy(p, old, keep);
    roadStorePut(st, old, oldBytes);
    return p;
}

void roadStoreClose(tRoad* road)
{
    if (road != nullptr && road->Store != nullptr)
        road->Store->Closing = true;
}

void roadStoreFree(tRoad* road)
{
    tRoadStore* st = road != nullptr ? road->Store : nullptr;
    if (st == nullptr)
        return;
    for (tRoadStoreBig* b = st->Big; b != nullptr;) {
        tRoadStoreBig* next = b->Next;
        free(b);
        b = next;
    }
    for (tRoadStoreChunk* chunk = st->Chunks; chunk != nullptr;) {
        tRoadStoreChunk* next = chunk->Next;
        Plat_MemUnmap(chunk, chunk->Bytes);
        chunk = next;
    }
    free(st);
    road->Store = nullptr;
}
