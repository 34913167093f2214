/*
 * Makes the demo project's skid pad: a flat test area of one straight link of 600 m from (0, 0)
 * heading east at height 0, with one lane of 200 m a side (right-hand traffic), so that a car
 * circling at a few metres per second squared keeps its wheels on the road; the route "Route"
 * runs along the right lane.
 *
 * Usage: road_make_skidpad_road <file>   (examples/demo/Data/Road/SkidPad)
 */
#include "road/Road.h"
#include "road/core/roadInt.h"
#include "road/core/roadUpd.h"
#include "road/files/roadFiles.h"
#include "road/geometry/roadLink.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr double LENGTH = 600;     /* m */
constexpr double LANE_WIDTH = 200; /* m */

int fail(tRoad* road, const char* what)
{
    fprintf(stderr, "make_skidpad_road: %s\n", what);
    RoadDelete(road);
    return 1;
}

/* Widens every lane of the side to the skid pad's width. */
int widenLanes(tRoad* road, int section, int side)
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
        lp.Width[0] = lp.Width[1] = LANE_WIDTH;
        rc = RoadSetLane(road, lanes[i], &lp);
    }
    free(lanes);
    return rc;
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
    lp.Node1[0] = LENGTH;
    lp.Node1[1] = 0;
    lp.Heading0 = 0;
    lp.Heading1 = 0;
    lp.Friction = 1;
    lp.Junc0 = lp.Junc1 = lp.Arm0 = lp.Arm1 = -1;
    lp.SpeedType = 7;
    const int link = RoadAddLink(road, &lp);
    if (link < 0)
        return fail(road, "cannot add the link");
    const int refLine = static_cast<tRoadLink*>(roadObjEntry(road, link)->Record)->RefLine.ObjId;

    tRoadSegmentParam sp = {};
    sp.Kind = ST_Straight;
    sp.P[0] = LENGTH;
    if (RoadAddSegment(road, refLine, &sp, -1, -1, -1) < 0)
        return fail(road, "cannot add the segment");
    const tRoadLaneSectionParam ls = {0};
    const int section = RoadAddLaneSection(road, link, &ls);
    if (section < 0)
        return fail(road, "cannot add the lane section");
    if (widenLanes(road, section, 0) != 0 || widenLanes(road, section, 1) != 0)
        return fail(road, "cannot widen the lanes");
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
