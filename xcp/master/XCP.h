/*
 * The XCP master: one record per configured ECU (its ASAP2 database, XCP description,
 * protocol session with its transport, storage slot), the phase functions the application
 * frame calls, the XCPParameters file with its keys, and the ECU set-up of a test-run start.
 *
 * Threads. The main thread runs XCP_In, XCP_Calc and XCP_Out; the test-run start thread
 * "sim_start" runs XCP_TestRun_Start and XCP_ECU_Setup, the end thread "sim_stop"
 * XCP_TestRun_End; the worker "xcpdaq" only prepares storage. The start thread writes the
 * ECU table (XCPMod.ECU, XCPMod.nECU) and the parameter fields, the main thread reads them.
 * Rebuilding the table (phase guard 3) and XCP_End hold the module lock (XCP_Lock), which
 * the front-end handler takes as well; XCP_In and XCP_Calc only try it and do nothing while
 * it is held. The waits of the set-up poll the session state every 10 ms without a lock.
 * The storage settings of an ECU (tXCPStorageSettings: its slot Handle, State, the DAQ lists'
 * storage channels) belong to the main thread's phases; the set-up's storage slot and every
 * storage preparation (set-up, "xcpdaq" worker, front-end handler) write them under the module
 * lock only, so the next phase that gets the lock sees them whole.
 *
 * Results: 0 or negative; errors are logged where they happen (class 0 unless noted).
 */
#ifndef KS_XCP_MASTER_XCP_H
#define KS_XCP_MASTER_XCP_H

#include "xcp/protocol/XCPProt.h"

#include <atomic>
#include <cstdint>
#include <string>

struct tInfo;
struct tA2LProject;
struct tXCPData;
struct tXCPStore;
struct tDStoreFile;

enum { XCP_MAX_ADDR_RANGES = 256, XCP_N_ERRCOUNTERS = 12 };

/* Transport kinds of an ECU. */
enum { XCP_TK_UNSUPPORTED = -1 };

struct tXCPWait {
    int    Flag;
    double Start;      /* s, SysGetTime */
    double Duration;   /* s */
};

struct tXCPStorageSettings {
    int          State;        /* 0 recording, 1 paused, 2 file closed, 3 overflow */
    int          SaveMode;     /* 0 off, 1 on, 2 zip, 3 zip transpose */
    int          SaveCtrl;     /* 0 auto, 1 manual, 2 dstore */
    char*        File;         /* malloc; SaveFile */
    tDStoreFile* DSFile;       /* control "dstore": the data storage's result file */
    int          Channel;      /* data-storage channel (control "dstore") */
    void*        Handle;       /* tXCPStore; in control "dstore" the ASAP2 database */
    void*        MeasList;     /* measurements for the data-storage channel */
    int          nMeas;
    int          BlockMode;
    int          DAQ_MinAddr, DAQ_MaxAddr, DAQ_BufCapacity;
    int          AddrRange[XCP_MAX_ADDR_RANGES][3];
};

