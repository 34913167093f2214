/*
 * The XCP description of one ECU as its A2L file's module-level IF_DATA XCP gives it
 * (XCPRead.cpp, block parsers in XCPParse.cpp), and the keyword tables of the XCP IF_DATA
 * grammar (also used for the same keywords in parameter-file values).
 *
 * Ownership: records are created zero-filled; texts are heap copies (malloc) and arrays are
 * owned with their count by the record holding them. A2L_FreeXCPData releases everything.
 *
 * Threads: no locks. The reader and the block parsers keep their state in static storage and
 * run one read at a time in the test-run start thread; the main thread only reads a finished
 * description.
 */
#ifndef KS_XCP_A2L_XCPDATA_H
#define KS_XCP_A2L_XCPDATA_H

#include <cstdint>

struct tA2LProject;

struct tXCPProtocolLayer {
    uint16_t Version;          /* 0: no protocol layer was read */
    uint16_t T[7];             /* T1..T7, ms */
    uint8_t  MaxCto;
    uint16_t MaxDto;
    uint16_t MaxDtoStim;
    uint8_t  OptionalCmd[256]; /* 1 per OPTIONAL_CMD code (1..254 only) */
    uint32_t ByteOrder;        /* 0 MSB_LAST, 1 MSB_FIRST */
    uint32_t AddrGranularity;  /* 1, 2, 4 */
    uint32_t CommMode;         /* 0 none, 1 BLOCK, 2 INTERLEAVED */
    uint8_t  BlockFlags;       /* block: bit 0 SLAVE, bit 1 MASTER; interleaved: queue size */
    uint8_t  MaxBs;
    uint8_t  MinSt;
};

struct tXCPOdtEntryDescr {
    uint8_t  Number;
    uint8_t  BitOffset;
    uint8_t  AddrExt;
    uint8_t  Size;
    uint32_t Address;
};

struct tXCPOdtDescr {
    uint8_t            Number;
    uint32_t           nEntries;
    tXCPOdtEntryDescr* Entries;
};

struct tXCPDaqListDescr {
    uint32_t      ListType;   /* 1 DAQ, 2 STIM, 3 DAQ_STIM, 0 absent */
    uint8_t       MaxOdt;
    uint8_t       MaxOdtEntries;
    uint8_t       FirstPid;
    uint8_t       EventFixed;
    uint16_t      FixedEvent;
    uint32_t      nOdts;
    tXCPOdtDescr* Odts;
};

struct tXCPDaqListRef {
    uint16_t          Number;
    tXCPDaqListDescr* Descr;  /* NULL when the block held only its number */
};

struct tXCPEventDescr {
    char*    Name;
    char*    ShortName;
    uint32_t Direction;
    uint16_t Channel;
    uint8_t  MaxDaqList;
    uint8_t  TimeCycle;
    uint8_t  TimeUnit;
    uint8_t  Priority;
};

struct tXCPDaqOptions {
    uint8_t         Flags;  /* bit 0 PRESCALER, 1 RESUME, 2 PID_OFF, 3 BIT_STIM, 4 TIMESTAMP, 5 TS_FIXED */
    uint32_t        GranularityStim;
    uint8_t         MaxOdtEntrySizeStim;
    uint16_t        TimestampTicks;
    uint32_t        TimestampSize;
    uint32_t        TimestampUnit;
    uint32_t        nDaqLists;
    tXCPDaqListRef* DaqLists;
    uint32_t        nEvents;
    tXCPEventDescr* Events;
};

struct tXCPDaqDescr {
    uint32_t        ConfigType;  /* 0 STATIC, 1 DYNAMIC */
    uint16_t        MaxDaq;
    uint16_t        MaxEventChannel;
    uint8_t         MinDaq;
    uint8_t         MaxOdtEntrySizeDaq;
    uint32_t        Optimisation;
    uint32_t        AddrExtension;
    uint32_t        IdFieldType;
    uint32_t        GranularityDaq;
    uint32_t        Overload;
    tXCPDaqOptions* Options;     /* NULL until the block holds a tagged element */
};

struct tXCPDaqListCanId {
    uint16_t DaqList;
    uint32_t CanId;   /* 0 for VARIABLE */
};

