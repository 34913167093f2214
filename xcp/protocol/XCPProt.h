/*
 * The XCP protocol layer: packets, not sessions. One tXCPProtocol per ECU holds the protocol
 * and DAQ settings, the DAQ-list and event tables and a transport instance; it builds and
 * sends commands (CTO) and stimulation packets (DTO) and sorts what the transport receives
 * into three byte rings: pending commands, responses and data packets. Transports are tables
 * of operations (tXCPTransportLayer) held by a registry of five entries.
 *
 * Threads: no locks. The registry is written by the init phase (XCPTL_Init) and read after.
 * A protocol instance is created and configured by the test-run start thread while the cycle
 * does not use it; afterwards the main thread (XCP in / calc / out phases) is its only user:
 * the rings are single-producer single-consumer within that thread.
 *
 * Results: 0 on success, negative on failure as each operation says.
 */
#ifndef KS_XCP_PROTOCOL_XCPPROT_H
#define KS_XCP_PROTOCOL_XCPPROT_H

#include <cstdint>

struct tInfo;
struct tXCPData;
struct tXCPProtocol;

enum { XCP_TL_CAN = 0, XCP_TL_ETH = 1, XCP_TL_FLX = 2, XCP_TL_SXI = 3, XCP_TL_USB = 4 };
enum { XCP_TL_MAX = 5 };
enum { XCP_RECV_SIZE = 65536, XCP_CMD_RING = 2048, XCP_RES_RING = 2048, XCP_DAQ_RING = 262144 };

/* The operation table of one transport; type -1 marks a free registry entry. */
struct tXCPTransportLayer {
    int   type;
    int   (*Init)(void);
    void  (*DeclQuants)(void);
    void* (*New)(tXCPProtocol* owner);
    int   (*Config)(void* inst, tInfo* inf, const char* prefix, tXCPData* descr, int override_);
    int   (*Connect)(void* inst);
    int   (*Disconnect)(void* inst);
    void  (*Delete)(void* inst);
    void  (*Cleanup)(void);
    int   (*Recv)(void* inst, uint8_t* buf, int* len);   /* 0: one packet delivered */
    int   (*Send)(void* inst, const uint8_t* data, int len);
};

/* A CAN message of the CAN driver: flags bit 0 extended identifier, bits 2-5 DLC. */
struct tXCPCanMsg {
    uint32_t Id;
    uint8_t  Flags;
    uint8_t  Data[8];
};

struct tXCPOdtEntry {
    uint8_t  Number;
    uint8_t  AddrExt;
    uint8_t  Size;
    uint8_t  BitOffset;
    uint32_t Address;
};

struct tXCPOdt {
    uint8_t       Number;
    tXCPOdtEntry* Entries;   /* malloc, owned */
    uint32_t      nEntries;
};

struct tXCPDaqList {
    uint16_t Number;
    uint8_t  Properties;   /* bit 0 PREDEFINED, 1 EVENT_FIXED, 2-3 type */
    uint8_t  Mode;         /* bit 1: time stamps on */
    uint8_t  MaxOdt;
    uint8_t  MaxOdtEntries;
    uint8_t  FirstPid;
    uint16_t FixedEvent;
    tXCPOdt* Odts;         /* malloc, owned */
    int      nOdts;
};

struct tXCPEvent {
    uint16_t Channel;
    char     Name[101];
    char     ShortName[9];
    unsigned Direction : 2;
    uint8_t  MaxDaqList;
    uint8_t  TimeCycle;
    uint8_t  TimeUnit;
    uint8_t  Priority;
};

/* A data packet as GetDTO hands it out. */
struct tXCPDto {
    uint16_t Len;
    uint8_t  Odt;
    uint8_t  Status;   /* 0 known, 255 absolute PID of no DAQ list */
    uint16_t DaqList;
    uint32_t Timestamp;
    uint8_t  Data[XCP_RECV_SIZE];
};

/* A command or response as GetResponse hands it out. */
struct tXCPPacket {
    uint8_t Count;     /* bytes after the first */
    uint8_t Pid;       /* PID or command code */
    uint8_t Data[255];
};

struct tXCPRing {
    uint8_t* Buf;
    uint32_t Size;
    uint32_t Wr, Rd;
};

struct tXCPProtocol {
    uint16_t            Version;
    uint16_t            T[8];            /* ms; T[0] spare */
    uint8_t             TimeoutIdx[256];
    uint8_t             CmdSupported[256];
    uint8_t             CommMode;        /* bit 4 MSB first, 5-6 granularity, 7 slave block mode */
    uint8_t             MasterBlockMode;
    uint8_t             MaxBs;
    uint8_t             MinSt;
    uint8_t             QueueSize;
    uint8_t             MaxCto;
    uint16_t            MaxDto;
    uint8_t             DaqFlags;        /* DAQ_PROPERTIES layout */
    uint8_t             DaqOptions;      /* DAQ_KEY_BYTE layout; bits 6-7 identification type */
    uint8_t             TimestampMode;   /* bits 0-2 size, 3-6 unit, 7 fixed */
    uint16_t            MaxDaq;
    uint16_t            MaxEventChannel;
    uint8_t             MinDaq;
    uint8_t             GranularityDaq;
    uint8_t             MaxOdtEntrySizeDaq;
    uint8_t             GranularityStim;
    uint8_t             MaxOdtEntrySizeStim;
    uint16_t            TimestampTicks;
    uint32_t            LastTimestamp;
    tXCPDaqList*        DaqLists;        /* malloc, owned */
    int                 nDaqLists;
    tXCPEvent*          Events;          /* malloc, owned */
    int                 nEvents;
    int                 TransportType;
    tXCPTransportLayer* TL;              /* the registry entry */
    void*               Transport;
    tXCPRing            CmdRing, ResRing, DaqRing;
    uint8_t             RecvBuf[XCP_RECV_SIZE];
    uint8_t             Scratch[XCP_RECV_SIZE];   /* a DTO being built or decoded */
};

