/*
 * The common steps of the programs that make the project's road files: a flat link from the
 * origin heading east, and the route "Route" along its right lane, written to a file; the flat
 * test areas whole.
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
#include <span>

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

/* One segment of a link's reference line: ST_Straight with its length, or a turn with its radius
 * and angle (degrees). */
struct tRoadToolSeg {
    int    Kind;
    double P0, P1;
};

/* Gives the link its segments and one lane section (one lane of 3.5 m a side, each with its lane
 * path); NULL, or what failed. The section's id goes to *section when it is not NULL. */
inline const char* roadToolBuildLink(tRoad* road, int link, int refLine, std::span<const tRoadToolSeg> segs,
                                     int* section = nullptr)
{
    for (const tRoadToolSeg& g : segs) {
        tRoadSegmentParam sp = {};
        sp.Kind = g.Kind;
        sp.P[0] = g.P0;
        sp.P[1] = g.P1;
        if (RoadAddSegment(road, refLine, &sp, -1, -1, -1) < 0)
            return "cannot add a segment";
    }
    const tRoadLaneSectionParam ls = {0};
    const int id = RoadAddLaneSection(road, link, &ls);
    if (id < 0)
        return "cannot add the lane section";
    if (section)
        *section = id;
    return nullptr;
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

/* Widens every lane of the side to width; 0, or -1 when the side has no lane or one failed. */
inline int roadToolWidenLanes(tRoad* road, int section, int side, double width)
{
    int* lanes = nullptr;
    const int n = RoadGetLaneObjIds(road, section, side, &lanes);
    int rc = n > 0 ? 0 : -1;
    for (int i = 0; i < n && rc == 0; ++i) {
        tRoadLaneParam lp = {};
        int s = 0;
        if (RoadGetLane(road, lanes[i], &lp, &s) != 0) {
            rc = -1;
            break;
        }
        free(lp.Nodes);
        lp.Nodes = nullptr;
        lp.nNodes = 0;
        lp.Width[0] = lp.Width[1] = width;
        rc = RoadSetLane(road, lanes[i], &lp);
    }
    free(lanes);
    return rc;
}

/* A flat test area: one straight link of length from (0, 0) heading east, one lane of laneWidth
 * a side (right-hand traffic) and the route "Route" along the right lane, written to path; the
 * program's exit code. */
inline int roadToolFlatArea(const char* tool, double length, double laneWidth, const char* path)
{
    tRoad* road = RoadNew();
    RoadSetDrivingSide(road, -1);

    int refLine = -1;
    const int link = roadToolAddLink(road, length, 0, 0, &refLine);
    if (link < 0)
        return roadToolFail(tool, road, "cannot add the link");

    const tRoadToolSeg straight[] = {{ST_Straight, length, 0}};
    int section = -1;
    if (const char* what = roadToolBuildLink(road, link, refLine, straight, &section))
        return roadToolFail(tool, road, what);
    if (roadToolWidenLanes(road, section, 0, laneWidth) != 0 || roadToolWidenLanes(road, section, 1, laneWidth) != 0)
        return roadToolFail(tool, road, "cannot widen the lanes");
    return roadToolRouteAndWrite(tool, road, link, path);
}

#endif
