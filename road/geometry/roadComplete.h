/*
 * roadComplete.h: road completion (RoadComplete in road/Road.h): junctions at link ends that
 * meet, junction heights into the links' elevation profiles, classification of three- and
 * four-arm junctions into split (10) and fork (20) junctions.
 *
 * Threads: completion edits the road like a user; it runs in the thread that builds the road
 * and no other thread may read the road meanwhile.
 */
#ifndef KS_ROAD_GEOMETRY_ROADCOMPLETE_H
#define KS_ROAD_GEOMETRY_ROADCOMPLETE_H

#include "road/core/roadInt.h"

struct tRoadJunctionArm;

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

#endif
