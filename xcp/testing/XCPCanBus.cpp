/*
 * The XCP on CAN test bus (see XCPCanBus.h).
 */
#include "xcp/testing/XCPCanBus.h"

#include "bus/can/CANIf.h"
#include "bus/testing/CANLoopback.h"
#include "core/Core.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace xcptest {
namespace {

enum { MODULE = 9 };

tCANMsg toCan(const tXCPCanMsg& m)
{
    tCANMsg c{};
    c.id = m.Id & CANIF_ID_MASK;
    c.flags = m.Flags;
    memcpy(c.data, m.Data, 8);
    return c;
}

tXCPCanMsg fromCan(const tCANMsg& c)
{
    tXCPCanMsg m{};
    m.Id = c.id & CANIF_ID_MASK;
    m.Flags = (uint8_t)(c.flags & ~2);
    memcpy(m.Data, c.data, 8);
    return m;
}

int hookSend(int slot, int channel, const tXCPCanMsg* m)
{
    for (int i = 0; i < CANIf_Count; i++)
        if (CANIf_Table[i]->slot == slot && CANIf_Table[i]->channel == channel) {
            tCANMsg c = toCan(*m);
            return CANIf_Send(i, 0, &c);
        }
    return -1;
}

int onXcp(int, int, tCANMsg* msg, void* data)
{
    auto*      bus = static_cast<CanBus*>(data);
    tXCPCanMsg m = fromCan(*msg);
    bus->RxResults.push_back(XCPProt_CANRx(bus->Rx, &m));
    return 0;
}

int onEcu(int, int, tCANMsg* msg, void* data)
{
    static_cast<CanBus*>(data)->AtEcu.push_back(fromCan(*msg));
    return 0;
}

} // namespace

int CanBus::Open()
{
    char tmpl[] = "/tmp/ks_xcp_can_XXXXXX";
    if (!mkdtemp(tmpl))
        return -1;
    Dir = tmpl;
    SavedProject = SimCore.Dir.Project;
    snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", Dir.c_str());
    std::ofstream(Dir + "/CANIfParameters") << "#QUORVANT1 - Do not remove this line!\n"
                                               "FileIdent = Kestrion-CANIfParameters 1\n"
                                               "CAN.Bus = 0 M9\nCAN.Bus.Channel.0 = XCP\nCAN.Bus.Channel.1 = ECU\n";
    if (CANLoopback_Register(MODULE) < 0 || CANIf_Param_Get(nullptr, nullptr) < 0 || CANIf_Init() < 0)
        return -1;
    XcpIndex = CANIf_Open("XCP");
    EcuIndex = CANIf_Open("ECU");
    if (XcpIndex < 0 || EcuIndex < 0)
        return -1;
    CANIf_AddCallback(XcpIndex, onXcp, this);
    CANIf_AddCallback(EcuIndex, onEcu, this);
    XCP_CAN_Send = hookSend;
    return 0;
}

void CanBus::Close()
{
    CANIf_Cleanup();
    CANIf_RegisterModule(MODULE, nullptr);
    CANLoopback_Reset();
    XCP_CAN_Send = nullptr;
    snprintf(SimCore.Dir.Project, sizeof SimCore.Dir.Project, "%s", SavedProject.c_str());
    if (!Dir.empty()) {
        unlink((Dir + "/CANIfParameters").c_str());
        rmdir(Dir.c_str());
    }
}

int CanBus::EcuSend(const tXCPCanMsg& m)
{
    tCANMsg c = toCan(m);
    return CANIf_Send(EcuIndex, 0, &c);
}

void CanBus::Poll()
{
    CANIf_Poll(0);
}

} // namespace xcptest
