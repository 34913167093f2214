/*
 * The SimNet module record and what the files of cosim/simnet share.
 *
 * Threads. The record and the transports are shared by four threads:
 *   - the main thread: SimNet_Init and SimNet_StartApps at start-up, SimNet_In and SimNet_Out
 *     every cycle (they receive the partners' states into the record and send the own ones),
 *     SimNet_RampUpReady, the traffic exchange and the user-data calls, SimNet_Cleanup;
 *   - the test-run start thread: SimNet_TestRun_Start and SimNet_TestRun_Map (the role mapping,
 *     the parameters for the secondaries, the queue, the jobs, the result paths);
 *   - the test-run end thread: SimNet_TestRun_End (the wait for the secondaries' result files,
 *     then the reset of the run's records);
 *   - "SimNet_helper": sleeps and reads the core's fatal-error flag; after a fatal error (when
 *     the main loop no longer simulates) it stops SimNet once (simnet_Stop runs once).
 * The record lock (simnet_RecordLock, recursive) orders them: the start, end and helper threads
 * hold it while they read or write the record or a transport, and the end thread lets it go
 * while it sleeps between its looks at the partners' flags. The main thread only tries it in
 * SimNet_In and SimNet_Out: while another thread holds it (the start or end thread, in states
 * in which no synchronisation point falls), the cycle's exchange is left out and the next cycle
 * catches up; it never waits there. The other main-thread steps run only while neither the
 * start nor the end thread does (Simulate and the ramp-up), so they take no lock.
 * The core's test-run names are the core's own (its main thread writes them at a start
 * request): a secondary's role-specific test run is found in the main thread when the master's
 * start is followed (simnet_RoleTestRun) and requested under its own names; the start thread
 * only checks it. The queue lock guards the early-message queue only.
 */
#ifndef KS_COSIM_SIMNET_SIMNETINT_H
#define KS_COSIM_SIMNET_SIMNETINT_H

#include "cosim/SimNet.h"
#include "cosim/simnet/KSCJob.h"
#include "cosim/simnet/SimNetMsg.h"
#include "base/KSThread.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct tInfo;
struct tDStoreFile;
struct tSMHandle;
struct tUDPReceiver;
struct tUDPSender;

enum { SIMNET_SENDBUF_SIZE = 65536, SIMNET_RECVBUF_SIZE = 65544, SIMNET_QUEUE_SLOT = 46668 };

#pragma pack(push, 1)
/* The fields of tSimNet_VhclData (the 1088 bytes of one application's vehicle data). Read and
 * written as a whole copy of the bytes (memcpy), fields by value. */
struct tSimNet_VhclDataRec {
    tSimNet_MainPos Filter[3];    /* low-pass states: vehicle, first and second trailer */
    double          RefOffset[3]; /* m, read by the data-set hook */
    double          Time;         /* s, own: core time at collection; received: message time */
    int32_t         CycleUse;
    int32_t         nTrailer;     /* 0..2 */
    tSimNet_TrElm   Tr[SIMNET_MAX_TRAILERS];
    tSimNet_VhclElm Vhcl;
    int32_t         RefSwitch;    /* 1: the hook adds the rotated reference-point offset */
};
#pragma pack(pop)
static_assert(sizeof(tSimNet_VhclDataRec) == sizeof(tSimNet_VhclData));
enum { SIMNET_VD_NTRAILER = 468, SIMNET_VD_TR = 472, SIMNET_VD_VHCL = 784 };
static_assert(offsetof(tSimNet_VhclDataRec, nTrailer) == SIMNET_VD_NTRAILER);
static_assert(offsetof(tSimNet_VhclDataRec, Tr) == SIMNET_VD_TR);
static_assert(offsetof(tSimNet_VhclDataRec, Vhcl) == SIMNET_VD_VHCL);

/* One application as seen here. */
struct tSimNetApp {
    char Path[512];        /* partner executable (master, shared memory) */
    char Name[16];         /* "SimNet%02d" */
    char RoleName[32];
    alignas(8) tSimNet_Basic Basic;
    alignas(8) tSimNet_UserData UserData;
};

