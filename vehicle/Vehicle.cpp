/*
 * The generic vehicle record: program-start and per-run reset, its "Vhcl." quantities; the
 * wheel names of every vehicle class (records/WheelNames.cpp) given to the tires.
 */
#include "vehicle/Vehicle.h"

#include "core/SimCore.h"
#include "core/VhclHelpers.h"
#include "quantities/DDict.h"
#include "tire/Tire.h"

#include <algorithm>
#include <cstring>

namespace {

/* Record of each logical wheel index in the axle-ordered array FL, FR, FL2, FR2, RL, RR, RL2, RR2. */
constexpr int wheelRecOfLogical[VEHICLE_NWHEELS] = {0, 1, 4, 5, 6, 7, 2, 3};

// Declares an integer quantity and attaches its states only when nStates is above 0; a null entry
// from DDefInt is handed back without touching DDefStates. OperationError, for instance, passes 3
// states with -1 as the first, while GearNo passes none and stays a plain integer.
tDDictEntry* defInt(tDDictPrefix* p, const char* name, int32_t* addr, int nStates = 0, int first = 0)
{
    tDDictEntry* e = DDefInt(p, name, "", addr, DVA_None);
    return e && nStates > 0 ? DDefStates(e, nStates, first) : e;
}

// Switches the caller's prefix to this wheel and leaves it there, so the vehicle-wide quantities
// have to be declared before the first wheel. The entries hold addresses inside the wheel record,
// which works because the records are static parts of Vehicle and Vehicle_Init clears them in
// place.
void declWheel(tDDictPrefix* p, const char* name, tVehicleWheel* w, bool twin)
{
    DDictPrefixSet(p, "Vhcl.%s.", name);
    // The vector calls get only the address of the first component, so tx and rx must each stay
    // directly followed by their other two components in the record.
    DDefVecDoubleNoDot(p, "t", "m", &w->tx, DVA_None);     /* full precision */
    DDefVecDouble4NoDot(p, "r", "rad", &w->rx, DVA_None);
    DDefDouble4(p, "LongSlip", "", &w->LongSlip, DVA_None);
    DDefDouble4(p, "SideSlip", "rad", &w->SideSlip, DVA_None);
    DDefDouble4(p, "Fx", "N", &w->Fx, DVA_None);
    DDefDouble4(p, "Fy", "N", &w->Fy, DVA_None);
    DDefDouble4(p, "Fz", "N", &w->Fz, DVA_None);
    if (twin) {
        DDefDouble4(p, "FxTwin", "N", &w->FxTwin, DVA_None);
        DDefDouble4(p, "FyTwin", "N", &w->FyTwin, DVA_None);
        DDefDouble4(p, "FzTwin", "N", &w->FzTwin, DVA_None);
    }
    DDefDouble(p, "rot", "rad", &w->rot, DVA_None);        /* full precision */
    DDefDouble4(p, "rotv", "rad/s", &w->rotv, DVA_None);
    DDefDouble4(p, "vBelt", "m/s", &w->vBelt, DVA_None);
    DDefDouble4(p, "Trq_T2W", "Nm", &w->Trq_T2W, DVA_None);
    DDefDouble4(p, "Trq_Brake", "Nm", &w->Trq_Brake, DVA_None);
    DDefDouble4(p, "Trq_B2WC", "Nm", &w->Trq_B2WC, DVA_None);
    DDefDouble4(p, "Trq_WhlBearing", "Nm", &w->Trq_WhlBearing, DVA_None);
    DDefDouble4(p, "Trq_DL2WC", "Nm", &w->Trq_DL2WC, DVA_None);
    DDefDouble4(p, "Trq_Drive", "Nm", &w->Trq_Drive, DVA_None);
}

} // namespace

int Vehicle_Init(void)
{
    // KindData has to be saved first, since the assignment below wipes the whole record, including
    // the Wheel pointers that the loop then sets again.
    const int32_t kindData = Vehicle.KindData;
    Vehicle = tVehicle{};
    Vehicle.KindData = kindData;
    Vehicle.KindUsed = kindData;
    // Logical 2 (RL) gets record 4 and logical 6 (FL2) gets record 2. Until this loop has run, the
    // Wheel pointers are null.
    for (int i = 0; i < VEHICLE_NWHEELS; ++i)
        Vehicle.Wheel[i] = &Vehicle.WheelRec[wheelRecOfLogical[i]];
    return 0;
}

