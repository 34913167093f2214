/*
 * Makes the demo project's learning area: a flat test area of one straight link of 20 km from
 * (0, 0) heading east at height 0, with one lane of 1500 m a side (right-hand traffic): room for
 * the driver's learning run with its full-throttle run, full braking and open-loop circles; the
 * route "Route" runs along the right lane.
 *
 * Usage: road_make_learnarea_road <file>   (examples/demo/Data/Road/LearnArea)
 */
#include "road/tools/roadToolUtil.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr double LENGTH = 20000;   /* m */
constexpr double LANE_WIDTH = 1500; /* m */

int fail(tRoad* road, const char* what)
{
    return roadToolFail("make_learnarea_road", road, what);
}

/* Widens every lane of the side to the area's width. */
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

    int refLine = -1;
    const int link = roadToolAddLink(road, LENGTH, 0, 0, &refLine);
    if (link < 0)
        return fail(road, "cannot add the link");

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
    return roadToolRouteAndWrite("make_learnarea_road", road, link, argv[1]);
}
