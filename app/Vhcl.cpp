/*
 * The vehicle glue: selects the vehicle model (the built-in car or a Vehicle-class model) by the
 * kind of the loaded vehicle data set, switches off the components the data set marks as not
 * simulated, and calls vehicle, trailer, brakes, powertrain and power balance in their order.
 *
 * Lifetimes: the vehicle objects (car or Vehicle-class model, brake, powertrain) are made when a
 * test run loads its vehicle data set anew and live until the next such load, a reconfiguration
 * or program end; a test-run end releases only the road handles, and a start that keeps the
 * data set only renews them.
 *
 * Threads: New and Delete run in the test-run start and end threads, Calc and GetIdle in the main
 * thread, never at the same time. The glue's own state (what it made) is written only by the
 * start and end threads and by Init and End. The start thread also clears the model-check
 * request of AppStartInfo once a test run's checks have run; the main thread's models read it
 * in the cycles that follow.
 */
#include "app/AppInt.h"
#include "app/User.h"
#include "brake_steer/Brake.h"
#include "brake_steer/HydESP.h"
#include "brake_steer/SteerPfeffer.h"
#include "brake_steer/Steering.h"
#include "brake_steer/TrBrake.h"
#include "core/Core.h"
#include "base/Log.h"
#include "core/SimCore.h"
#include "core/SimCoreStamp.h"
#include "cosim/SimNet.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "params/InfoAccess.h"
#include "powertrain/PowerTrain.h"
#include "quantities/ModelCheck.h"
#include "sensors/Anim.h"
#include "tire/Tire.h"
#include "vehicle/Aero.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/Car.h"
#include "vehicle/CarCalc.h"
#include "vehicle/CarQuants.h"
#include "vehicle/CarSetup.h"
#include "vehicle/PowerBalance.h"
#include "vehicle/SuspExtFrcs.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/Trailer.h"
#include "vehicle/Vehicle.h"

#include <cmath>
#include <cstring>

tAppVhclState AppVhcl;