struct tXCPOnCAN {
    uint16_t           Version;
    uint32_t           IdBroadcast;
    uint32_t           IdMaster;
    uint32_t           IdSlave;
    uint32_t           Baudrate;
    uint8_t            SamplePoint;
    uint32_t           SampleRate;
    uint8_t            BtlCycles;
    uint8_t            Sjw;
    uint32_t           SyncEdge;
    uint8_t            MaxDlcRequired;
    uint32_t           nDaqListCanIds;
    tXCPDaqListCanId*  DaqListCanIds;
    tXCPProtocolLayer* ProtocolLayer;
    tXCPDaqDescr*      Daq;
};

struct tXCPOnIP {
    uint16_t           Version;
    uint16_t           Port;
    int32_t            IsTCP;
    tXCPProtocolLayer* ProtocolLayer;
    tXCPDaqDescr*      Daq;
    uint32_t           AddrKind;  /* 0 host name, 1 numeric */
    union {
        char*    HostName;
        uint32_t Addr;
    } Address;
};

struct tXCPFlxBuffer {
    uint8_t  BufNo;
    uint8_t  MaxLenKind;
    uint8_t  MaxLen;
    uint8_t  SlotKind;
    uint16_t SlotId;
    uint8_t  OffsetKind;
    uint8_t  Offset;
    uint8_t  CycleKind;
    uint8_t  CycleRep;
    uint8_t  ChannelKind;
    uint32_t Channel;
    uint32_t Assign[5];  /* CMD, RES_ERR, EV_SERV, DAQ, STIM */
};

struct tXCPOnFLX {
    uint16_t           Version;
    uint16_t           T1Flx;
    char*              FibexFile;
    char*              ClusterId;
    uint8_t            Nax;
    uint32_t           HeaderType;
    uint32_t           PacketAlignment;
    tXCPFlxBuffer      InitialCmd;
    tXCPFlxBuffer      InitialResErr;
    uint32_t           nPoolBuffers;
    tXCPFlxBuffer*     PoolBuffers;
    tXCPProtocolLayer* ProtocolLayer;
    tXCPDaqDescr*      Daq;
};

struct tXCPOnSxI {
    uint16_t           Version;
    uint32_t           Baudrate;
    uint32_t           Mode;
    uint32_t           Parity;
    uint32_t           StopBits;
    uint32_t           HeaderLen;
    uint32_t           Checksum;
    tXCPProtocolLayer* ProtocolLayer;
    tXCPDaqDescr*      Daq;
};

struct tXCPUsbEndpoint {
    uint8_t  Number;
    uint32_t TransferType;
    uint16_t MaxPacketSize;
    uint8_t  PollingInterval;
    uint32_t MessagePacking;
    uint32_t Alignment;
    uint16_t HostBufSize;
};

struct tXCPUsbDaqListEP {
    uint16_t DaqList;
    uint8_t  FixedInGiven;
    uint8_t  FixedIn;
    uint8_t  FixedOutGiven;
    uint8_t  FixedOut;
};

struct tXCPUsbAltSetting {
    uint8_t           Number;
    char              InterfaceString[101];
    uint32_t          nOutStim;
    tXCPUsbEndpoint*  OutStim;
    uint32_t          nInDaq;
    tXCPUsbEndpoint*  InDaq;
    tXCPUsbEndpoint   InEvServ;
    uint32_t          nDaqListEPs;
    tXCPUsbDaqListEP* DaqListEPs;
};

struct tXCPOnUSB {
    uint16_t           Version;
    uint16_t           VendorId;
    uint16_t           ProductId;
    uint8_t            Interface;
    uint32_t           HeaderLen;
    tXCPUsbEndpoint    CmdEP;
    tXCPUsbEndpoint    ResEP;
    tXCPUsbAltSetting* AltSetting;
    tXCPProtocolLayer* ProtocolLayer;
    tXCPDaqDescr*      Daq;
};

struct tXCPData {
    uint16_t          XCPplusVersion;
    tXCPProtocolLayer ProtocolLayer;
    tXCPDaqDescr      Daq;
    tXCPOnCAN         CAN;
    tXCPOnIP          UDP;
    tXCPOnIP          TCP;
    tXCPOnFLX         FLX;
    tXCPOnSxI         SxI;
    tXCPOnUSB         USB;
};

