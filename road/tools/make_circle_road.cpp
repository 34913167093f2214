/*
 * Makes the demo project's steady-state circle: one link that turns left with radius 98.25 m
 * through 360 degrees from (0, 0) heading east back to its start, flat at height 0, one 3.5 m
 * lane a side (right-hand traffic), and the route "Route" along the right lane, whose centre is a
 * circle of radius 100 m.
 *
 * Usage: road_make_circle_road <file>   (examples/demo/Data/Road/Circle100)
 */
#include "road/tools/roadToolUtil.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <road file>\n", argv[0]);
        return 2;
    }
    tRoad* road = RoadNew();
    RoadSetDrivingSide(road, -1);

    int refLine = -1;
    const int link = roadToolAddLink(road, 0, 0, 360, &refLine);
    if (link < 0)
        return roadToolFail("make_circle_road", road, "cannot add the link");

    const tRoadToolSeg turn[] = {{ST_TurnLeft, 98.25, 360}};
    if (const char* what = roadToolBuildLink(road, link, refLine, turn))
        return roadToolFail("make_circle_road", road, what);
    return roadToolRouteAndWrite("make_circle_road", road, link, argv[1]);
}
