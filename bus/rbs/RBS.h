/*
 * RBS: the rest-bus simulation's records, name tables, name registry, element lookups, signal
 * values and bit layout, signal and selector lines, and the function registries.
 *
 * A simulation (tRBS) owns a tree: ECUs own their PDUs (and the PDUs' gateway copies), signal
 * PDUs own their signals, a multiplexed PDU owns its selector, a frame owns its signals only
 * without PDU mode; container and multiplexed PDUs and frames in PDU mode hold references.
 * Triggers are shared by reference count. Strings are heap copies (malloc/free) owned by the
 * record that points to them; pointer arrays are heap arrays freed with free(). A record that
 * named declared quantities detaches them (RBS_QuantDetach) before it is freed, so that the
 * quantities read shared dummies instead of freed memory.
 *
 * Bit layout: bit n of a PDU is bit n mod 8 of byte n div 8; byte order 0 ("LSB") places a
 * signal by its least significant bit, byte order 1 ("MSB") by its most significant bit; raw
 * values move through a little-endian 8-byte buffer. The bit routines take the length of the
 * PDU buffer and never touch a byte outside it (such bits read as 0 and are not written): start
 * bits and sizes come from description files.
 *
 * Threads: the rest bus runs entirely in the thread that calls it and takes no lock. The
 * registries are filled by user code at start-up, before descriptions are read; the records of
 * a simulation are built by the test-run start thread (reading the parameters) and read by the
 * main thread only while the simulation's state byte says running (2).
 */
#ifndef KS_BUS_RBS_RBS_H
#define KS_BUS_RBS_RBS_H

#include <cstdint>

struct tInfo;
struct tUDF;

enum { RBS_MAX_SIM = 16 };           /* simulations side by side */
enum { RBS_ARRAY_STEP = 10 };        /* pointer arrays grow by this many entries */
enum { RBS_PDU_DATA_SIZE = 256 };    /* bytes of a PDU's (and frame's) working buffer */
enum { RBS_FUNCREG_SIZE = 100 };     /* slots of a function registry */
enum { RBS_BIND_MAXARGS = 4 };

/* ---------------- Enumerations ---------------- */

enum tRBSBusKind { RBS_BUS_FlexRay = 0, RBS_BUS_CAN = 1, RBS_BUS_CANFD = 2 };

enum tRBSPDUKind {
    RBS_PDU_Signal = 0,
    RBS_PDU_Container = 1,
    RBS_PDU_Contained = 2,
    RBS_PDU_Mux = 3,
    RBS_PDU_Secured = 4
};

enum tRBSSigRole { RBS_SIG_Plain = 0, RBS_SIG_Selector = 1, RBS_SIG_Muxed = 2 };

enum tRBSDataType {
    RBS_DT_None = 0,
    RBS_DT_INT8,
    RBS_DT_UINT8,
    RBS_DT_INT16,
    RBS_DT_UINT16,
    RBS_DT_INT32,
    RBS_DT_UINT32,
    RBS_DT_INT64,
    RBS_DT_UINT64,
    RBS_DT_FLOAT32,
    RBS_DT_FLOAT64,
    RBS_DT_ASCIISTRING,
    RBS_DT_UNICODE2STRING,
    RBS_DT_BYTEFIELD,
    RBS_DT_BITFIELD,
    RBS_DT_nTypes
};

enum tRBSCompuMethod {
    RBS_CM_None = 0,
    RBS_CM_IDENTICAL,
    RBS_CM_LINEAR,
    RBS_CM_SCALE_LINEAR,
    RBS_CM_TEXTTABLE,
    RBS_CM_TAB_NOINTP,
    RBS_CM_FORMULA,
    RBS_CM_nMethods
};

/* Signal states, in the order of the simulation's configurable codes (sigStateCode). */
enum tRBSSigState {
    RBS_SS_None = 0,
    RBS_SS_Valid,
    RBS_SS_Invalid,
    RBS_SS_Unavailable,
    RBS_SS_Undefined,
    RBS_SS_Error,
    RBS_SS_NoUpdate,
    RBS_SS_nStates
};

/* Run states of a simulation (state, prevState). */
enum { RBS_STATE_New = 0, RBS_STATE_Stopped = 1, RBS_STATE_Running = 2 };

