/*
 * Makes the demo project's road: one link of Straight 200 m, a left turn of radius 100 m over
 * 90 degrees and Straight 300 m, from (0, 0) heading east, flat at height 0, one 3.5 m lane a
 * side (right-hand traffic), and the route "Route" along the right lane.
 *
 * Usage: road_make_demo_road <file>   (examples/demo/Data/Road/DemoRoad)
 */
#include "road/tools/roadToolUtil.h"

#include <cstdio>

namespace {

int fail(tRoad* road, const char* what)
{
    return roadToolFail("make_demo_road", road, what);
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
    const int link = roadToolAddLink(road, 300, 400, 90, &refLine);
    if (link < 0)
        return fail(road, "cannot add the link");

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
    return roadToolRouteAndWrite("make_demo_road", road, link, argv[1]);
}
