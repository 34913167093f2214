/*
 * Internal to the manoeuvre step and its laws (DrivManCalc.cpp, DrivManLat.cpp,
 * DrivManLong.cpp): the kinds, the start and cycle of the lateral and longitudinal laws, and the
 * driver's indicator hand-over. Main thread only, inside UserDriver_Calc.
 */
#ifndef KS_MANEUVER_DRIVMANINT_H
#define KS_MANEUVER_DRIVMANINT_H

#include "maneuver/DrivMan.h"

#include "core/SimCore.h"
#include "core/VhclHelpers.h"
#include "records/VehicleRecord.h"

namespace dmint {

enum tLatKind { Lat_None = 0, Lat_Driver = 1, Lat_Step = 2, Lat_Sinus = 3, Lat_SinusSweep = 4, Lat_SteerControl = 5 };
enum tLongKind {
    Long_None = 0,
    Long_Driver = 1,
    Long_VelExtInput = 2,
    Long_Stop = 3,
    Long_Backward = 4,
    Long_Manual = 5,
    Long_VelControl = 6
};
enum { GB_None = 0, GB_Manual = 1, GB_AutoWithManual = 2, GB_AutoNoManual = 3 };
enum { SteerMode_Angle = 1, SteerMode_Torque = 2 };

inline double vx()
{
    return Vehicle.PoI_v_1[0];
}

inline double ax()
{
    return Vehicle.PoI_a_1[0];
}

inline int gearBoxKind()
{
    return Vehicle.GBKind;
}

inline bool isMCycle()
{
    return SimCore.VhclClass == VhclClass_MCycle;
}

inline bool torqueMode(const tDrivManManeuver& man)
{
    return man.SteerMode == SteerMode_Torque;
}

inline void put(double* p, double v)
{
    if (p)
        *p = v;
}

inline int clampInt(int v, int lo, int hi)
{
    return v < lo ? lo : v > hi ? hi : v;
}

/* Truncation toward 0 of a value that may be out of int's range or not a number. */
inline int intPart(double v)
{
    if (!(v > -2147483648.0 && v < 2147483648.0))
        return 0;
    return static_cast<int>(v);
}

} // namespace dmint

/* The manoeuvre's lateral and longitudinal kind when it starts, and once per cycle while it
 * runs; laws: the laws that wait for the vehicle operator may run. */
void drivMan_LatStart(tDrivManManeuver& man, double dt);
void drivMan_LatCalc(tDrivManManeuver& man, double dt, bool laws);
void drivMan_LongStart(tDrivManManeuver& man, double dt);
void drivMan_LongCalc(tDrivManManeuver& man, double dt, bool laws);

/* Indicator lever for a lane-change phase of the driver model (1..5): phases 1 and 2 point to the
 * overtaking side (left in right-hand traffic), phase 5 back, phases 3 and 4 off. */
int  drivMan_LaneChangeIndicator(int phase, int leftHandTraffic);

/* One cycle of the hand-over: while the driver reports a phase and manages the indicator it sets
 * DM.Lights.Indicator and is remembered as having switched it; once it stops, an indicator it
 * switched is cleared once. */
void drivMan_DriverIndicator(int phase, int managed, int leftHandTraffic);

/* The driver switched the indicator and has not cleared it yet. */
int  drivMan_DriverSwitchedIndicator(void);
/* At a manoeuvre start of another lateral kind: an indicator the driver switched goes off. */
void drivMan_ClearDriverIndicator(void);

#endif
