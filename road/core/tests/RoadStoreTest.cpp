#include "road/core/roadNodeList.h"
#include "road/core/roadStore.h"
#include "road/core/tests/roadTestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

using roadtest::RoadPtr;

namespace {

TEST(RoadStore, BlocksComeBackBySizeAndKeepTheirBytes)
{
    RoadPtr road{RoadNew()};
    ASSERT_NE(road, nullptr);
    tRoadStore* st = roadStoreOf(road.get());
    ASSERT_NE(st, nullptr);

    /* Blocks of one size in words come back to that size only, last given back first out. */
    void* a = roadStoreGet(st, 100);
    void* b = roadStoreGet(st, 100);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
    roadStorePut(st, a, 100);
    roadStorePut(st, b, 97);   /* 97 and 100 bytes are 13 words alike */
    EXPECT_NE(roadStoreGet(st, 200), b);
    EXPECT_EQ(roadStoreGet(st, 104), b);
    EXPECT_EQ(roadStoreGet(st, 100), a);

    /* A moved block keeps its first bytes; the old block is given back. */
    auto* c = static_cast<char*>(roadStoreGet(st, 24));
    memcpy(c, "0123456789", 10);
    auto* d = static_cast<char*>(roadStoreMove(st, c, 24, 48, 10));
    EXPECT_EQ(memcmp(d, "0123456789", 10), 0);
    EXPECT_EQ(roadStoreGet(st, 24), c);

    /* A cleared block is cleared also where it was used before. */
    memset(d, 0x5a, 48);
    roadStorePut(st, d, 48);
    auto* z = static_cast<unsigned char*>(roadStoreGetZero(st, 41));
    ASSERT_EQ(z, reinterpret_cast<unsigned char*>(d));
    for (int i = 0; i < 48; ++i)
        EXPECT_EQ(z[i], 0) << i;

    /* Blocks above the largest size are the allocator's (the leak check sees them go). */
    constexpr size_t Big = ROAD_STORE_MAX_BYTES + 8;
    void* big = roadStoreGet(st, Big);
    ASSERT_NE(big, nullptr);
    memset(big, 1, Big);
    roadStorePut(st, big, Big);
    roadStorePut(st, nullptr, 8);
}

TEST(RoadStore, ManyBlocksAcrossChunksStayApartAndGoWithTheRoad)
{
    RoadPtr road{RoadNew()};
    tRoadStore* st = roadStoreOf(road.get());
    /* 20 000 blocks of 160 bytes fill the growing chunks (64 kB up to 1 MB) and one of a huge
     * page: every block is its own, and its bytes hold while others are made. */
    std::vector<uint64_t*> blocks;
    for (uint64_t i = 0; i < 20000; ++i) {
        auto* p = static_cast<uint64_t*>(roadStoreGet(st, 160));
        ASSERT_NE(p, nullptr);
        for (int k = 0; k < 20; ++k)
            p[k] = i * 20 + static_cast<uint64_t>(k);
        blocks.push_back(p);
    }
    std::set<uint64_t*> distinct(blocks.begin(), blocks.end());
    EXPECT_EQ(distinct.size(), blocks.size());
    for (uint64_t i = 0; i < blocks.size(); ++i)
        ASSERT_EQ(blocks[i][19], i * 20 + 19) << i;
    /* Without a road the blocks are the allocator's. */
    EXPECT_EQ(roadStoreOf(nullptr), nullptr);
    void* p = roadStoreGet(nullptr, 32);
    roadStorePut(nullptr, p, 32);
}

TEST(RoadStore, AChunksTailTooSmallForABlockServesALaterOne)
{
    /* Blocks of the largest size fill the first chunk (64 kB, starting on a page) but for a
     * tail; the next one opens a new chunk, and a later block of the tail's size is the tail.
     * Every block stays its own. */
    RoadPtr road{RoadNew()};
    tRoadStore* st = roadStoreOf(road.get());
    std::vector<unsigned char*> blocks;
    size_t opened = 0;
    for (size_t i = 0; i < 20; ++i) {
        auto* p = static_cast<unsigned char*>(roadStoreGet(st, ROAD_STORE_MAX_BYTES));
        ASSERT_NE(p, nullptr);
        memset(p, static_cast<int>(i), ROAD_STORE_MAX_BYTES);
        if (i > 0 && opened == 0 && p != blocks.back() + ROAD_STORE_MAX_BYTES)
            opened = i;
        blocks.push_back(p);
    }
    ASSERT_GT(opened, 0u) << "a second chunk";
    const uintptr_t chunkEnd = (reinterpret_cast<uintptr_t>(blocks[0]) & ~uintptr_t{4095}) + (size_t{64} << 10);
    unsigned char* tail = blocks[opened - 1] + ROAD_STORE_MAX_BYTES;
    const size_t rest = chunkEnd - reinterpret_cast<uintptr_t>(tail);
    ASSERT_GT(rest, 0u);
    ASSERT_LT(rest, ROAD_STORE_MAX_BYTES);
    EXPECT_EQ(roadStoreGet(st, rest), tail);
    memset(tail, 0x77, rest);
    for (size_t i = 0; i < blocks.size(); ++i)
        ASSERT_EQ(blocks[i][ROAD_STORE_MAX_BYTES - 1], i) << i;
}

namespace {
bool allZero(const void* p, size_t bytes)
{
    const auto* b = static_cast<const unsigned char*>(p);
    return std::all_of(b, b + bytes, [](unsigned char c) { return c == 0; });
}
} // namespace

TEST(RoadStore, ClearedBlocksAreZerosWhetherNewOrGivenBack)
{
    /* New blocks over several chunks, each written over once it is out. */
    RoadPtr road{RoadNew()};
    tRoadStore* st = roadStoreOf(road.get());
    std::vector<void*> out;
    for (int i = 0; i < 40; ++i) {
        void* p = roadStoreGetZero(st, ROAD_STORE_MAX_BYTES);
        ASSERT_TRUE(allZero(p, ROAD_STORE_MAX_BYTES)) << i;
        memset(p, 0x5a, ROAD_STORE_MAX_BYTES);
        out.push_back(p);
    }
    /* Given back, they come out cleared, to the last of them; new ones follow. */
    for (void* p : out)
        roadStorePut(st, p, ROAD_STORE_MAX_BYTES);
    for (size_t i = 0; i < out.size() + 20; ++i) {
        void* p = roadStoreGetZero(st, ROAD_STORE_MAX_BYTES);
        ASSERT_TRUE(allZero(p, ROAD_STORE_MAX_BYTES)) << i;
        EXPECT_EQ(i < out.size(), std::find(out.begin(), out.end(), p) != out.end()) << i;
        memset(p, 0x33, ROAD_STORE_MAX_BYTES);
    }
    /* A size of its own stays new beside them. */
    EXPECT_TRUE(allZero(roadStoreGetZero(st, 24), 24));
}

TEST(RoadStore, AClosedStoreKeepsNoBlockForReuseAndStillFreesTheAllocators)
{
    RoadPtr road{RoadNew()};
    tRoadStore* st = roadStoreOf(road.get());
    void* a = roadStoreGet(st, 64);
    roadStoreClose(road.get());
    /* A block given back stays where it is for the chunks' end; new blocks still come. */
    roadStorePut(st, a, 64);
    void* b = roadStoreGet(st, 64);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(b, a);
    memset(b, 1, 64);
    /* So does a block above the largest size: the store frees it with its chunks (the leak
     * check sees it go), as one never given back. */
    void* big = roadStoreGet(st, 2 * ROAD_STORE_MAX_BYTES);
    ASSERT_NE(big, nullptr);
    roadStorePut(st, big, 2 * ROAD_STORE_MAX_BYTES);
    auto* moved = static_cast<char*>(roadStoreMove(st, b, 64, ROAD_STORE_MAX_BYTES + 1, 64));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved[63], 1);
    void* kept = roadStoreGet(st, 3 * ROAD_STORE_MAX_BYTES);
    ASSERT_NE(kept, nullptr);
    memset(kept, 2, 3 * ROAD_STORE_MAX_BYTES);
}

