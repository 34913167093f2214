/*
 * roadComplete.h: road completion (RoadComplete in road/Road.h): junctions at link ends that
 * meet, junction heights into the links' elevation profiles, classification of three- and
 * four-arm junctions into split (10) and fork (20) junctions, border lanes, the lanes of the
 * links at split and fork junctions, the lateral offsets that centre the driving lanes and
 * make the road edges at those junctions meet, bridges where links cross at different heights
 * and automatic road markings of links and junctions.
 *
 * Threads: completion edits the road like a user; it runs in the thread that builds the road
 * and no other thread may read the road meanwhile.
 */
#ifndef KS_ROAD_GEOMETRY_ROADCOMPLETE_H
#define KS_ROAD_GEOMETRY_ROADCOMPLETE_H

#include "road/core/roadInt.h"

struct tRoadJunction;
struct tRoadJunctionArm;
struct tRoadLaneSection;
struct tRoadRefLine;
struct tRoadLinkEnd;

/* The end of a link at a junction arm: its lane section there (first at node 0, last at node
 * 1) and its two sides. Side A is the one whose lanes run away from the junction with traffic
 * keeping right (1 at node 0, 0 at node 1), side B the other. Link NULL: the arm holds no link
 * end. */
struct tRoadCompleteEnd {
    tRoadLink*        Link;
    tRoadLaneSection* Sec;
    int               AtEnd;    /* 1: the end is node 1 */
    int               SideA;
    int               SideB;
};

/* Makes a junction at the unconnected end (0 or 1) of `link` when other unconnected link ends
 * lie there (less than 0.25 m in x and y, 50 m in z; at most 8 ends); nothing otherwise. */
void roadCompleteLinkEndJunction(tRoad* road, tRoadLink* link, int end);

/* Of arms y and z, the better partner of arm x in a main-arm pair: the one whose link has the
 * road speed type of x's link when exactly one has it, else the one whose lane count at the
 * junction is closer to x's (z only when strictly closer). */
tRoadJunctionArm* roadJunctionPickMainArm(tRoad* road, tRoadJunctionArm* x, tRoadJunctionArm* y,
                                          tRoadJunctionArm* z);

/* The steps of RoadComplete on their own (each ends with a builder update). */
void roadCompleteLinkEndJunctions(tRoad* road);
void roadCompleteJunctionHeights(tRoad* road);
void roadCompleteJunctionKinds(tRoad* road);
void roadCompleteBorderLanes(tRoad* road);
void roadCompleteJunctionLanes(tRoad* road);
void roadCompleteLateralOffsets(tRoad* road);
void roadCompleteArmOffsets(tRoad* road);

/* The junction-end record of an arm (empty when no link end is connected to it). */
tRoadCompleteEnd roadCompleteArmEnd(tRoad* road, const tRoadJunctionArm* arm);
/* Fork junction: the branch's lanes of one side become the first lanes of the trunk's side
 * (flag 1: the trunk's side A, 0: side B), narrowing to 0 away from the junction; the branch's
 * other side sets the junction-end widths of the trunk lanes that follow. */
void roadCompleteForkLanes(tRoad* road, int flag, const tRoadCompleteEnd& T,
                           const tRoadCompleteEnd& B);
/* Split junction: rebuilds one side of the trunk T (flag 1: side A, 0: side B) lane by lane
 * from the lanes of the main arm N and the neighbour O (Link NULL: none) at the junction. */
void roadCompleteSplitLanes(tRoad* road, int flag, const tRoadCompleteEnd& T,
                            const tRoadCompleteEnd& N, const tRoadCompleteEnd& O);
/* The lateral offset at a link end (end record of `link`, current offset v) that puts the road
 * edge of a branch of a split junction on the edge of its neighbour arm's link; v when there is
 * nothing to meet. */
double roadLatOffsetAlignBranch(tRoad* road, const tRoadLink* link, const tRoadLinkEnd* end,
                                double v);
/* The same for a main arm of a fork junction: its inner road edge onto the reference line. */
double roadLatOffsetAlignFork(tRoad* road, const tRoadLink* link, const tRoadLinkEnd* end,
                              double v);
void roadCompleteBridges(tRoad* road);
void roadCompleteRoadMarkings(tRoad* road);

/* ---------------- Bridges (RoadCompleteBridges.cpp) ---------------- */

/* Links a and b (possibly the same) cross at s sa on a and sb on b, along the polyline segment
 * directions da and db (not unit). Where the surfaces there are at least 0.5 m apart in height,
 * the upper link gets a bridge over the lower road, unless it already carries one over the same
 * s range at the same height. */
void roadCompleteBridge(tRoad* road, tRoadLink* a, tRoadLink* b, const double da[2],
                        const double db[2], double sa, double sb);

/* ---------------- Road markings (RoadAutoMarking.cpp) ---------------- */

/* Adds a junction reference line from p0 to p1 (absolute points, headings h0 and h1 not
 * necessarily unit) with one road marking along it: line kind 1 solid or 2 dashed, lateral
 * offset t, width, dash and gap (m); a dashed line is centred by equal end offsets. */
void roadAutoMarkingLine(tRoad* road, int juncObjId, const double p0[3], const double h0[2],
                         const double p1[3], const double h1[2], int kind, double t,
                         double width, double dash, double gap);
/* Deletes the automatic markings among a junction's reference lines (nRefLines slots, NULL
 * slots allowed): of each line holding exactly one marking, that marking unless it is placed
 * from the line's end, and the line once it holds nothing. */
void roadJunctionDeleteAutoMarkings(tRoad* road, int nRefLines, tRoadRefLine** refLines);
/* Guide line along the junction's main road and, off urban roads, edge lines around its
 * corners. */
void roadJunctionAutoMarkings(tRoad* road, tRoadJunction* junction);
/* Point and heading on the inner border of the border lane at the edge of a link side (0 left,
 * 1 right) at st[0]; st[1] receives its t. The heading points backwards on the left. 0, or -1
 * when the side has no border lane there. */
int roadLinkEdgeLinePoint(const tRoadLink* link, int side, double st[2], double xyz[3],
                          double dir[2]);

#endif
