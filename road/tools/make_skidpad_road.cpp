/*
 * Makes the demo project's skid pad: a flat test area of one straight link of 600 m from (0, 0)
 * heading east at height 0, with one lane of 200 m a side (right-hand traffic), so that a car
 * circling at a few metres per second squared keeps its wheels on the road; the route "Route"
 * runs along the right lane.
 *
 * Usage: road_make_skidpad_road <file>   (examples/demo/Data/Road/SkidPad)
 */
#include "road/tools/roadToolUtil.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <road file>\n", argv[0]);
        return 2;
    }
    return roadToolFlatArea("make_skidpad_road", 600 /* m */, 200 /* m, a lane */, argv[1]);
}