TEST(RoadStore, LargerBlocksAreTheStoresToo)
{
    /* Blocks above the largest size, given back in any order or not at all, go with the road;
     * each keeps its bytes and malloc's alignment while others come and go. */
    RoadPtr road{RoadNew()};
    tRoadStore* st = roadStoreOf(road.get());
    std::vector<unsigned char*> big;
    const auto bytes = [](size_t i) { return ROAD_STORE_MAX_BYTES + 100 + 100 * i; };
    for (size_t i = 0; i < 6; ++i) {
        auto* p = static_cast<unsigned char*>(roadStoreGet(st, bytes(i)));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
        memset(p, static_cast<int>(i), bytes(i));
        big.push_back(p);
    }
    for (size_t i : {0u, 5u, 2u})   /* the first, the last and one between */
        roadStorePut(st, big[i], bytes(i));
    for (size_t i : {1u, 3u, 4u})
        EXPECT_EQ(big[i][bytes(i) - 1], i) << i;
    auto* grown = static_cast<unsigned char*>(roadStoreMove(st, big[3], bytes(3), 2 * bytes(3), bytes(3)));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(grown[bytes(3) - 1], 3);
}

TEST(RoadStore, NodeListsOfARoadTakeTheirNodesAndArraysFromIt)
{
    RoadPtr road{RoadNew()};
    /* A list grown past its array and emptied, then filled again: its nodes and arrays are the
     * store's (ASan sees no free of a block the allocator did not make, and no leak). */
    tRoadNodeList list{0, 0, NK_Node2D, -1, nullptr};
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 300; ++i) {
            tRoadNode2D n{};
            n.Head.Id = -1;
            n.x = i;
            ASSERT_EQ(roadNodeListInsert(road.get(), &list, i, &n, -1), i);
        }
        for (int i = 0; i < 300; ++i)
            ASSERT_EQ(static_cast<tRoadNode2D*>(roadNodeListGet(&list, i))->x, i);
        roadNodeListDelRange(road.get(), &list, 10, 299);
        EXPECT_EQ(list.Count, 10);
        roadNodeListClear(road.get(), &list);
    }
}

} // namespace
