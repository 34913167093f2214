/*
 * The SimNet module record and what the files of cosim/simnet share.
 *
 * Threads: the main thread owns the record. SimNet_Init and SimNet_StartApps run in the main
 * thread at start-up, before the loop. The "SimNet_helper" thread only sleeps and reads the
 * core's fatal-error flag, and after a fatal error (when the main loop no longer simulates) it
 * stops SimNet once (simnet_Stop is guarded against a second run). The queue lock guards the
 * early-message queue only.
 */
#ifndef KS_COSIM_SIMNET_SIMNETINT_H
#define KS_COSIM_SIMNET_SIMNETINT_H

#include "cosim/SimNet.h"
#include "cosim/simnet/KSCJob.h"
#include "cosim/simnet/SimNetMsg.h"
#include "core/KSThread.h"

#include <cstdint>
#include <vector>

struct tInfo;
struct tSMHandle;
struct tUDPReceiver;
struct tUDPSender;

enum { SIMNET_SENDBUF_SIZE = 65536, SIMNET_RECVBUF_SIZE = 65544, SIMNET_QUEUE_SLOT = 46668 };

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
    int               TrfCursor;

    /* transports and buffers */
    alignas(8) tSimNet_SMElm_App OwnElm;
    tSMHandle*                 ShM;
    tUDPReceiver*              Rx;
    std::vector<unsigned char> SendBuf, RecvBuf;
    std::vector<unsigned char> Queue;      /* QueueLength slots of SIMNET_QUEUE_SLOT bytes */
    std::vector<int>           QueueUse;   /* use cycle per slot, -1 free */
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
    void*               PrevDStoreInfoHook;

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
};

extern tSimNet SimNet;

/* The master's state step (on a secondary: the received state is copied). With outIdx the
 * index of the first application that is not idle. */
void simnet_StateUpdate(int* outIdx);
/* The following of the received state, the last step of every input step. */
void simnet_FollowState(void);
/* Stops SimNet: state Shutdown, the last message, then the transports go. Runs once. */
void simnet_Stop(void);

/* From the cycle exchange: the UDP receive callback and the last message of a stop. */
void simnet_UDP_ReadFnc(const void* data, int len);
void simnet_SendFinal(void);

#endif
