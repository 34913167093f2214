/*
 * The road's store of small blocks: chunks of words handed out in order, a free list per size.
 */
#include "road/core/roadStore.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

struct tRoadStore {
    static constexpr size_t MaxWords = ROAD_STORE_MAX_BYTES / sizeof(uint64_t);
    static constexpr size_t ChunkWords = 8191;   /* with its link, 64 kB */
    void*     Chunks;                 /* linked through their first word */
    uint64_t* Cur;                    /* the last chunk's words */
    size_t    Used;                   /* words of it given out */
    bool      Closing;                /* the road goes: a block given back waits for no reuse */
    void*     Free[MaxWords + 1];     /* linked through their first word */
};

namespace {

size_t wordsOf(size_t bytes) { return (bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t); }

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
    if (st == nullptr || words > tRoadStore::MaxWords)
        return malloc(words * sizeof(uint64_t));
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
    if (st == nullptr || words > tRoadStore::MaxWords) {
        free(p);
        return;
    }
    if (st->Closing)
        return;   /* it goes with its chunk */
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
    for (void* chunk = st->Chunks; chunk != nullptr;) {
        void* next = *static_cast<void**>(chunk);
        free(chunk);
        chunk = next;
    }
    free(st);
    road->Store = nullptr;
}
