/*
 * The module table of the application part. Rows without functions are the call points of
 * modules not built yet.
 */
#include "app/AppInt.h"
#include "app/Modules.h"
#include "app/Sensors.h"
#include "core/SimCore.h"
#include "cosim/adasrp/ADASRP.h"
#include "maneuver/DrivMan.h"
#include "maneuver/Env.h"
#include "maneuver/VehicleControl.h"
#include "quantities/ExtInp.h"
#include "fmu/Plugins.h"
#include "traffic/Traffic.h"
#include "xcp/ccp/CCP.h"
#include "xcp/master/XCP.h"

static int vhclNew(void)
{
    return Vhcl_New();
}

static int vhclCalc(double dt)
{
    return Vhcl_Calc(dt);
}

static int drivManNew(void)
{
    return DrivMan_ReadInit();
}

/* The manoeuvre step: a finished list ends the run as -tstop would; its failures fail the
 * cycle. */
static int drivManCalc(double dt)
{
    const int rv = UserDriver_Calc(dt);
    if (rv == 1 && SimCore.State == SCState_Simulate)
        SimCore_StopTestRun(0);
    return rv < 0 ? rv : 0;
}

/* The manoeuvres and the driver models; a reconfiguration keeps the manoeuvres and re-creates
 * only the driver. */
static int driverNew(void)
{
    return SimCore.Reco.Active ? DrivMan_StartDriver() : UserDriver_New();
}

/* A reconfiguration rebuilds the chain from nothing; otherwise New replaces it itself. */
static int vehicleControlNew(void)
{
    if (SimCore.Reco.Active)
        VehicleControl_Delete();
    return VehicleControl_New(SimCore.TestRunInf);
}

static int vehicleControlCalc(double)
{
    return VehicleControl_Calc();
}

static int extInpNew(void)
{
    return ExtInp_New(SimCore.TestRunInf);
}

static int trfLightsInit(void)
{
    TrfLight_Init();
    return 0;
}

static int trfLightsDeclQuants(void)
{
    TrfLight_DeclQuants();
    return 0;
}

static int trfLightsCalc(double)
{
    return TrfLight_Calc();
}

/* 1 (no traffic objects) is no failure. */
static int trafficNew(void)
{
    return Traffic_New(SimCore.TestRunInf, Env.Road);
}

static void adasrpDelete(void)
{
    ADASRP_TestRun_End();
}

/* The XCP master's set-up reads its own XCPParameters object. */
static int xcpNew(void)
{
    return XCP_ECU_Setup();
}

/* A pending ECU start holds StartSim (App_XCPStartPending); it never fails the cycle. */
static int xcpCalcResult = 0;
static int xcpCalc(double)
{
    xcpCalcResult = XCP_Calc();
    return 0;
}

/* The CCP master's set-up reads its own CCPParameters object. */
static int ccpNew(void)
{
    return CCP_ECU_Setup();
}

/* A requested CCP start wait holds StartSim the same way. */
static int ccpCalcResult = 0;
static int ccpCalc(double)
{
    ccpCalcResult = CCP_Calc();
    return 0;
}

int App_XCPStartPending(void)
{
    return xcpCalcResult != 0 || ccpCalcResult != 0;
}

tAppModule AppModules[AM_nModules] = {
    /* name               Init       DeclQuants       New      Calc      Delete        End       Cleanup       code */
    {"ADAS-RP",           nullptr,   nullptr,         ADASRP_TestRun_Start, nullptr, adasrpDelete, nullptr, nullptr, -20},
    {"Environment",       Env_Init,  Env_DeclQuants,  Env_New, Env_Calc, Env_Delete,   nullptr,  Env_Cleanup,  -1},
    {"ExtInput",          nullptr,   nullptr,         extInpNew, nullptr, ExtInp_Delete, nullptr, nullptr,     -21},
    /* the controllers outlive the test-run end: no Delete there */
    {"TrafficLights",     trfLightsInit, trfLightsDeclQuants, TrfLight_New, trfLightsCalc, nullptr, nullptr, TrfLight_Cleanup, -8},
    {"DrivMan",           UserDriver_Init, UserDriver_DeclQuants, drivManNew, drivManCalc, nullptr, nullptr, UserDriver_Cleanup, -2},
    {"Vehicle",           Vhcl_Init, Vhcl_DeclQuants, vhclNew, vhclCalc, Vhcl_Delete,  Vhcl_End, Vhcl_Cleanup, -4},
    {"Traffic",           Traffic_Init, nullptr,      trafficNew, Traffic_Calc, Traffic_Delete, nullptr, Traffic_Cleanup, -9},
    {"Sensors",           Sensors_Init, nullptr,      Sensors_New, Sensors_Calc, Sensors_Delete, nullptr, Sensors_Cleanup, -30},
    /* the chain outlives the test-run end: no Delete there, only at program end */
    {"VehicleControl",    VehicleControl_Init, VehicleControl_DeclQuants, vehicleControlNew, vehicleControlCalc, nullptr, nullptr, VehicleControl_Delete, -10},
    {"Driver",            nullptr,   nullptr,         driverNew, nullptr, UserDriver_Delete, nullptr, nullptr,   -11},
    {"QuantAliases",      nullptr,   nullptr,         nullptr, nullptr,  nullptr,      nullptr,  nullptr,      -12},
    {"XCP",               XCP_Init,  XCP_DeclQuants,  xcpNew,  xcpCalc,  XCP_TestRun_End, XCP_End, XCP_Cleanup, -22},
    {"CCP",               CCP_Init,  CCP_DeclQuants,  ccpNew,  ccpCalc,  nullptr,      CCP_End,  CCP_Cleanup, -23},
    {"PlugIns",           Plugins_Init, nullptr,      Plugins_New, nullptr, nullptr,     nullptr,  Plugins_Cleanup, -24},
};

tAppPlaceFunc AppPlugins_CalcBefore = Plugins_CalcBefore;
tAppPlaceFunc AppPlugins_CalcAfter = Plugins_CalcAfter;