/* Option bits of tRBS.flags. */
constexpr uint32_t RBS_F_DictDefMapped = 1u << 0;
constexpr uint32_t RBS_F_DictDefUnMapped = 1u << 1;
constexpr uint32_t RBS_F_DictDefTx = 1u << 2;
constexpr uint32_t RBS_F_DictDefRx = 1u << 3;
constexpr uint32_t RBS_F_DictDefTxRaw = 1u << 4;
constexpr uint32_t RBS_F_DictDefRxRaw = 1u << 5;
constexpr uint32_t RBS_F_DictDefTxState = 1u << 6;
constexpr uint32_t RBS_F_DictDefRxState = 1u << 7;
constexpr uint32_t RBS_F_DictDefPrefixFrameId = 1u << 8;
constexpr uint32_t RBS_F_DictHexIds = 1u << 9;
constexpr uint32_t RBS_F_DictDefPrefixECU = 1u << 10;
constexpr uint32_t RBS_F_DictDefPrefixTx = 1u << 11;
constexpr uint32_t RBS_F_DictDefPrefixRx = 1u << 12;
constexpr uint32_t RBS_F_DictDefPrefixGw = 1u << 13;
constexpr uint32_t RBS_F_DictDefGw = 1u << 14;
constexpr uint32_t RBS_F_DictDefGwRaw = 1u << 15;
constexpr uint32_t RBS_F_DictDefGwState = 1u << 16;
constexpr uint32_t RBS_F_WarnDictErrors = 1u << 19;
constexpr uint32_t RBS_F_AutoStart = 1u << 20;
constexpr uint32_t RBS_F_AutoConfig = 1u << 21;
constexpr uint32_t RBS_F_Always = 1u << 24;
constexpr uint32_t RBS_F_Initial25 = 1u << 25;
constexpr uint32_t RBS_F_GatewayMode = 1u << 28;
constexpr uint32_t RBS_F_GwRouteUnknown = 1u << 29;
constexpr uint32_t RBS_F_PDUMode = 1u << 30;
constexpr uint32_t RBS_F_SupportECUDeactivation = 1u << 31;
/* The option word a new simulation starts with: bits 0-3, 10, 14, 19, 21 and 25. */
constexpr uint32_t RBS_FLAGS_DEFAULT = 0xFu | RBS_F_DictDefPrefixECU | RBS_F_DictDefGw | RBS_F_WarnDictErrors |
                                       RBS_F_AutoConfig | RBS_F_Initial25;

/* Kinds of RBS_HookFunc entries, named by these parameter keys. */
enum {
    RBS_HK_RxHook = 1,
    RBS_HK_TxHook = 2,
    RBS_HK_CRCFunc = 3,
    RBS_HK_FrameFunc = 4,
    RBS_HK_PDUFunc = 5,
    RBS_HK_HookFunc = 6
};
/* Kinds of RBS_MapFunc entries. */
enum { RBS_MK_CRC = 1, RBS_MK_RollCnt = 2 };
/* Registry selector of RBS_Func_BindParam. */
enum { RBS_REG_Hook = 0, RBS_REG_Card = 1, RBS_REG_CAN = 2 };

/* ---------------- Functions and bindings ---------------- */

/* A registered function in its generic form; each kind is called through its own signature by
 * the code that binds it (hooks: tRBSHookFunc, mapping CRCs and counters: tRBSMapFunc). */
typedef void (*tRBSFunc)(void);

/* What a bound function gets besides its caller's arguments: two owners and up to four ints. */
struct tRBSBinding {
    void* owner1;
    void* owner2;
    int   nArgs;                      /* 0..4 */
    int   args[RBS_BIND_MAXARGS];
};

/* A function cell with its binding (hooks of simulations, frames, PDUs and signals). */
struct tRBSHook {
    tRBSFunc    func;                 /* NULL: none bound */
    tRBSBinding bind;
};

struct tRBS;
/* Hook functions: (simulation, context of the caller, binding); the result is ignored. */
typedef int (*tRBSHookFunc)(tRBS* rbs, void* ctx, tRBSBinding* bind);
/* CRC and counter functions: (data bytes, length, parameter count, parameters). */
typedef int (*tRBSMapFunc)(unsigned char* data, int len, int nPar, int* par);

/* ---------------- Records ---------------- */

struct tRBSNameReg;
struct tRBSECU;
struct tRBSFrame;
struct tRBSPDU;
struct tRBSSignal;
struct tRBSTrigger;
struct tRBSSignalFunc;

/* One declared quantity name and the value cell the quantities of a signal point at (the RBS
 * variable). Entries link in insertion order; reg is the header every entry shares. */
struct tRBSNameEntry {
    tRBSNameReg*   reg;
    tRBSNameEntry* prev;
    tRBSNameEntry* next;
    int            type;              /* data-dictionary type number 0..11 */
    char*          name;
    char*          unit;
    union {
        double   d;
        float    f;
        int64_t  ll;
        uint64_t ull;
        int32_t  i;
        uint32_t u;
        int16_t  s;
        uint16_t us;
        int8_t   c;
        uint8_t  uc;
        unsigned char bytes[8];
    } value;
};

/* Header of the sorted name registry. */
struct tRBSNameReg {
    int             count;
    tRBSNameEntry*  last;             /* last-added entry */
    tRBSNameEntry** sorted;           /* by name (strcmp) */
    int             capacity;
};

/* One coding (conversion range) entry, 7 doubles wide. */
struct tRBSCoding {
    union {
        double factor;                /* LINEAR, SCALE-LINEAR; the table value of TAB-NOINTP */
        char*  text;                  /* TEXTTABLE, FORMULA: heap string */
    };
    double offset;
    double rawMin, rawMax;            /* NaN: no range given */
    double physMin, physMax;          /* LINEAR, SCALE-LINEAR; NaN otherwise */
    double spare;
};

/* One FlexRay buffer binding. */
struct tRBSSendBuf {
    void*   cfg;                      /* the controller's bus-card configuration */
    void*   spare1;
    int16_t bufIdx;                   /* index + 2, or the negative index as given; -1 none */
    int     channel;                  /* 1 A, 2 B, 3 both */
    int     spare2;
};

