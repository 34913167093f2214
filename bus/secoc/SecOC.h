/*
 * SecOC: secure onboard communication of the rest bus: the registries of crypto service
 * managers (CSM) and freshness value managers (FVM) with the built-in CSM KS_CMAC_AES128, the
 * SecOC configuration of one simulation (tSecOC) and the SecOC records of its secured PDUs.
 *
 * Ownership: a tSecOC owns its name, keys, DataId table, FV structures, synchronisation records,
 * secured-PDU records and CSM uses; a use points at a registration it does not own. The
 * registries belong to this module, the registrations to whoever registered them, except the
 * built-in CSM's, which its Cleanup frees. Key bytes are wiped before they are freed and never
 * reach a message: messages name keys, not values.
 *
 * Threads: user code registers CSMs and FVMs at start-up; configurations are built and deleted
 * by the test-run start and end threads while a simulation's settings are read or dropped, and
 * are read by the main thread only while that simulation runs. No lock is taken.
 */
#ifndef KS_BUS_SECOC_SECOC_H
#define KS_BUS_SECOC_SECOC_H

#include <cstdint>

struct tInfo;
struct tRBS;
struct tRBSPDU;
struct tRBSTrigger;

enum { SECOC_REG_SIZE = 100 };         /* slots of each registry */
enum { SECOC_MAX_KEY = 64 };           /* key bytes on a line */
enum { SECOC_MAX_MAC_BITS = 512 };     /* authenticator length M */
enum { SECOC_MAX_FV_BITS = 64 };       /* FV length F */
enum { SECOC_RXBUF_SIZE = 255 };

/* ---------------- Registries ---------------- */

struct tSecOCCSM;
struct tSecOCFVM;

typedef void* (*tSecOCCSMNewData)(tInfo* inf, const char* prefix);
typedef int (*tSecOCCSMCycle)(void* csmData, tRBS* rbs, int nr);
typedef int (*tSecOCCSMCleanup)(tSecOCCSM* reg, void* csmData);
typedef int (*tSecOCCSMGenerate)(const unsigned char* key, int keyLen, const unsigned char* in, int inLen,
                                 unsigned char* mac, int* macLen, void* csmData);
typedef int (*tSecOCCSMVerify)(const unsigned char* key, int keyLen, const unsigned char* in, int inLen,
                               const unsigned char* mac, int macBits, void* csmData);

struct tSecOCCSM {
    char*             name;
    tSecOCCSMNewData  NewData;
    tSecOCCSMCycle    Cycle;       /* optional */
    tSecOCCSMCleanup  Cleanup;
    tSecOCCSMGenerate Generate;
    tSecOCCSMVerify   Verify;
};

typedef void* (*tSecOCFVMNewData)(tInfo* inf, const char* prefix);
typedef int (*tSecOCFVMCycle)(void* fvmData, tRBS* rbs, int nr);
typedef int (*tSecOCFVMRxAcquire)(void* fvmData, uint16_t fvId, uint64_t truncFV, int truncLen, int zero,
                                  uint64_t* fv, int* fvLen);
typedef int (*tSecOCFVMRxAcquireExt)(void* fvmData, uint16_t fvId, uint64_t truncFV, int truncLen,
                                     unsigned char* buf8, int zero1, int zero2, uint64_t* fv, int* fvLen);
typedef int (*tSecOCFVMTxAcquire)(void* fvmData, uint16_t fvId, uint64_t* fv, int* fvLen);
typedef int (*tSecOCFVMTxAcquireExt)(void* fvmData, uint16_t fvId, uint64_t* fv, int* fvLen, uint64_t* truncFV,
                                     int* truncLen);
typedef int (*tSecOCFVMCleanup)(tSecOCFVM* reg, void* fvmData);

struct tSecOCFVM {
    const char*           name;
    tSecOCFVMNewData      NewData;
    tSecOCFVMCycle        Cycle;   /* optional */
    tSecOCFVMRxAcquire    RxAcquire;
    tSecOCFVMRxAcquireExt RxAcquireExt;
    tSecOCFVMTxAcquire    TxAcquire;
    tSecOCFVMTxAcquireExt TxAcquireExt;
    tSecOCFVMCleanup      Cleanup;
};

/* 0, or -1 when all slots hold other names. A namesake in front of the first empty slot is
 * replaced and its record freed. */
