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

#include "road/core/roadInt.h"

#include <memory>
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
    double s0, s1;       /* m, s of the link, line or marking */
    tRoadLink* Link;     /* kind 2 */
    const tRoadRefLine* RefLine;   /* kind 3 */
    int    PatchNo;      /* kind 1: 0 the central patch, arm index + 1 an arm's */
    const tRoadPatch* Patch;
    tRoadJunction* Junction;
};

/* A node of the lookup tree: inner (kind 1: split point, children in the order x not above /
 * above the split, then y) or leaf (kind 2: the boxes, NULL-terminated). */
struct tRoadQuadNode {
    int    Kind;
    double Split[2];
    std::unique_ptr<tRoadQuadNode> Child[4];
    std::vector<const tRoadBox*> Boxes;
};

struct tRoadQuadTree {
    std::vector<tRoadBox> Boxes;     /* the lookup boxes; the nodes point into it */
    std::unique_ptr<tRoadQuadNode> Root;
    double Rect[4] = {};             /* m, the rectangle Root was built over (x0 y0 x1 y1) */
};

/* The leaf that holds p, or NULL outside the road's box or in a missing child. */
const tRoadQuadNode* roadQuadTreeFind(const tRoad* road, const double p[2]);

/* A warning (-2) "Junction %h - unconnected junction arm (object %h)" for every arm without a
 * link; 0. The road reader calls it after reading. */
int  roadCheckJuncArms(tRoad* road);

#endif