struct tXCPECU {
    int   SessionState;       /* 0 not connected, 1 connecting, 2 idle, 16..66 DAQ set-up, 80 running, 81..83 stopping */
    int   ReportedSessionState;
    int   CmdState;           /* 0 idle, 2 waiting for the response */
    int   ReportedStorageState;
    char* Name;               /* malloc */
    char* ASAP2FileGiven;     /* malloc */
    char* ASAP2FilePath;      /* malloc: where it was found */
    int64_t ASAP2FileTime;    /* s since 1970 at the last transport-configuration import */
    int   ASAP2Changed;
    int   KeyFilter;          /* 0 "ddict", 1 "import" */
    char** KeyList;           /* NULL-terminated heap list, or NULL */
    tA2LProject* ASAP2;
    tXCPData*    XCPData;
    int   SendKeyList;
    int   FERequestState;     /* 0 none, 1 requested, 2 set-up done, 3 ready sent, 4 done, 5 failed */
    int   nInitFrame;
    char** InitFrameRequest, **InitFrameExpReply;
    int   nResetFrame;
    char** ResetFrameRequest, **ResetFrameExpReply;
    tXCPProtocol* Prot;
    int   TransportKind;      /* XCP_TL_*, or -1 unsupported */
    int   TransportState;     /* 0 not opened, 1 opened, 2 reset requested */
    int   AutoReset;
    int   Repeat2xMax;
    int   RepeatNxMax;
    int   ErrCounters[XCP_N_ERRCOUNTERS];
    int   DAQTimeoutFactor;   /* -1 disabled */
    int   PreAction, Action;
    tXCPWait* Wait;
    double AcqStartTime;      /* s, SysGetTime */
    double TimeLastDTO;       /* s after the acquisition start; quantity "XCP.<name>.Time.DAQ" */
    double DTOTimeout;        /* s */
    uint16_t StepCounter;
    uint16_t nDaqLists;
    uint16_t nDynDaq;
    void*  DaqLists;          /* owned by the acquisition */
    tXCPStorageSettings* Storage;
    int   EventLimitWarned;
    int   RestartAtStart;
    double ErrTimeout;        /* s, ErrorHandling.Timeout */
    struct {
        int   nDaq, nDyn, nStim;
        void* Lists;
    } DAQParams;
    int   DAQListsPrepared;
    int   ProgFailWarned;
    char* A2PPath;            /* ASAP2Parameters */
    int64_t A2PTime;
    tInfo* A2PInf;
    int   ReImport;
    int   A2PVersion;
    char* DAQPPath;           /* the ECU's DAQParameters */
    int64_t DAQPTime;
    tInfo* DAQPInf;
    int   DAQPRead;
    int   DAQPVersion;
    char* FEDAQParamName;     /* named by the front end; freed at test-run end */
    /* the command whose error handling runs: a repeat sends it again, also after a SYNCH */
    uint8_t FailedCmd[256];
    int     FailedLen;        /* bytes from the command code on */
    int     FailedCode;       /* error code of its answer */
    int     FailedOrigin;     /* origin of that command */
};

struct tXCPModule {
    tXCPECU* ECU;             /* calloc/realloc, nECU valid records */
    int      nECU;
    int      ParamsChanged;
    char*    ParamKeyValue;   /* XCP.XCPParameters as last seen */
    char*    ParamPath;
    int64_t  ParamTime;
    tInfo*   ParamInf;        /* kept across test runs */
    char*    DAQParamPath;    /* global DAQParameters (front-end configuration) */
    int64_t  DAQParamTime;
    tInfo*   DAQParamInf;
    int      DAQParamJustRead;
    int      ConfigSource;    /* 0 none, 1/2 front end, 3 parameter files */
    std::atomic<int> PhaseGuard;   /* 0 normal, 1 send the ECU list, 3 table being rebuilt */
    int      RestartAtStart;
    int      FEChannel;       /* -1 until the first front-end message */
    int      PendingReqECU;   /* -1 none */
    int      SetupCount;      /* set-ups done in this program run */
};

extern tXCPModule XCPMod;

/* ---------------- phases ---------------- */

int  XCP_Init_First(tXCPCanSendFunc canSend);
int  XCP_Init(void);
int  XCP_DeclQuants(void);
/* The XCPParameters file named by "<prefix>.XCPParameters" of the ECU parameters. */
int  XCP_TestRun_Start(tInfo* ecuParam, const char* prefix);
/* NULL, NULL: the XCPParameters object without a key prefix. */
int  XCP_ECU_Setup(tInfo* inf = nullptr, const char* prefix = nullptr);
int  XCP_In(void);
int  XCP_Calc(void);
int  XCP_Out(int a, int b);
void XCP_TestRun_End(void);
void XCP_End(void);
void XCP_Cleanup(void);

/* The module lock guarding the ECU table while it is rebuilt or freed. */
void XCP_Lock(void);
void XCP_Unlock(void);

/* ---------------- for the other parts of the master ---------------- */

void  XCP_ECU_Free(int ecu);
void  XCP_ECU_FreeASAP2(int ecu);
/* Heap path (free()) of a parameter file, or NULL when not found. */
char* XCP_FindParamFile(const char* name);
/* For a name the search does not find: why the first place that holds something under it cannot
 * be read ("'<path>' is not a regular file", a folder, no permission), or "" when none does. */
std::string XCP_ParamFileWhy(const char* name);
int   XCP_ReadASAP2Params(int ecu);
/* Storage-preparation jobs of the "xcpdaq" worker: 0, or -1 when the ring is full. */
int   XCP_DAQJobPut(int kind, int ecu);
int   XCP_DAQWorkerRunning(void);

/* ---------------- for user code of the application part ---------------- */

int XCP_OfferFrame(const tXCPCanMsg* msg);
int XCP_SendCommand(int ecu, int origin, int cmd, const uint8_t* data, int len);
int XCP_TransportPoll(int ecu);