struct tSimNet {
    /* identity */
    tSimNet_AppType AppType;
    int             AppID;
    tSimNet_Mode    Mode;
    int             Debug;
    uint8_t         EgoTrfVisible;
    int             nAlloc;            /* application slots: nEgoVhcls at init */
    const char*     AppName;           /* inside the own application record */
    const char*     RoleName;
    unsigned char*  OwnVhcl;           /* the own vehicle element (offset 784 of the own data) */
    uint32_t        AppIDu;            /* the quantity "SimNet.AppID" */

    /* states */
    tSimNet_State    CfgState;         /* master: computed; secondary: copy of the received */
    tSimNet_State    State;            /* received or current */
    tSimNet_SimStart SimStart;
    int              StartTaken;       /* the current StartSim was followed */
    int              RunOn;            /* SimNet takes part in the current test run */
    int              nTrlObjs;         /* master: traffic objects that play trailers */
    int              SyncLost;         /* the barrier failed in this run: no more barrier */
    int              RolesRead;        /* shared memory: role flags read for this start */
    double           LastShareTime = -1;   /* master's time of the traffic records last read */
    /* what the last send of the other core states went out with */
    double           LastSendWC = -1e9;    /* s, SysGetTime */
    int              LastSendSC = -1, LastSendNextSC = -1, LastSendCfg = -1, LastSendDStore = -1;
    int              OwnElmNamed;      /* the own element carries id, name and type */
    int              CycleState = -1;  /* the core state this cycle's input step ran in */
    alignas(8) tSimNet_SimParams SimParams;

    /* per application, nAlloc entries */
    std::vector<tSimNetApp>        App;
    std::vector<tSimNet_VhclData>  VhclData;
    std::vector<tSimNet_Vhcl>      Vhcl;
    std::vector<tSimNet_SMElm_App> SMElm;
    std::vector<tUDPSender*>       Sender;
    std::vector<uint8_t>           Role, DStoreDone, Received, XInitVhcl, XInitTr1, XInitTr2;

    /* the master's traffic */
    tSimNet_TLCtrlElm TL[SIMNET_MAX_TLCTRL];
    tSimNet_TrfData   Trf[SIMNET_MAX_TRFOBJS];
    double            TrfSnap[SIMNET_MAX_TRFOBJS][18], TrfState[SIMNET_MAX_TRFOBJS][18];
    double            TrfPrev[SIMNET_MAX_TRFOBJS][3];
    uint8_t           TrfInit[SIMNET_MAX_TRFOBJS];
    int               TrfCursor;   /* -1: the list of driven objects is built at the next start */
    int               TrfList[SIMNET_MAX_TRFOBJS + 1];   /* driven traffic indices, -1 ends */

    /* transports and buffers */
    alignas(8) tSimNet_SMElm_App OwnElm;
    tSMHandle*                 ShM;
    tUDPReceiver*              Rx;
    std::vector<unsigned char> SendBuf, RecvBuf;
    std::vector<unsigned char> Queue;      /* QueueLength slots of SIMNET_QUEUE_SLOT bytes */
    std::vector<int>           QueueUse;   /* use cycle per slot, -1 free */
    std::vector<int>           QueueLen;   /* bytes of the message in the slot */
    int                        RecvLen;    /* bytes of the message in RecvBuf */
    int                        nQueued;
    tKSThMutex                 QueueLock;
    int                        QueueLockInit;

    /* jobs */
    tKSCJob* JobIn;                    /* "Sim_In" */
    tKSCJob* JobOut;                   /* "Sim_Out" */
    int64_t  SimCycle = -1;            /* -1 before the first Simulate cycle of a run */

