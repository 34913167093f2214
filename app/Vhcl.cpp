/*
 * The vehicle glue: selects the vehicle model and calls vehicle, trailer, brakes and
 * powertrain in their order. The models arrive with their subsystems; until then the glue
 * only knows which components the vehicle data set switches off.
 */
#include "app/AppInt.h"
#include "app/User.h"
#include "brake_steer/Brake.h"
#include "brake_steer/HydESP.h"
#include "brake_steer/SteerPfeffer.h"
#include "brake_steer/Steering.h"
#include "core/Core.h"
#include "core/SimCore.h"
#include "params/InfoAccess.h"
#include "tire/Tire.h"
#include "tire/TireFMU.h"
#include "tire/TireMF.h"
#include "tire/adapters/TireFTire.h"
#include "tire/adapters/TireMFSwift.h"
#include "tire/adapters/TireTame.h"
#include "vehicle/Aero.h"
#include "vehicle/BodyFrame.h"
#include "vehicle/PowerBalance.h"
#include "vehicle/SuspExtFrcs.h"
#include "vehicle/SuspKnC.h"
#include "vehicle/Vehicle.h"
#include "vehicle/VhclFMU.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

tAppVhclState AppVhcl;

namespace {

/* A component is simulated by the built-in model unless the data set gives it no kind, or the
 * kind "none" or "KS4SL" (an outside model). */
int32_t compDisabled(tInfo* vhcl, const char* comp)
{
    if (!vhcl)
        return 1;
    char key[64];
    snprintf(key, sizeof key, "%s.Kind", comp);
    const char* kind = iGetStringDef(vhcl, key, "");
    if (!kind || !*kind) {
        snprintf(key, sizeof key, "%s.FName", comp);
        kind = iGetStringDef(vhcl, key, "");
    }
    return !kind || !*kind || !Str_CaseCmp(kind, "none") || !Str_CaseCmp(kind, "KS4SL") ? 1 : 0;
}

/* The car's program-start part: its FMU proxies, in this order. The KnC proxy stays out unless
 * asked for, so a kinematics kind the data set names is not looked up among FMUs by default. */
void carInitFMU(void)
{
    Aero_FMU_Register();
    SuspExtFrcs_FMU_Register();
    SuspEF_Spring_FMU_Register();
    SuspEF_Damper_FMU_Register();
    SuspEF_Buffer_FMU_Register();
    SuspEF_Stabi_FMU_Register();
    if (std::getenv("SUSPKNCFMU"))
        SuspKnC_FMU_Register();
    Tire_FMU_Register();
    TireCPMod_FMU_Register();
}

} // namespace

int Vhcl_Init(void)
{
    AppVhcl = tAppVhclState{};
    Vehicle_Init();
    carInitFMU();
    Steering_Init();
    Brake_Init();
    return BodyFrame_Init();
}

int Vhcl_Register(void)
{
    SuspKnC_RegisterAll();
    SuspExtFrcs_Dummy_Register();
    SuspExtFrcs_SuspComponent_Register();
    Tire_RegisterAll();
    Tire_MF52_Register();
    Tire_MF61_Register();
    Tire_TameTire_Register();
    Tire_TASS_MF_Register();
    Tire_FTire_Register();
    Brake_Dummy_Register();
    Brake_Hyd_Register();
    HydBrakeSystem_PresDistrib_Register();
    HydBrakeSystem_HydESP_Register();
    HydBrakeControl_HydBasic_Register();
    HydBrakeControl_HydHIL_Register();
    Steering_Dummy_Register();
    Steering_GenAngle_Register();
    Steering_GenTorque_Register();
    Steering_Pfeffer_Register();
    Aero_Dummy_Register();
    Aero_Coeff6x1_Register();
    return 0;
}

int Vhcl_DeclQuants(void)
{
    Vehicle_DeclQuants();
    return Brake_DeclQuants();
}

int Vhcl_New(void)
{
    /* Frames of the previous vehicle go before the models register the new one's. */
    BodyFrame_DeleteAll();
    SteeringDisabled = compDisabled(SimCore.VehicleInf, "Steering");
    BrakeDisabled = compDisabled(SimCore.VehicleInf, "Brake");
    AppVhcl = tAppVhclState{};
    AppVhcl.nWheels = SimCore.VehicleInf ? 4 : 0;
    if (!BrakeDisabled && Brake_New(SimCore.VehicleInf) < 0)
        return -1;
    return 0;
}

int Vhcl_Calc(double dt)
{
    int rv = 0;
    /* vehicle (with its equations of motion) */
    SimCore_TStamp(TS_Vehicle);
    /* trailer */
    SimCore_TStamp(TS_Trailer);
    /* brake (or its disabled form), trailer brake, then the user's brake hook */
    if ((BrakeDisabled ? Brake_CalcDisabled(dt) : Brake_Calc(dt)) < 0 && rv == 0)
        rv = -3;
    if (User_Brake_Calc(dt) < 0 && rv == 0)
        rv = -3;
    SimCore_TStamp(TS_Brake);
    /* powertrain, power balance */
    PowerBalance_Calc();
    SimCore_TStamp(TS_PowerTrain);
    /* the frames' derived values, written above, for the sensors that follow */
    BodyFrame_Calc();
    return rv;
}

int Vhcl_GetIdle(double dt)
{
    (void)dt;
    return 1;
}

void Vhcl_IgnitionOff(void)
{
}

void Vhcl_Delete(void)
{
    if (!BrakeDisabled)
        Brake_Delete();
}

void Vhcl_End(void)
{
}

void Vhcl_Cleanup(void)
{
    Brake_Cleanup();
    BodyFrame_Cleanup();
}