/* ---------------- key values ---------------- */

int XCP_DAQTimeoutValue(const char* v);   /* "disabled" -1, "enabled"/NULL 3, else the number */
int XCP_SaveModeValue(const char* v);     /* 0 off, 1 on/unzip, 2 zip, 3 zip transpose */
int XCP_SaveCtrlValue(const char* v);     /* 0 auto, 1 manual, 2 dstore */
/* Block-mode buffer: span times capacity raised to the next power of two above it. */
int XCP_BlockBufferSize(int minAddr, int maxAddr, int capacity);

/* ---------------- the session, acquisition and front-end parts ---------------- */

int  XCP_Session(int ecu);
int  XCP_DTO_Process(int ecu);
int  XCP_ReadDAQParams(int ecu, tInfo* inf);
int  XCP_PrepareDAQLists(int ecu);
int  XCP_StoragePrepare(int ecu);
void XCP_DAQListFree(int ecu);
int  XCP_ReadASAP2Mapping(int ecu, const char* const* lines);
int  XCP_ASAP2Map_Count(void);
int  XCP_ASAP2Map_Resolve(void);
void XCP_ASAP2Map_Free(void);
void XCP_GUI_SendECUList(void);
void XCP_GUI_SendKeyList(int ecu);
void XCP_GUI_SendStatus(int ecu);
void XCP_GUI_SendReady(int ecu);
void XCP_GUI_SendECUInfo(int ecu);
void XCP_GUI_SendDAQState(int ecu, const char* state);
void XCP_GUI_SendError(int ecu, int msgId, int code);

/* Registered mapping keys of user code ("ECU.<n>." keys of XCPParameters). The entry stays
 * valid until XCP_Cleanup; Get gives 0 and Set does nothing while it is unresolved. */
struct tXCPMapEntry;
tXCPMapEntry* XCP_ASAP2Map_Add(const char* key);
int           XCP_ASAP2Map_ResolveOne(tXCPMapEntry* m);
double        XCP_ASAP2Map_Get(const tXCPMapEntry* m);
void          XCP_ASAP2Map_Set(const tXCPMapEntry* m, double v);
/* The front-end message handler of the message pump: 0 taken, -1 not for XCP. */
int           XCP_YuxMsgEval(int channel, char* msg, int len, int who);
/* Stimulation packets of every ECU for this cycle count (user code). */
int           XCP_STIM_Send(int cycle);

/* The lines of a DAQParameters mapping text applied to a database (its old mappings are
 * removed first); who and marks shape the warnings ("XCP", "!"). The CCP master shares it. */
int XCP_MapLines(tA2LProject* p, const char* const* lines, const char* who, const char* marks);

/* The value converters of mapped quantities (shared with the CCP master): src of type srcType
 * (tDDictType) into dst, with the mapping's flags, factor, offset, minimum and maximum. */
int XCP_ConvToInt8(void* dst, const void* src, int srcType, int flags, double f, double o, double mn, double mx);
int XCP_ConvToUInt8(void* dst, const void* src, int srcType, int flags, double f, double o, double mn, double mx);
int XCP_ConvToInt16(void* dst, const void* src, int srcType, int flags, double f, double o, double mn, double mx);
int XCP_ConvToUInt16(void* dst, const void* src, int srcType, int flags, double f, double o, double mn, double mx);
int XCP_ConvToInt32(void* dst, const void* src, int srcType, int flags, double f, double o, double mn, double mx);
int XCP_ConvToUInt32(void* dst, const void* src, int srcType, int flags, double f, double o, double mn, double mx);
int XCP_ConvToInt64(void* dst, const void* src, int srcType, int flags, double f, double o, double mn, double mx);
int XCP_ConvToUInt64(void* dst, const void* src, int srcType, int flags, double f, double o, double mn, double mx);
int XCP_ConvToFloat(void* dst, const void* src, int srcType, int flags, double f, double o, double mn, double mx);
int XCP_ConvToDouble(void* dst, const void* src, int srcType, int flags, double f, double o, double mn, double mx);
/* The converter for a target of quantity type (tDDictType); doubles for unknown types. */
typedef int (*tXCPConv)(void*, const void*, int, int, double, double, double, double);
tXCPConv XCP_ConvOf(int type);
/* A raw ASAP2 value (host byte order, 8 bytes) read by its data type; other types as int64. */
double   XCP_RawValue(int dataType, const uint8_t* bytes);


#endif