/* The bus-card configuration of a FlexRay controller slot. */
struct tRBSCardCfg {
    int16_t cardNr;                   /* FlexCard number */
    uint8_t ccNr;                     /* CC number */
    char*   prefix;                   /* configuration prefix */
    int     flags;                    /* bit 0: the card applies the configuration */
    double  cycleLen;                 /* s */
    int     nStaticSlots;
    int     syncStartupId;
};

/* One controller slot of a FlexRay simulation. */
struct tRBSCC {
    tRBSCardCfg* cfg;
    char*        chiFName;
    char*        chiText;             /* whole CHI file, NUL-terminated */
    char*        prefix;              /* key Config.Prefix */
    int          nr;                  /* k of the keys "CC.%d" */
};

struct tCANMsg;
struct tCANFDMsg;
/* Send and receive functions of an interface slot: (slot number, channel, message). */
typedef int (*tRBSIfSendFunc)(int slot, int channel, tCANMsg* msg);
typedef int (*tRBSIfSendFDFunc)(int slot, int channel, tCANFDMsg* msg);
typedef int (*tRBSIfRecvFunc)(int slot, int channel, tCANMsg* msg);

/* One CAN interface slot of a CAN or CAN FD simulation (filled by the CAN interface layer from
 * the keys CAN_If.<i>). */
struct tRBSIfSlot {
    char*            name;            /* alias in the CAN interface table, matched with the prefixes */
    int              module;          /* 0 classic table interface, 1 CAN FD one, other: bus module */
    int              slot;            /* modules 0 and 1: index in the CAN interface table */
    int              channel;
    int              reserve;         /* fifth number of the five-word form, -1 absent */
    tRBSIfSendFunc   send;            /* classic messages; NULL on module 1 */
    tRBSIfSendFDFunc sendFD;          /* module 1: every frame goes as a CAN FD message */
    tRBSIfRecvFunc   receive;         /* other modules only */
    char*            prefix;          /* description key CAN_If.<f>.Config.Prefix, NULL none */
    int              descIndex;       /* f */
    tRBS*            sim;
};

/* One gateway route of a CAN simulation. */
struct tRBSRoute {
    tRBSIfSlot*  source;
    int          id;
    uint8_t      flags;               /* bit 0 IDE, 1 EDL, 2 BRS */
    tRBSIfSlot** dest;
    int          nDest;
};

/* One route of a FlexRay simulation: a frame of a source controller to other controllers. */
struct tRBSFrDest {
    tRBSCardCfg* cfg;
};
struct tRBSFrRoute {
    tRBSCardCfg* source;
    uint32_t     frame;               /* bits 0-11 slot, 12-18 repetition, 19-24 base cycle, 25-26 channel */
    tRBSFrDest*  dest;
    int          nDest;
};

/* One entry of a CAN simulation's receive index: identifier and format, and the first receive
 * frame that carries them. */
struct tRBSRxKey {
    uint64_t   key;                   /* identifier | ext << 32 | FD << 33 | BRS << 34 */
    tRBSFrame* frame;
};

/* A signal value function of a mapping line. */
struct tRBSSignalFunc {
    char*        key;                 /* the signal reference of the line */
    tRBSSignal** signals;             /* NULL-terminated */
    int          kind;                /* 0 None, 1 quantity, 2 Const, 3 CRC, 4 RollCnt, 5 E2E_P2 */
    char*        text;                /* kind 1: quantity name; else a word left over, or NULL */
    union {
        uint64_t    presence;         /* kind 1: bit 0 factor, 1 offset, 2 lower, 3 upper limit */
        tRBSMapFunc func;             /* kinds 3 and 4 */
        int         isCRC;            /* kind 5: bit 0 set for the CRC variant */
    } u1;
    union {
        double      factor;           /* kind 1 */
        double      constant;         /* kind 2 */
        int         nArgs;            /* kind 3 */
        tRBSMapFunc func;             /* kind 5 */
    } u2;
    union {
        double        lim[3];         /* kind 1: offset, lower and upper limit */
        int           iargs[7];       /* kinds 3 and 4 (kind 4: count, then the integers) */
        unsigned char bytes[28];      /* kind 5: count 4, then 16 data-id bytes */
    } args;
    /* Working fields of the mapping and the composition. */
    void*    qAddr;                   /* the mapped quantity's variable, NULL until mapped */
    int      qType;                   /* its data-dictionary type */
    int      counter;                 /* counter value */
    int      prevCounter;             /* previous counter value */
    uint32_t counterPass;             /* pass in which the counter last moved */
};

/* A send trigger, shared by the PDUs or frames it matched. */
struct tRBSTrigger {
    char*    name;                    /* the PDU or frame reference of the line */
    void**   targets;                 /* NULL-terminated tRBSPDU* or tRBSFrame* */
    char*    condition;               /* "0" when the line has none */
    int      kind;                    /* 1 RisingEdge, 2 FallingEdge, 3 LevelHigh, 4 LevelLow */
    tUDF*    compiled;
    char*    qValue;
    char*    qPrev;
    uint8_t  value, prevValue, pending;
    int      nUsers;
};

