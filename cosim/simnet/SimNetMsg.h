/*
 * The records SimNet applications exchange, byte for byte between processes of this program:
 * little-endian, IEEE doubles, at the offsets asserted below (packed, with explicit padding).
 * Also the SimNet states and the master's state machine.
 *
 * Fields of packed records are read and written by value only (never through a pointer to a
 * member, which could be misaligned).
 */
#ifndef KS_COSIM_SIMNET_SIMNETMSG_H
#define KS_COSIM_SIMNET_SIMNETMSG_H

#include <cstddef>
#include <cstdint>

enum { SIMNET_MAX_APPS = 100, SIMNET_MAX_TRAILERS = 2, SIMNET_MAX_TRFOBJS = 300, SIMNET_MAX_TLCTRL = 100,
       SIMNET_USERDATA_MAX = 1024, SIMNET_VALDATA_MAX = 1028 };

typedef uint8_t tSimNet_Mode;       /* 0 off, 1 shared memory, 2 Ethernet UDP */
typedef uint8_t tSimNet_AppType;    /* 0 none, 1 master, 2 secondary */
typedef uint8_t tSimNet_State;
typedef uint8_t tSimNet_MsgIDs;
typedef uint8_t tSimNet_SimStart;   /* 0 none, 1 requested, 2 ready */

enum { SimNet_Mode_Off = 0, SimNet_Mode_ShM = 1, SimNet_Mode_UDP = 2 };
enum { SimNet_AppType_None = 0, SimNet_AppType_Master = 1, SimNet_AppType_Slave = 2 };
enum {
    SimNet_State_Init = 0,
    SimNet_State_Idle,
    SimNet_State_StartSim,
    SimNet_State_Simulate,
    SimNet_State_End,
    SimNet_State_EndWait,
    SimNet_State_Shutdown,
    SimNet_State_Pause,
    SimNet_State_Stopped   /* shared memory: an application reported ShutDown; final */
};
enum {
    SimNet_Msg_None = 0, SimNet_Msg_M2S_Idle, SimNet_Msg_S2MS_Idle, SimNet_Msg_M2S_StartSim,
    SimNet_Msg_S2MS_StartSim, SimNet_Msg_M2S_Simulate, SimNet_Msg_S2MS_Simulate, SimNet_Msg_M2S_End,
    SimNet_Msg_S2MS_End, SimNet_Msg_Cleanup, SimNet_Msg_UserData
};

#pragma pack(push, 1)

struct tSimNet_MainPos {
    double t[3];      /* m, global frame */
    double r_zyx[3];  /* rad */
    double v[3];      /* m/s */
    double rv[3];     /* rad/s, rates of the three angles */
    double a[3];      /* m/s^2 */
    double ra[3];     /* rad/s^2 */
};

struct tSimNet_VhclElm {
    tSimNet_MainPos Fr1A;
    double  omega[3];   /* rad/s, body */
    double  alpha[3];   /* rad/s^2, body */
    double  SteerAng;   /* rad */
    double  SteerTrq;   /* Nm */
    double  v;          /* m/s */
    double  Yaw, YawRate, YawAcc;   /* rad, rad/s, rad/s^2 */
    double  Roll, Pitch;            /* rad */
    double  sRoad, tRoad;           /* m */
    double  PoI_GCS_Elev;           /* m */
    double  PoI_GCS_Lat, PoI_GCS_Long;   /* rad */
    int32_t TrfIdx;     /* -1 none */
};

struct tSimNet_TrElm {
    tSimNet_MainPos Pos;
    double  d;          /* m, trailer reference point back to its traffic object's */
    int32_t TrfIdx;
};

struct tSimNet_TrfElm {
    int32_t         TrfIdx;
    tSimNet_MainPos Pos;
};

struct tSimNet_TLCtrlElm {
    uint32_t Mode;
    uint32_t State;
    double   tRemain;   /* s */
};

struct tSimNet_TrfData {
    tSimNet_TrfElm  Elm;
    int32_t         CycleUse;
    double          Time;     /* s */
    tSimNet_MainPos Filter;
};

