/*
 * The application part: the phases of the program, the order of every module call, and the
 * main program flow (start-up, the loop, shut-down).
 *
 * The core's state machine decides when a test run starts and ends and when a model cycle
 * runs; this file decides what runs in them and in which order.
 */
#include "app/App.h"
#include "app/AppInt.h"
#include "comm/Yux.h"
#include "app/Modules.h"
#include "app/User.h"
#include "brake_steer/Brake.h"
#include "bus/rbs/RBS.h"
#include "base/Model.h"
#include "fmu/FMU.h"
#include "cosim/adasrp/ADASRP.h"
#include "cosim/adtf/ADTF.h"
#include "cosim/SimNet.h"
#include "driver/DriverParam.h"
#include "comm/SPad.h"
#include "core/Core.h"
#include "core/SimCore.h"
#include "core/SimCoreStamp.h"
#include "maneuver/AdasKinds.h"
#include "maneuver/DrivMan.h"
#include "maneuver/Env.h"
#include "traffic/TrfFollow.h"
#include "maneuver/VehicleControl.h"
#include "maneuver/VhclOperator.h"
#include "params/InfoAccess.h"
#include "quantities/DDict.h"
#include "quantities/DVA.h"
#include "quantities/ExtInp.h"
#include "quantities/RTExpr.h"
#include "quantities/Session.h"
#include "sensors/Anim.h"
#include "sensors/gpu/GPUSensor.h"
#include "traffic/Traffic.h"
#include "vehicle/BodyFrame.h"
#include "records/VehicleRecord.h"
#include "xcp/ccp/CCP.h"
#include "xcp/master/XCP.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int App_NewChainCode(int idx, int rv)
{
    if (idx < 0 || idx >= AM_nModules)
        return -1;
    /* the sensor block names a failing raw-signal sensor by that sensor's own code */
    if (idx == AM_Sensors)
        for (int c : {-31, -32, -33, -36, -37})
            if (rv == c)
                return rv;
    return AppModules[idx].Code;
}

