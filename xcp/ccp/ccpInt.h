/*
 * Inside the CCP master: what the protocol, master and front-end parts share. Main thread,
 * except the ECU-list and variable-list senders, which the calc phase runs.
 */
#ifndef KS_XCP_CCP_CCPINT_H
#define KS_XCP_CCP_CCPINT_H

#include "xcp/ccp/CCP.h"

#include <cstdint>

/* Command codes the master sends itself. */
enum {
    CCP_CMD_CONNECT = 0x01,
    CCP_CMD_START_STOP = 0x06,
    CCP_CMD_DISCONNECT = 0x07,
    CCP_CMD_START_STOP_ALL = 0x08,
    CCP_CMD_GET_DAQ_SIZE = 0x14,
    CCP_CMD_SET_DAQ_PTR = 0x15,
    CCP_CMD_WRITE_DAQ = 0x16
};

/* Protocol states that more than one part names. */
enum {
    CCP_ST_ERROR = -1,
    CCP_ST_DISCONNECTED = 0,
    CCP_ST_CONNECTING = 1,
    CCP_ST_CONNECTED = 2,
    CCP_ST_DAQ_QUERY = 16,
    CCP_ST_DAQ_CONFIG = 18,
    CCP_ST_DAQ_PROGRAM = 19,
    CCP_ST_DAQ_PREPARED = 25,
    CCP_ST_DAQ_STARTING = 26,
    CCP_ST_DAQ_RUNNING = 32
};

/* Clears the ECU's DAQ lists, ODTs, repeat counters, list count and current list. */
void ccpClearDAQ(tCCP_ECU& e);
/* Sends the CONNECT, DISCONNECT or START_STOP_ALL the front end asked for (origin 0). */
int  ccpSendConnect(int ecu);
int  ccpSendDisconnect(int ecu);
int  ccpSendStartStopAll(int ecu, int start);
/* The module lock of the ECU table (std::shared_mutex inside CCPMaster.cpp). */
void ccpLockShared(void);
void ccpUnlockShared(void);

/* ---------------- front-end messages (CCPGui.cpp) ---------------- */

void CCP_GUI_SendECUList(void);
void CCP_GUI_SendState(int ecu);
void CCP_GUI_SendRefusal(int ecu, int reason);
/* 0x1100 to 0x2400: ECU, command, counter, error code, then n data bytes. */
void CCP_GUI_SendNotice(int id, int ecu, int cmd, int counter, int err, const uint8_t* data, int n);
void CCP_GUI_SendASAP2File(int ecu);
void CCP_GUI_SendVarList(int ecu);
void CCP_GUI_SendStartWait(int ecu);
void CCP_GUI_SendDAQSizes(int ecu);
/* 0x4400, 0x4500, 0x4600: ECU and one value. */
void CCP_GUI_SendDAQ(int id, int ecu, int value);

#endif