struct tRBSSignal {
    char*           name;
    char*           qValue;
    char*           qRaw;
    char*           qState;
    char*           unit;             /* "" when none */
    uint8_t         dictFlags;        /* bit 0: declare quantities */
    int             role;             /* tRBSSigRole */
    tRBSSignal*     selector;
    char*           muxName;
    int             muxValue;         /* -1 none */
    int             dataType;         /* tRBSDataType */
    int             compuMethod;      /* tRBSCompuMethod */
    tRBSCoding*     coding;
    int             nCoding;
    int             startBit;
    int             bitSize;
    int             byteOrder;        /* 0 LSB, 1 MSB */
    int             updateBit;        /* -1 none */
    tRBSSignalFunc** funcs;
    int             nFuncs;
    tRBSNameEntry*  value;            /* the RBS variable, NULL until declared */
    tRBSHook        hookFunc;
    uint8_t         state;
    uint16_t        invFlags;         /* bit 0: an invalid value is defined */
    void*           parent;           /* tRBSPDU*, or tRBSFrame* without PDU mode */
    unsigned char   invalidValue[8];
    unsigned char   initValue[8];
    unsigned char   raw[8];           /* current raw value, little-endian */
};

/* One entry of a container's table. */
struct tRBSCtrSlot {
    tRBSPDU* pdu;
    int      bitOffset;               /* of its data in the container */
    uint32_t pass;                    /* loop pass in which it was added */
};

struct tRBSPDU {
    char*        name;
    int          kind;                /* tRBSPDUKind */
    int          startBit;            /* contained PDU: its header identifier */
    int          e2eDataId;           /* -1 none */
    tRBSSignal** selector;
    int          nSelector;
    char*        ecuName;             /* multiplexed sub-PDU: "None" when absent */
    int          selValue;            /* -1 none */
    int          byteOrder;
    uint8_t      length;              /* bytes */
    int          updateBit;           /* -1 none */
    uint8_t      cyclic;
    uint8_t      state;
    uint8_t      reserved;            /* container: bit 0 set once its missing partner was reported */
    int          cycleTime;           /* working cycle time, us (a copy of txTime) */
    int          txTime, txTimeMin, txTimeMax;  /* us; txTime -1 none */
    double       timeout;             /* s */
    int          sendAlways;          /* container; contained PDU: its container trigger flag */
    int          collection;          /* container: header kind (non-zero short); contained: 0 last is best, 1 queued */
    int          ctrParam3;
    int          threshold;           /* bytes, negative none */
    tRBSPDU*     container;
    tRBSCtrSlot* ctrSlots;
    int          nCtrSlots;           /* capacity */
    void**       items;               /* signal PDU: tRBSSignal*; container, multiplexed: tRBSPDU* */
    int          nItems;
    tRBSFrame**  frames;
    int          nFrames;
    tRBSECU*     ecu;
    tRBSTrigger* trigger;
    void*        secoc;               /* SecOC settings, NULL without */
    tRBSHook     pduFunc;
    unsigned char data[RBS_PDU_DATA_SIZE];
    tRBSPDU*     partner;
    uint8_t      fillValue;
    /* Working fields of transmit scheduling, receive and composition. */
    uint8_t      updated;             /* 0 read, 1 values taken, 2 bytes built */
    double       lastUpdate;          /* s of the cycle clock, 0 never */
    int          ctrPos;              /* contained PDU: bit offset of its data in the container, -1 */
    int          fillLen;             /* container: bytes filled */
    double       timer;               /* container: s */
    uint8_t      timerRunning;
    uint8_t      sendFlag;
    int          nCtrEntries;         /* container: entries in use */
};

struct tRBSFrame {
    int          isCAN;
    char*        name;
    int          length;              /* bytes */
    char*        quantity;
    uint8_t      cyclic;
    char*        receiver;            /* NULL when absent */
    char*        sender;
    void**       items;               /* PDU mode: tRBSPDU* (not owned); else tRBSSignal* (owned) */
    void**       gwItems;
    int          nItems;
    char*        quantity2;
    int          cycleTime;           /* CAN: cycles; FlexRay: us or ms; -1 none (working count) */
    int          txTime, txTimeMin, txTimeMax;  /* -1 none (configured) */
    tRBSTrigger* trigger;
    tRBSHook     frameFunc;
    uint32_t     idWord;
    uint8_t      lenFlags;
    uint8_t      segFlags;
    union {
        unsigned char bytes[32];
        tRBSSendBuf   fr;             /* FlexRay: the buffer binding in use */
        struct {
            int recvIf[4];            /* CAN in gateway mode: interface slots, -1 unused */
            int sendIf[4];
        } can;
    } binding;
    tRBSSendBuf** RxBufs;             /* NULL-terminated */
    tRBSSendBuf** TxBufs;
    tRBSHook     cardFunc;
    tRBSHook     canFunc;
    tRBSECU*     ecu;
    /* Working fields of transmit scheduling, receive and sending. */
    int          cycleOffset;         /* passes; 0 at creation */
    uint8_t      pending;
    uint8_t      forward;             /* gateway: received data waits to be forwarded */
    int          ifIndex;             /* CAN interface slot, below 0 none */
    double       lastSend;            /* s of the cycle clock */
    int          xferLen;             /* bytes received, or bytes to send */
    uint8_t      lenWarned;           /* the too-long warning of a classic slot was given */
    unsigned char data[RBS_PDU_DATA_SIZE];
};