namespace {

uint32_t loopPass = 0;   /* the user out hook's own counter: every pass but paused ones */
bool     ecuParamSeen = false;   /* a test-run start of this program run saw the ECU parameters */

/* Runs the New step of the modules [from, to) in table order; the first failure's code. */
int newChain(int from, int to)
{
    for (int i = from; i < to; i++) {
        const tAppModule& m = AppModules[i];
        if (!m.New)
            continue;
        int n0 = Log_nError;
        int rv = m.New();
        if (rv < 0 || Log_nError != n0) {
            if (Log_nError == n0)
                LogErrF(EC_Init, "Failure occured while starting %s (rv=%d)", m.Name, rv);
            return App_NewChainCode(i, rv);
        }
    }
    return 0;
}

int calcModule(int idx, double dt)
{
    const tAppModule& m = AppModules[idx];
    if (!m.Calc)
        return 0;
    return m.Calc(dt) < 0 ? m.Code : 0;
}

/* The direct-variable-access writes of a place, with the plug-ins' call points around them. */
void applyPlace(int place)
{
    if (AppPlugins_CalcBefore)
        AppPlugins_CalcBefore(place, SimCore.DeltaT);
    DVA_ApplyAtPlace(place);
    if (AppPlugins_CalcAfter)
        AppPlugins_CalcAfter(place, SimCore.DeltaT);
}

/* While the start thread builds the test run (declares quantities, writes the models' records) or
 * the end thread parks them, the main thread does not walk the dictionary, apply jobs, run
 * scripts or read the models' records. */
bool dictBusy(void)
{
    return SimCore.State == SCState_StartWait || SimCore.State == SCState_EndWait;
}

/* The values at the run's end, taken as it ends (main thread) and written by the end thread
 * after the Deletes, which reset or free what some quantities point to. */
struct tEndValue {
    const tDDictEntry* Entry;
    double Value;
};
std::vector<tEndValue> endValues;

/* Main thread, before the start thread: the expression state the in phase also sets. */
void testRunPrepare(void)
{
    endValues.clear();   /* a run that does not simulate writes no values of an earlier one */
    RTExpr_ResetTestRun();
    DrivMan_ResetLap();
}

/* Main thread, before the end thread: what the in and out phases use every cycle goes first, so
 * the end thread's Deletes never meet a job or a script still running. */
void testRunRelease(void)
{
    Session_Delete();
    Audit_Delete();
    DVA_ReleaseAll();
}

/* Published at every test-run start, after the last quantity is declared. */
void dictReady(void)
{
    RTExpr_CheckPlaceholders();
    DDictReady();
    SimCore_GPUSensor_AllocResults();
    Anim_SendCmd(ANIM_CMD_GeoComplete, 0);
}

/* The animation stores hold the scene of the run being started: the vehicle's messages are
 * kept for a run that does not reload the vehicle. */
void animTestRunStart(int vhclReloaded)
{
    /* the outside sensor processes first: they receive the scene as it is published */
    SimCore_GPUSensor_New(SimCore.StartupInf);
    App_WaitForGUI();
    SimCore_GPUSensor_PrintList();
    SimCore_GPUSensor_Sort();
    SimCore_GPUSensor_BindQuants(0);
    Anim_SendCmd(ANIM_CMD_SuppressAnim, 0);
    Anim_InvalidateMsgs();
    Anim_InvalidateInstrMsg();
    if (vhclReloaded)
        Anim_InvalidateMsgsVhcl();
    Anim_SendTestRunInfo(0);
    Anim_SendRoadGeoInfo(0);
    Anim_PublishFrontEndMsgs();
}

void animCleanup(void)
{
    Anim_Cleanup();
    Anim_FreeInstrMsg();
}

void simEndSnapshot(void)
{
    const int n = DDict_Count();
    endValues.clear();
    endValues.reserve(n);
    for (int i = 0; i < n; i++) {
        const tDDictEntry* e = DDict_GetSorted(i);
        endValues.push_back({e, e && !e->Placeholder ? DDictRead(e) : 0.0});
    }
}

/* With "DumpDDict" in the start-up file: every quantity's value in the SimEnd file; a run that
 * never simulated has no snapshot and writes the values as they are. */
void simEndValues(tInfo* inf)
{
    int n = DDict_Count();
    for (int i = 0; i < n; i++) {
        tDDictEntry* e = DDict_GetSorted(i);
        if (!e || e->Placeholder)
            continue;
        const bool kept = i < (int)endValues.size() && endValues[i].Entry == e;
        char key[600];
        snprintf(key, sizeof key, "Quant.%s", e->Name);
        InfoSetStringF(inf, key, "%.17g", kept ? endValues[i].Value : DDictRead(e));   /* reads back exactly */
    }
    endValues.clear();
}

int rampUpReady(void)
{
    /* user hook, communication, SimNet and ADTF; ADTF is asked even when the user is not
     * ready, so that its subscription time-out is seen */
    const int user = User_TestRun_RampUp(SimCore.DeltaT);
    const int adtfReady = ADTF_RampUpReady();
    SimNet_RampUpReady();   /* always 1: it advances the coupled start */
    return user && adtfReady;
}

int getIdle(double dt)
{
    /* The vehicle operator brings the vehicle to rest inside the manoeuvre step; environment,
     * step and vehicle control come before the vehicle, as in the model cycle. */
    calcModule(AM_Environment, dt);
    const int man = UserDriver_Calc(dt);
    calcModule(AM_VehicleControl, dt);
    const bool rests = Vhcl_GetIdle(dt);
    return User_Check_IsIdle(rests && (man == 2 || !DrivMan.OperatorActive));
}

void startFinalize(void)
{
    User_TestRun_Start_Finalize();
}

} // namespace

