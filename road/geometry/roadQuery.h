/*
 * roadQuery.h: the object queries (RoadQuery.cpp; the public ones are in road/Road.h) and the
 * object lists of a reference line as the queries and the scheduler walk them.
 *
 * Threads: nothing here writes the road; the queries run on the thread that owns the road at
 * the time (the builder while it builds, the main thread on a finished road).
 */
#ifndef KS_ROAD_GEOMETRY_ROADQUERY_H
#define KS_ROAD_GEOMETRY_ROADQUERY_H

#include "road/core/roadInt.h"
#include "road/core/roadNodeList.h"

/* The object list of a kind 0..14 of the reference line whose entry is given, without making
 * the list table; NULL for another type or a line without lists. Any other kind gives the start
 * of the table (kind 0): callers pass -1 to walk all 15 lists from there. */
tRoadObjList* roadRefLineFindObjList(const tRoadObj* entry, int kind);

/* The id an element of an object list of kind `kind` is attached to: its parent for markers,
 * tree strips, guide posts, bridges and tunnels; for signs and lights the mount they hang on,
 * else the parent; for the rest what it depends on, else the parent. -1 without object id. */
int roadObjListAttachId(tRoad* road, int kind, const tRoadObjPlace* element);

#endif
