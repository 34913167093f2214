/*
 * roadFinish.h: the builder finish (RoadFinish.cpp): link lookup boxes and the quadtree that
 * finds the boxes that may hold a point.
 *
 * Threads: the finish runs on the thread that builds the road (test-run start); it writes the
 * boxes, the tree and the road's boxes. Evaluation on the main thread only reads them, and only
 * from a finished road, never while a finish runs.
 */
#ifndef KS_ROAD_GEOMETRY_ROADFINISH_H
#define KS_ROAD_GEOMETRY_ROADFINISH_H

#include "platform/PlatMemAlloc.h"
#include "platform/Platform.h"
#include "road/core/roadInt.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <vector>

struct tRoadLink;

struct tRoadRefLine;
struct tRoadJunction;
struct tRoadPatch;

/* One box of the lookup: kind 1 a surface patch of a junction (PatchNo, Patch, Junction), 2 a
 * piece of a link, 3 a piece of a reference line, 4 a piece of a road marking, from s0 to s1. */
struct tRoadBox {
    double Min[3];       /* m */
    double Max[3];
    int    Kind;
    int    PatchNo;      /* kind 1: 0 the central patch, arm index + 1 an arm's */
    double s0, s1;       /* m, s of the link, line or marking */
    tRoadLink* Link;     /* kind 2 */
    const tRoadRefLine* RefLine;   /* kind 3 */
    const tRoadPatch* Patch;       /* kind 1 */
    tRoadJunction* Junction;
};
static_assert(sizeof(tRoadBox) == 104, "the two ints share one word: 8 B a box less");

/* The finish's large arrays (the lookup boxes, the tree's build lists): on regions of the
 * kernel's from a huge page on, so that a road's megabytes of boxes cost a page fault every 2 MB
 * instead of every 4 kB and the tree's walks over them miss the TLB less. */
template <class T>
using tRoadMapVector = tPlatBigVector<T>;

/* Slots handed out in runs from blocks that never move, so that what points into them stays
 * valid while more are taken; freed all at once. Blocks grow from First slots by doubling up to
 * Last; a run that does not fit the rest of a block starts the next one. */
template <class T, size_t First, size_t Last>
class tRoadBlockStore {
public:
    T* take(size_t n)
    {
        if (n > room_) {
            const size_t size = std::max(n, next_);
            blocks_.push_back(std::make_unique_for_overwrite<T[]>(size));
            at_ = blocks_.back().get();
            room_ = size;
            next_ = std::min(2 * next_, Last);
        }
        T* run = at_;
        at_ += n;
        room_ -= n;
        return run;
    }
    void clear()
    {
        blocks_.clear();
        at_ = nullptr;
        room_ = 0;
        next_ = First;
    }

private:
    std::vector<std::unique_ptr<T[]>> blocks_;
    T* at_ = nullptr;
    size_t room_ = 0, next_ = First;
};

/* A node of the lookup tree: inner (kind 1: split point, children in the order x not above /
 * above the split, then y; NULL where missing) or leaf (kind 2: the boxes, NULL-terminated). */
struct tRoadQuadNode {
    int    Kind;
    double Split[2];
    const tRoadQuadNode* Child[4];
    std::span<const tRoadBox* const> Boxes;   /* a leaf's boxes and the NULL behind them */
};

struct tRoadQuadTree {
    tRoadMapVector<tRoadBox> Boxes;  /* the lookup boxes; the nodes point into it */
    const tRoadQuadNode* Root = nullptr;
    double Rect[4] = {};             /* m, the rectangle Root was built over (x0 y0 x1 y1) */
    /* Where the nodes and the leaves' lists live: a few blocks instead of an allocation each. */
    tRoadBlockStore<tRoadQuadNode, 64, 4096> Nodes;
    tRoadBlockStore<const tRoadBox*, 256, 16384> Lists;
};

/* The leaf that holds p, or NULL outside the road's box or in a missing child. */
const tRoadQuadNode* roadQuadTreeFind(const tRoad* road, const double p[2]);

/* A warning (-2) "Junction %h - unconnected junction arm (object %h)" for every arm without a
 * link; 0. The road reader calls it after reading. */
int  roadCheckJuncArms(tRoad* road);

#endif