// The class and nWheels are read at the time of the call, so they decide which quantities exist; a
// wheel count that changes later adds no wheel quantities by itself.
int Vehicle_DeclQuants(void)
{
    tVehicle& v = Vehicle;
    const bool mcycle = SimCore.VhclClass == VhclClass_MCycle;
    tDDictPrefix* p = DDictPrefixNew("Vhcl.");

    DDefDouble(p, "sRoad", "m", &v.sRoad, DVA_None);
    DDefDouble4(p, "tRoad", "m", &v.tRoad, DVA_None);
    DDefDouble(p, "Distance", "m", &v.Distance, DVA_None);
    DDefDouble4(p, "Road.s2nextJunc", "m", &v.Road.s2nextJunc, DVA_None);
    DDefDouble4(p, "Road.s2lastJunc", "m", &v.Road.s2lastJunc, DVA_None);
    defInt(p, "Road.LinkObjId", &v.Road.LinkObjId);
    defInt(p, "Road.JuncObjId", &v.Road.JuncObjId);
    defInt(p, "Road.nextJuncObjId", &v.Road.nextJuncObjId);
    defInt(p, "Road.onJunction", &v.Road.onJunction, 2);
    DDefVecDouble(p, "Fr1", "m", v.Fr1.t_0, DVA_None);
    DDefDouble4(p, "Fr1B.rx", "rad", &v.Fr1B_rx, DVA_None);
    DDefDouble4(p, "Fr1B.ry", "rad", &v.Fr1B_ry, DVA_None);
    DDefVecDouble(p, "PoI", "m", v.PoI, DVA_None);
    DDefVecDouble4NoDot(p, "PoI.v", "m/s", v.PoI_v, DVA_None);
    DDefVecDouble4NoDot(p, "PoI.a", "m/s^2", v.PoI_a, DVA_None);
    DDefDouble(p, "PoI.GCS.Long", "rad", &v.PoI_GCS_Long, DVA_None);
    DDefDouble(p, "PoI.GCS.Lat", "rad", &v.PoI_GCS_Lat, DVA_None);
    DDefDouble(p, "PoI.GCS.Elev", "m", &v.PoI_GCS_Elev, DVA_None);
    DDefDouble4(p, "PoI.vx_1", "m/s", &v.PoI_v_1[0], DVA_None);
    DDefDouble4(p, "PoI.vy_1", "m/s", &v.PoI_v_1[1], DVA_None);
    DDefDouble4(p, "PoI.vz_1", "m/s", &v.PoI_v_1[2], DVA_None);
    DDefDouble4(p, "PoI.ax_1", "m/s^2", &v.PoI_a_1[0], DVA_None);
    DDefDouble4(p, "PoI.ay_1", "m/s^2", &v.PoI_a_1[1], DVA_None);
    DDefDouble4(p, "PoI.az_1", "m/s^2", &v.PoI_a_1[2], DVA_None);
    DDefDouble4(p, "v", "m/s", &v.v, DVA_None);
    if (!mcycle)
        DDefVecDouble4(p, "Hitch", "m", v.Hitch, DVA_None);
    DDefDouble(p, "Yaw", "rad", &v.Yaw, DVA_None);
    DDefDouble4(p, "YawRate", "rad/s", &v.YawRate, DVA_None);
    DDefDouble4(p, "YawAcc", "rad/s^2", &v.YawAcc, DVA_None);
    DDefDouble4(p, "Pitch", "rad", &v.Pitch, DVA_None);
    DDefDouble4(p, "PitchVel", "rad/s", &v.PitchVel, DVA_None);
    DDefDouble4(p, "PitchAcc", "rad/s^2", &v.PitchAcc, DVA_None);
    DDefDouble4(p, "Roll", "rad", &v.Roll, DVA_None);
    DDefDouble4(p, "RollVel", "rad/s", &v.RollVel, DVA_None);
    DDefDouble4(p, "RollAcc", "rad/s^2", &v.RollAcc, DVA_None);
    DDefDouble4(p, "Steer.Ang", "rad", &v.Steer.Ang, DVA_None);
    DDefDouble4(p, "Steer.Vel", "rad/s", &v.Steer.Vel, DVA_None);
    DDefDouble4(p, "Steer.Acc", "rad/s^2", &v.Steer.Acc, DVA_None);
    DDefDouble4(p, "Steer.Trq", "Nm", &v.Steer.Trq, DVA_None);
    DDefVecDouble4NoDot(p, "Wind.v", "m/s", v.Wind_v, DVA_None);
    defInt(p, "Ignition", &v.Ignition, 2);
    defInt(p, "OperationState", &v.OperationState, 5);
    defInt(p, "OperationError", &v.OperationError, 3, -1);
    DDefDouble4(p, "Engine.rotv", "rad/s", &v.Engine_rotv, DVA_None);
    defInt(p, "GearNo", &v.GearNo);

    /* by the fixed mapping, so that the quantities are right even before Vehicle_Init */
    auto wheel = [](int i) { return &Vehicle.WheelRec[wheelRecOfLogical[i]]; };
    // The motorcycle's rear wheel is logical 2, which the mapping turns into record 4, the same
    // record as a car's RL.
    if (mcycle) {
        declWheel(p, "F", wheel(0), false);
        declWheel(p, "R", wheel(2), false);
    } else {
        // An nWheels of 0, as left by Vehicle_Init, still gives four wheels. The upper bound keeps
        // the index inside wheelRecOfLogical and WheelRec.
        const int n = std::min<int>(std::max<int>(4, v.nWheels), VEHICLE_NWHEELS);
        // Logical 2 to 5 are RL, RR, RL2 and RR2, so only rear wheels get the twin forces; the
        // front wheels 0, 1, 6 and 7 do not.
        for (int i = 0; i < n; ++i)
            declWheel(p, Vehicle_WheelName(i), wheel(i), i >= 2 && i <= 5);
    }
    DDictPrefixDelete(p);
    return 0;
}

namespace {

/* The tires' wheel names: the vehicle's by its class, then both trailers'. */
const char* vehicleTireWheelName(int tireNo)
{
    // Tire numbers come in blocks of ten: 0 to 9 belong to the vehicle, 10 to 19 to the first
    // trailer and those from 20 to the second. Tires 13 and 23 both ask for trailer wheel 3.
    if (tireNo < 10)
        return Vehicle_WheelName(tireNo);
    return Trailer_WheelName(tireNo < 20 ? tireNo - 10 : tireNo - 20);
}

/* Given during static initialisation, so that every program and test linking the vehicle names
 * its tires from the start, before any set-up runs. */
[[maybe_unused]] const bool tireWheelNamesGiven = (Tire_SetWheelNames(vehicleTireWheelName), true);

} // namespace

const char* Vehicle_ModelIdName(int modelId)
{
    // Every id other than 1, negative ones included, falls into the generic case. Both results are
    // string literals, so the caller has nothing to free.
    return modelId == 1 ? "CarFlex" : "Generic";
}