int App_Init_First(int argc, char** argv)
{
    SimCore_Init();
    XCP_Init_First(nullptr);   /* no CAN driver: XCP on CAN sends fail */
    CCP_Init_First(nullptr);   /* nor CCP */
    IFStub_InitFirst();
    ecuParamSeen = false;
    User_Init_First();
    int rv = SimCore_ParseCmdLine(argc, argv, User_ParseCmdLine);
    if (rv != 0)
        return rv;
    KSTh_ApplyPrioToCaller(KSTh_Main);   /* the loop runs in this thread */
    tSimCoreAppIF app{};
    app.TestRun_Prepare = testRunPrepare;
    app.TestRun_Start = App_TestRun_Start;
    app.TestRun_Release = testRunRelease;
    app.TestRun_End = App_TestRun_End;
    app.Calc = App_Calc;
    app.CalcWait = User_Calc;
    app.RampUpReady = rampUpReady;
    app.StartPending = App_XCPStartPending;
    app.StartFinalize = startFinalize;
    app.StartHandshake = ADASRP_CheckHandshake;
    app.GetIdle = getIdle;
    app.IgnitionOff = Vhcl_IgnitionOff;
    SimCore_SetAppIF(&app);
    /* the driven distance of the SimEnd file and of the front end's messages */
    SimCore_SetDistFunc([] { return Vehicle.Distance; });
    loopPass = 0;
    return 0;
}

/* The scratchpad's time of a note started now: simulation time and driven distance. */
static void spadTime(double* t1, double* t2)
{
    *t1 = SimCore.Time;
    *t2 = Vehicle.Distance;
}

int App_ModelsInit(void)
{
    int n0 = Log_nError;
    SPad_Init(SimCore.SimParam, 2, spadTime);
    User_Init();
    for (const tAppModule& m : AppModules)
        if (m.Init && m.Init() < 0 && Log_nError == n0)
            LogErrF(EC_Init, "Initialization of %s failed", m.Name);
    return Log_nError != n0 ? -1 : 0;
}

int App_Register(void)
{
    const char** ov = iGetTextOpt(SimCore.SimParam, "DDictOverride");
    if (ov) {
        DDictOverride(ov);
        free(ov);
    }
    SimCore.VhclClass = 1;   /* the built-in car */
    Vhcl_Register();
    VhclOperator_Register_ZOROperator();
    Environment_Register_Generic();
    VehicleControl_Register_AccelCtrl();
    VehicleControl_Register_GenLongCtrl();
    VehicleControl_Register_GenLatCtrl();
    TrfFollow_Register();
    return User_Register();
}

int App_DeclQuants(void)
{
    /* the core's own quantities */
    DDefDouble(nullptr, "Time", "s", &SimCore.Time, DVA_None);
    DDefDouble(nullptr, "Time.WC", "s", &SimCore.TimeWC, DVA_None);
    DDefInt(nullptr, "SC.Start.No", "", &SimCore.TestRun.StartNo, DVA_None);
    DDefInt(nullptr, "SC.SimLoad.Mode", "", &SimCore_SimLoadMode, DVA_IO_In);
    DDefDouble(nullptr, "SC.SimLoad.Time", "ms", &SimCore_SimLoadTime, DVA_IO_In);
    DDefUInt(nullptr, "SC.CycleNo", "", &SimCore.CycleNo, DVA_None);
    for (const char* n : {"Time", "Time.WC", "SC.Start.No", "SC.CycleNo"})
        DDefFlags(DDictFind(n), DDICT_FLAG_RDONLY);
    IFStub_DeclQuants();
    for (const tAppModule& m : AppModules)
        if (m.DeclQuants)
            m.DeclQuants();
    int rv = User_DeclQuants();
    const char* list = getenv("KS_QUANTLIST");
    if (list && *list && DDict_ReadQuantList(list) < 0)
        rv = -1;
    return rv;
}

int App_Start(void)
{
    if (IFStub_Start() < 0)
        return -1;
    IFStub_Start2();
    return SimCore_FirstRun();
}

static int testRunStart(void);

