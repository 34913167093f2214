/*
 * roadRouteConvert.h: routes of the older model (lists of links with a lateral course) rebuilt
 * as routes of the current model, whose driving path follows lane paths and junction
 * connection paths where the course keeps to lane centres, and user paths where it does not.
 *
 * Threads: runs once per road when its route model is switched (test-run start thread, while
 * the road is read).
 */
#ifndef KS_ROAD_EVAL_ROADROUTECONVERT_H
#define KS_ROAD_EVAL_ROADROUTECONVERT_H

#include "road/core/roadInt.h"
#include "road/eval/roadLegacyRoute.h"

/* Converts every route of the older model (each keeps its object id and name; one that cannot
 * be converted is dropped with a warning), empties the older route list and returns the result
 * of RoadBuilderFinish. Each route ends with one stored report; the messages of the conversion
 * itself are not stored. */
int roadRouteConvertAll(tRoad* road);

/* A connection path from startPathId to endPathId, appended to nothing: on the link when both
 * paths lie on that link (offsets below 0 take min(50, a quarter of the path's extent)), else on
 * the junction at the end of `elem`. Its object id, or -1 with an error. */
int roadRouteConvAddConPath(tRoad* road, const tRoadLegacyRouteElem* elem, tRoadLink* link,
                            int startPathId, int endPathId, double startOffset,
                            double endOffset);

/* The loop of a converted route no longer matches the old one: only one of them has a loop, or
 * their starts or lengths differ by more than 2 m per link element of the old route. */
bool roadRouteConvLoopDiffers(int nOldElems, bool oldLoop, double oldS, double oldLength,
                              bool newLoop, double newS, double newLength);

#endif
