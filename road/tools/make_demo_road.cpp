/*
 * Makes the demo project's road: one link of Straight 200 m, a left turn of radius 100 m over
 * 90 degrees and Straight 300 m, from (0, 0) heading east, flat at height 0, one 3.5 m lane a
 * side (right-hand traffic), the automatic road markings (a dashed centre line), a speed sign
 * ("SpeedLimit", "50") on a pole at s 100 m, t -4.5 m (1 m beyond the right edge) facing the
 * traffic along the route, and the route "Route" along the right lane. The road carries a
 * geographic reference for the navigation sensor: flat earth, the origin of Fr0 at 48.78 N,
 * 9.18 E, 250 m. A pylon gate stands on the right lane: a pylon marker at s 20 m on the lane's
 * centre (t -1.75 m), its two pylons 2.0 m apart.
 *
 * Usage: road_make_demo_road <file>   (examples/demo/Data/Road/DemoRoad)
 */
#include "road/geometry/roadComplete.h"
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
    const tRoadToolSeg segs[] = {
        {ST_Straight, 200, 0}, {ST_TurnLeft, 100, 90}, {ST_Straight, 300, 0}};
    if (const char* what = roadToolBuildLink(road, link, refLine, segs))
        return fail(road, what);
    roadCompleteRoadMarkings(road);

    const double localRef[3] = {0, 0, 0};
    const double geoRef[3] = {48.78, 9.18, 250};   /* deg, deg, m */
    if (RoadSetGCS(road, 0, localRef, geoRef) < 0)
        return fail(road, "cannot set the geographic reference");

    tRoadMountParam mp = {};
    mp.s = 100;
    mp.t = -4.5;
    mp.height = 3;
    mp.kind = 1;
    const int pole = RoadAddSensorObject(road, refLine, OT_Mount, &mp, -1);
    tRoadTrfSignParam sign = {};
    sign.type = const_cast<char*>("SpeedLimit");
    sign.value = const_cast<char*>("50");
    sign.width = sign.height = 0.6;
    sign.slotHeight = 2;
    sign.direction = 1;   /* the face turned against the pole's frame: toward the oncoming route traffic */
    if (pole < 0 || RoadAddSensorObject(road, pole, OT_TrfSign, &sign, -1) < 0)
        return fail(road, "cannot add the speed sign");
    tRoadMarkerParam gate = {};
    gate.DrvPylon = {20, -1.75, 0, 0, 1, 2.0, nullptr};
    if (RoadAddMarkerAuto(road, link, OT_MarkerDrvPylon, &gate) < 0)
        return fail(road, "cannot add the pylon gate");
    return roadToolRouteAndWrite("make_demo_road", road, link, argv[1]);
}
