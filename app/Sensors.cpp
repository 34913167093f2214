/*
 * The sensor block: one row of the module table that calls the ideal sensors in the cycle's
 * order (inertial, slip-angle, object, free-space, road, traffic-sign, line, collision,
 * satellite navigation, pylon detection, object-by-lane, camera); the sensors not built yet
 * take their places between them. The object and free-space sensors have no test-run end step
 * (their records stay to the next start); the collision sensor's end step runs at program end.
 */
#include "app/Sensors.h"

#include "core/SimCore.h"
#include "sensors/CollisionSensor.h"
#include "sensors/FSpaceSensor.h"
#include "sensors/GNavSensor.h"
#include "sensors/InertialSensor.h"
#include "sensors/LineSensor.h"
#include "sensors/ObjectSensor.h"
#include "cosim/adtf/ADTF.h"
#include "sensors/PylonDetect.h"
#include "sensors/RoadSensor.h"
#include "sensors/TSignSensor.h"
#include "sensors/ObjByLane.h"
#include "sensors/Surrounding.h"
#include "sensors/Anim.h"
#include "sensors/gpu/GPUSensor.h"
#include "sensors/rsi/USonicRSI.h"
#include "sensors/rsi/RadarRSI.h"
#include "sensors/rsi/RadarRSILeg.h"
#include "sensors/rsi/LidarRSI.h"
#include "sensors/radar/RadarSensor.h"
#include "sensors/camera/CameraSensor.h"
#include "app/App.h"
#include "app/AppInt.h"
#include "comm/Yux.h"
#include "quantities/DStore.h"
#include "traffic/Traffic.h"

namespace {
tDStoreInfoHook prevInfoHook = nullptr;

void resultInfo(tDStoreFile* f, tInfo* inf)
{
    if (prevInfoHook)
        prevInfoHook(f, inf);
    SimCore_GPUSensor_WriteCount(inf);
}

/* The links of the animation and the outside sensor processes to the communication library and
 * the simulation core. */
void linkHooks(void)
{
    Anim_SetSendHook([](int ch, const void* d, int n) { YuxsMtSendSafelyAppMsg(ch, d, n); });
    Anim_SetSendToHook([](int ch, const void* d, int n, int c) { YuxsMtSendSafelyAppMsgTo(ch, d, n, c); });
    tSimCoreYuxHooks& y = SimCoreYuxHooks;
    y.Anim_ViewerRequest = Anim_ViewerRequest;
    y.Anim_SendInstrMsg = [](int client, const char*, int) {
        if (SimCore.TestRun.Name[0])
            Anim_SendInstrMsg(client);
    };
    y.GPUSensor_RecvResult = SimCore_GPUSensor_RecvResult;
    y.GPUSensor_RecvLog = SimCore_GPUSensor_RecvLog;
    y.GPUSensor_Register = SimCore_GPUSensor_Register;
    y.GPUSensor_IgnoreMsg = SimCore_GPUSensor_IgnoreMsg;
    y.GPUSensor_StoreInfo = [](int client, const char* msg, int len) { SimCore_GPUSensor_StoreInfo(client, msg, len); };
    y.GUIReady = SimCore_GPUSensor_AllRegistered;
    y.Anim_FrontEndMsg = [](int id, const char* body, int len) { Anim_QueueFrontEndMsg(id, body, len); };
    tSimCoreHooks& h = SimCoreHooks;
    h.GPUSensor_ReadTimeout = [](tInfo* inf) { SimCore_GPUSensor_ReadTimeout(inf); };
    h.GPUSensor_Ready = [](int client) { SimCore_GPUSensor_setStateByYuxID(client, GPUState_Ready); };
    h.GPUSensor_CheckReady = SimCore_GPUSensor_CheckReady;
    h.GPUSensor_CountUsed = SimCore_GPUSensor_CountUsed;
    h.GPUSensor_CycleBegin = [] { SimCore_GPUSensor_WaitResults([] { App_YuxMsgEval(); }); };
    h.AnimSimCmd = [](int started) { Anim_SendCmd(started ? ANIM_CMD_SimStarted : ANIM_CMD_SimStopped, 0); };
    h.GPUSensor_StartPending = SimCore_GPUSensor_StartPending;
    /* a process registers inside the pump, in the main thread, while the start thread may walk or
     * sort the table */
    GPUSensorComm.Lock = AppComm_PumpLock;
    GPUSensorComm.Unlock = AppComm_PumpUnlock;
    SimCore_GPUSensor_SetResultFunc(GPUType_USonicRSI, USonicRSI_ResultIn);
    SimCore_GPUSensor_SetResultFunc(GPUType_RadarRSI, RadarRSI_ResultIn);
    SimCore_GPUSensor_SetResultFunc(GPUType_RadarRSILeg, RadarRSILeg_ResultIn);
    SimCore_GPUSensor_SetResultFunc(GPUType_LidarRSI, LidarRSI_ResultIn);
    /* the result file's info names the processes in use, also when it is written again at the
     * end; a hook set before keeps its turn */
    if (SimCore.DStore.File) {
        const tDStoreInfoHook prev = DStoreSetInfoHook(SimCore.DStore.File, resultInfo);
        prevInfoHook = prev != resultInfo ? prev : nullptr;
    }
}

/* "-ngpu" and "-startsensors" of the command line. */
void gpuOptions(void)
{
    int nGpu = -1, start = 0;
    SimCore_GPUSensorOpts(&nGpu, &start);
    if (nGpu >= 0)
        SimCore_GPUSensor_SetMaxCount(nGpu);
    SimCore_GPUSensor_SetStartSensors(start);
}
} // namespace