struct tRBSECU {
    char*       name;                 /* "" when a frame names no sender */
    int         simulated;
    tRBSPDU**   PDUs;
    tRBSPDU**   gwPDUs;
    int         nPDUs;
    uint8_t     state, prevState;     /* 1: deactivated */
    tRBSFrame** Frames;               /* not owned */
    int         nFrames;
};

struct tRBS {
    int             kind;             /* tRBSBusKind */
    int             nr;
    uint8_t         state, prevState;
    char*           descFName;
    tInfo*          desc;
    char*           varInfoFName;
    char*           prefix;
    char*           gwPrefix;
    uint32_t        flags;
    int             initTxDataValue;
    uint8_t         sigStateCode[RBS_SS_nStates];
    tRBSECU**       ECUs;
    int             nECUs;
    tRBSFrame**     TxFrames;
    int             nTxFrames;
    tRBSHook        TxHook;
    tRBSFrame**     RxFrames;
    int             nRxFrames;
    tRBSHook        RxHook;
    tRBSNameEntry*  nameReg;          /* the registry's handle (its first entry) */
    int             nNames;
    tRBSSignalFunc** TxMap;
    int             nTxMap;
    tRBSSignalFunc** RxMap;
    int             nRxMap;
    tRBSSignalFunc** GwMap;
    int             nGwMap;
    void*           secoc;
    union {
        tRBSCC      fr[4];
        tRBSIfSlot  can[4];
    } CCs;
    int             nCCs;
    tRBSHook        cardTxHook;
    tRBSHook        cardRxHook;
    uint32_t        containerMSB;
    tRBSRoute*      routes;           /* CAN gateway routing table */
    int             nRoutes;
    tRBSFrRoute*    frRoutes;         /* FlexRay routing table */
    int             nFrRoutes;
    tRBSRxKey*      rxIndex;          /* CAN: receive frames by identifier and format, sorted */
    int             nRxIndex;
};

/* ---------------- Name tables ---------------- */

int         RBS_DataTypeFromName(const char* name);      /* case ignored; 0 unknown or NULL */
int         RBS_CompuMethodFromName(const char* name);   /* case ignored; 0 unknown or NULL */
int         RBS_IsMSB(const char* name);                 /* 1 for "MSB" (any case) */
int         RBS_IsCyclic(const char* name);              /* 1 for the cyclic send types */
const char* RBS_ByteOrderName(int byteOrder);            /* "MSB" for 1, else "LSB" */

/* ---------------- Name registry ---------------- */

/* handle NULL: a new registry of this one entry (the handle). Else the entry is added, the
 * registry stays sorted and the entry becomes the last-added. NULL on allocation failure. */
tRBSNameEntry* RBS_NameReg_Add(tRBSNameEntry* handle, const char* name, const char* unit, int type);
tRBSNameEntry* RBS_NameReg_Find(tRBSNameEntry* handle, const char* name);
/* Removes the last-added entry; the remaining count, -1 for NULL. The registry is freed with its
 * last entry. */
int  RBS_NameReg_RemoveLast(tRBSNameEntry* handle);
void RBS_NameReg_Delete(tRBSNameEntry* handle);

/* Points the named quantity at a shared dummy of its type: 0, or -1 when it is not declared. */
int RBS_QuantDetach(const char* name);

/* ---------------- Delete operations ---------------- */

void RBS_Coding_FreeText(tRBSCoding* c, int compuMethod);
void RBS_Signal_Delete(tRBSSignal* sig);
void RBS_PDU_Delete(tRBSPDU* pdu);
void RBS_Frame_Delete(const tRBS* rbs, tRBSFrame* frame);
void RBS_ECUs_Delete(tRBS* rbs);               /* every ECU with what it owns, and the list */
void RBS_Trigger_Release(tRBSTrigger* trg);

/* ---------------- Lookups (lists end with NULL; the caller frees the array) ---------------- */

void*        RBS_FindByName(void* const* arr, int n, const char* name);
tRBSPDU**    RBS_FindPDUs(tRBSECU* const* ecus, int n, const char* ecuName, const char* pduName, int gw);
tRBSSignal** RBS_FindSignalsInPDUs(tRBSPDU* const* pdus, int n, const char* pduName, const char* sigName);
tRBSFrame**  RBS_FindFrames(tRBSFrame* const* frames, int n, const char* sender, int chMask,
                            const char* frameName);
tRBSFrame**  RBS_FindFramesDir(const tRBS* rbs, const char* sender, int chMask, const char* frameName,
                               int tx);
tRBSSignal** RBS_FindSignalsInFrames(tRBSFrame* const* frames, int n, const char* sender, int chMask,
                                     const char* frameName, const char* sigName, int gw);

