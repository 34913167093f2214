/*
 * roadStore.h: the road's store of small blocks.
 *
 * A road holds hundreds of thousands of small records that live as long as it does (node
 * records, the registry's entries, the update scheduler's successor lists, links, lane paths,
 * box arrays). Their blocks come from the road's own chunks (regions of the kernel's, growing
 * to huge pages), by size in words, and a block given back waits in a free list of its size
 * for the next one of that size, instead of a malloc and a free each. A block above the
 * largest size is the allocator's, kept in a list of the store's own. Every block of the store
 * goes with the road (roadStoreFree, the last step of RoadDelete; from its first,
 * roadStoreClose, a block given back stays for that end), so the whole road's deletion need
 * give back none. A block keeps its address until it is given back. Every block of a NULL
 * store is the allocator's alone, so a block must go back to the store it came from, with the
 * size it was asked for.
 *
 * Threads: a road's store is written only where the road is (test-run start and end threads).
 */
#ifndef KS_ROAD_CORE_ROADSTORE_H
#define KS_ROAD_CORE_ROADSTORE_H

#include "road/core/roadInt.h"

#include <cstddef>
#include <cstdint>

/* The largest block the store's chunks hold (a link's record and most box arrays fit); a
 * larger one is the allocator's, listed by the store. */
enum : size_t { ROAD_STORE_MAX_BYTES = 4096 };

struct tRoadStoreChunk;
struct tRoadStoreBig;

/* The store's state; only RoadStore.cpp and the inline roadStoreGet below touch it. */
struct tRoadStore {
    static constexpr size_t MaxWords = ROAD_STORE_MAX_BYTES / sizeof(uint64_t);
    static constexpr size_t FirstChunkBytes = size_t{64} << 10;
    tRoadStoreChunk* Chunks;          /* the last one first */
    uint64_t* Cur;                    /* the last chunk's words */
    size_t    Used;                   /* words of it given out */
    size_t    CurWords;               /* words it holds */
    bool      Closing;                /* the road goes: a block given back stays for the end */
    tRoadStoreBig* Big;               /* the larger blocks given out */
    void*     Free[MaxWords + 1];     /* linked through their first word */
};

/* The road's store, made on first use; NULL for a NULL road or without memory. Inline: the
 * readers and the registry ask for it with nearly every block. */
tRoadStore* roadStoreMake(tRoad* road);
inline tRoadStore* roadStoreOf(tRoad* road)
{
    if (road == nullptr)
        return nullptr;
    return road->Store != nullptr ? road->Store : roadStoreMake(road);
}
/* The rest of roadStoreGet: a NULL store's block, a larger block, or one from a new chunk when
 * none of the size waits and the last chunk has too few words left. */
void* roadStoreGetMore(tRoadStore* st, size_t words);
/* A block of at least `bytes` (8-byte aligned), or NULL without memory. Inline: the registry,
 * the node lists and the scheduler take a block for nearly every object they add. */
inline void* roadStoreGet(tRoadStore* st, size_t bytes)
{
    const size_t words = (bytes + sizeof(uint64_t) - 1) / sizeof(uint64_t);
    if (st != nullptr && words <= tRoadStore::MaxWords) {
        if (void* p = st->Free[words]; p != nullptr) {
            st->Free[words] = *static_cast<void**>(p);
            return p;
        }
        if (st->Cur != nullptr && st->Used + words <= st->CurWords) {
            void* p = st->Cur + st->Used;
            st->Used += words;
            return p;
        }
    }
    return roadStoreGetMore(st, words);
}
/* roadStoreGet cleared to zeros. */
void* roadStoreGetZero(tRoadStore* st, size_t bytes);
/* Gives a block of `bytes` back (NULL is ignored). */
void  roadStorePut(tRoadStore* st, void* p, size_t bytes);
/* A block of `bytes` with the first `keep` bytes of `old` (of `oldBytes`), which goes back. */
void* roadStoreMove(tRoadStore* st, void* old, size_t oldBytes, size_t bytes, size_t keep);
/* The road goes (the first step of RoadDelete): from now on a block given back stays, for
 * roadStoreFree. Blocks are still handed out. */
void  roadStoreClose(tRoad* road);
/* Frees the road's chunks and larger blocks: every block of the store goes with them. */
void  roadStoreFree(tRoad* road);

#endif
