/*
 * The vehicle record's start speeds and its cleared per-run outputs.
 */
#include "records/VehicleState.h"

#include "core/SimCore.h"
#include "core/VhclHelpers.h"
#include "records/DrivManRecord.h"
#include "records/VehicleRecord.h"

#include <algorithm>
#include <cmath>

void Vehicle_ClearState(void)
{
    tVehicle& v = Vehicle;
    v.OperationState = 0;
    v.OperationError = 0;
    v.Ignition = 0;
    v.GearNo = 0;
    v.Engine_rotv = 0;
    /* the eight doubles before the steering: the powertrain's support torques */
    std::fill_n(v.Trq_Supp2Bdy1, 3, 0.0);
    std::fill_n(v.Trq_Supp2Bdy1B, 3, 0.0);
    std::fill_n(v.Trq_Supp2BdyEng, 2, 0.0);
    for (tVehicleWheel& w : v.WheelRec)
        w = tVehicleWheel{};
    std::fill_n(v.Wind_v, 3, 0.0);
    std::fill_n(v.AeroMarker_0, 3, 0.0);
    v.PoI_GCS_Long = v.PoI_GCS_Lat = v.PoI_GCS_Elev = 0;
}

int Vehicle_SetStartSpeeds(void)
{
    if (SimCore.Reco.Active)
        return 0;
    tVehicle& v = Vehicle;
    if (v.iDiff == 0.0)
        v.iDiff = 1.0;
    const double r = v.WhlRadius > 0.0 ? v.WhlRadius : 0.3;
    const double vel = DrivMan.Init.Velocity;
    double w = vel / r;
    const bool mcycle = SimCore.VhclClass == VhclClass_MCycle;
    const int nMax = mcycle ? 4 : VEHICLE_NWHEELS;
    const int n = v.nWheels < 0 ? 0 : v.nWheels > nMax ? nMax : v.nWheels;
    /* Unset wheels get v/r; the engine follows the mean of all wheels. */
    double sum = 0.0;
    for (int i = 0; i < n; i++) {
        double& slot = v.WhlRotvStart[mcycle ? 2 * i : i];
        if (slot == 0.0)
            slot = w;
        sum += slot;
    }
    if (n > 0)
        w = sum / n;
    if (std::fabs(vel) <= 0.5555555555555556) {
        v.EngRotvStart = 0.0;
        return 0;
    }
    /* A start gear beyond the tables has no ratio of its own: it counts as neutral. */
    const int g = DrivMan.Init.GearNo;
    double ig = 1.0;
    if (g > 0 && g < VEHICLE_NGEARS)
        ig = v.iFGear[g];
    else if (g < 0 && -g < VEHICLE_NGEARS)
        ig = v.iBGear[-g];
    v.DriveRotvStart = w * v.iDiff;
    double eng = std::fabs(w * v.iDiff * ig);
    if (eng < v.EngRotvIdle)
        eng = v.EngRotvIdle;
    else if (eng > v.EngRotvMax)
        eng = v.EngRotvMax;
    v.EngRotvStart = eng;
    return 0;
}
