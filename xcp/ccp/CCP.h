/*
 * The CCP master: ECUs that speak the CAN Calibration Protocol (command and error codes of
 * version 2.1) on a CAN bus reached only through a send hook. Per ECU a CAN transport with
 * its own frame ring, command slots and DTO table (CCPCan.cpp), a protocol state machine that
 * connects the ECU and programs its DAQ lists, the evaluation of received DTOs into ASAP2
 * variables and mapped quantities (CCPProtocol.cpp), the phases and the ECU set-up of a
 * test-run start (CCPMaster.cpp), and the "CCPx" front-end messages (CCPGui.cpp).
 *
 * Threads. The main thread runs CCP_In, CCP_Calc, CCP_Out and CCP_YuxMsgEval; the test-run
 * start thread runs CCP_TestRun_Start and CCP_ECU_Setup and writes the ECU table, the file
 * state and the ECUs' databases; a CAN driver thread may call CCP_CAN_Recv. The set-up,
 * CCP_End and CCP_Cleanup hold the module lock exclusively; the front-end handler and the
 * driver entry hold it shared, the cycle phases only try it shared and skip the cycle while
 * the set-up holds it; until a set-up first takes the lock (a run without CCP) they do not
 * try it at all. Inside a transport the ring is single-producer (CCP_CAN_Receive),
 * single-consumer (CCP_CAN_Process and the resets, main thread); everything else of a
 * transport and of an ECU belongs to the main thread.
 *
 * Results: 0 or negative; errors are logged where they happen.
 */
#ifndef KS_XCP_CCP_CCP_H
#define KS_XCP_CCP_CCP_H

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "xcp/a2l/A2L.h"

struct tInfo;

/* ---------------- CAN transport (CCPCan.cpp) ---------------- */

enum : uint32_t {
    CCP_CAN_EXT = 0x80000000u,   /* extended identifier flag of configured identifiers */
    CCP_CAN_ID_MASK = 0x1FFFFFFFu
};

enum {
    CCP_N_SLOTS = 256,
    CCP_N_DTO = 254,             /* PIDs 0 to 253 */
    CCP_PID_STOP = 253,          /* stored, never delivered */
    CCP_RING_DEFAULT = 256,
    CCP_RESULT_REPLY = 256,
    CCP_RESULT_TIMEOUT = 512
};

/* Frame exchanged with the CAN driver. Flags: bit 0 extended identifier, bits 2 to 5 data
 * length in bytes. */
struct tCCP_CANFrame {
    uint32_t Id;       /* bits 0 to 28 */
    uint8_t  Flags;
    uint8_t  Data[8];
};

/* Send hook of the CAN driver: slot (CAN_Slot), channel (CAN_Ch), frame; negative: not sent. */
typedef int (*tCCP_CANSendFunc)(int slot, int channel, const tCCP_CANFrame* frame);

struct tCCP_CmdSlot {
    double  SendTime;    /* s, cycle clock; -1 free */
    double  ReplyTime;   /* s; -1 while no reply is stored */
    int32_t Origin;      /* 1 front end, 0 the master itself */
    uint8_t Cmd;         /* 0 marks a free slot */
    uint8_t Counter;
    uint8_t Params[6];
    int8_t  ParamLen;
    uint8_t Reply[8];
};

struct tCCP_DTOEntry {
    double  Time;        /* s of receipt; 0 none */
    uint8_t Data[8];
};

struct tCCP_CAN {
    uint32_t CroId = 0, DtoId = 0;        /* bit 31: extended */
    uint32_t Flags = 0;                   /* bit 0 OnlyByteODT */
    int32_t  SampleRateMin = 1;           /* ms */
    int32_t  EventChannel = 1;
    std::vector<std::array<uint8_t, 8>> Ring;   /* data bytes of received frames */
    int32_t  Capacity = CCP_RING_DEFAULT;
    /* single producer (CCP_CAN_Receive) advances Wr, single consumer (main thread) Rd */
    std::atomic<int32_t> Wr{0}, Rd{0};
    int32_t  NextCounter = 0;             /* 0 to 255 */
    int32_t  Oldest = 0;                  /* next result to deliver; none when == NextCounter */
    tCCP_CmdSlot Slots[CCP_N_SLOTS];
    int32_t  ScanStop = CCP_PID_STOP, LastPid = CCP_PID_STOP;
    tCCP_DTOEntry DTO[CCP_N_DTO];
    double   Timeout[256];                /* s, by command code */
    uint8_t  LastParams[6];               /* of the command whose result was delivered last */
    int8_t   LastParamLen = 0;
    tCCP_CANSendFunc Send = nullptr;
    int32_t  Slot = 0, Channel = 0;
};