/* ---------------- Signal values and bit layout ---------------- */

/* Copies nBits of the signal at startBit out of src (srcLen bytes) into dst, least significant
 * byte first: ceil(nBits / 8) bytes, the last one masked. */
void RBS_Bits_Get(unsigned char* dst, const unsigned char* src, int srcLen, int startBit, int nBits,
                  int byteOrder);
/* Writes the low nBits of the little-endian src into the signal's positions of dst (dstLen bytes);
 * every other bit keeps its value. The last byte of dst visited, NULL when none. */
unsigned char* RBS_Bits_Set(unsigned char* dst, int dstLen, const unsigned char* src, int startBit,
                            int nBits, int byteOrder);
/* The signal's raw value as a physical value; sets its state (validCode or invalidCode) and,
 * unless invalid, stores the value into var (NULL: not stored). */
double RBS_Signal_Decode(uint8_t validCode, uint8_t invalidCode, tRBSSignal* sig, tRBSNameEntry* var);
/* Decodes every signal of a received PDU (len bytes of data) and calls their hooks. 0. */
int  RBS_PDU_RxSignals(tRBS* rbs, void* ctx, tRBSPDU* pdu, const unsigned char* data, int len);
void RBS_Signal_RxBits(tRBS* rbs, tRBSSignal* sig, const unsigned char* data, int len, int startBit,
                       int unused, uint8_t pduState);

/* Converters: destination, source address and its data-dictionary type (scaled ones: flags bit 0
 * factor, 1 offset, 2 lower limit, 3 upper limit). 0. */
int RBS_ConvScaledChar(void* dst, const void* src, int srcType, int flags, double factor, double offset,
                       double lo, double hi);
int RBS_ConvScaledUChar(void* dst, const void* src, int srcType, int flags, double factor, double offset,
                        double lo, double hi);
int RBS_ConvScaledShort(void* dst, const void* src, int srcType, int flags, double factor, double offset,
                        double lo, double hi);
int RBS_ConvScaledUShort(void* dst, const void* src, int srcType, int flags, double factor, double offset,
                         double lo, double hi);
int RBS_ConvScaledInt(void* dst, const void* src, int srcType, int flags, double factor, double offset,
                      double lo, double hi);
int RBS_ConvScaledUInt(void* dst, const void* src, int srcType, int flags, double factor, double offset,
                       double lo, double hi);
int RBS_ConvScaledLLong(void* dst, const void* src, int srcType, int flags, double factor, double offset,
                        double lo, double hi);
int RBS_ConvScaledULLong(void* dst, const void* src, int srcType, int flags, double factor, double offset,
                         double lo, double hi);
int RBS_ConvScaledFloat(void* dst, const void* src, int srcType, int flags, double factor, double offset,
                        double lo, double hi);
int RBS_ConvScaledDouble(void* dst, const void* src, int srcType, int flags, double factor, double offset,
                         double lo, double hi);
int RBS_ConvChar(void* dst, const void* src, int srcType);
int RBS_ConvUChar(void* dst, const void* src, int srcType);
int RBS_ConvShort(void* dst, const void* src, int srcType);
int RBS_ConvUShort(void* dst, const void* src, int srcType);
int RBS_ConvInt(void* dst, const void* src, int srcType);
int RBS_ConvUInt(void* dst, const void* src, int srcType);
int RBS_ConvLLong(void* dst, const void* src, int srcType);
int RBS_ConvULLong(void* dst, const void* src, int srcType);
int RBS_ConvFloat(void* dst, const void* src, int srcType);
int RBS_ConvDouble(void* dst, const void* src, int srcType);

/* ---------------- Signal and selector lines ---------------- */

/* A signal from a ".Signals" line with the keys below prefix (ends with '.'); NULL when the line
 * is malformed (no message: the caller ends its list). */
tRBSSignal* RBS_Signal_Parse(tInfo* desc, const char* prefix, const char* line, void* parent);
tRBSSignal* RBS_Selector_Parse(tInfo* desc, const char* prefix, const char* line, void* parent);
int         RBS_ReadInvalidValue(tInfo* desc, const char* prefix, tRBSSignal* sig);   /* -1: absent */

/* ---------------- Function registries and binding ---------------- */

int      RBS_HookFunc_Register(const char* name, int kind, tRBSFunc func);   /* 0, -1 full */
tRBSFunc RBS_HookFunc_Find(const char* name, int kind);                      /* name NULL: first */
int      RBS_MapFunc_Register(const char* name, int kind, tRBSFunc func);
tRBSFunc RBS_MapFunc_Find(const char* name, int kind);
/* Empties RBS_HookFunc (the module's initialisation; RBS_MapFunc keeps its entries). */
void     RBS_HookFunc_Clear(void);
/* Frees the names of both registries (end of the process). */
void     RBS_FuncReg_Cleanup(void);