namespace {

/* Failure bits of the glue's New, as a negative sum. */
enum { NewFail_Vehicle = 2, NewFail_Brake = 8, NewFail_PowerTrain = 16 };

struct tGlueState {
    bool carMade;      /* Car_New ran: Car_Delete has something to free */
    bool carReady;     /* and succeeded: the car may be stepped */
    bool modelMade;
    bool brakeMade;
    bool ptMade;       /* PowerTrain_New or PowerTrain_InitExtIdle ran: Delete clears it */
};
tGlueState glue;

/* The trailers behind the built-in car: made with the vehicle objects, released with them. */
constexpr int NewFail_Trailer = 32;
struct tTrailerGlue {
    bool made;         /* Trailer_New ran: the trailers are stepped */
    bool brakeMade;    /* TrBrake_New ran: the trailer brakes are stepped and deleted */
};
tTrailerGlue trailerGlue;

bool carActive(void)
{
    return Vehicle.KindUsed == VhclKind_BuiltIn && glue.carReady;
}

/* The model checks before the static start conditions, each only after the previous one
 * succeeded: the built-in car, the brake and the powertrain when they are simulated, the
 * trailers. 0, or -1 with a negative result of any. */
int runModelChecksBefore(tInfo* sel)
{
    if (carActive() && Car_ModelCheck(sel) < 0)
        return -1;
    if (!BrakeDisabled && Brake_ModelCheck(sel, Car_SetSimPhase) < 0)
        return -1;
    if (!PowerTrainDisabled && PowerTrain_ModelCheck(sel, App_PTModelCheckRig()) < 0)
        return -1;
    if (Trailer_ModelCheck(sel) < 0)
        return -1;
    return 0;
}

/* The checks before the start conditions, and afterwards the fuel tank as the test run filled
 * it: the engine-torque check ends by refuelling a full tank, and the powertrain's own copy
 * does not cover the tank, so without this the run would start with a full tank instead of
 * its "PowerTrain.Engine.FuelLevel". */
int modelCheckBefore(tInfo* sel)
{
    const double fuelLevel = PowerTrain.Engine.FuelLevel;   /* % */
    const double fuelContent = powerTrain.Engine.Tank.Content;   /* l */
    const int rv = runModelChecksBefore(sel);
    PowerTrain.Engine.FuelLevel = fuelLevel;
    powerTrain.Engine.Tank.Content = fuelContent;
    return rv;
}

/* Everything the previous data set made, before a new one's New or at a reconfiguration. */
void deleteVehicleObjects(void)
{
    if (trailerGlue.brakeMade)
        TrBrake_Delete();
    Trailer_Delete();
    trailerGlue = tTrailerGlue{};
    if (glue.carMade)
        Car_Delete();
    VhclModel_Delete();
    if (glue.brakeMade)
        Brake_Delete();
    if (glue.ptMade)
        PowerTrain_Delete();
    glue = tGlueState{};
    Vehicle_ClearState();
}

/* The vehicle model's New by the data set's kind: 0 or -1. */
int newVehicleModel(tInfo* vhcl)
{
    switch (Vehicle.KindUsed) {
    case VhclKind_BuiltIn:
        /* The car stands on the test run's road; a run that has none (the internal first run,
         * a test run without road keys while road files are being built) goes without it. */
        if (!Env.Road) {
            Log("Vehicle: no road in the test run, the car is not built\n");
            return 0;
        }
        glue.carMade = true;
        if (Car_New(vhcl) < 0)
            return -1;
        glue.carReady = true;
        return 0;
    case VhclKind_Model:
        glue.modelMade = true;
        return VhclModel_New(vhcl) < 0 ? -1 : 0;
    default:
        LogErrF(EC_Init, "Vehicle dataset: Unsupported vehicle kind");
        return -1;
    }
}

/* The trailers of the test run, after the car, its brake and its powertrain: 0 or -1. The
 * first trailer's data set decides whether the trailer brakes are simulated: a trailer without
 * brake keys has the brake NoBrake, only a kind that switches the brake off leaves them out. */
int newTrailers(void)
{
    if (SimCore.nTrailer <= 0 || !carActive())
        return 0;
    trailerGlue.made = true;
    if (Trailer_New() < 0)
        return -1;
    tInfo* tr = SimCore.TrailerInf[0];
    const bool named = iKeyExists(tr, "Brake.Kind") || iKeyExists(tr, "Brake.FName");
    if (named && Vehicle_CompDisabled(tr, "Brake"))
        return 0;
    trailerGlue.brakeMade = true;
    return TrBrake_New(Trailer_BrakeView()) < 0 ? -1 : 0;
}

/* The program's internal first run, which simulates nothing: its car stands on the tires' dummy
 * data, whose wheels have no inertia, so the powertrain (which refuses such wheels) is not made
 * for it. */
bool dummyTestRun(void)
{
    return SimCore.TestRunInf && iGetIntDef(SimCore.TestRunInf, "~SimCore.DummyTestRun", 0) != 0;
}

int newAll(tInfo* vhcl)
{
    int bits = 0;
    deleteVehicleObjects();
    Vehicle.KindUsed = Vehicle.KindData;
    SteeringDisabled = Vehicle_CompDisabled(vhcl, "Steering");
    BrakeDisabled = Vehicle_CompDisabled(vhcl, "Brake");
    PowerTrainDisabled = Vehicle_CompDisabled(vhcl, "PowerTrain");
    VehicleCfg_SetDefaults(SimCore.VhclClass);
    BodyFrame_AnyMissing();
    if (newVehicleModel(vhcl) < 0)
        bits |= NewFail_Vehicle;
    /* Brake_New reads the wheel count that the vehicle's New has just set. */
    if (!BrakeDisabled) {
        glue.brakeMade = true;
        if (Brake_New(vhcl) < 0)
            bits |= NewFail_Brake;
    }
    /* A powertrain not simulated here still gets its configuration and the idle wheel control
     * that holds the wheels rolling with the vehicle outside the run. A failed New leaves the
     * Dummy kind in place, so the vehicle stays computable while the start fails. */
    if (PowerTrainDisabled) {
        glue.ptMade = true;
        if (VehicleCfg_ReadPowerTrain(vhcl) < 0)
            bits |= NewFail_PowerTrain;
        if (PowerTrain_InitExtIdle(vhcl) < 0)
            bits |= NewFail_PowerTrain;
    } else if (!dummyTestRun()) {
        glue.ptMade = true;
        if (PowerTrain_New(vhcl, App_PTCarBodies()) < 0)
            bits |= NewFail_PowerTrain;
    }
    if (newTrailers() < 0)
        bits |= NewFail_Trailer;
    Vehicle_SendInstruments(vhcl);
    return bits;
}

/* What the idle check reads of the vehicle. */
void fillAppVhcl(void)
{
    AppVhcl.Speed = Vehicle.v;
    const int n = Vehicle.nWheels < 0 ? 0 : Vehicle.nWheels > 8 ? 8 : Vehicle.nWheels;
    AppVhcl.nWheels = n;
    for (int i = 0; i < 8; i++) {
        const tVehicleWheel* W = Vehicle.Wheel[i];
        const double r = Vehicle.WheelCfg[i].NomRadius > 0 ? Vehicle.WheelCfg[i].NomRadius : Vehicle.WhlRadius;
        AppVhcl.WheelSpeed[i] = i < n && W ? W->rotv * r : 0.0;
    }
    AppVhcl.SteerAng = Vehicle.Steer.Ang;
}

/* The powertrain's cycle, or only its output step when it is not simulated here; then, outside
 * the running test run, the idle wheel control that PowerTrain_InitExtIdle set up keeps the
 * wheels' tire torques for the outside model, as the cycle does for our own powertrain. */
int calcPowerTrain(double dt)
{
    if (!PowerTrainDisabled)
        return PowerTrain_Calc(dt);
    if (SimCore.State < SCState_Start || SimCore.State > SCState_Simulate)
        PowerTrain_IdleWheels(dt);
    return PowerTrain_CalcDisabled();
}

bool bodyAtRest(void)
{
    const tBodyFrame& F = car.Fr1;
    for (int k = 0; k < 3; k++)
        if (F.v_1[k] != 0.0 || F.omega_1[k] != 0.0 || F.rv_zyx[k] != 0.0)
            return false;
    return true;
}

} // namespace