struct tSimNet_Vhcl {
    double Snap[18], State[18];
    double TrSnap[2][18], TrState[2][18];
    double TrRatePrev[2][3];
};

struct tSimNet_Basic {
    int32_t CycleNo;
    int32_t SCState;
    int32_t NextSCState;
    int32_t CycleUse;
    double  Time;   /* s */
};

struct tSimNet_TestRun {
    char     User[32];
    char     Name[256];
    char     FName[256];
    int32_t  Cfg;        /* SimNet.TestRun.Cfg */
    uint8_t  DStoreMode;
    uint8_t  Unused[3];
};

struct tSimNet_NValData {
    uint32_t Len;   /* followed by SIMNET_VALDATA_MAX bytes in the records that hold one */
};
typedef tSimNet_NValData tSimNet_KValData;

struct tSimNet_SimParams {
    int32_t          nApps;
    int32_t          nTrfObjs;
    int32_t          nTLCtrl;
    int32_t          nRoles;
    tSimNet_TestRun  TestRun;
    tSimNet_NValData NVal;
    char             NValBytes[SIMNET_VALDATA_MAX];
    tSimNet_KValData KVal;
    char             KValBytes[SIMNET_VALDATA_MAX];
    char             ResBasePath[512];
    double           K_pos;        /* 2 K_pos / T^2 */
    double           K_vel;        /* K_vel / T */
    double           K_Filter;
    double           Timeout_StartLastCycle;   /* s */
    uint64_t         tStart;       /* cycles */
    uint64_t         OutOffset;    /* cycles */
    uint64_t         dt;           /* cycles */
    double           Timeout;      /* s */
    double           ShMTimeout;   /* s */
    int32_t          EthTimeout;   /* s */
    uint8_t          DStoreSlaves;
    uint8_t          Debug;
    uint8_t          Unused[2];
};

struct tSimNet_UserData {
    int32_t Len;
    int32_t Max;
    uint8_t Data[SIMNET_USERDATA_MAX];
};

struct tSimNet_Msg_Hdr {
    tSimNet_Basic Basic;
    char          Magic[8];   /* "SimNet" and two zero bytes */
    uint32_t      AppID;
    uint8_t       MsgID;
    uint8_t       AppType;
    uint8_t       Unused[2];
};

struct tSimNet_Msg_M2S_Idle {
    tSimNet_Msg_Hdr Hdr;
    uint8_t State;
    uint8_t Reserved[128];
    uint8_t Pad[7];
};

struct tSimNet_Msg_S2MS_Idle {
    tSimNet_Msg_Hdr Hdr;
};

struct tSimNet_Msg_M2S_StartSim {
    tSimNet_Msg_Hdr   Hdr;
    tSimNet_SimParams SimParams;
    uint8_t           State;
    uint8_t           Roles[SIMNET_MAX_APPS];
    uint8_t           Pad[3];
};

struct tSimNet_Msg_S2MS_StartSim {
    tSimNet_Msg_Hdr Hdr;
};

struct tSimNet_Msg_M2S_Simulate {
    tSimNet_Msg_Hdr   Hdr;
    double            TAccel;
    tSimNet_VhclElm   Vhcl;
    int32_t           nTrailer;
    uint8_t           State;
    uint8_t           Unused;
    tSimNet_TrElm     Tr[SIMNET_MAX_TRAILERS];
    uint8_t           Pad[2];
    tSimNet_TrfElm    Trf[SIMNET_MAX_TRFOBJS];
    tSimNet_TLCtrlElm TL[SIMNET_MAX_TLCTRL];
};

struct tSimNet_Msg_S2MS_Simulate {
    tSimNet_Msg_Hdr Hdr;
    tSimNet_VhclElm Vhcl;
    tSimNet_TrElm   Tr[SIMNET_MAX_TRAILERS];
    int32_t         nTrailer;
    uint8_t         Pad[4];
};

struct tSimNet_Msg_M2S_End {
    tSimNet_Msg_Hdr Hdr;
    uint8_t State;
    uint8_t DStoreDone;
    uint8_t Pad[2];
};