/* The ADTF binding closes every start, a failed one too. */
int App_TestRun_Start(void)
{
    const int rv = testRunStart();
    ADTF_TestRun_Start();
    return rv;
}

static int testRunStart(void)
{
    SPad_Clear();   /* the notes of the previous run go before the models start new ones */
    int rv = User_TestRun_Start_atBegin();
    if (rv < 0)
        return -5;
    /* a newly read ECU parameters file names the XCP master's parameters; the core reads the
     * file at the project set-up already, so the first start counts as new as well */
    const bool  ecuParamNew = SimCore.ECUParamNew || !ecuParamSeen;
    const int   xcpRv = ecuParamNew ? XCP_TestRun_Start(SimCore.ECUParam, "XCP") : 0;
    const int   ccpRv = ecuParamNew ? CCP_TestRun_Start(SimCore.ECUParam, "CCP") : 0;
    ecuParamSeen = true;
    /* up to the quantity aliases, then the user's start-end hook, then XCP, CCP and plug-ins */
    rv = newChain(0, AM_XCP);
    if (rv == 0 && (Session_New(SimCore.TestRunInf) < 0 || Audit_New(SimCore.TestRunInf) < 0))
        rv = -14;
    User_TestRun_Start_atEnd(rv == 0);
    if (rv == 0)
        rv = newChain(AM_XCP, AM_nModules);
    if (rv == 0 && Vhcl_StartCond() < 0)
        rv = -13;
    if (rv == 0 && User_TestRun_Start_StaticCond_Calc() < 0)
        rv = -13;
    if (rv == 0 && xcpRv != 0)
        rv = -6;
    if (rv == 0 && ccpRv != 0)
        rv = -7;
    return rv;
}

int App_TestRun_End(void)
{
    User_TestRun_End();
    /* Delete steps, the reverse of the start where it matters: driver, traffic, sensors, and the
     * environment last, after the vehicle. */
    const int order[] = {AM_XCP, AM_CCP, AM_ADASRP, AM_Vehicle, AM_Driver, AM_Traffic, AM_Sensors,
                         AM_VehicleControl, AM_DrivMan, AM_TrfLights, AM_ExtInput, AM_PlugIns, AM_Environment};
    for (int idx : order)
        if (AppModules[idx].Delete)
            AppModules[idx].Delete();
    return SimCore_TestRun_End();
}

int App_Calc(double dt)
{
    int rv = 0;
    auto first = [&rv](int code) {
        if (rv == 0 && code != 0)
            rv = code;
    };
    first(calcModule(AM_Environment, dt));
    first(calcModule(AM_TrfLights, dt));
    first(calcModule(AM_DrivMan, dt));
    User_DrivManCalc(dt);
    SimCore_TStampIf(TS_DrivMan);
    if (SimCore.State == SCState_Simulate)
        first(calcModule(AM_Traffic, dt));
    User_Traffic_Calc(dt);
    SimCore_TStampIf(TS_Traffic);
    applyPlace(DVA_DM);
    /* the manoeuvre commands into VehicleControl and through the chain (with the artificial
     * load); the traffic post-step comes here */
    first(calcModule(AM_VehicleControl, dt));
    if (SimCore.State == SCState_Simulate && Traffic_CalcLights(dt) < 0)
        first(AppModules[AM_Traffic].Code);
    applyPlace(DVA_VC);
    VehicleControl_CalcLights();   /* lamp values written at the place VC reach the mask */
    User_VehicleControl_Calc(dt);
    SimCore_TStampIf(TS_VehicleControl);
    Brake.Pedal = VehicleControl.Brake;
    Brake.Park = VehicleControl.BrakePark;
    first(calcModule(AM_Vehicle, dt));      /* stamps Vehicle .. PowerTrain itself */
    /* the frames' derived values, written by the vehicle, for the sensors that follow */
    BodyFrame_Calc();
    first(calcModule(AM_Sensors, dt));
    SimCore_TStampIf(TS_Sensors);
    first(User_Calc(dt) < 0 ? -10 : 0);
    SimCore_TStampIf(TS_User);
    first(calcModule(AM_XCP, dt));
    first(calcModule(AM_CCP, dt));
    return rv;
}