/* ---------------- Reading and releasing ---------------- */

/* The module-level IF_DATA XCP of an A2L file with its includes; NULL when the file cannot be
 * opened. A file without IF_DATA XCP gives a zero-filled description. */
tXCPData* A2L_ReadXCPData(const char* path);
void      A2L_FreeXCPData(tXCPData* d);

uint32_t A2L_ParseIPv4(const char* text);
/* Writes "a.b.c.d" into buf (at least 16 characters). */
uint32_t A2L_FormatIPv4(uint32_t addr, char* buf);

/* ---------------- Block parsers: 0 go on, 1 ended, -1 ended by another name, 2 "/include" ---- */

int A2L_XCPProtocolLayer(tXCPProtocolLayer* pl, const char* token);
int A2L_XCPDaq(tXCPDaqDescr* daq, const char* token);
int A2L_XCPOnIP(tXCPOnIP* ip, const char* token);
int A2L_XCPUsbEndpoint(tXCPUsbEndpoint* ep, const char* token, const char* blockName);
int A2L_XCPFlxBuffer(tXCPFlxBuffer* buf, const char* token, const char* blockName);

/* All block parsers back to their start states (every read). */
void A2L_XCPParseReset(void);

/* ---------------- Keyword tables: parse (never fails) / name (constant text) ---------------- */

int         A2L_DaqConfigType(const char* kw);
const char* A2L_DaqConfigTypeName(int v);
int         A2L_OptimisationType(const char* kw);
const char* A2L_OptimisationTypeName(int v);
int         A2L_AddressExtension(const char* kw);
const char* A2L_AddressExtensionName(int v);
int         A2L_IdentificationFieldType(const char* kw);
const char* A2L_IdentificationFieldTypeName(int v);
int         A2L_GranularityDaq(const char* kw);
const char* A2L_GranularityDaqName(int v);
int         A2L_GranularityStim(const char* kw);
const char* A2L_GranularityStimName(int v);
int         A2L_OverloadIndication(const char* kw);
const char* A2L_OverloadIndicationName(int v);
int         A2L_AddressGranularity(const char* kw);
const char* A2L_AddressGranularityName(int v);
int         A2L_TimestampSize(const char* kw);
const char* A2L_TimestampSizeName(int v);
int         A2L_TimestampUnit(const char* kw);
const char* A2L_TimestampUnitName(int v);
int         A2L_DaqDirection(const char* kw);
const char* A2L_DaqDirectionName(int v);
int         A2L_CANSampleRate(const char* kw);
const char* A2L_CANSampleRateName(int v);
int         A2L_SxIMode(const char* kw);
const char* A2L_SxIModeName(int v);
int         A2L_SxIParity(const char* kw);
const char* A2L_SxIParityName(int v);
int         A2L_SxIStopBits(const char* kw);
const char* A2L_SxIStopBitsName(int v);
int         A2L_HeaderLen(const char* kw);
const char* A2L_HeaderLenName(int v);
int         A2L_SxIChecksum(const char* kw);
const char* A2L_SxIChecksumName(int v);
int         A2L_HeaderNax(const char* kw);
const char* A2L_HeaderNaxName(int v);
int         A2L_PacketAlignment(const char* kw);
const char* A2L_PacketAlignmentName(int v);
int         A2L_UsbTransferType(const char* kw);
const char* A2L_UsbTransferTypeName(int v);
int         A2L_MessagePacking(const char* kw);
const char* A2L_MessagePackingName(int v);
int         A2L_PacketAssignment(const char* kw);
const char* A2L_PacketAssignmentName(int v);
int         A2L_FlxChannel(const char* kw);
const char* A2L_FlxChannelName(int v);
int         A2L_IsVariable(const char* kw);
const char* A2L_FixedVariableName(int v);
const char* A2L_AddressTypeName(int v);
/* 255 "CONNECT" down to 200 "PROGRAM_VERIFY"; other names 0, other codes "NO_COMMAND". */
int         A2L_XCPCommandCode(const char* name);
const char* A2L_XCPCommandName(int code);

#endif
