/*
 * RBSCanIf: the rest bus's CAN interface layer (CAN_If_*), its gateway routing, the registry of
 * CAN hook functions, the description readers of frames and PDUs, and the FlexRay bus-card
 * defaults (FR_If_*), which in this system do nothing.
 *
 * A CAN simulation has up to four interface slots (tRBSIfSlot, in tRBS.CCs.can), bound by the
 * keys CAN_If.<i> of its parameter entry. Module 0 slots send classic messages through
 * CANIf_Send; module 1 slots hand every frame to CANIf_SendFD as a CAN FD message (a classic
 * message cannot hold more than 8 bytes); a frame longer than 8 bytes on any other slot is
 * refused with a warning. Received frames are found through a sorted index by identifier and
 * format, built when the simulation is configured.
 *
 * Threads: configuration (CAN_If_Config) runs in the thread that reads the rest-bus parameters;
 * update, send, receive and the callbacks run in the simulation thread, without allocation
 * (traces and failure lines only format when they are switched on or something fails). The
 * hook registry is filled by user code at start-up.
 */
#ifndef KS_BUS_CAN_RBSCANIF_H
#define KS_BUS_CAN_RBSCANIF_H

#include "bus/can/CANIf.h"
#include "bus/rbs/RBS.h"

#include <cstdint>

/* Interface hooks: (simulation, frame, slot number, channel, binding); negative stops the frame. */
typedef int (*tRBSCanHook)(tRBS* rbs, tRBSFrame* frame, int slot, int channel, tRBSBinding* bind);
enum { RBS_CANHK_Rx = 1, RBS_CANHK_Tx = 2 };

/* Trace switches from the environment variable CAN_RBS ("l" on, "T" transmit, "R" receive). */
extern int CAN_If_TraceOn, CAN_If_TraceTx, CAN_If_TraceRx;

/* ---------------- Description reading (frames and PDUs) ---------------- */

int        RBS_ReadFrames(tInfo* desc, tRBS* rbs, const char* prefix, tRBSCardCfg* cfg);
tRBSFrame* RBS_Frame_Parse(tInfo* desc, tRBS* rbs, const char* fkey, tRBSCardCfg* cfg, int rx);
int        RBS_PDU_Parse(tInfo* desc, tRBS* rbs, const char* prefix, const char* name, tRBSPDU* pdu);
int        RBS_Frame_AddSendBuf(tRBS* rbs, tRBSFrame* frame, const char* word, int pos, int rx);
int        RBS_Frame_AddPDU(tRBS* rbs, tRBSPDU** ecuGw, int nECU, tRBSFrame* frame, tRBSPDU* pdu);
tRBSPDU*   RBS_PDU_CopyForGw(tRBSECU* ecu, tRBSPDU* pdu, int slot);

/* ---------------- CAN interface layer ---------------- */

int  CAN_If_Init(void);
int  CAN_If_Config(tRBS* rbs, tInfo* par, const char* prefix);
int  CAN_If_ReadDesc(tInfo* desc, tRBS* rbs);
int  CAN_If_Prepare(void);
int  CAN_If_Start(void);
int  CAN_If_Stop(void);
void CAN_If_TearDown(void);
int  CAN_If_Update(uint32_t pass, tRBS* rbs);
int  CAN_If_UpdateFrame(uint32_t pass, tRBS* rbs, tRBSFrame* frame, int forced);
int  CAN_If_SendFrame(uint32_t pass, tRBS* rbs, tRBSFrame* frame, tRBSIfSlot* slot);
void CAN_If_Receive(tRBS* rbs);
int  CAN_If_RxCallback(int index, int arg, tCANMsg* msg, void* slot);
int  CAN_If_RxCallbackFD(int index, int arg, tCANFDMsg* msg, void* slot);
void CAN_If_Trace(const char* fmt, double time, const unsigned char* data, int len, int slot, int channel,
                  uint32_t id);