int        SecOC_CSM_Register(tSecOCCSM* reg);
tSecOCCSM* SecOC_CSM_Find(const char* name);          /* NULL name: the first named one */
int        SecOC_CSM_Unregister(const char* name);    /* the slot is emptied, nothing freed */
int        SecOC_FVM_Register(tSecOCFVM* reg);
tSecOCFVM* SecOC_FVM_Find(const char* name);          /* NULL name: the lowest used slot */
int        SecOC_FVM_Unregister(const char* name);
/* The registry slot of a registration, -1 when it is not registered. */
int        SecOC_CSM_Slot(const tSecOCCSM* reg);
int        SecOC_FVM_Slot(const tSecOCFVM* reg);

/* The built-in CSM "KS_CMAC_AES128". */
void* SecOC_CMAC_NewData(tInfo* inf, const char* prefix);
int   SecOC_CMAC_Cleanup(tSecOCCSM* reg, void* csmData);
int   SecOC_CMAC_Generate(const unsigned char* key, int keyLen, const unsigned char* in, int inLen,
                          unsigned char* mac, int* macLen, void* csmData);
int   SecOC_CMAC_Verify(const unsigned char* key, int keyLen, const unsigned char* in, int inLen,
                        const unsigned char* mac, int macBits, void* csmData);
/* Registers the built-in CSM unless a registration of its name exists. 0 or -1. */
int   SecOC_CMAC_EnsureRegistered(void);

/* MAC adapters for user-registered CSMs (Generate's arguments without CSMData). */
int SecOC_MAC_CmacAes128(const unsigned char* key, int keyLen, const unsigned char* in, int inLen,
                         unsigned char* mac, int* macLen);
int SecOC_MAC_HmacSha256(const unsigned char* key, int keyLen, const unsigned char* in, int inLen,
                         unsigned char* mac, int* macLen);
int SecOC_MAC_HmacSha512(const unsigned char* key, int keyLen, const unsigned char* in, int inLen,
                         unsigned char* mac, int* macLen);

/* ---------------- Configuration ---------------- */

struct tSecOCKey {
    int            id;          /* label of the line, 0 unlabelled */
    int            length;      /* bytes */
    unsigned char* bytes;
};

struct tSecOCDataId {
    uint32_t   dataId;
    tSecOCKey* key;             /* not owned */
};

struct tSecOCCSMUse {
    tSecOCCSM*     reg;         /* not owned */
    void*          csmData;
    int            slot;
    unsigned char* defKey;      /* SecOC.CSM.<name>.DefSecretKey, NULL none */
    int            defKeyLen;
};

/* One part of a structured freshness value, positions from the least significant bit. */
struct tSecOCFVPart {
    int      pos;
    int      len;               /* 0..63 */
    uint64_t value;
    uint64_t max;               /* 2^len - 1 */
};

struct tSecOCSync;

struct tSecOCFVStruct {
    int          fvId;
    uint64_t     fvValue;
    tSecOCFVPart resetFlag, msgCounter, resetCounter, tripCounter;
    tSecOCSync*  sync;
};

struct tSecOCPDU;

struct tSecOCSync {
    int          dataId;
    double       lastStep;      /* s */
    double       period;        /* ms */
    int          fvId;
    uint64_t     msgValue;
    tSecOCFVPart resetCounter, tripCounter;
    tSecOCPDU*   sender;
};

struct tSecOC {
    char*            name;
    unsigned char*   defKey;    /* unlabelled 16-byte line, NULL none */
    int              defKeyLen;
    tSecOCDataId**   dataIds;
    int              nDataIds;
    tSecOCKey**      keys;
    int              nKeys;
    tSecOCFVStruct** fvStructs;
    int              nFVStructs;
    tSecOCSync**     syncs;
    int              nSyncs;
    tSecOCPDU**      pdus;
    int              nPDUs;
    tSecOCFVM*       fvm;
    void*            fvmData;
    tSecOCCSMUse**   csms;
    unsigned         nCSMs;
};

/* ---------------- Secured PDUs ---------------- */

enum { SECOC_FV_Counter = 0, SECOC_FV_Sync = 2, SECOC_FV_Struct = 3, SECOC_FV_FVM = 4 };
enum { SECOC_ALG_None = 0, SECOC_ALG_CMAC = 1, SECOC_ALG_Other = 2 };