int Vhcl_Init(void)
{
    AppVhcl = tAppVhclState{};
    glue = tGlueState{};
    Vehicle_Init();
    Car_Init();
    if (SimCore.SimNetId >= 0)
        SimNet_SetDataSetHook(SimNet_DataSet_Vhcl_KS_BV);
    Brake_Init();
    Trailer_Init();
    TrBrake_Init();
    trailerGlue = tTrailerGlue{};
    if (PowerTrain_Init() < 0)
        return -1;
    return BodyFrame_Init();
}

int Vhcl_Register(void)
{
    SuspKnC_RegisterAll();
    SuspExtFrcs_Dummy_Register();
    SuspExtFrcs_SuspComponent_Register();
    Tire_RegisterAll();
    Brake_Dummy_Register();
    Brake_Hyd_Register();
    HydBrakeSystem_PresDistrib_Register();
    HydBrakeSystem_HydESP_Register();
    HydBrakeControl_HydBasic_Register();
    HydBrakeControl_HydHIL_Register();
    TrBrake_NoBrake_Register();
    TrBrake_Overrun_Register();
    TrBrake_OverrunFric_Register();
    HydBrakeSystem_TrPresDistrib_Register();
    Steering_Dummy_Register();
    Steering_GenAngle_Register();
    Steering_GenTorque_Register();
    Steering_Pfeffer_Register();
    Aero_Dummy_Register();
    Aero_Coeff6x1_Register();
    PowerTrain_RegisterAll();
    return 0;
}

int Vhcl_DeclQuants(void)
{
    Vehicle_DeclQuants();
    if (Vehicle.KindUsed == VhclKind_Model)
        VhclModel_DeclQuants();
    else
        Car_DeclQuants();
    if (Vehicle.KindUsed != VhclKind_Model && SimCore.nTrailer > 0) {
        Trailer_DeclQuants();
        TrBrake_DeclQuants();
    }
    return Brake_DeclQuants();
}

void Vhcl_FillDefaultDataSet(tInfo* vhcl)
{
    Car_WriteDefaultDataSet(vhcl);
}

void Vhcl_DataSetLoaded(tInfo* vhcl)
{
    Vehicle.KindData = Vehicle_GetFileIdentKind(vhcl);
    InfoDestroy(Vehicle.ExtraData);
    Vehicle.ExtraData = nullptr;
    if (Vehicle.KindData == VhclKind_Model || Vehicle.KindData == VhclKind_KS4SL)
        Vehicle.ExtraData = Vehicle_ReadExtraData(vhcl);
}

int Vhcl_New(void)
{
    tInfo* vhcl = SimCore.VehicleInf;
    if (!vhcl) {
        LogErrF(EC_Init, "Vehicle dataset: Unsupported vehicle kind");
        return -NewFail_Vehicle;
    }
    int bits = 0;
    Vehicle_nTrailer = SimCore.nTrailer;
    if (SimCore.Reco.Active && Vehicle_Reconfigure() < 0)
        bits |= NewFail_Vehicle;
    if (bits == 0) {
        if (SimCore.VhclReloaded || SimCore.Reco.Active || Vehicle.KindUsed != Vehicle.KindData) {
            /* Frames of the previous vehicle go before the models register the new one's. */
            BodyFrame_DeleteAll();
            bits |= newAll(vhcl);
        } else {
            /* the car's road handles publish its kept viewer messages again themselves */
            if (carActive()) {
                if (Car_GetRoadHandles(vhcl) < 0)
                    bits |= NewFail_Vehicle;
            } else {
                Anim_PublishVhclMsgs();
            }
            if (trailerGlue.made) {
                Trailer_DeleteRoadHandles();
                if (Trailer_GetRoadHandles() < 0)
                    bits |= NewFail_Trailer;
            }
        }
    }
    fillAppVhcl();
    return bits ? -bits : 0;
}