int App_In(void)
{
    if (SimCore_In())
        return 1;
    /* the start and end threads open and close ADAS-RP's connection meanwhile */
    if (SimCore.State != SCState_Pause && !dictBusy())
        ADASRP_In();
    XCP_In();
    if (SimCore.State != SCState_Pause)
        CCP_In();
    /* the start and end threads write the vehicle, the replay and the expressions' run state
     * meanwhile */
    if (!dictBusy()) {
        DrivMan_ExtInpSync();
        RTExpr_SetCycleState(-1, SimCore.Time, 0.0);
        applyPlace(DVA_IO_In);
    }
    ADTF_In();   /* holds back its delivery itself while a start or end thread runs */
    User_In(loopPass);
    if (!dictBusy())
        Session_In();
    SimNet_In();
    SimCore_TStampIf(TS_In);
    return 0;
}

int App_StateStep(void)
{
    return SimCore_StateStep();
}

void App_Out(void)
{
    if (!dictBusy())
        Session_Out();
    if (SimCore.State != SCState_Pause)
        User_Out(loopPass++);
    SimNet_Out();
    if (!dictBusy())
        applyPlace(DVA_IO_Out);
    ADTF_Out();
    if (SimCore.State != SCState_Pause && !dictBusy())
        ADASRP_Out();
    if (SimCore.State == SCState_Simulate || SimCore_StoreLastCycle()) {
        Audit_Out();
        AppStorage_Out();
    }
    SimCore_TStampIf(TS_Out);
    AppComm_Poll();
    SimCore_TStampIf(TS_Poll);
    App_YuxMsgEval();
    XCP_Out(0, 0);
    CCP_Out();
    User_YuxSend();
    ADTF_SendStatus();
    AppComm_SendStatus();
    SimCore_TStampIf(TS_EvalSend);
    SimCore_Out();
}

void App_End(void)
{
    User_End();
    for (const tAppModule& m : AppModules)
        if (m.End)
            m.End();
    ADTF_Disconnect();
}

void App_Cleanup(void)
{
    User_Cleanup();
    for (const tAppModule& m : AppModules)
        if (m.Cleanup)
            m.Cleanup();
    IFStub_Cleanup();
    ADTF_Cleanup();
    DVA_ReleaseAll();
    Session_Cleanup();
    AppStorage_Cleanup();
    SPad_Cleanup();
    DDict_Cleanup();
}

