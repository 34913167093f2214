/*
 * Makes the demo project's road: one link of Straight 200 m, a left turn of radius 100 m over
 * 90 degrees and Straight 300 m, from (0, 0) heading east, flat at height 0, one 3.5 m lane a
 * side (right-hand traffic), and the route "Route" along the right lane.
 *
 * Usage: road_make_demo_road <file>   (examples/demo/Data/Road/DemoRoad)
 */
#include "road/Road.h"
#include "road/core/roadInt.h"
#include "road/core/roadUpd.h"
#include "road/files/roadFiles.h"
#include "road/geometry/roadLink.h"

#include <cstdio>
#include <cstdlib>

namespace {

int fail(tRoad* road, const char* what)
{
    fprintf(stderr, "make_demo_road: %s\n", what);
    RoadDelete(road);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <road file>\n", argv[0]);
        return 2;
    }
    tRoad* road = RoadNew();
    RoadSetDrivingSide(road, -1);

    tRoadLinkParam lp = {};
    lp.Node1[0] = 300;
    lp.Node1[1] = 400;
    lp.Heading0 = 0;
    lp.Heading1 = 90;
    lp.Friction = 1;
    lp.Junc0 = lp.Junc1 = lp.Arm0 = lp.Arm1 = -1;
    lp.SpeedType = 7;
    const int link = RoadAddLink(road, &lp);
    if (link < 0)
        return fail(road, "cannot add the link");
    const int refLine = static_cast<tRoadLink*>(roadObjEntry(road, link)->Record)->RefLine.ObjId;

    /* Straight: length; turn: radius and angle in degrees. */
    const double segs[3][3] = {
        {ST_Straight, 200, 0}, {ST_TurnLeft, 100, 90}, {ST_Straight, 300, 0}};
    for (const auto& s : segs) {
        tRoadSegmentParam sp = {};
        sp.Kind = static_cast<int32_t>(s[0]);
        sp.P[0] = s[1];
        sp.P[1] = s[2];
        if (RoadAddSegment(road, refLine, &sp, -1, -1, -1) < 0)
            return fail(road, "cannot add a segment");
    }
    /* A new section gets one lane of 3.5 m a side, each with its lane path. */
    const tRoadLaneSectionParam ls = {0};
    if (RoadAddLaneSection(road, link, &ls) < 0)
        return fail(road, "cannot add the lane section");
    if (RoadBuilderUpdate(road, MAX_PHASES) < 0)
        return fail(road, "the road does not build");

    int* paths = nullptr;
    const int n = RoadGetPathObjIds(road, link, 1, &paths);
    int rightLane = -1;
    for (int i = 0; i < n; ++i) {
        if (RoadGetPathDir(road, paths[i]) == 1)
            rightLane = paths[i];
    }
    free(paths);
    if (rightLane < 0)
        return fail(road, "no lane path along the link");

    const int route = RoadAddRoute(road);
    const int drv = route >= 0 ? RoadRouteAddDrvPath(road, route, -1) : -1;
    if (drv < 0 || RoadRouteSetName(road, route, "Route") != 0 ||
        RoadAddPathToDrvPath(road, drv, rightLane) != 0 || RoadRouteUpdate(road, route) != 0)
        return fail(road, "cannot make the route");
    if (RoadBuilderFinish(road) < 0)
        return fail(road, "the road does not finish");
    printf("route length %.4f m\n", RoadRouteGetLength(road, route));

    if (RoadWriteFile(road, argv[1], nullptr) != 0)
        return fail(road, "cannot write the file");
    RoadDelete(road);
    return 0;
}