int  CAN_If_TraceSend(int slot, int channel, tCANMsg* msg);
int  CAN_If_DefaultReceive(int slot, int channel, tCANMsg* msg);
int  CAN_If_FrameIsRx(const tRBSFrame* frame);
int  CAN_If_FrameIsTx(const tRBSFrame* frame);
int  CAN_If_FrameIsGw(const tRBSFrame* frame);
/* Frees the hook registry's names, the routing table and the receive index of rbs (may be
 * NULL), and the slots' names and prefixes. */
void CAN_If_Cleanup(tRBS* rbs);

int      RBS_HookFuncCAN_Register(const char* name, int kind, tRBSFunc func);
tRBSFunc RBS_HookFuncCAN_Find(const char* name, int kind);

/* ---------------- Gateway routing ---------------- */

int  CAN_If_ReadRoutes(tInfo* par, const char* key, tRBS* rbs);
int  CAN_If_Route(tRBS* rbs, int from, uint32_t id, int ide, int edl, int brs, const unsigned char* data, int len);
int  FR_If_ReadRoutes(tInfo* par, const char* key, tRBS* rbs);   /* 0; -1 when the key is missing */
void FR_If_FreeRoutes(tRBSFrRoute* table, int n);
void RBS_SignalFuncList_Delete(tRBSSignalFunc** list, int n);
void RBS_SignalFunc_Delete(tRBSSignalFunc** f);

/* ---------------- FlexRay descriptions ---------------- */

/* The controller keys below ccKey ("CC.<k>") for controller slot `slot`: 0; -1 without a slot
 * configuration, -2 when the CHI file is not found, -4 without a configuration text. */
int         RBS_ReadCCConfig(tInfo* desc, const char* ccKey, int slot, tRBS* rbs);
/* The structured frames below prefix (ending in '.'); NULL and count 0 when frame 0 is missing. */
tRBSFrame** RBS_FlexRay_ReadFrames(tInfo* desc, tRBS* rbs, const char* prefix, tRBSCardCfg* cfg, int* count, int tx);
int         FR_If_ReadDesc(tInfo* desc, tRBS* rbs);    /* the line layout */
int         FR_If_ReadCCs(tInfo* desc, tRBS* rbs);     /* the structured layout */

/* ---------------- FlexRay bus-card defaults ---------------- */

/* The operations a bus card supplies to the controller reading; NULL members do nothing. */
struct tFRIfCardOps {
    int (*applyConfig)(int card, int cc);
    int (*loadCHI)(int card, int cc);
    char* (*makeConfigText)(tInfo* desc, const char* prefix, tRBSCardCfg* cfg);   /* malloc'd */
    int (*checkConfig)(void);
    int (*reportConfigError)(int card, int cc);
};
/* Installs a card's operations (NULL: none, the defaults). */
void FR_If_SetCardOps(const tFRIfCardOps* ops);

void        FR_If_Init(void);
int         FR_If_CardInit(void);
int         FR_If_Open(void);
int         FR_If_Config(void);
int         FR_If_Prepare(void);
int         FR_If_CardStart(void);
int         FR_If_Start(void);
int         FR_If_Stop(void);
void        FR_If_TearDown(void);
int         FR_If_Update(void);
int         FR_If_SendFrame(uint32_t pass, tRBS* rbs, tRBSFrame* frame);
void        FR_If_Receive(void);
void        FR_If_DeclQuants(tRBS* rbs);
void        FR_If_DeclCCQuants(int card, int cc);
const char* FR_If_ChannelName(int channel);
int         FR_If_ChannelFromName(const char* word);
int         FR_If_FrameIsRx(const tRBSFrame* frame);
int         FR_If_FrameIsTx(const tRBSFrame* frame);
tRBSCardCfg* FR_If_FindCCByName(const char* name);
tRBSCardCfg* FR_If_FindCC(int card, int cc);
int         FR_If_ApplyConfig(int card, int cc);
int         FR_If_LoadCHI(int card, int cc);
char*       FR_If_MakeConfigText(tInfo* desc, const char* prefix, tRBSCardCfg* cfg);
int         FR_If_CheckConfig(void);
int         FR_If_ReportConfigError(int card, int cc);

#endif