/* ---------------- Registry ---------------- */

int  XCPTL_Init(void);
void XCPTL_DeclQuants(void);
void XCPTL_Cleanup(void);
/* 0 entered, 1 type already registered (warning), -1 registry full. */
int  XCPTL_Register(const tXCPTransportLayer* tl);
int  XCPTL_InitAll(void);
void XCPTL_CleanupAll(void);

/* Built-in transports. */
extern const tXCPTransportLayer XCP_On_Eth;
extern const tXCPTransportLayer XCP_On_CAN;
/* 0 queued, -7 not an identifier of this ECU, -6 receive ring full. */
int XCPoCAN_RxFrame(void* inst, const tXCPCanMsg* msg);
/* The CAN driver's send function (slot, channel, message): negative on failure. Set by the
 * master's first init; without a driver every send fails. */
/* The settings a CAN transport instance holds (bit timing is kept, not used). */
struct tXCPoCANInfo {
    uint32_t IdBroadcast, IdMaster, IdSlave;   /* bit 31: extended */
    int      Slot, Channel;
    uint32_t Baudrate;
    int      SamplePoint, SampleRate, BtlCycles, Sjw, SyncEdge, MaxDlcRequired;
    int      nDaqListIds;
};
int XCPoCAN_GetInfo(const void* inst, tXCPoCANInfo* out);
typedef int (*tXCPCanSendFunc)(int slot, int channel, const tXCPCanMsg* msg);
extern tXCPCanSendFunc XCP_CAN_Send;

/* ---------------- Protocol instance ---------------- */

tXCPProtocol* XCPProt_New(int transportType);
int           XCPProt_Connect(tXCPProtocol* p);
int           XCPProt_Disconnect(tXCPProtocol* p);
void          XCPProt_Delete(tXCPProtocol* p);
void          XCPProt_ResetQueues(tXCPProtocol* p);

/* Key buffers handed to XCPProt_Configure hold at least this many characters. */
enum { XCP_KEY_PREFIX_SIZE = 512 };
/* The ECU's settings from its description (or NULL) and its keys below prefix, then the
 * transport's Config with prefix extended in place by "TransportLayer.<tlName>.". The
 * transport's result, or -1 when a table cannot be allocated. */
int  XCPProt_Configure(tXCPProtocol* p, tInfo* inf, char* prefix, const char* tlName, tXCPData* descr);
/* Back to the predefined part of the DAQ-list table (MIN_DAQ lists, entries cleared). */
void XCPProt_ResetDaqLists(tXCPProtocol* p);

/* 0, -2 send failed (the command stays pending), -4 no room in the pending ring. */
int SendCmd(tXCPProtocol* p, int tag, int cmd, const uint8_t* params, int nParams);
int SendDTO(tXCPProtocol* p, int pid, int daqList, const uint8_t* data, int len, uint32_t timestamp);
/* Drains the transport: 0, -4 response ring full, -6 DAQ ring full, -1 NULL protocol. */
int ReceivePackets(tXCPProtocol* p);
/* 0 response taken, 65536 the oldest command timed out, -3 nothing to report. */
int GetResponse(tXCPProtocol* p, int* tag, tXCPPacket* res, tXCPPacket* cmd);
/* 0 or -5 (nothing, or the packet was unusable). */
int GetDTO(tXCPProtocol* p, tXCPDto* dto);
/* 1 when no command waits for its response and no response or data packet waits to be taken. */
int XCPProt_RingsEmpty(const tXCPProtocol* p);
int XCPProt_CANRx(tXCPProtocol* p, const tXCPCanMsg* msg);

/* ---------------- Helpers ---------------- */

double   XCPProt_Timeout(tXCPProtocol* p, int n);
double   XCPProt_CmdTimeout(tXCPProtocol* p, int cmd, int param1);
int      XCPProt_ErrorAction(tXCPProtocol* p, int err, int cmd, int param1, int* action);
uint16_t XCPProt_Swap16(tXCPProtocol* p, uint16_t v);
uint32_t XCPProt_Swap32(tXCPProtocol* p, uint32_t v);
const char* XCP_ErrorText(int code);

/* The clock of time-outs and local time stamps (seconds); NULL restores SysGetTime. */
void XCPProt_SetTimeSource(double (*now)(void));

#endif