tRBSFunc RBS_HookFunc_Bind(const char* text, int kind, tRBSBinding* bind, void* owner1, void* owner2);
tRBSFunc RBS_CardFunc_Bind(const char* text, int kind, tRBSBinding* bind, void* owner1, void* owner2);
tRBSFunc RBS_CANFunc_Bind(const char* text, int kind, tRBSBinding* bind, void* owner1, void* owner2);
/* Binds the text of key prefix[.name] of inf; a missing key changes nothing. */
void RBS_Func_BindParam(tInfo* inf, const tRBS* rbs, const char* prefix, const char* name, int regSel,
                        int kind, tRBSFunc* cell, tRBSBinding* bind, void* owner1, void* owner2);

/* The file version of the bus description read last (set by the rest-bus parameter reader);
 * FlexRay descriptions of version 2 and lower keep their PDUs below "CC.0.PDU.". */
extern int BusInfoVersion;

/* ---------------- Signal mapping, triggers and function keys ---------------- */

/* Reads the mapping text `key` of par (dir 1 TxMap, 0 RxMap, 2 GwMap) for the ECU named (NULL:
 * none) and appends the accepted functions to the simulation's list: 0, -1 when the key is absent. */
int RBS_ReadSignalMapping(tInfo* par, const char* key, const char* ecuName, tRBS* rbs, int dir);
/* Fills sf from the mapping word and the rest of the line; owner names the PDU (ownerIsPDU 1)
 * or frame in messages. 0 or -1. */
int RBS_SignalFunc_Parse(tRBSSignalFunc* sf, const char* owner, const char* word, const char* rest, int ownerIsPDU);
int RBS_SignalFunc_ParseOpt(tRBSSignalFunc* sf, const char* owner, const char* word, const char* rest,
                            int ownerIsPDU);
/* Kind and condition of a trigger from the rest of its line: 0, or -1 for an unknown kind. */
int RBS_Trigger_Parse(tRBSTrigger* trg, const char* rest);
/* Binds the function keys below prefix (Tx or Rx level of the simulation's entry); ecus is a
 * NULL-terminated list of ECU words ("*" every one) or NULL. 0. */
int  RBS_BindFuncs(tInfo* par, const char* prefix, const char* const* ecus, tRBS* rbs, int dir);
void RBS_BindPDUFuncs(tInfo* par, tRBS* rbs, const char* prefix, const char* ecuName, tRBSPDU* pdu, int dir);

/* Lookups of the other registries (the FlexRay card's and the CAN interface layer's). */
tRBSFunc FR_If_FindHook(const char* name, int kind);
tRBSFunc RBS_HookFuncCAN_Find(const char* name, int kind);

/* ---------------- Instances and top-level parameters ---------------- */

/* The table of 16 simulations is written only by RBS_Config_Read, RBS_Param_Get, RBS_Delete and
 * RBS_Cleanup, in the thread that reads the parameters (the main thread at program start, the
 * test-run start thread later); the main thread's cycle reads it and acts only on simulations
 * whose state byte is 2. */

/* Clears the 16 instance records (not the count) and RBS_HookFunc, then the CAN and FlexRay
 * interface layers. 0. */
int   RBS_ModuleInit(void);
/* Reads the rest-bus parameters (par NULL: the file "RBSParameters"; else the file that
 * [prefix.]RBSParameters names, or par itself) and configures the instances: 0, -1 file not
 * found, -2 no parameter object, -3 file not readable. An unchanged file is not read again. */
int   RBS_Config_Read(tInfo* par, const char* prefix);
tRBS* RBS_GetInstance(int index);              /* NULL outside 0 .. count-1 */
int   RBS_GetCount(void);
int   RBS_Bus_PrepareAll(void);
int   RBS_Bus_StartAll(void);
int   RBS_Bus_StopAll(void);

/* ---------------- Lifecycle ---------------- */

/* The simulation parameters' RBSParameters (par NULL: the file "RBSParameters"): 0, -1 not
 * found, -2 no parameter object, -3 not readable, -4 a stop failed, -5 FlexRay card. Tears the
 * simulations down when the file was (re)read; the count stays. */
int  RBS_Param_Get(tInfo* par, const char* prefix);
/* After a (re)reading: declares the quantities and starts the buses. 0, -1 .. -4. */
int  RBS_Init(void);
/* Resolves the quantities of the mappings and compiles the send triggers: 0, -1 when a mapping
 * failed. */
int  RBS_MapQuants(void);
int  RBS_SetState(int index, uint8_t state);
int  RBS_GetState(int index, uint8_t* state);
int  RBS_SetECUState(int index, const char* ecuName, uint8_t state);
int  RBS_GetECUState(int index, const char* ecuName, uint8_t* state);
void RBS_Delete(tRBS* rbs);                   /* everything the simulation owns; counts 0 */
void RBS_Cleanup(void);

/* ---------------- Quantities and variable listing ---------------- */

/* Declares the quantities of every simulation and writes their variable listings. */
void RBS_DeclQuants(void);

/* ---------------- The cycle: transmit, composition and receive ----------------
 * Main thread (the user hooks), no allocation. RBS_Out, RBS_Send and RBS_In leave the
 * simulations alone while the test-run start or end thread builds or drops them (core states
 * StartWait and EndWait). "Now" is the cycle-begin stamp the core takes every cycle. */

/* Signal value functions: the quantities into the signals (transmit), and the checks (phases 5
 * CRC, 4 counters) and the copy into the quantities (phase 3) of received data. */
