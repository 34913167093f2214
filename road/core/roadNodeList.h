/*
 * roadNodeList.h: sorted lists of node records along s, and the lists of objects placed along a
 * reference line with the x/y index beside them.
 *
 * A node list is an array of pointers to records of one kind, sorted by s; every node knows the
 * s of the next node and the length up to it. With an owner the nodes are registry objects
 * (children of the owner) and are registered with the update scheduler. Nodes within 1e-9 of
 * each other are one node: inserting at such an s replaces the node.
 *
 * Threads: lists are written only while a road is built (test-run start thread); the main
 * thread only reads them (roadNodeListFind, roadNodeListGet, roadNodeListEvalPoly,
 * roadObjListFind) meanwhile.
 */
#ifndef KS_ROAD_CORE_ROADNODELIST_H
#define KS_ROAD_CORE_ROADNODELIST_H

#include "road/core/roadInt.h"

/* The head every node record begins with. */
struct tRoadNodeHead {
    int32_t Id;       /* registry id, -1 none */
    double  s;
    double  sNext;    /* s of the next node; the last node's own s */
    double  ds;       /* sNext - s */
};

enum tRoadNodeKind {
    NK_Node1D = 5, NK_RefLinePoint = 6, NK_Node2D = 7, NK_UserPathNode = 8, NK_Buffers = 9,
};

enum { ROAD_NODE_AUTO_REF = -2, ROAD_NODE_AUTO_EXISTS = -999 };

/* Node of a profile, a width or an offset (kind 5). */
struct tRoadNode1D {
    tRoadNodeHead Head;
    int32_t sRefKind;
    double  sOffset;
    double  Value;      /* -999: not set */
    double  Slope;      /* -999: not set */
    double  a, b, c, d;
    int32_t Interp;
    int32_t RefObj;     /* -1 the owner, -2 an automatic node */
};

/* Point of a point-list segment (kind 7). */
struct tRoadNode2D {
    tRoadNodeHead Head;
    double x, y;
    double Position;    /* negative: not given */
};

/* Node of a user path (kind 8). */
struct tRoadUserPathNode {
    tRoadNodeHead Head;
    int32_t sRefKind;
    double  sOffset;
    double  t;
    double  Slope;
    double  a, b, c, d;
    int32_t Interp;
    int32_t RefObj;
};

/* Node that owns two buffers (kind 9): the border record of a lane section, read by the lanes
 * as tRoadLaneBorderRec (road/geometry/roadLane.h), which has this size and begins with the head
 * and the two buffers. Buf[k] holds Counts[k] items of ROAD_NODE_BUF_ITEM bytes, a block of the
 * road's store (roadNodeBufAlloc). Freeing or overwriting the node releases both buffers. */
struct tRoadNodeBuffers {
    tRoadNodeHead Head;
    void*   Buf[2];
    double  Values[6][4];   /* copied with the node */
    int32_t Counts[2];
};
enum : size_t { ROAD_NODE_BUF_ITEM = 8 * sizeof(double) };

struct tRoadNodeList {
    int32_t Count;
    int32_t Capacity;        /* also the first capacity (2 when 0 or less) */
    int32_t Kind;            /* tRoadNodeKind, 1..9 */
    int32_t OwnerId;         /* -1: nodes are not registry objects */
    tRoadNodeHead** Items;
};

int   roadNodeSize(int kind);   /* bytes of a kind's record, -1 outside 1..9 */
/* A node record's block comes from the road's store (roadStore.h; the allocator's for a NULL
 * road) and goes back there: code that makes or drops a list's records by hand uses these, with
 * the road the list is used with. The block of a record (cleared when `zero`), or NULL. */
void* roadNodeAlloc(tRoad* road, int kind, bool zero);
/* Gives a record's block back; its object and buffers are the caller's. */
void  roadNodeRelease(tRoad* road, int kind, void* node);
/* A list's pointer array, of `capacity` slots (its Capacity), comes from the store in the same
 * way: cleared, or NULL. */
tRoadNodeHead** roadNodeItemsAlloc(tRoad* road, int capacity);
void  roadNodeItemsRelease(tRoad* road, tRoadNodeHead** items, int capacity);
/* A kind-9 node's buffer of `count` items, cleared, from the store in the same way; NULL for a
 * count of 0 or less or without memory. A node's buffers go back with the node; one that never
 * joined a node goes back by roadNodeBufRelease with the same count. */