int       CCP_CAN_Init(void);
/* capacity <= 0: 256. NULL without a send hook or memory. */
tCCP_CAN* CCP_CAN_New(uint32_t croId, uint32_t dtoId, int capacity, tCCP_CANSendFunc send, int slot, int channel);
void      CCP_CAN_Delete(tCCP_CAN* t);
/* The counter used; -2 slot still outstanding; -3 the hook failed. len < 0 counts as 6. */
int       CCP_CAN_SendCmd(tCCP_CAN* t, int origin, int cmd, const uint8_t* params, int len);
/* A prepared command record: code, counter, up to six parameters, their count in byte 8. */
int       CCP_CAN_SendFrame(tCCP_CAN* t, const uint8_t rec[9]);
/* 0 stored; 1 ring full (dropped); -3 another identifier. Any thread, one at a time. */
int       CCP_CAN_Receive(tCCP_CAN* t, const tCCP_CANFrame* f);
/* 0; -1 without a transport. */
int       CCP_CAN_Process(tCCP_CAN* t);
/* 256 reply (err = its error code, data = reply bytes 3..7, *len 5); 512 time-out (data = the
 * command's parameters); -1 none ready. */
int       CCP_CAN_GetResult(tCCP_CAN* t, int* origin, int* cmd, int* err, int* counter, uint8_t data[6], int* len);
/* 0 with the PID and bytes 1..7 of the next DTO received after time; -1 none. */
int       CCP_CAN_NextDTO(tCCP_CAN* t, double time, int* pid, const uint8_t** data);
void      CCP_CAN_Reset(tCCP_CAN* t);
int       CCP_CAN_RingGet(tCCP_CAN* t, uint8_t entry[8]);
void      CCP_CAN_RingClear(tCCP_CAN* t);
/* The clock of the transports and the protocol (SysGetTime unless a test sets another). */
double    CCP_Now(void);
void      CCP_SetClock(double (*clock)(void));

/* ---------------- DAQ records (CCPProtocol.cpp) ---------------- */

struct tCCP_ODTEntry {
    int32_t Start;       /* byte in the ODT */
    int32_t Addr;
    int32_t AddrExt;
    int32_t DataType;    /* ASAP2 data type */
    int32_t Mod;         /* -1 empty */
    int32_t Meas;        /* -1 empty */
    int32_t Mask;        /* shifted down to bit 0 */
    uint8_t Size;        /* bytes */
    uint8_t Shift;
};

struct tCCP_ODT {
    tCCP_ODTEntry Entry[7];
    int32_t       Status;     /* 0 unused, 1 configured, 2 programmed */
    int32_t       CurEntry;
    int32_t       BytePos;
};

struct tCCP_DAQList {
    uint8_t nODT;        /* from GET_DAQ_SIZE */
    uint8_t FirstPid;
    uint8_t Prescaler;
    uint8_t Event;
    int32_t Status;      /* 0 unused, 1 configured, 2 programmed, 3 prepared */
    int32_t NextODT;
};

/* ---------------- ECU records (CCPMaster.cpp) ---------------- */

