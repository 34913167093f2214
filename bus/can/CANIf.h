/*
 * CANIf: the table of CAN interfaces. Each entry is one named channel of a CAN bus module with
 * its slot, channel, send and receive functions (classic and CAN FD) and its receive callbacks;
 * the file "CANIfParameters" maps aliases to module, slot and channel.
 *
 * A bus module becomes usable by registering its functions under its module number
 * (CANIf_RegisterModule) before CANIf_Init; the program itself registers none, so as delivered
 * every interface keeps the refusing defaults. The test bus of bus/testing registers as one.
 *
 * Threads: the table is built, polled and used from one thread (the simulation thread); it takes
 * no lock. CANIf_Poll calls the callbacks in the thread that polls.
 */
#ifndef KS_BUS_CAN_CANIF_H
#define KS_BUS_CAN_CANIF_H

#include <cstdint>

struct tInfo;

/* Classic CAN message: bytes 0-3 identifier, 4 flags, 5-12 data. */
struct tCANMsg {
    uint32_t id;
    uint8_t  flags;                   /* bit 0 extended, bit 1 passed on from CAN FD bit 30,
                                         bits 2-5 data bytes (0..8) */
    uint8_t  data[8];
};

/* CAN FD message: bytes 0-3 identifier word, 4 flags, 5-11 reserved, 12-75 data. */
struct tCANFDMsg {
    uint32_t id;                      /* bits 0-28 identifier, 29 extended, 30 see tCANMsg bit 1 */
    uint8_t  flags;                   /* bits 0-3 DLC code, bit 4 CAN FD format, bit 5 bit-rate switch */
    uint8_t  reserved[7];
    uint8_t  data[64];
};

enum { CANIF_ID_EXT = 1u << 29, CANIF_ID_B30 = 1u << 30, CANIF_ID_MASK = 0x1FFFFFFFu };
enum { CANIF_FD_EDL = 0x10, CANIF_FD_BRS = 0x20 };

/* Bytes of a DLC code (the CAN FD table; codes above 15 use their low four bits). */
int CANIf_DLC2Len(int dlc);
/* The smallest DLC code whose byte count holds len (len above 64: 15). */
int CANIf_Len2DLC(int len);

/* Identifier filter kinds. */
enum { CANIF_FK_Std = 1, CANIF_FK_Ext = 2, CANIF_FK_Can = 4, CANIF_FK_CanFD = 8 };

struct tCANIfIdFilter {
    int             first, second;
    int             kinds;
    tCANIfIdFilter* next;
};

typedef int (*tCANIfSendFunc)(int slot, int channel, tCANMsg* msg);
typedef int (*tCANIfRecvFunc)(int slot, int channel, tCANMsg* msg);      /* negative: none */
typedef int (*tCANIfSendFDFunc)(int slot, int channel, tCANFDMsg* msg);
typedef int (*tCANIfRecvFDFunc)(int slot, int channel, tCANFDMsg* msg);  /* negative: none */
typedef int (*tCANIfCallback)(int index, int arg, tCANMsg* msg, void* data);
typedef int (*tCANIfCallbackFD)(int index, int arg, tCANFDMsg* msg, void* data);

struct tCANIfCbNode {
    void*         func;               /* tCANIfCallback or tCANIfCallbackFD */
    void*         data;
    tCANIfCbNode* next;
};

struct tCANIfCbList {
    tCANIfCbNode* head;
    tCANIfCbNode* tail;
    int           count;
};

struct tCANIf {
    char*            alias;
    int              index;
    int              module;          /* -1 until parsed */
    int              slot;            /* negative: the module is not present */
    int              channel;
    int              isFD;
    int              settings[5];     /* for the bus module: 500000 65 0 2 0 */
    tCANIfSendFunc   send;
    tCANIfRecvFunc   receive;
    tCANIfCbList     callbacks;
    int              settingsFD[4];   /* -1 80 0 1 */
    tCANIfSendFDFunc sendFD;
    tCANIfRecvFDFunc receiveFD;
    tCANIfCbList     callbacksFD;
    int              expert[4];       /* 0 4 16 16 */
    tCANIfIdFilter*  filters;
};

/* The functions a bus module installs on its interfaces; NULL members keep the defaults. */
struct tCANIfModule {
    tCANIfSendFunc   send;
    tCANIfRecvFunc   receive;
    tCANIfSendFDFunc sendFD;
    tCANIfRecvFDFunc receiveFD;
};

/* The table (NULL-terminated) and its count, read-only for users. */
extern tCANIf** CANIf_Table;
extern int      CANIf_Count;

/* Registers (funcs non-NULL) or removes (NULL) the functions of module number `module` for the
 * next CANIf_Init: 0, -1 for a negative number or a full registry. */
int CANIf_RegisterModule(int module, const tCANIfModule* funcs);

int  CANIf_Param_Get(tInfo* inf, const char* prefix);      /* 0 or -1 */
int  CANIf_Init(void);                                      /* 0 */
int  CANIf_AddCallback(int index, tCANIfCallback func, void* data);
int  CANIf_AddCallbackFD(int index, tCANIfCallbackFD func, void* data);
int  CANIf_Send(int index, int unused, tCANMsg* msg);       /* -2: no such interface */
int  CANIf_SendFD(int index, int unused, tCANFDMsg* msg);
void CANIf_Poll(int arg);
int  CANIf_Open(const char* alias);
int  CANIf_GetSlot(const char* alias);
int  CANIf_GetChannel(const char* alias);
void CANIf_Cleanup(void);

#endif
