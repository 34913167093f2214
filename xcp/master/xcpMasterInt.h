/*
 * Inside the XCP master: the DAQ lists of an ECU as the session programs them and the
 * acquisition decodes them, and the helpers the session, acquisition, front-end and mapping
 * parts share. Main thread only, except that the "xcpdaq" worker prepares storage while the
 * front end keeps acquisition stopped.
 */
#ifndef KS_XCP_MASTER_XCPMASTERINT_H
#define KS_XCP_MASTER_XCPMASTERINT_H

#include "xcp/a2l/A2L.h"
#include "xcp/master/XCP.h"

#include <cstdint>
#include <vector>

namespace xcpm {

struct OdtEntry {
    uint32_t Addr = 0;
    uint8_t  Size = 0, BitOffset = 0, AddrExt = 0, Written = 0;
};

struct OdtVar {
    int      Mod = -1, Meas = -1;
    uint32_t Mask = 0;
    int      Offset = 0;     /* buffer position */
    int      DataType = 0;
    uint8_t  Size = 0;
    uint8_t  Shift = 0;
    /* looked up when the list is made: the database outlives its lists */
    tA2LMeasurement* M = nullptr;
    tA2LCompuMethod* Cm = nullptr;   /* a conversion to apply, or none */
};

struct Odt {
    int                   State = 0;   /* 1 built, 2 written */
    uint8_t               EntryIdx = 0;
    std::vector<OdtEntry> Entries;
    std::vector<OdtVar>   Vars;
    uint32_t              Offset = 0;
};

struct DaqList {
    int                  State = 0;    /* 0 empty, 1 built, 2 programmed, 3 selected */
    uint16_t             Number = 0;
    uint8_t              FirstPid = 0;
    uint8_t              Prescaler = 0;
    uint8_t              Dir = 0;      /* 0 DAQ, 1 STIM */
    uint16_t             Event = 0;
    uint8_t              CurOdt = 0;
    std::vector<Odt>     Odts;
    uint32_t             BufSize = 0;
    uint32_t             RecSize = 0;  /* bytes of a stored record */
    int                  Channel = -1;
    std::vector<uint8_t> Buf;
    uint32_t             Fill = 0;
    uint32_t             Timestamp = 0;
    tA2LMeasurement      TsMeas{};
    tA2LCompuMethod      TsConv{};
    double               TimeOrigin = 0;
    double               TsUnit = 1e-6;
    /* The stored record: the raw time stamp (4 bytes, "DAQ.<n>.Timestamp"), the ODT data, and
     * at TimeOff the time axis "DAQ.<n>.Time", a double in s of the time stamps unwrapped: an
     * ECU's 1-, 2- or 4-byte stamp wraps (4.3 s with 4 bytes of 1 ns), the axis never runs back. */
    tA2LMeasurement      TimeMeas{};
    tA2LCompuMethod      TimeConv{};
    uint32_t             TimeOff = 0;
    uint64_t             Ticks = 0;       /* the stamps unwrapped */
    uint32_t             TicksPrev = 0;   /* the raw stamp they were taken from */
    bool                 TicksHave = false;
    double               SampleTime = 0;  /* s: the time axis of the sample being assembled */
};

/* The DAQ lists of one ECU (tXCPECU::DaqLists). */
struct DaqSet {
    std::vector<DaqList> L;
};

DaqSet& lists(tXCPECU& e);
/* Frees list i (storage stream closed, timestamp records freed) and zeroes it. */
void    freeList(tXCPECU& e, DaqList& l);
/* The DTO time-out contribution of a list: s, or +inf. */
double  listTimeout(const tXCPECU& e, const DaqList& l);

/* Save control "dstore" at a test-run start: the data storage forgot last run's channels, so
 * lists that measured into them get fresh ones in the new run's file. 0 or the preparation's
 * error code; nothing to do without such lists. */
int     dstoreNextRun(tXCPECU& e);

/* Front-end reports of the session (origin 2 and 3). */
void sendCmdReport(int msgId, int ecu, int cmd, const uint8_t* data, int len, int result);
void sendDAQProgrammed(int ecu, int result);

} // namespace xcpm

/* Further entry points of the master's parts. */
/* The ECU keys of a parameter object read and checked as the set-up reads them (the ECU table,
 * names, ASAP2 and ASAP2Parameters files, transport settings, storage and frame keys, the
 * global DAQParameters file), without opening a transport, making a storage slot or importing
 * an ASAP2 database: the fuzz target's entry. 0 or negative as the set-up. */
int         XCP_ECU_ReadParams(tInfo* inf, const char* prefix);
int         XCP_YuxMsgEval(int channel, char* msg, int len, int who);
const char* XCP_EventText(int code);
const char* XCP_ServiceText(int code);
/* 1 when XCP_Session and XCP_DTO_Process would do nothing this pass: not connected, nothing
 * received, pending or waited for. */
int         XCP_SessionQuiet(int ecu);
int         XCP_DAQListsFromMsg(int ecu, int msgId, const uint8_t* data, int len, int nLists, int dir);
int         XCP_DAQListsResize(int ecu, int count, int nDyn);
int         XCP_MapODTVariable(int ecu, int mod, int meas, xcpm::OdtVar* v, uint32_t addr, int ext, int size, int pos);
int         XCP_STIM_Send(int cycle);
void        XCP_GUI_SendCmdReport(int msgId, int ecu, int cmd, const uint8_t* data, int len, int result);
void        XCP_GUI_SendDAQProgrammed(int ecu, int result);
/* Where the front-end messages go (tests); NULL restores the communication library. */
void        XCP_GUI_SetSendHook(int (*send)(int ch, const void* data, int len));

#endif