struct tCCP_ECU {
    int32_t State;             /* protocol state */
    int32_t ReportedState;
    int32_t Addr;              /* station address */
    char*   Name;              /* malloc */
    char*   ASAP2File;         /* malloc; as configured */
    char*   ASAP2Path;         /* malloc; where it was found */
    int64_t ASAP2Time;         /* s since 1970 at the import; 0 not imported */
    tA2LProject* ASAP2;
    int32_t ASAP2Announce;     /* 1 to send, 2 sent */
    int32_t StartWait;         /* 0 none, 1 requested, 2 again after a set-up, 3 told, 4 ends next calc */
    /* heap copies: a re-read CCPParameters object must not leave them dangling */
    int32_t nInitFrame;
    char**  InitReq;           /* NULL-terminated heap lists (StrVec) */
    char**  InitRep;
    int32_t nResetFrame;
    char**  ResetReq;
    char**  ResetRep;
    tCCP_CAN* CAN;
    int32_t nDAQ;              /* DAQ lists found */
    int32_t CurDAQ;
    double  DAQStart;          /* s, cycle clock */
    double  DAQTime;           /* s; quantity "CCP.Time.DAQ" */
    float   DTOTimeout;        /* s */
    int32_t DAQTimeoutFactor;  /* -1 disabled */
    tCCP_DAQList DAQ[256];
    tCCP_ODT     ODT[256];     /* by PID */
    int32_t Repeat[256];       /* by command counter */
    int32_t RepeatMax[3];      /* time-outs, class C1, class C2 */
    int32_t ErrorLogged;       /* "CCP Error ECU %d" written for the present error state */
};

/* A mapping key of user code; the key text belongs to the caller. */
struct tCCP_ASAP2Map {
    int32_t     ECU;           /* -1 until parsed */
    const char* Key;
    tA2LVarRef  Ref;           /* Project NULL while unresolved */
};

struct tCCPModule {
    int32_t          nECU;
    tCCP_CANSendFunc SendHook;
    char*    ParamKey;          /* "<prefix>.CCPParameters" value as last read */
    char*    ParamPath;
    int64_t  ParamTime;
    tInfo*   ParamInf;
    int32_t  Reload;
    tInfo*   DAQParamInf;
    char*    DAQParamPath;
    int64_t  DAQParamTime;
    int32_t  MapPending;
    int32_t  FEChannel;         /* -1 until the first CCP message */
    int32_t  AnnounceECUs;      /* 0 nothing, 1 at the next calc, 2 done */
    int32_t  PendingWaitECU;    /* -1 none */
};

extern tCCPModule CCPMod;

/* The record of ECU n, or NULL. Records keep their address until CCP_Cleanup. */
tCCP_ECU* CCP_GetECU(int n);

/* ---------------- phases ---------------- */

int  CCP_Init_First(tCCP_CANSendFunc sendHook);
int  CCP_Init(void);
int  CCP_DeclQuants(void);
int  CCP_TestRun_Start(tInfo* ecuParams, const char* prefix);
int  CCP_ECU_Setup(tInfo* params = nullptr, const char* prefix = nullptr);
int  CCP_In(void);
int  CCP_Calc(void);
int  CCP_Out(void);
int  CCP_YuxMsgEval(int channel, char* msg, int len, int who);
void CCP_End(void);
void CCP_Cleanup(void);

/* ---------------- offered to application code ---------------- */

/* The CAN driver's entry: 0 stored, 1 ring full, -1 no ECU takes the frame. */
int         CCP_CAN_Recv(const tCCP_CANFrame* f);
/* The command counter; -1 when not sent (origin 1: notice 0x1300). */
int         CCP_SendCmd(int ecu, int origin, int cmd, const uint8_t* params, int len, int repeats);
int         CCP_ECU_ProcessRx(int ecu);
void        CCP_ECU_Free(int ecu);
void        CCP_ECU_FreeASAP2(int ecu);
const char* CCP_ErrorText(int code);
/* Heap path (free()) of a configuration file, or NULL. */
char*       CCP_FindDataFile(const char* name);
int         CCP_ReadDAQParameters(tInfo* params, const char* key);

tCCP_ASAP2Map* CCP_ASAP2Map_Add(const char* key);
int            CCP_ASAP2Map_Resolve(tInfo* params, tCCP_ASAP2Map* map);
double         CCP_ASAP2Map_Get(const tCCP_ASAP2Map* map);
void           CCP_ASAP2Map_Set(const tCCP_ASAP2Map* map, double value);

/* ---------------- protocol (CCPProtocol.cpp) ---------------- */

int CCP_Protocol_Step(int ecu);
int CCP_DAQ_Step(int ecu);
/* The seconds one configured list adds to the DTO time-out (+inf when the factor is off). */
double CCP_ListTimeout(const tCCP_ECU& e, int prescaler);

/* Where the front-end messages go (tests); NULL restores the communication library. */
void CCP_GUI_SetSendHook(int (*send)(int ch, const void* data, int len));

#endif
