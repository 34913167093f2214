/*
 * roadLinkEdit.h: editing a network without anything losing its place on the ground: moving
 * the content of one link onto another (merging two links, splitting one), splitting a link at
 * an s, and joining two road objects (RoadConnect, in Road.h).
 *
 * Content is carried through the objects' text records, so the names of NamedValues stay with
 * their values. Positions are converted so that every object keeps its place in the plane.
 *
 * Threads: everything here runs while a road is built or edited (test-run start thread or an
 * editing client) with exclusive use of the handle; nothing is read by the main thread meanwhile.
 */
#ifndef KS_ROAD_GEOMETRY_ROADLINKEDIT_H
#define KS_ROAD_GEOMETRY_ROADLINKEDIT_H

#include "road/core/roadUpd.h"
#include "road/geometry/roadLink.h"

enum { ROAD_TRANSFER_SPLIT = 1, ROAD_TRANSFER_MERGE = 2 };

/* Moves the content of link src onto link dst. Merge (kind 2): everything of src goes behind
 * dst's end, a point at s on src lands at s + joinS on dst (firstLen: dst's length before its
 * connection segment, secondLen: src's length). Split (kind 1): everything of src at or behind
 * joinS goes to dst (which starts there), a point at s lands at s - joinS; src keeps what lies
 * before and is left consistent up to joinS (the caller cuts it there). start: src's start point
 * (merge) or dst's start point (split). The caller marks src with dst first.
 * 0, or -1 when the segments, lane sections, lateral offset or a profile cannot be copied; then
 * src is as it was (its own edits are made only once all copies succeeded). */
int roadLinkContentTransfer(tRoad* road, int srcLinkId, int dstLinkId, double firstLen,
                            double secondLen, const double start[2], double joinS, int kind);

/* Splits a link at s: the new link's object id, or -1 (reported). */
int roadLinkSplit(tRoad* road, int linkObjId, double s);

#endif
