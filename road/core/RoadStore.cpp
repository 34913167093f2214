/*
 * The road's store of small blocks: chunks of words handed out in order, a free list per size;
 * a larger block is the allocator's behind a link into the store's list of them.
 */
#include "road/core/roadStore.h"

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

struct tRoadStore {
    static constexpr size_t MaxWords = ROAD_STORE_MAX_BYTES / sizeof(uint64_t);
    static constexpr size_t ChunkWords = 8191;   /* with its link, 64 kB */
    void*     Chunks;                 /* linked through their first word */
    uint64_t* Cur;                    /* the last chunk's words */
    size_t    Used;                   /* words of it given out */
    bool      Closing;                /* the road goes: a block given back stays for the end */
    tRoadStoreBig* Big;               /* the larger blocks given out */
    void*     Free[MaxWords + 1];     /* linked through their first word */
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

} // namespace

tRoadStore* roadStoreOf(tRoad* road)
{
    if (road == nullptr)
        return nullptr;
    if (road->Store == nullptr)
        road->Store = static_cast<tRoadStore*>(calloc(1, sizeof(tRoadStore)));
    return road->Store;
}

void* roadStoreGet(tRoadStore* st, size_t bytes)
{
    const size_t words = wordsOf(bytes);
    if (st == nullptr)
        return malloc(words * sizeof(uint64_t));
    if (words > tRoadStore::MaxWords)
        return bigGet(st, words);
    if (void* p = st->Free[words]; p != nullptr) {
        st->Free[words] = *static_cast<void**>(p);
        return p;
    }
    if (st->Cur == nullptr || st->Used + words > tRoadStore::ChunkWords) {
        auto* chunk = static_cast<uint64_t*>(malloc((tRoadStore::ChunkWords + 1) * sizeof(uint64_t)));
        if (chunk == nullptr)
            return nullptr;
        *reinterpret_cast<void**>(chunk) = st->Chunks;
        st->Chunks = chunk;
        st->Cur = chunk + 1;
        st->Used = 0;
    }
    void* p = st->Cur + st->Used;
    st->Used += words;
    return p;
}

void* roadStoreGetZero(tRoadStore* st, size_t bytes)
{
    void* p = roadStoreGet(st, bytes);
    if (p != nullptr)
        memset(p, 0, wordsOf(bytes) * sizeof(uint64_t));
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
    for (void* chunk = st->Chunks; chunk != nullptr;) {
        void* next = *static_cast<void**>(chunk);
        free(chunk);
        chunk = next;
    }
    free(st);
    road->Store = nullptr;
}
