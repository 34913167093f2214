/*
 * The common steps of the programs that make the project's road files: a flat link from the
 * origin heading east, and the route "Route" along its right lane, written to a file.
 */
#ifndef KS_ROAD_TOOLS_ROADTOOLUTIL_H
#define KS_ROAD_TOOLS_ROADTOOLUTIL_H

#include "road/Road.h"
#include "road/core/roadInt.h"
#include "road/core/roadUpd.h"
#include "road/files/roadFiles.h"
#include "road/geometry/roadLink.h"

#include <cstdio>
#include <cstdlib>

/* Says what failed, frees the road and gives the program's exit code. */
inline int roadToolFail(const char* tool, tRoad* road, const char* what)
{
    fprintf(stderr, "%s: %s\n", tool, what);
    RoadDelete(road);
    return 1;
}

/* A flat link from (0, 0) heading east to the end point and heading (degrees); its object id
 * and that of its reference line, or -1. */
inline int roadToolAddLink(tRoad* road, double x1, double y1, double heading1, int* refLine)
{
    tRoadLinkParam lp = {};
    lp.Node1[0] = x1;
    lp.Node1[1] = y1;
    lp.Heading0 = 0;
    lp.Heading1 = heading1;
    lp.Friction = 1;
    lp.Junc0 = lp.Junc1 = lp.Arm0 = lp.Arm1 = -1;
    lp.SpeedType = 7;
    const int link = RoadAddLink(road, &lp);
    if (link >= 0)
        *refLine = static_cast<tRoadLink*>(roadObjEntry(road, link)->Record)->RefLine.ObjId;
    return link;
}

/* Builds the road, adds the route "Route" along the right lane of the link, finishes the road
 * and writes it to path; the program's exit code (the road is freed either way). */
inline int roadToolRouteAndWrite(const char* tool, tRoad* road, int link, const char* path)
{
    if (RoadBuilderUpdate(road, MAX_PHASES) < 0)
        return roadToolFail(tool, road, "the road does not build");
    int* paths = nullptr;
    const int n = RoadGetPathObjIds(road, link, 1, &paths);
    int rightLane = -1;
    for (int i = 0; i < n; ++i) {
        if (RoadGetPathDir(road, paths[i]) == 1)
            rightLane = paths[i];
    }
    free(paths);
    if (rightLane < 0)
        return roadToolFail(tool, road, "no lane path along the link");

    const int route = RoadAddRoute(road);
    const int drv = route >= 0 ? RoadRouteAddDrvPath(road, route, -1) : -1;
    if (drv < 0 || RoadRouteSetName(road, route, "Route") != 0 ||
        RoadAddPathToDrvPath(road, drv, rightLane) != 0 || RoadRouteUpdate(road, route) != 0)
        return roadToolFail(tool, road, "cannot make the route");
    if (RoadBuilderFinish(road) < 0)
        return roadToolFail(tool, road, "the road does not finish");
    printf("route length %.4f m\n", RoadRouteGetLength(road, route));

    if (RoadWriteFile(road, path, nullptr) != 0)
        return roadToolFail(tool, road, "cannot write the file");
    RoadDelete(road);
    return 0;
}

#endif
