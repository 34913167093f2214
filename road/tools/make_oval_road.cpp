/*
 * Makes the demo project's oval: one link of Straight 200 m, a left turn of radius 50 m over 180
 * degrees, Straight 200 m and the same turn, from (0, 0) heading east back to its start, flat at
 * height 0, one 3.5 m lane a side (right-hand traffic), and the route "Route" along the right
 * lane: a closed loop of 725.15 m with turns of 51.75 m radius.
 *
 * Usage: road_make_oval_road <file>   (examples/demo/Data/Road/Oval)
 */
#include "road/tools/roadToolUtil.h"

#include <cstdio>

namespace {

int fail(tRoad* road, const char* what)
{
    return roadToolFail("make_oval_road", road, what);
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
    /* the link ends where it starts, heading east again */
    const int link = roadToolAddLink(road, 0, 0, 360, &refLine);
    if (link < 0)
        return fail(road, "cannot add the link");

    /* Straight: length; turn: radius and angle in degrees. */
    const tRoadToolSeg segs[] = {
        {ST_Straight, 200, 0}, {ST_TurnLeft, 50, 180}, {ST_Straight, 200, 0}, {ST_TurnLeft, 50, 180}};
    if (const char* what = roadToolBuildLink(road, link, refLine, segs))
        return fail(road, what);
    return roadToolRouteAndWrite("make_oval_road", road, link, argv[1]);
}
