/*
 * roadLinkConnect.h: connecting link ends to junction arms and disconnecting them, and the
 * questions asked about connections (which link an arm holds, which links can be reached
 * through the junction at a link end, whether a point lies ahead of another).
 *
 * An arm holds at most one link end, a link end names at most one arm, and the two always name
 * each other: every operation here writes both sides or neither.
 *
 * Threads: connect and disconnect run while a road is built or edited (test-run start thread);
 * the queries only read.
 */
#ifndef KS_ROAD_GEOMETRY_ROADLINKCONNECT_H
#define KS_ROAD_GEOMETRY_ROADLINKCONNECT_H

#include "road/geometry/roadLink.h"

struct tRoadJunction;

/* The geometric connection of a link end (node 0 or 1) to the arm armIdx of a junction: the
 * object id of the segment that now forms the connected end (0 when a junction of kind 10 or
 * 20 accepted the end where it lies), -1 when refused (message given; nothing changed). */
int  roadLinkConnectArm(tRoad* road, tRoadLink* link, int node, tRoadJunction* junction,
                        int armIdx);
/* RoadConnectLinkToJunctionArm without the object checks and their messages. */
int  roadLinkReconnectArm(tRoad* road, int armObjId, int linkObjId, int node, int options);
/* 0 when the end lies on the straight through the junction point orthogonal to the arm (its
 * offset along that straight is recorded as the end's lateral offset), else -1. */
int  roadLinkEndOnArmOrtho(tRoad* road, double jx, double jy, double armAngleDeg,
                           tRoadLink* link, tRoadLinkEnd* end, int node);
/* For a new link: records the offsets of its ends that name arms of kind 10 or 20 junctions
 * and lie on their orthogonal straights; changes nothing otherwise. */
void roadLinkCheckArmOrtho(tRoad* road, tRoadLink* link);
/* A one-point point-list segment to target, arriving in direction dir, before the segment
 * beforeSegId (-1: appended), marked as a junction connection; its id or -1. */
int  roadRefLineAddConnectSeg(tRoad* road, int refLineId, int beforeSegId,
                              const double target[2], const double dir[2]);
/* Keeps the link's content where it was after a segment of length len was put before its
 * first segment (node 0) or after its last (node 1). */
void roadLinkShiftForNewSeg(tRoad* road, int linkObjId, int node, double len);
/* Its last step (RoadLinkShiftObjs.cpp): the objects of the link's reference line measured
 * from the grown end move along by len, so that they stay where they were on the ground. */
void roadLinkShiftObjsForEnd(tRoad* road, tRoadLink* link, int node, double len);
/* One object of it, measured on refObjId (-1 none): its s values measured from the end `node`
 * grow by len when refObjId is the link, its reference line, the lane section at that end
 * (endLsId) or one of its lanes; 1 when it moved (it is marked for update), else 0. */
int  roadObjShiftForEnd(tRoad* road, double len, int linkObjId, int node, int refLineId,
                        int endLsId, int refObjId, tRoadObj* obj);

/* 1 when p1 lies ahead of p0 in direction d (x and y only; 10 m or more apart, or the cosine
 * of the angle to d at least 0.7), 0 when the points are within 0.015 m, else -1; distance
 * and cosine on request (NULL: not wanted). */
int  roadCheckPointAhead(const double p0[2], const double p1[2], const double d[2],
                         double* distance, double* cosine);

#endif