int RBS_Map_ApplyTx(void* unused, tRBS* rbs, tRBSSignalFunc* sf, void* carrier, void* contained);
int RBS_Map_ApplyRx(tRBS* rbs, tRBSSignalFunc* sf, void* carrier, tRBSPDU* contained, int bitPos, int phase,
                    const unsigned char* data);

/* Transmit scheduling. */
int RBS_Out(uint32_t pass);
int RBS_FramePending(uint32_t pass, tRBS* rbs, tRBSFrame* frame);
int RBS_SetFramePending(uint32_t pass, tRBS* rbs, tRBSFrame* frame, int value);
int RBS_PDUUpdated(uint32_t pass, tRBS* rbs, tRBSPDU* pdu);
int RBS_TriggerFired(tRBSTrigger* trg);
int RBS_PDUCycleDue(tRBSPDU* pdu);
int RBS_FrameCycleDue(tRBSFrame* frame, double now);
int RBS_FrameTriggered(uint32_t pass, tRBS* rbs, tRBSFrame* frame);
int RBS_PDUTriggered(uint32_t pass, tRBS* rbs, tRBSPDU* pdu);
int RBS_ContainerCollect(uint32_t pass, tRBS* rbs, tRBSPDU* ctr);
int RBS_ContainerUpdate(uint32_t pass, tRBS* rbs, tRBSPDU* ctr);
int RBS_FrameContainersUpdate(uint32_t pass, tRBS* rbs, tRBSFrame* frame);
int RBS_PDUUpdate(uint32_t pass, tRBS* rbs, tRBSPDU* pdu);
int RBS_FrameUpdate(uint32_t pass, tRBS* rbs, tRBSFrame* frame);
int RBS_SetPDUUpdated(tRBSPDU* pdu, int value);
int RBS_SetFrameCycle(tRBS* rbs, tRBSFrame* frame, int us);

/* Composition and sending. */
int  RBS_Send(uint32_t pass);
int  RBS_FrameCompose(uint32_t pass, tRBS* rbs, tRBSFrame* frame, unsigned char* buf, int len);
int  RBS_FrameContainersCompose(uint32_t pass, tRBS* rbs, tRBSFrame* frame);
int  RBS_PDUCompose(uint32_t pass, tRBS* rbs, tRBSFrame* frame, tRBSPDU* pdu);
/* The due entries of one container composed into its buffer, as for a frame's containers: 0, -1
 * for a PDU that is no container. */
int  RBS_ContainerCompose(uint32_t pass, tRBS* rbs, tRBSFrame* frame, tRBSPDU* c);
/* A secured PDU's authentic part composed into buf and secured there: 0, or -1 when the securing
 * fails. */
int  RBS_SecuredPDUCompose(uint32_t pass, tRBS* rbs, tRBSFrame* frame, tRBSPDU* pdu, unsigned char* buf);
int  RBS_MuxCompose(uint32_t pass, tRBS* rbs, tRBSFrame* frame, tRBSPDU* pdu, unsigned char* buf, int offset, int len);
int  RBS_SignalsPack(uint32_t pass, tRBS* rbs, void* group, tRBSFrame* frame, unsigned char* buf, int offset, int len,
                     uint8_t pduState);
void RBS_SignalEncode(tRBS* rbs, tRBSSignal* sig, unsigned char* buf, int startBit, int len);
int  RBS_BindingApply(uint32_t pass, tRBS* rbs, tRBSSignalFunc* sf, tRBSFrame* frame, tRBSPDU* pdu, int phase,
                      unsigned char* buf);
/* buf: a 256-byte working buffer. */
void RBS_ContainerFlush(tRBS* rbs, tRBSFrame* frame, tRBSPDU* ctr, unsigned char* buf, int pos);
int  RBS_GetPDUDataId(const tRBSPDU* pdu);

/* Receive and cycle housekeeping. */
void RBS_In(uint32_t pass);
int  RBS_FrameReceive(tRBS* rbs, int ifIndex, int channel, tRBSFrame* frame, const unsigned char* data, int len);
int  RBS_MuxReceive(tRBS* rbs, tRBSFrame* frame, tRBSPDU* pdu, const unsigned char* data);
int  RBS_ContainerReceive(tRBS* rbs, tRBSFrame* frame, tRBSPDU* ctr, const unsigned char* data, int len);
int  RBS_SecuredReceive(tRBS* rbs, tRBSFrame* frame, tRBSPDU* pdu, const unsigned char* data);
int  RBS_PDU_RxMap(tRBS* rbs, tRBSFrame* frame, tRBSPDU* pdu, int offset, const unsigned char* data);
int  RBS_MuxRxMap(tRBS* rbs, tRBSFrame* frame, tRBSPDU* pdu, const unsigned char* data);
int  RBS_ContainerEntryFind(const tRBSPDU* pdu, const tRBSPDU* ctr);
int  RBS_ContainerEntrySet(tRBSPDU* pdu, tRBSPDU* ctr, int offset, uint32_t pass, int replace);
int  RBS_ContainerEntriesClear(tRBSPDU* ctr);

#endif
