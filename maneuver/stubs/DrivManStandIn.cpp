/*
 * Stand-in for the manoeuvre set-up: only the initial gear, steering-wheel angle, velocity and
 * clutch of the test run, read at every test-run start. Lane offset, operator and the start
 * position follow with the manoeuvre sequencer and the environment's road.
 */
#include "core/SimCore.h"
#include "maneuver/DrivMan.h"
#include "params/InfoAccess.h"

#include <cmath>

int DrivMan_ReadInit(void)
{
    tDrivManInit& init = DrivMan.Init;
    init = tDrivManInit{};

    tInfo* tr = SimCore.TestRunInf;
    init.GearNo = iGetIntDef(tr, "DrivMan.Init.GearNo", 0);
    init.SteerAng = iGetDoubleDef(tr, "DrivMan.Init.SteerAng", 0) * 0.017453292;   /* deg */
    init.Velocity = iGetDoubleDef(tr, "DrivMan.Init.Velocity", 0) * 0.2777777777777778;   /* km/h */
    /* The clutch stays pressed for a start up to 15 km/h. */
    init.Clutch = std::fabs(init.Velocity) > 4.166666666666667 ? 0 : 1;
    return 0;
}
