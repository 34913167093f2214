/*
 * Received frames come from outside: any payload of up to 64 bytes reaches a frame of a signal
 * PDU with an update bit, a container with short or long headers in either header byte order,
 * a multiplexed PDU and a secured PDU with its SecOC check, and every read stays inside the
 * received bytes and the records' buffers. The first byte picks the variant.
 */
#include "base/Log.h"
#include "bus/rbs/RBS.h"
#include "bus/secoc/SecOC.h"
#include "bus/tests/rbsCycleRig.h"

#include <cstdint>
#include <cstring>

namespace {

struct Sim {
    rbstest::Rig g{true};
    tRBSFrame*   frame = nullptr;
    tRBSPDU*     ctr = nullptr;
    tSecOC       cfg{};
    tSecOCCSM    csm{};
    tSecOCPDU    rec{};
    tRBSSignal*  selList[2] = {};
    unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Sim()
    {
        tRBSPDU* plain = g.pdu(RBS_PDU_Signal, 2, 0, {g.sig(0, 8), g.sig(9, 7)});
        plain->updateBit = 8;
        auto* s0 = static_cast<tRBSSignal*>(plain->items[0]);
        g.bind(3, {s0});
        g.bind(5, {static_cast<tRBSSignal*>(plain->items[1])});
        tRBSPDU* c1 = g.pdu(RBS_PDU_Contained, 3, 0x12, {g.sig(0, 24)});
        tRBSPDU* c2 = g.pdu(RBS_PDU_Contained, 255, 0x13, {g.sig(2030, 10, RBS_DT_UINT16)});
        c1->collection = 1;
        ctr = g.pdu(RBS_PDU_Container, 40, 16, {c1, c2});
        g.container(ctr, 4);
        tRBSSignal* sel = g.sig(0, 4);
        tRBSPDU* p1 = g.pdu(RBS_PDU_Signal, 2, 8, {g.sig(0, 16, RBS_DT_INT16)});
        tRBSPDU* p2 = g.pdu(RBS_PDU_Signal, 1, 20, {g.sig(0, 8)});
        p1->selValue = 1;
        tRBSPDU* mux = g.pdu(RBS_PDU_Mux, 4, 352, {p1, p2});
        selList[0] = sel;
        mux->selector = selList;
        mux->nSelector = 1;
        sel->parent = mux;
        tRBSPDU* auth = g.pdu(RBS_PDU_Signal, 3, 0, {g.sig(0, 24)});
        tRBSPDU* sec = g.pdu(RBS_PDU_Secured, 8, 384, {});
        sec->partner = auth;
        auth->partner = sec;
        csm.Verify = SecOC_CMAC_Verify;
        rec.csm = &csm;
        rec.key = key;
        rec.keyLen = 16;
        rec.authenticLen = 24;
        rec.fvLen = 8;
        rec.truncFVLen = 8;
        rec.truncFVPos = 31;
        rec.authLen = 32;
        rec.authPos = 39;
        rec.pdu = sec;
        sec->secoc = &rec;
        frame = g.frame(64, {plain, ctr, mux, sec}, 0);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    /* every refusal is logged: swallowed, so that the output stays bounded */
    static const bool quiet = [] {
        Log_SetHook([](int, const char*) { return 1; });
        return true;
    }();
    (void)quiet;
    static Sim sim;
    if (size == 0)
        return 0;
    const uint8_t v = data[0];
    sim.g.rbs.containerMSB = v & 1;
    sim.ctr->collection = (v & 2) ? 1 : 0;
    sim.g.rbs.secoc = (v & 4) ? &sim.cfg : nullptr;
    sim.g.rbs.flags = RBS_F_PDUMode | ((v & 8) ? RBS_F_GatewayMode : 0);
    const int len = static_cast<int>(size - 1 > 64 ? 64 : size - 1);
    RBS_FrameReceive(&sim.g.rbs, 0, 0, sim.frame, data + 1, len);
    return 0;
}