struct tRBSSignal;

struct tSecOCPDU {
    char*                name;
    const unsigned char* key;          /* not owned */
    int                  keyLen;       /* -1 unresolved */
    int                  keyId;        /* -1 not given */
    int                  dataId;
    int                  fvId;
    int                  fvMode;
    tSecOCSync*          sync;         /* FV mode 2 */
    tSecOCFVStruct       fvStruct;     /* FV mode 3: a private copy */
    uint64_t             fvValue;      /* FV modes 0 and 4 */
    uint64_t             fvmTruncFV;
    int                  fvmFVLen;
    int                  fvmTruncLen;
    int                  truncFVPos;   /* big-endian start bit */
    int                  fvLen;        /* bits */
    int                  truncFVLen;   /* bits, 0 none */
    char*                algName;
    int                  algKind;
    int                  authPos;      /* big-endian start bit */
    int                  authLen;      /* bits */
    int                  authenticLen; /* bits */
    int                  msgLinkLen;   /* bits, 0 none */
    int                  msgLinkPosAuth;
    int                  msgLinkPosSec;
    tRBSSignal*          msgLinkSignal;
    int                  msgLinkFlag;
    tRBSPDU*             pdu;
    uint8_t              lastEcuState;
    unsigned char        rxSecured[SECOC_RXBUF_SIZE];
    uint8_t              rxSecuredPresent;
    unsigned char        rxAuthentic[SECOC_RXBUF_SIZE];
    uint8_t              rxAuthenticPresent;
    tSecOCCSM*           csm;
    void*                csmData;
};

/* prefix "RBS.<n>." or NULL. NULL without the key SecOC or when reading failed. */
tSecOC*         iRead_SecOCParameters(tInfo* inf, const char* prefix);
int             SecOC_Delete(tSecOC* s);
/* Reads prefix + ".DefSecretKey": 0 (missing key: nothing changed), -1 beyond 64 bytes. *buf
 * NULL: allocated here. */
int             SecOC_ReadDefKey(tInfo* inf, const char* prefix, unsigned char** buf, int* len);
tSecOCFVStruct* SecOC_FindFVStruct(tSecOC* s, int fvId);
void*           SecOC_GetFVMData(const tRBS* rbs);
void*           SecOC_GetCSMData(const tRBS* rbs, const char* csmName);

/* The PDU's record (an existing one of its name unchanged), NULL when it has no or bad SecOC
 * keys. prefix NULL stands for "PDU.". */
tSecOCPDU* iRead_SecOCPDUNew(tSecOC* s, tInfo* desc, tRBSPDU* pdu, const char* prefix);
void       SecOC_LinkPDUs(tSecOC* s);
tSecOCPDU* SecOC_FindPDU(tSecOC* s, const char* name);
int        SecOC_GetDataId(const tRBSPDU* pdu);

/* ---------------- Securing and verification (in the cycle, no allocation) ---------------- */

/* Steps the freshness value and secures the secured PDU's buffer data (256 bytes): 0; -1
 * without record or buffer; in FV mode 4 the FVM's negative result. Without key, CSM or
 * Generate only the truncated FV is written. */
int  SecOC_TxPDU(tSecOC* s, tSecOCPDU* rec, unsigned char* data);
/* Builds the data to authenticate and writes truncated FV, truncated MAC and message link. */
void SecOC_Authenticate(tSecOCPDU* rec, unsigned char* data);
/* Verifies the received parts kept in rec: 0 verified, 1 not both parts present (kept), -1
 * failed or without record or pointer (both parts dropped). FV modes 0, 2 and 3 check no
 * freshness: a replayed PDU verifies. */
int  SecOC_RxPDU(tSecOC* s, tSecOCPDU* rec, const unsigned char* data);
/* Bit fields of the rest-bus layout; values least significant byte first (ceil(len/8) bytes). */
void SecOC_PutBitsLE(unsigned char* buf, const void* value, int startBit, int len);
void SecOC_PutBitsBE(unsigned char* buf, const void* value, int startBit, int len);
void SecOC_GetBitsLE(void* value, const unsigned char* buf, int startBit, int len);
void SecOC_GetBits(void* value, const unsigned char* buf, int startBit, int len, int bigEndian);

#endif