    /* hooks */
    tSimNet_DataSetHook DataSetHook;
    void (*UserSyncFunc)(void* arg);
    void*               UserSyncArg;
    void (*PrevDStoreInfoHook)(tDStoreFile* f, tInfo* info);
    int                 DStoreHookOn;  /* simnet_DStoreInfoHook is installed */
    tDStoreFile*        DStoreHookFile;

    /* parameters */
    tInfo*   Inf;                      /* SimNetParameters */
    const char** EnvVar;               /* lines of "SimNet%02d.EnvVar" (strings owned by Inf) */
    int32_t  LastStartCycle = -1;      /* master's cycle of this secondary's last test-run start */
    double   TestRunEndTimeout;        /* s */
    double   TimeoutIdle;              /* s */
    int      QueueLength;

    /* partners started here */
    std::vector<int> PartnerPid;
    int              HelperKind = -1;   /* the thread kind of "SimNet_helper" */

    /* traces */
    double TracePointWC = 0;            /* s, SysGetTime of the last trace point */
    int    TraceCore[2] = {-1, -1};     /* core state last seen by SimNet_In, SimNet_Out */
    int    TraceErr[2] = {-1, -1};      /* error count last seen by SimNet_In, SimNet_Out */

    /* the front end's poll while the master's end waits for the result files (end thread) */
    void (*PollHook)(double time);

    /* a secondary: the base test run whose role-specific test run was requested (main thread),
     * taken up by the next start */
    std::string RoleBaseFName, RoleBaseName;
};

extern tSimNet SimNet;

/* The record lock (see the top of this file). */
std::recursive_mutex& simnet_RecordLock(void);

/* The master's state step (on a secondary: the received state is copied). With outIdx the
 * index of the first application that is not idle. */
void simnet_StateUpdate(int* outIdx);
/* The following of the received state, the last step of every input step. */
void simnet_FollowState(void);
/* The core state of the current cycle as its input step saw it, and the state that follows.
 * The core switches its state inside the state step, so that the output step of the cycle
 * before StartLastCycle already sees StartLastCycle: SimNet's steps count a cycle by the state
 * its input step ran in, and take the switched state as the next one. */
int simnet_CoreState(void);
int simnet_NextState(void);
/* Stops SimNet: state Shutdown, the last message, then the transports go. Runs once. */
void simnet_Stop(void);

/* From the cycle exchange: the UDP receive callback and the last message of a stop. */
void simnet_UDP_ReadFnc(const void* data, int len);
void simnet_SendFinal(void);
/* Builds and sends the own message (UDP) or writes the own element (shared memory). */
void simnet_DataPut(int lock);
/* Applies the message in RecvBuf (UDP) or the elements read (shared memory). */
void simnet_DataGet(void);

/* Trace levels above 1: a traced step is followed by the duration line when more than 0.1 ms of
 * wall time passed since the previous trace point; every call is a trace point. */
void simnet_TraceDuration(void);

/* Vehicle and traffic data (SimNetData.cpp). */
void simnet_DataCollect(void);
void simnet_Extrapolate(uint8_t* init, int newData, int sendCycle, double state[18], const double recv[18],
                        double snap[18], double prevRates[3]);
/* The number of applications taking part (nApps, within 1..nAlloc). */
int  simnet_nApps(void);

/* Test-run steps (SimNetTestRun.cpp). */
int  simnet_KeyValues(void);
int  simnet_NamedValues(void);
void simnet_DStoreInfoHook(tDStoreFile* f, tInfo* info);
void simnet_Reset(void);
/* A secondary that follows the master's start of a base test run (file fname, name name; main
 * thread): the file and test-run names of its role-specific test run, which the core is to
 * start instead. False when there is none to be read: the base test run is started then, and
 * its start says why. */
bool simnet_RoleTestRun(const char* fname, const char* name, std::string* roleFName, std::string* roleName);
/* Packs name NUL value NUL pairs into a block of SIMNET_VALDATA_MAX bytes; a pair that does not
 * fit is left out with a warning naming it. The bytes used. */
uint32_t simnet_PackPair(char* block, uint32_t used, const char* name, const char* value, const char* what);

#endif