void* roadNodeBufAlloc(tRoad* road, int count);
void  roadNodeBufRelease(tRoad* road, void* buf, int count);
int   roadNodeListInsert(tRoad* road, tRoadNodeList* list, double s, const void* record,
                         int wantedId);
void  roadNodeListSetAt(tRoad* road, tRoadNodeList* list, int objectType, const void* record,
                        int recordSize, int index, int wantedId);
int   roadNodeListFind(const tRoadNodeList* list, double s, int hint, int* direction);
/* roadNodeListFind without a hint, for walks along s: the same piece, found from *last (the
 * piece of the walk's previous s, -1 none) where s lies in it or in the next; *last is set. */
int   roadNodeListFindAlong(const tRoadNodeList* list, double s, int* last);
/* The node at index, NULL outside the list; inline, since the walks along a list call it per
 * node. */
inline void* roadNodeListGet(const tRoadNodeList* list, int index)
{
    if (list == nullptr || index < 0 || index >= list->Count)
        return nullptr;
    return list->Items[index];
}
int   roadNodeListIndexOf(const tRoad* road, const tRoadNodeList* list, const void* node);
int   roadNodeListDelIdx(tRoad* road, tRoadNodeList* list, int index);
int   roadNodeListDel(tRoad* road, tRoadNodeList* list, const void* node);
void  roadNodeListDelRange(tRoad* road, tRoadNodeList* list, int first, int last);
void  roadNodeListClear(tRoad* road, tRoadNodeList* list);
void  roadNodeListResort(tRoad* road, tRoadNodeList* list);
int   roadNodeListMerge(tRoad* road, tRoadNodeList* list, const tRoadNodeList* other);

/* ---------------- Values of 1D nodes (RoadNodeValues.cpp) ---------------- */

/* Interpolation kind of the interval that starts at a node. */
enum tRoadNodeInterp { NI_Cubic = 0, NI_Linear = 1, NI_StepStart = 2, NI_StepEnd = 3, NI_Poly = 4 };

constexpr double ROAD_NODE_UNSET = -999.0;   /* a value or slope within 1e-9 of it is not set */

/* Value and slope of the piece that holds s (either output may be NULL); the node index, or -1.
 * No allocation: the road evaluation calls it per cycle. */
int  roadNodeListEvalPoly(const tRoadNodeList* list, double s, double* value, double* slope);
int  roadNodeListGetRange(tRoad* road, const tRoadNodeList* list, double* min, double* max);
/* Adds or refreshes the automatic start and end nodes and computes the pieces (kind 5). */
void roadNodeListComplete(tRoad* road, tRoadNodeList* list, int interp, double smoothing,
                          double s0, double value0, double slope0, int keepStart, double s1,
                          double value1, double slope1, int keepEnd);
/* Computes the pieces of a user path's nodes (kind 8): t along s. */
void roadNodeListFillUnset(tRoad* road, tRoadNodeList* list, double smoothing);
/* Places kind-5 nodes again after their parent's length became `length`. */
void roadNodeListRescale(tRoad* road, const tRoadObj* refLine, tRoadNodeList* list,
                         double length);
/* Turns a kind-5 list round for a parent of the given length whose direction was turned. */
void roadNodeListReverse(tRoad* road, tRoadNodeList* list, double length);
/* Keeps only the nodes where the values leave a straight corridor; 0, or -1 for a NULL list or
 * fewer than two nodes. The last node is always kept, so the list ends where it did. */
int  roadNodeListThin(tRoad* road, tRoadNodeList* list, double tolerance, int slopeMode);

/* ---------------- Spline fits as reference-line pieces (RoadPSplineNodes.cpp) ---------------- */

/* Fits n points, given relative to node startIdx of a kind-6 list, as a parametric spline
 * (roadPSplineNew's params, weights, type, mode, directions) and writes its intervals as pieces
 * from that node on (the first replaces it), each with the lateral bounds value0/value1, then a
 * closing piece along the end direction (normalised in the caller's array) with bounds 1e9 and
 * -1e9. A lateral offset (positive to the right) fits the curve through points moved across the
 * first fit, shifted to begin at the start node. 0, or -1 for n > 5,000,000 or a failing fit. */
int roadSplineToNodeList(tRoad* road, const double (*points)[2], const double* params,
                         const double* weights, int type, int mode, int n, int startIdx,
                         double value0, double value1, const double dir0[2], double dir1[2],
                         double offset, tRoadNodeList* list);

