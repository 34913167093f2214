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

int main(int argc, char** argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: %s <road file>\n", argv[0]);
        return 2;
    }
    return roadToolFlatArea("make_learnarea_road", 20000 /* m */, 1500 /* m, a lane */, argv[1]);
}
