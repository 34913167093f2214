/*
 * The user hooks as shipped. A user project changes this file.
 */
#include "app/User.h"
#include "app/AppInt.h"
#include "bus/can/CANIf.h"
#include "bus/rbs/RBS.h"
#include "core/SimCore.h"
#include "params/Params.h"
#include "quantities/DDict.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

// Gives the application's hook points their default behaviour: most return a fixed neutral result,
// and the rest drive the rest-bus code and the idle check. User_Init configures and starts the
// rest bus if the simulation parameters name it, User_In and User_Out then serve it in each pass,
// and User_Cleanup releases it. The restBusOn flag links the start thread to the cycle, so the
// output hook need not search the parameters again.
tUser User;

int User_Init_First(void)
{
    User = tUser{};
    return 0;
}

/* The rest-bus user code runs only when the simulation parameters name "RBSParameters". */
static bool restBusNamed(void)
{
    return SimCore.SimParam != nullptr && iGetStringDef(SimCore.SimParam, "RBSParameters", nullptr) != nullptr;
}

/* restBusNamed() as last read (program start, test-run start thread), for the cycle's hooks. */
static std::atomic<bool> restBusOn{false};

int User_Init(void)
{
    restBusOn = restBusNamed();
    // The order matters: module set-up, then the optional CAN interface parameters, then the
    // configuration, and only then are the buses prepared and started.
    if (restBusOn) {
        RBS_ModuleInit();
        if (iGetStringDef(SimCore.SimParam, "CANIfParameters", nullptr) != nullptr)
            CANIf_Param_Get(SimCore.SimParam, nullptr);
        RBS_Config_Read(SimCore.SimParam, nullptr);
        RBS_Bus_PrepareAll();
        RBS_Bus_StartAll();
    }
    return 0;
}

int User_ParseCmdLine(int argc, char** argv, int i)
{
    (void)argc;
    if (!strcmp(argv[i], "-h") || !strcmp(argv[i], "-help")) {
        User_PrintUsage();
        return 1;
    }
    if (!strcmp(argv[i], "-io"))
        return 1;   /* I/O of the user project: none as shipped */
    return 0;
}

void User_PrintUsage(void)
{
    printf("Application options:\n  -io                  switch the user project's I/O on (none as shipped: accepted, does\n"
           "                       nothing)\n");
}

int User_Register(void)
{
    return 0;
}

int User_DeclQuants(void)
{
    // The quantities are registered by address, so User must stay a static object. Index 3 becomes
    // "UserOut_03".
    for (int i = 0; i < N_USEROUTPUT; i++) {
        char name[32];
        snprintf(name, sizeof name, "UserOut_%02d", i);
        DDefDouble(nullptr, name, "", &User.Out[i], DVA_IO_Out);
    }
    DDefUInt(nullptr, "cycleCounter", "", &User.cycleCounter, DVA_None);
    RBS_DeclQuants();
    return 0;
}

int User_TestRun_Start_atBegin(void)
{
    return 0;
}

int User_TestRun_Start_atEnd(int ok)
{
    (void)ok;
    // Read again here because the parameters may differ from those at program start; ok is
    // ignored, so a failed start refreshes the flag too.
    restBusOn = restBusNamed();
    if (restBusOn)
        RBS_MapQuants();
    return 0;
}

int User_TestRun_Start_StaticCond_Calc(void)
{
    return 0;
}

int User_TestRun_Start_Finalize(void)
{
    return 0;
}

int User_TestRun_RampUp(double dt)
{
    (void)dt;
    return 1;
}

int User_DrivManCalc(double dt)
{
    (void)dt;
    return 0;
}

int User_VehicleControl_Calc(double dt)
{
    (void)dt;
    return 0;
}

int User_Brake_Calc(double dt)
{
    (void)dt;
    return 0;
}

int User_Traffic_Calc(double dt)
{
    (void)dt;
    return 0;
}

int User_Calc(double dt)
{
    (void)dt;
    return 0;
}

// This hook can only veto: below the limits it passes the caller's isIdle on. The speed limit is
// about 0.139 m/s, so a 0.3 m wheel turning at 0.5 rad/s (0.15 m/s) prevents idle.
int User_Check_IsIdle(int isIdle)
{
    /* Not idle while the vehicle, a wheel or the steering still moves noticeably. */
    const double vMax = 0.5 / 3.6;           /* m/s */
    const double steerMax = 0.017453292;     /* rad */
    const tAppVhclState& v = AppVhcl;
    if (std::fabs(v.Speed) > vMax || std::fabs(v.SteerAng) > steerMax)
        return 0;
    for (int i = 0; i < v.nWheels; i++)
        if (std::fabs(v.WheelSpeed[i]) > vMax)
            return 0;
    return isIdle;
}

int User_TestRun_End(void)
{
    return 0;
}

int User_In(uint32_t passNo)
{
    CANIf_Poll(0);
    RBS_In(passNo);
    return 0;
}

void User_Out(uint32_t passNo)
{
    User.cycleCounter = passNo;
    // RBS_Out runs in every pass, while sending depends on the flag.
    RBS_Out(passNo);
    if (restBusOn)
        RBS_Send(passNo);
}

int User_YuxMsgEval(int channel, char* msg, int len, int who)
{
    (void)channel;
    (void)msg;
    (void)len;
    (void)who;
    return -1;
}

void User_YuxSend(void)
{
}

int User_ShutDown(int forced)
{
    (void)forced;
    return 1;
}

void User_End(void)
{
}

void User_Cleanup(void)
{
    RBS_Cleanup();
    CANIf_Cleanup();
}
