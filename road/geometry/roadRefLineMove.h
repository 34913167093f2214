/*
 * roadRefLineMove.h: moving the start of a reference line, shifting what lies along it, and
 * turning a reference line round.
 *
 * Everything on a link is placed by s: lane sections by their start, profile nodes and the
 * objects of the line's object lists by s values measured from the start or from the end. When
 * the start moves (the first segment is deleted or a new one is put in front), the values
 * measured from the start are shifted by the same length so that everything stays where it was
 * on the ground. Objects reach their placement fields through the SPlace operation of their type
 * (roadObjOps.h); a type without it is left alone.
 *
 * Threads: all of this runs while a road is built or edited (test-run start thread); the main
 * thread does not read a road meanwhile.
 */
#ifndef KS_ROAD_GEOMETRY_ROADREFLINEMOVE_H
#define KS_ROAD_GEOMETRY_ROADREFLINEMOVE_H

#include "road/geometry/roadLink.h"

/* Moves the start over the first segment: direction 0 forward to its end (it is about to be
 * deleted), 1 backward over a segment just put in front (which is stored in its forward form).
 * 0; -1 when the segment's end or, backward, its length cannot be had (nothing is changed). */
int  roadRefLineMoveStart(tRoad* road, tRoadRefLine* rl, int direction);
/* Shifts by x the s values measured from the start (side 0) or from the end (side 1) of the
 * objects in the shifted lists (all but traffic signs, traffic lights and road surfaces). */
void roadRefLineShiftObjects(tRoad* road, tRoadLink* link, tRoadRefObjLists* lists, double x,
                             int side);
/* One object: objects measured on a lane section after the link's first (or on a lane of one)
 * take only the part of x that pushes that section below 0. Marks the object when it shifts. */
void roadRefObjShiftS(tRoad* road, int objId, double x, tRoadLink* link, int dependsOn,
                      tRoadObjPlace* obj, int side);
/* Turns the line round (ends, directions, segment chain and kinds) and runs the builder update
 * up to the phase that rebuilds it; the update's result. */
int  roadRefLineReverse(tRoad* road, tRoadRefLine* rl);
/* Deletes the road markings, traffic barriers and bumps measured on a lane that is deleted. */
int  roadRefLineDelLaneObjects(tRoad* road, tRoadRefLine* rl, int laneId);
/* After a lane section was split at link s `split` (the new section `length` long): markings
 * and barriers of the old lane behind the split move to the new lane, those across it end at
 * the old section's end and continue as a copy on the new lane. */
int  roadRefLineSplitLaneObjects(tRoad* road, tRoadRefLine* rl, double split, double length,
                                 int oldLaneId, int newLaneId);

#endif
