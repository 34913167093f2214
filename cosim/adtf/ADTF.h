/*
 * The ADTF coupling: named data streams exchanged with an ADTF framework process over UDP.
 *
 * A DDL description file gives every stream its byte layout (ADTFDdl.cpp); stream maps and
 * bound program variables connect the stream elements to quantities and variables
 * (ADTFStreams.cpp); two UDP sockets carry a 168-byte header per datagram with one fragment of
 * a stream or a control word of the subscription handshake (ADTFUdp.cpp); ADTF.cpp is the
 * module frame (phases, settings, synchronisation modes, status, the "adtf" command).
 *
 * Threads: everything runs in the main thread except ADTF_TestRun_Start, which runs in the
 * test-run start thread and writes the element links and the bound parts (cells, sizes). While
 * it runs, ADTF_In leaves the sockets and the streams alone (adtf_Binding), so the main thread
 * never reads a half-made binding nor resizes a stream under it.
 */
#ifndef KS_COSIM_ADTF_ADTF_H
#define KS_COSIM_ADTF_ADTF_H

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct tInfo;
struct tDDictEntry;

/* One element (leaf) of a stream. */
struct tDDLElem {
    std::string  Name;            /* stream name, then ".member" per level, ".i" after arrays */
    std::string  QuantName;       /* mapped quantity; empty when none */
    tDDictEntry* QuantEntry = nullptr;
    uint32_t     Size = 0;        /* bytes */
    uint32_t     ElemType = 0;    /* tDDictType 0..11 */
    uint32_t     QuantType = 12;  /* tDDictType of the mapped quantity; 12 none */
    float        Factor = 1.0f;
    unsigned char* Data = nullptr;   /* place in the stream buffer */
    void*        QuantVar = nullptr;
    uint32_t     SerOff = 0;      /* serialized offset in the whole stream (set by the layout) */
};

struct tDDLNode {
    std::unique_ptr<tDDLElem> Leaf;   /* base-type elements only */
    tDDLNode* CountElem = nullptr;    /* dynamic arrays: the node holding the member count */
    uint16_t  Alignment = 1;
    int32_t   BytePos = 0;            /* -1: right after the previous member */
    uint8_t   Array = 0;
    std::vector<std::unique_ptr<tDDLNode>> Children;
    tDDLNode* Parent = nullptr;
};

enum { ADTF_ST_Idle = 0, ADTF_ST_Filling = 2, ADTF_ST_Complete = 3 };
enum { ADTF_MAX_FRAGS = 8, ADTF_FRAG_MAX = 64832, ADTF_STREAM_MAX = ADTF_MAX_FRAGS * ADTF_FRAG_MAX };

struct tADTFStream {
    char     DDLName[64] = {};
    char     Name[128] = {};
    int      Status = ADTF_ST_Idle;
    uint32_t UpdRate = 0;            /* cycles */
    uint64_t DueCycle = 0;
    uint32_t SerSize = 0;            /* bytes on the wire */
    uint32_t MemSize = 0;            /* bytes of the buffer */
    uint32_t nElem = 0;
    std::vector<tDDLElem*> Elems;
    uint8_t  ShowDDict = 0;
    std::unique_ptr<tDDLNode> Tree;
    std::unique_ptr<tDDLNode> Template;   /* dynamic streams only */
    std::vector<unsigned char> Buf;
    uint64_t RxTStamp = 0;           /* us */
    uint8_t  nFrag = 0;
    uint8_t  FragFlags[ADTF_MAX_FRAGS] = {};
    uint32_t FragSize[ADTF_MAX_FRAGS] = {};
    uint8_t  Dynamic = 0;
    uint8_t  Input = 0;              /* an input stream (the place of its quantities) */
};

/* A bound run of consecutive elements (ADTF_BindVar, ADTF_BindPointer). */
struct tADTFPart {
    char      Name[128] = {};
    int       Dir = 0;               /* 1 receive, 2 send, 0 pointer binding */
    void*     Var = nullptr;
    void**    Cell = nullptr;        /* NULL: a free record */
    uint32_t  VarSize = 0;
    uint32_t  PartSize = 0;
    tADTFStream* Stream = nullptr;
    std::unique_ptr<void*> OwnCell;  /* the module's cell of receive and send parts */
};

struct tADTF {
    int          Active = 0;
    unsigned     SubState = 0;       /* 0 not subscribed, 1 subscribing, 2 subscribed */
    std::string  ParamFName;         /* from "Reinit"; empty: ADTFParam.FName */
    const char*  DDLFName = nullptr;
    tInfo*       Inf = nullptr;
    const char*  HostName = nullptr;
    uint16_t     LocalPort = 0;
    uint16_t     RemotePort = 0;
    int          RecvSock = -1;
    int          SendSock = -1;
    sockaddr_in  RemoteAddr{};
    int          SyncMode = 0;
    std::string  SyncStream, SyncStreamOut, SyncSigIn, SyncSigOut;
    int          SyncCycles = 0;     /* mode 2 */
    unsigned     SyncRecv = 0;       /* mode 3 */
    unsigned     SyncSent = 0;
    uint32_t*    SyncSigInPtr = nullptr;    /* mode 4 */
    uint32_t*    SyncSigOutPtr = nullptr;
    uint16_t     ExpUpdCycles = 100;
    double       SyncTimeOut = 1.0;  /* s */
    unsigned     SyncStep = 1;
    unsigned     MaxPermDev = 0;
    double       TimeLag = 0;        /* s */
    int64_t      TimeOffset = 0;     /* us */
    int64_t      LastRxTStamp = 0;   /* us */
    int64_t      StartTStamp = 0;    /* us */
    int64_t      LastTxTStamp = 0;   /* us */
    std::vector<std::unique_ptr<tADTFStream>> OutStreams;
    std::vector<std::unique_ptr<tADTFStream>> InStreams;
    std::vector<tADTFPart> Parts;    /* capacity grows by 10 */
    uint8_t      Initialized = 0;
    double       SubDeadline = 0;    /* s, wall clock */
    uint8_t      Errors = 0;
    int          UseDVA = 1;
};

extern tADTF adtf;
/* Called before an output stream goes out: name, cycle number, due cycle; < 0 skips it. */
typedef int (*tADTFTxHook)(const char* stream, uint32_t cycle, uint64_t due);
extern tADTFTxHook ADTF_TxHookFct;

/* Phases of the application frame. */
int  ADTF_Init(void);
int  ADTF_In(void);
int  ADTF_RampUpReady(void);
int  ADTF_Out(void);
void ADTF_SendStatus(void);
int  ADTF_TestRun_Start(void);
int  ADTF_YuxMsgEval(int channel, char* msg, int len, int who);
void ADTF_Disconnect(void);
void ADTF_Cleanup(void);

/* For the application's own code. */
int ADTF_BindVar(const char* name, void* var, uint32_t size, char dir);
int ADTF_BindPointer(const char* name, void** ptr);
int ADTF_UnbindVar(const char* name);
int ADTF_UnbindIdx(int idx);

/* The optional interface whose hooks the application frame calls; this system leaves them
 * empty. */
int  IFStub_InitFirst(void);
int  IFStub_DeclQuants(void);
int  IFStub_Start(void);
void IFStub_Start2(void);
void IFStub_Cleanup(void);
int  IFStub_TestRun_Start(void);
int  IFStub_TestRun_End(void);
int  IFStub_In(void);
int  IFStub_Out(void);
void IFStub_Calc(double dt);
void IFStub_End(void);
void IFStub_Pause(void);
void IFStub_Resume(void);

#endif