/* ---------------- Node operations (RoadNodeOps.cpp) ---------------- */

/* RoadAddNode1D / RoadAddNode2D with an automatic index and id (the road readers). */
int  roadAddNode1DAuto(tRoad* road, int parentId, const tRoadNode1DParam* param);
int  roadAddNode2DAuto(tRoad* road, int parentId, const tRoadNode2DParam* param);
/* Reference-line s and t of a user path node from its reference object (reference line, lane
 * or link); 0, or -1 when it cannot be placed. */
int  roadUserPathNodeGetST(tRoad* road, const tRoadUserPathNode* node, double* s, double* t);
/* Places a user path's nodes at their reference-line s again (t into the constant a); nodes
 * that cannot be placed are dropped with their objects. 0, or -4 without memory. */
int  roadUserPathNodesToST(tRoad* road, tRoadNodeList* list);
/* Turns a point list round for a segment whose direction was turned: the points in reverse
 * order at keys 0..n-1 with positions mirrored about the last position, plus the segment's new
 * start point when it differs from the old last point (or the list held one point). */
void roadPointListReverse(tRoad* road, tRoadNodeList* list, const double start[2]);
/* Update-table entries of nodes: they have no update of their own (virtual), and a change passes
 * on to their owner's main update. */
int  roadNodeOpUpdate(tRoad* road, tRoadObj* entry, int phase);
void roadNodeSuccessors(tRoad* road, const tRoadObj* x, int phase,
                        void (*visit)(void* ctx, int id, int phase), void* ctx);

/* ---------------- Object lists of a reference line ---------------- */

/* Placement state every record in an object list begins with. */
struct tRoadObjPlace {
    double  Pos[3];      /* x, y, z of the start point */
    double  sRange[2];   /* resolved start and end s on the reference line */
    int32_t ObjId;
};

enum tRoadObjListKind {
    OLK_Bump, OLK_Marker, OLK_Mount, OLK_TrfSign, OLK_TrfLight, OLK_TrfBarrier, OLK_RoadMarking,
    OLK_TreeStrip, OLK_Geometry, OLK_GuidePost, OLK_RoadPainting, OLK_SignPlate, OLK_Bridge,
    OLK_Tunnel, OLK_RoadSurface, OLK_N,
};

struct tRoadObjList {
    int32_t Count;
    int32_t Capacity;
    tRoadObjPlace** Items;   /* sorted by sRange[0] */
};

/* One interval of roadObjListCover: the objects overlapping [s0, s1]. */
struct tRoadCoverObj {
    tRoadObjPlace* Obj;
    int Flags;           /* 1 begins here, 2 ended before the interval's end */
};
struct tRoadCover {
    double s0, s1;
    int nObjs;
    int nObjSlots;
    tRoadCoverObj* Objs;   /* owned; roadFreeEntryArray frees it */
};

/* A list's slots are a block of the road's store (the allocator's for a NULL road): insert, sort
 * and free a list with the road it is used with. */
int  roadObjListInsert(tRoad* road, tRoadObjList* list, tRoadObjPlace* record);
void roadObjListRemove(tRoadObjList* list, const tRoadObjPlace* record);
void roadObjListRemoveIdx(tRoadObjList* list, int index);
void roadObjListSort(tRoad* road, tRoadObjList* list);
int  roadObjListFind(const tRoadObjList* list, double s);
void roadObjListFree(tRoad* road, tRoadObjList* list);
tRoadCover* roadObjListCover(tRoad* road, const tRoadObjList* list, double sEnd, int* count);

/* Records of an x/y index begin with their x and y. */
struct tRoadXYIndex {
    int32_t Count;
    int32_t Capacity;
    double** ByX;
    double** ByY;
};

int  roadXYIndexInsert(tRoadXYIndex* index, const double key[2], double* record);
int  roadXYIndexFind(const tRoadXYIndex* index, const double key[2], int axis);
void roadXYIndexFree(tRoadXYIndex* index);

/* A selection of traffic signs for area queries: the signs of all links, optionally only the
 * listed sign type numbers. */
struct tRoadTrfSignSel {
    tRoad* Road;
    int    nTypes;       /* 0: every sign */
    const int* Types;
    tRoadXYIndex Index;
};
int roadTrfSignListFill(tRoadTrfSignSel* sel);

/* Frees the buffer each of the n entries owns in its last member, then the array. */
void roadFreeEntryArray(tRoadCover* array, int n);

#endif