int App_StartUp(int argc, char** argv, int* code)
{
    *code = 0;
    int rv = App_Init_First(argc, argv);
    if (rv > 0)
        return 1;    /* an information option was answered */
    if (rv < 0) {
        Log_Flush();
        SimCore_StartUpFailedLine();
        *code = 1;
        return 1;
    }

    App_RegisterHooks();
    /* Start-up step 4: the communication link (not with "-noyux"). */
    int n0 = Log_nError;
    bool ok = AppComm_Init() == 0;
    DDict_Init();
    Session_Init();
    SimCoreHooks.DictReady = dictReady;
    SimCoreHooks.SimEndValues = simEndValues;
    SimCoreHooks.SimEndSnapshot = simEndSnapshot;
    SimCoreHooks.AnimTestRunStart = animTestRunStart;
    SimCoreHooks.AnimCleanup = animCleanup;
    SimCoreHooks.VehicleDefault = Vhcl_FillDefaultDataSet;
    SimCoreHooks.VehicleLoaded = Vhcl_DataSetLoaded;
    SimCoreHooks.PlugIfsOutdated = FMU_PlugInterfacesOutdated;
    SimCoreHooks.PlugIfsWrite = FMU_WritePlugInterfaces;
    SimCoreHooks.FMUReadSettings = FMU_ReadSettings;
    SimCoreHooks.LearnRequested = Driver_LearnRequested;
    SimCoreHooks.SimNetInit = SimNet_Init;
    SimCoreHooks.SimNetStartApps = SimNet_StartApps;
    SimCoreHooks.SimNetCleanup = SimNet_Cleanup;
    SimCoreHooks.SimNetTestRunStart = SimNet_TestRun_Start;
    SimCoreHooks.SimNetTestRunMap = SimNet_TestRun_Map;
    SimCoreHooks.SimNetTestRunEnd = SimNet_TestRun_End;
    SimNet_SetPollHook([](double t) {
        if (AppComm_LinkUp())
            YuxsMtPoll(t);
    });
    /* The rest bus re-reads its parameter file with the simulation parameters. */
    SimCoreHooks.RBS_Param_Get = RBS_Param_Get;
    SimCoreHooks.RBS_Init = RBS_Init;
    /* The FMU import's registry comes and goes with the model registry (SimCore_InitProject). */
    Model_SetFMUInitCleanup(FMU_Init, FMU_Cleanup);
    Model_SetFMULookup(FMU_ModelLookup);
    ok = ok && AppStorage_Init() == 0;
    ok = ok && SimCore_InitProject() == 0 && Log_nError == n0;
    /* also before a fatal-error mode, so that a signal ends that in order */
    SimCore_InstallSignals();
    if (ok)
        ok = App_ModelsInit() == 0 && App_Register() == 0 && App_DeclQuants() == 0 && SimCore_SystemStart() == 0 &&
             Log_nError == n0;
    if (!ok) {
        SimCore_StartUpFailedLine();
        if (SimCore_IsBatch() || !AppComm_LinkUp()) {
            /* Without a link no front end can learn of the fatal error or end the program: waiting
             * would be forever. */
            if (!SimCore_IsBatch())
                Log("FATAL ERROR - Application stopped: start-up failed and there is no communication link\n");
            Log_Flush();
            SimCore_Cleanup();
            *code = 1;
            return 1;
        }
        SimCore_EnterFatalMode();
    } else if (const char* plugIfs = SimCore_DumpPlugIfsPath()) {
        /* "-dump-plugifs <file>": the interfaces of the registered proxies, then the end */
        int prv = FMU_WritePlugInterfaces(plugIfs, SimCoreInfo.BuildStamp);
        if (prv == 0)
            printf("Plug-in interfaces written to '%s'\n", plugIfs);
        App_End();
        App_Cleanup();
        SimCore_Cleanup();
        *code = prv == 0 ? 0 : 1;
        return 1;
    } else if (SimCore_DumpDictRequested()) {
        /* "-dump-dict": the dictionary as declared at program start, then the end */
        std::string path = EnvUtils_PathJoin(2, SimCore.Dir.Host, "DataDict");
        int drv = DumpDDict(path.c_str());
        if (drv == 0)
            printf("Data dictionary written to '%s'\n", path.c_str());
        App_End();
        App_Cleanup();
        SimCore_Cleanup();
        *code = drv == 0 ? 0 : 1;
        return 1;
    } else {
        App_Start();
    }
    return 0;
}

int App_Pass(void)
{
    if (App_In() || App_StateStep())
        return 1;
    App_Out();
    return 0;
}

int App_ShutDown(void)
{
    for (int i = 0; i < 1000; i++)
        if (User_ShutDown(0) == 1)
            break;
    App_End();
    App_Cleanup();
    int code = SimCore_ExitCode();
    SimCore_BatchEndLine();
    AppComm_Cleanup();
    SimCore_Cleanup();
    if (code == 0)
        code = SimCore_ExitCode();   /* an error of the clean-up itself */
    int restart = SimCore_DoRestart();
    return restart ? restart : code;
}

int App_Main(int argc, char** argv)
{
    int code = 0;
    if (App_StartUp(argc, argv, &code))
        return code;
    while (!App_Pass()) {
    }
    return App_ShutDown();
}
