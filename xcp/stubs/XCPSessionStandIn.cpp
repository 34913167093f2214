/*
 * Stand-in for the XCP session, data acquisition, ASAP2 mapping and front-end parts of the
 * master until they are built: the session never moves, no data packet is decoded, no DAQ
 * list or mapping is made and no front-end message is sent. Status messages only record what
 * they would have reported, so the out phase sends each change once.
 */
#include "xcp/master/XCP.h"

int XCP_Session(int)
{
    return 0;
}

int XCP_DTO_Process(int)
{
    return 0;
}

int XCP_ReadDAQParams(int, tInfo*)
{
    return 0;
}

int XCP_PrepareDAQLists(int)
{
    return 0;
}

int XCP_StoragePrepare(int)
{
    return 0;
}

void XCP_DAQListFree(int) {}

int XCP_ReadASAP2Mapping(int, const char* const*)
{
    return 0;
}

int XCP_ASAP2Map_Count(void)
{
    return 0;
}

int XCP_ASAP2Map_Resolve(void)
{
    return 0;
}

void XCP_ASAP2Map_Free(void) {}

void XCP_GUI_SendECUList(void) {}

void XCP_GUI_SendKeyList(int) {}

void XCP_GUI_SendStatus(int ecu)
{
    if (ecu < 0 || ecu >= XCPMod.nECU)
        return;
    tXCPECU& e = XCPMod.ECU[ecu];
    e.ReportedSessionState = e.SessionState;
    e.ReportedStorageState = e.Storage ? e.Storage->State : 0;
}

void XCP_GUI_SendReady(int) {}

void XCP_GUI_SendECUInfo(int) {}

void XCP_GUI_SendDAQState(int, const char*) {}

void XCP_GUI_SendError(int, int, int) {}