int Vhcl_StartCond(void)
{
    /* A requested model check runs around the static start conditions: bit 0 of the request
     * before them, bit 1 after; both write into one report. */
    const unsigned mc = AppStartInfo.ModelCheck & 3u;
    if (mc != 0 && ModelCheck_Begin() != 0)
        return -1;
    const int nErr = Log_nError;
    /* the sweeps advance the simulation clock with their sub-steps; the run starts from the
     * time it had before them */
    const double time0 = SimCore.Time;
    bool checkFailed = (mc & 1u) && modelCheckBefore(SimCore.ModelCheckInf) < 0;
    bool startFailed = false;
    if (!checkFailed && carActive())
        startFailed = Car_StartCond() < 0;
    int trailerFailed = 0;
    if (!checkFailed && !startFailed && trailerGlue.made) {
        if (Trailer_StartCond() < 0)
            trailerFailed = -3;
        else if (CarTrailer_StartCond() < 0)
            trailerFailed = -4;
    }
    if (!checkFailed && !startFailed && (mc & 2u) && carActive())
        checkFailed = Car_VehicleCharAfterPre(SimCore.ModelCheckInf) < 0;
    if (!checkFailed && !startFailed && !trailerFailed && (mc & 2u) && trailerGlue.made)
        checkFailed = Trailer_VehicleCharAfterPre(SimCore.ModelCheckInf) < 0;
    /* a check may fail without a message of its own (an equilibrium that found no solution) */
    if (checkFailed && Log_nError == nErr)
        LogErrF(EC_Init, "Vehicle model check failed");
    if (mc != 0) {
        ModelCheck_Close();
        /* The request is used up by a test run (the internal first run leaves it to the first
         * test run it was given for). While it is set, the engine's idle-speed controller stays
         * off and the suspension, tire and road-sensor models answer as for a check; left set,
         * the engine of the test run stalls at idle and its operator can never switch it off. */
        if (SimCore.TestRun.NotFirst)
            AppStartInfo.ModelCheck = 0;
        /* only after a check: the clock is the main thread's while the start thread runs */
        SimCore.Time = time0;
    }
    if (trailerFailed && !checkFailed && !startFailed)
        return trailerFailed;
    return checkFailed || startFailed ? -1 : 0;
}

int Vhcl_Calc(double dt)
{
    int rv = 0;
    if (carActive()) {
        if (Car_Calc(dt) < 0)
            rv = -1;
    } else if (Vehicle.KindUsed == VhclKind_Model && VhclModel_Calc(dt) < 0) {
        rv = -1;
    }
    SimCore_TStampIf(TS_Vehicle);
    if (trailerGlue.made && Trailer_Calc(dt) < 0 && rv == 0)
        rv = -2;
    SimCore_TStampIf(TS_Trailer);
    /* brake (or its disabled form), trailer brake, then the user's brake hook */
    if ((BrakeDisabled ? Brake_CalcDisabled(dt) : Brake_Calc(dt)) < 0 && rv == 0)
        rv = -3;
    if (trailerGlue.brakeMade && TrBrake_Calc(dt) < 0 && rv == 0)
        rv = -5;
    if (User_Brake_Calc(dt) < 0 && rv == 0)
        rv = -3;
    SimCore_TStampIf(TS_Brake);
    if (glue.ptMade && calcPowerTrain(dt) < 0 && rv == 0)
        rv = -4;
    PowerBalance_Calc();
    SimCore_TStampIf(TS_PowerTrain);
    /* The idle check reads it only after GetIdle, which fills it anew for the built-in car (a
     * car made stays made until the next New, which fills it too); a Vehicle-class model's
     * GetIdle does not, so its cycle keeps it current. */
    if (!carActive())
        fillAppVhcl();
    return rv;
}

int Vhcl_GetIdle(double dt)
{
    if (!carActive())
        return 1;
    Car_Calc(dt);
    /* the powertrain's idle wheel control brings the wheels down with the body */
    if (glue.ptMade)
        calcPowerTrain(dt);
    fillAppVhcl();
    return bodyAtRest() ? 1 : 0;
}

void Vhcl_IgnitionOff(void)
{
}

void Vhcl_Delete(void)
{
    if (carActive()) {
        /* the car's state at the end, while its records still hold it; the core writes the
         * snapshot file afterwards */
        VhclStartCond_Save();
        if (AppStartInfo.Snapshot & 1)
            VhclStartCond_Write();
        Car_DeleteRoadHandles();
    }
    /* the trailers live on with the car; only their road handles go */
    if (trailerGlue.made)
        Trailer_DeleteRoadHandles();
}

void Vhcl_End(void)
{
    deleteVehicleObjects();
}

void Vhcl_Cleanup(void)
{
    InfoDestroy(Vehicle.ExtraData);
    Vehicle.ExtraData = nullptr;
    Car_Cleanup();
    Brake_Cleanup();
    Trailer_Cleanup();
    TrBrake_Cleanup();
    PowerTrain_Cleanup();
    BodyFrame_Cleanup();
}