struct tSimNet_Msg_S2MS_End {
    tSimNet_Msg_Hdr Hdr;
    uint8_t DStoreDone;
    uint8_t Pad[3];
};

struct tSimNet_Msg_Cleanup {
    tSimNet_Msg_Hdr Hdr;
    uint8_t Pad[4];
};

struct tSimNet_Msg_UserData {
    tSimNet_Msg_Hdr Hdr;
    int32_t Len;
    int32_t Max;
    uint8_t Data[SIMNET_USERDATA_MAX];
};

union tSimNet_Union_Msg {
    tSimNet_Msg_Hdr           Hdr;
    tSimNet_Msg_M2S_Idle      M2S_Idle;
    tSimNet_Msg_S2MS_Idle     S2MS_Idle;
    tSimNet_Msg_M2S_StartSim  M2S_StartSim;
    tSimNet_Msg_S2MS_StartSim S2MS_StartSim;
    tSimNet_Msg_M2S_Simulate  M2S_Simulate;
    tSimNet_Msg_S2MS_Simulate S2MS_Simulate;
    tSimNet_Msg_M2S_End       M2S_End;
    tSimNet_Msg_S2MS_End      S2MS_End;
    tSimNet_Msg_Cleanup       Cleanup;
    tSimNet_Msg_UserData      UserData;
};

/* The record the share area is sized from: the fixed part plus one role flag per application. */
struct tSimNet_SMElm_Share {
    uint8_t           State;
    uint8_t           Reserved[128];
    uint8_t           Roles[1];
    tSimNet_SimParams SimParams;
    tSimNet_TLCtrlElm TL[SIMNET_MAX_TLCTRL];
    tSimNet_TrfData   Trf[SIMNET_MAX_TRFOBJS];
    uint8_t           Pad[14];
};

/* One application's element in shared memory, indexed by application id. */
struct tSimNet_SMElm_App {
    tSimNet_UserData UserData;
    tSimNet_Basic    Basic;
    uint8_t          VhclData[1088];   /* tSimNet_VhclData */
    uint8_t          AppID;
    char             AppName[16];
    uint8_t          AppType;
    uint8_t          DStoreDone;
    uint8_t          Unused;
};

#pragma pack(pop)

/* Offsets inside the share area (nAlloc role flags precede the parameters). */
enum { SIMNET_SHARE_ROLES = 129, SIMNET_SHARE_FIXED = 96167 };
constexpr int SimNet_ShareParamsOffset(int nAlloc) { return SIMNET_SHARE_ROLES + nAlloc; }
constexpr int SimNet_ShareSize(int nAlloc) { return nAlloc + SIMNET_SHARE_FIXED; }
/* Bytes sent of the Simulate messages. */
constexpr int SimNet_M2S_SimulateLen(int nTrf, int nTL) { return 668 + 148 * nTrf + 16 * nTL; }
constexpr int SimNet_S2MS_SimulateLen(int nTrailer, int startLastCycle)
{
    return startLastCycle ? 660 : 348 + 156 * nTrailer;
}
constexpr int SimNet_M2S_StartSimLen(int nAlloc) { return 3268 + nAlloc; }

/* Checks a received message before anything of it is used: the header's mark, message id,
 * sender id (below nAlloc) and sender type, and that the datagram holds every byte its kind
 * needs (nTrf traffic objects and nTL traffic-light controllers for the master's Simulate
 * message, the user data's own length). The message id, or -1. */
int simnet_MsgCheck(const void* data, int len, int nAlloc, int nTrf, int nTL);

/* The size table logged with trace level 9: name and size of every SimNet type. */
struct tSimNet_TypeSize {
    const char* Name;
    size_t      Size;
};
extern const tSimNet_TypeSize SimNet_TypeSizes[];
extern const int SimNet_nTypeSizes;
void simnet_LogTypeSizes(void);

/* The name of a SimNet state for traces; "Unknown" for 8 and anything else. */
const char* SimNet_StateName(int state);

#endif
