/*
 * roadComplete.h: road completion (RoadComplete in road/Road.h): junctions at link ends that
 * meet, junction heights into the links' elevation profiles, classification of three- and
 * four-arm junctions into split (10) and fork (20) junctions; bridges where links cross at
 * different heights and automatic road markings of links and junctions.
 *
 * Threads: completion edits the road like a user; it runs in the thread that builds the road
 * and no other thread may read the road meanwhile.
 */
#ifndef KS_ROAD_GEOMETRY_ROADCOMPLETE_H
#define KS_ROAD_GEOMETRY_ROADCOMPLETE_H

#include "road/core/roadInt.h"

struct tRoadJunction;
struct tRoadJunctionArm;
struct tRoadRefLine;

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
