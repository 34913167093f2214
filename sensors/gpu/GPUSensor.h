/*
 * The GPU sensor processes: outside render processes that register as clients of the
 * communication library, are assigned to the sensor modules that need them, get a job per update
 * and send back result parts and log messages. One instance record per registered process.
 *
 * Threads: registration, results, log messages, the ready check, the count and the wait at cycle
 * begin run in the main thread (message dispatch, state machine, cycle); New, DeclQuants, Sort,
 * BindQuants, Assign, the size setters and AllocResults run in the test-run start thread while
 * the model cycle is not running, and the main thread then only registers new processes. The
 * module takes no lock of its own: the start thread's walks and changes of the instance table
 * run under the lock hooks of GPUSensorComm, which the application points at its message pump's
 * lock (registration runs inside the pump). The locally started processes are reaped in the start
 * thread (New), the end thread (ReapLocal from the sensors' Delete) and at Cleanup, never in the
 * cycle.
 */
#ifndef KS_SENSORS_GPU_GPUSENSOR_H
#define KS_SENSORS_GPU_GPUSENSOR_H

#include "sensors/GPUSensorLink.h"

#include <cstdint>

struct tInfo;

enum tGPUSensorState {
    GPUState_Disabled = 0, GPUState_Unused, GPUState_Assigned, GPUState_Ready, GPUState_Processing,
    GPUState_ProcessingFirst, GPUState_ProcessingTooLong, GPUState_Buffering
};
enum tGPUSensorType {
    GPUType_None = -1, GPUType_FSpace = 0, GPUType_USonicRSI, GPUType_RadarRSI, GPUType_LidarRSI,
    GPUType_VDS, GPUType_RadarRSILeg
};
enum { GPUSENSOR_MAX = 64 };

struct tGPUSensor {
    uint32_t YuxID;
    int      ID;
    char*    Host;            /* owned */
    int      Port;
    int      State;           /* tGPUSensorState */
    int      Type;            /* tGPUSensorType */
    int      nUpdate, nOffset;
    uint32_t CycleUse, CycleExpect, CycleStart;
    double   TimeStartWC, TimeTotal;
    int64_t  DataSize, ResultSize;
    unsigned char* ResultBuf; /* owned */
    unsigned char* ResultEnd;
    double   TimeJobStart, TimeJobFinish;
};
typedef tGPUSensor tGPUSensorInstance;

/* The communication calls the module makes; the tests replace them. */
struct tGPUSensorComm {
    int  (*IsClientUp)(int client);
    int  (*SetOption)(int opt, int val);
    int  (*WaitIO)(int ms);
    int  (*Poll)(double t);
    int  (*SetBigAppMsgSize)(int client, int size);
    const void* (*GetLastAppMsgBuf)(int* len);
    int  (*ClientKind)(int client);
    /* Around the start thread's use of the instance table; NULL: nothing to lock. */
    void (*Lock)(void);
    void (*Unlock)(void);
};
extern tGPUSensorComm GPUSensorComm;

/* A result function of a sensor kind; it ends with SimCore_GPUSensor_ResultDone. */
typedef int (*tGPUSensorResultFunc)(tGPUSensor* g);
void SimCore_GPUSensor_SetResultFunc(int type, tGPUSensorResultFunc fn);

int   SimCore_GPUSensor_Init(void);
void  SimCore_GPUSensor_Cleanup(void);
void  SimCore_GPUSensor_SetMaxCount(int n);
int   SimCore_GPUSensor_GetMaxCount(void);
void  SimCore_GPUSensor_SetStartSensors(int on);
double SimCore_GPUSensor_ReadTimeout(tInfo* simParam);
/* Keeps the "startup" message of the front-end client; any other sender is refused (-1). */
int   SimCore_GPUSensor_StoreInfo(int client, const char* msg, int len);
tInfo* SimCore_GPUSensor_ParseInfo(void);
tInfo* SimCore_GPUSensor_GetInfo(void);
int   SimCore_GPUSensor_New(tInfo* startup);
void  SimCore_GPUSensor_DeclQuants(void);
int   SimCore_GPUSensor_AllRegistered(void);
void  SimCore_GPUSensor_PrintList(void);
void  SimCore_GPUSensor_Sort(void);
void  SimCore_GPUSensor_BindQuants(int toDummies);
void  SimCore_GPUSensor_WriteCount(tInfo* inf);
int   SimCore_GPUSensor_ConnectRequest(const char* host, int port);
/* The "Reconnect" text of a connect request into buf (size bytes); its length. */
int   SimCore_GPUSensor_ConnectText(char* buf, int size);
/* The documented command line of a local render process into buf (size bytes); its length. The
 * start itself passes the same words as an argument array, without a shell. */
int   SimCore_GPUSensor_StartCmdLine(char* buf, int size, int id, int ksInstance, int deviceId);
/* Starts a local render process; 0, or -1 after "CreateProcess failed (%lu).". */
int   SimCore_GPUSensor_StartLocal(int id, int ksInstance, int deviceId);
/* Collects the locally started processes that have ended, without waiting for the others; the
 * number still running. */
int   SimCore_GPUSensor_ReapLocal(void);
/* 1 while an Assigned instance whose client is up has not answered ready: the start-up wait of
 * the run being started holds for it. */
int   SimCore_GPUSensor_StartPending(void);

int   SimCore_GPUSensor_Register(const char* host, int port, int id, int client, int type);
int   SimCore_GPUSensor_RecvResult(int client, const char* msg, int len);
int   SimCore_GPUSensor_RecvLog(int client, const char* msg, int len);
int   SimCore_GPUSensor_IgnoreMsg(int client);
void  SimCore_GPUSensor_setStateByYuxID(int client, int state);
tGPUSensor* SimCore_GPUSensor_GetInstanceByYuxID(int client);
tGPUSensor* SimCore_GPUSensor_GetInstanceByID(int id);
int   SimCore_GPUSensor_AllocResults(void);
int   SimCore_GPUSensor_CheckReady(void);
void  SimCore_GPUSensor_CountUsed(void);
void  SimCore_GPUSensor_WaitResults(void (*pump)(void));
double SimCore_GPUSensor_GetResultTime(const tGPUSensor* g);
const char* SimCore_GPUSensor_Label(const tGPUSensor* g);
const char* SimCore_GPUSensor_StateName(int state);

int   SimCore_GPUSensor_Count(void);
tGPUSensor* SimCore_GPUSensor_Get(int i);
int   SimCore_GPUSensor_nUsed(void);

#endif