int Sensors_Init(void)
{
    int rv = 0;
    rv |= InertialSensor_Init();
    rv |= SAngleSensor_Init();
    rv |= ADTF_Init();
    rv |= ObjectSensor_Init();
    rv |= FSpaceSensor_Init();
    rv |= RoadSensor_Init();
    rv |= TSignSensor_Init();
    rv |= LineSensor_Init();
    CollisionSensor_Init();
    GNavSensor_Init();
    PylonDetect_Init();
    rv |= ObjByLane_Init();
    Surrounding_Init();
    rv |= SimCore_GPUSensor_Init();
    gpuOptions();
    rv |= USonicRSI_Init();
    rv |= RadarRSI_Init();
    rv |= RadarRSILeg_Init();
    rv |= LidarRSI_Init();
    rv |= RadarSensor_Init();
    rv |= CameraSensor_Init();
    linkHooks();
    return rv < 0 ? -1 : 0;
}

int Sensors_New(void)
{
    if (InertialSensor_New() < 0 || SAngleSensor_New() < 0 || ObjectSensor_New() < 0 || FSpaceSensor_New() < 0)
        return -1;
    if (RoadSensor_New(SimCore.VehicleInf) < 0 || TSignSensor_New(SimCore.VehicleInf) < 0
        || LineSensor_New(SimCore.VehicleInf) < 0)
        return -1;
    if (GNavSensor_New(SimCore.VehicleInf) < 0)
        return -1;
    if (CollisionSensor_New(SimCore.VehicleInf) < 0)
        return -1;
    if (PylonDetect_New() < 0)
        return -1;
    if (RadarSensor_New() < 0)
        return -1;
    /* the raw-signal sensors after the other environment sensors */
    if (USonicRSI_New() < 0)
        return -31;   /* its own start code, as each raw-signal kind below */
    if (RadarRSI_New() < 0)
        return -32;
    if (RadarRSILeg_New() < 0)
        return -33;
    if (LidarRSI_New() < 0)
        return -36;
    if (CameraRSI_New() < 0)
        return -37;
    if (ObjByLane_New() < 0)
        return -1;
    /* the camera last: it shares the object areas the sensors above made */
    return CameraSensor_New();
}

/* A kind without a configured sensor is not called: its Calc would only find its count 0 (or
 * itself off) and return. The tests read the same counts and switches the Calcs read, every
 * cycle, so a sensor that comes or goes is called from the cycle it exists in. */
int Sensors_Calc(double dt)
{
    if (InertialSensorCount > 0)
        InertialSensor_Calc(dt);
    if (SAngleSensorCount > 0)
        SAngleSensor_Calc(dt);
    /* without an object sensor too: the traffic objects' detection levels start every cycle at 0 */
    if (ObjectSensorCount > 0 || Traffic.nObjs > 0)
        ObjectSensor_Calc(dt);
    if (FSpaceSensorCount > 0)
        FSpaceSensor_Calc();
    if (RoadSensorCount > 0)
        RoadSensor_Calc(dt);
    if (TSignSensorCount > 0)
        TSignSensor_Calc();
    LineSensor_Calc();   /* its line detection result is reset also without a sensor */
    if (CollisionSensor.Active)
        CollisionSensor_Calc();
    if (GNavSensor.Active)
        GNavSensor_Calc();
    if (PylonDetect.nPylons != 0)
        PylonDetect_Calc(dt);
    /* a failing radar (missing RCS map, road evaluation) ends the test run */
    if (RadarCount > 0 && RadarSensor_Calc(dt) < 0)
        return -1;
    if (USonicRSICount > 0)
        USonicRSI_Calc(dt);
    if (RadarRSICount > 0)
        RadarRSI_Calc(dt);
    if (RadarRSILegCount > 0)
        RadarRSILeg_Calc(dt);
    if (LidarRSICount > 0)
        LidarRSI_Calc(dt);
    /* a failing object-by-lane sensor fails the cycle */
    if (ObjByLaneCount > 0 && ObjByLane_Calc(dt) < 0)
        return -1;
    /* the camera as the last sensor of the cycle */
    if (CameraSensorCount > 0)
        CameraSensor_Calc();
    return 0;
}

void Sensors_Delete(void)
{
    RoadSensor_Delete();
    TSignSensor_Delete();
    LineSensor_Delete();
    PylonDetect_Delete();
    ObjByLane_Delete();
    RadarSensor_Delete();
    CameraSensor_Delete();
    Surrounding_Delete();
    SimCore_GPUSensor_ReapLocal();   /* a local render process that has ended leaves no zombie */
}

void Sensors_Cleanup(void)
{
    CollisionSensor_Delete();
    GNavSensor_Cleanup();
    PylonDetect_Delete();
    LineSensor_Cleanup();
    TSignSensor_Cleanup();
    ObjByLane_Cleanup();
    Surrounding_Delete();
    RoadSensor_Cleanup();
    FSpaceSensor_Cleanup();
    ObjectSensor_Cleanup();
    SAngleSensor_Cleanup();
    InertialSensor_Cleanup();
    USonicRSI_Cleanup();
    RadarRSI_Cleanup();
    RadarRSILeg_Cleanup();
    LidarRSI_Cleanup();
    RadarSensor_Cleanup();
    CameraSensor_Cleanup();
    SimCore_GPUSensor_Cleanup();
}
