/* Frames and PDUs of bus descriptions, against the canmatrix reading of body.dbc and the cases
 * of the description format. */
#include "bus/can/RBSCanIf.h"
#include "bus/tests/rbsTestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

using namespace rbstest;

namespace {

struct DeltaTScope {
    double saved = DeltaT;
    explicit DeltaTScope(double dt) { DeltaT = dt; }
    ~DeltaTScope() { DeltaT = saved; }
};


const tRBSPDU* pduOf(const tRBSFrame* f, int i)
{
    return static_cast<const tRBSPDU*>(f->items[i]);
}

} // namespace

struct Desc : ::testing::Test {
    tInfo*     inf = nullptr;
    tRBS*      rbs = nullptr;
    LogCapture log;
    void       TearDown() override
    {
        freeSim(rbs);
        InfoDestroy(inf);
    }
    void load(const std::string& text, int kind = RBS_BUS_CAN, uint32_t flags = RBS_F_PDUMode)
    {
        inf = infoFromText(text);
        rbs = newSim(kind, flags, inf);
    }
};


TEST(RBSDescOracle, BodyDbcEqualsCanmatrix)
{
    DeltaTScope dt(0.001);
    tInfo* inf = InfoCreate();
    ASSERT_GE(iReadFile(nullptr, inf, KS_TEST_DATA_DIR "/body.CANParameters", "CANParameters"), 0);
    tRBS* rbs = newSim(RBS_BUS_CAN, RBS_F_PDUMode, inf);
    ASSERT_EQ(RBS_ReadFrames(inf, rbs, "", nullptr), 0);

    std::ifstream in(KS_TEST_DATA_DIR "/body_frames.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    const tRBSFrame* frame = nullptr;
    const tRBSPDU*   pdu = nullptr;
    int fi = 0, si = 0, nSignals = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream ls(line);
        std::string kind, name;
        ls >> kind >> name;
        if (kind == "F") {
            long long id;
            int ext, len;
            ls >> id >> ext >> len;
            ASSERT_LT(fi, rbs->nTxFrames);
            frame = rbs->TxFrames[fi++];
            EXPECT_STREQ(frame->name, name.c_str());
            EXPECT_EQ(frame->idWord, static_cast<uint32_t>(id)) << name;
            EXPECT_EQ(frame->lenFlags & 1, ext) << name;
            EXPECT_EQ(frame->length, len) << name;
            ASSERT_EQ(frame->nItems, 1);
            pdu = pduOf(frame, 0);
            EXPECT_EQ(pdu->startBit, 0);
            EXPECT_EQ(pdu->length, len);
            si = 0;
            continue;
        }
        int start, size;
        std::string order, mux;
        double factor, offset, lo, hi;
        ls >> start >> size >> order >> factor >> offset >> lo >> hi >> mux;
        ASSERT_NE(pdu, nullptr);
        ASSERT_LT(si, pdu->nItems);
        const auto* s = static_cast<const tRBSSignal*>(pdu->items[si++]);
        nSignals++;
        SCOPED_TRACE(name);
        EXPECT_STREQ(s->name, name.c_str());
        EXPECT_EQ(s->startBit, start);
        EXPECT_EQ(s->bitSize, size);
        EXPECT_EQ(s->byteOrder, order == "MSB" ? 1 : 0);
        if (mux == "S") {
            /* A selector carries its raw value: no coding. */
            EXPECT_EQ(s->role, RBS_SIG_Selector);
            EXPECT_EQ(factor, 1.0);
            EXPECT_EQ(offset, 0.0);
            continue;
        }
        EXPECT_EQ(s->muxValue, mux == "-" ? -1 : std::stoi(mux));
        ASSERT_EQ(s->nCoding, 1);
        EXPECT_DOUBLE_EQ(s->coding[0].factor, factor);
        EXPECT_DOUBLE_EQ(s->coding[0].offset, offset);
        EXPECT_NEAR(s->coding[0].physMin, lo, 1e-9 * (1 + std::fabs(lo)));
        EXPECT_NEAR(s->coding[0].physMax, hi, 1e-9 * (1 + std::fabs(hi)));
    }
    EXPECT_EQ(fi, 3);
    EXPECT_EQ(nSignals, 12);
    EXPECT_EQ(rbs->nTxFrames, 3);
    freeSim(rbs);
    InfoDestroy(inf);
}

TEST_F(Desc, FrameListStopsAtFirstMissingFrame)
{
    load("TxFrame.0 = A 0x10 0 8 0 0 E\nTxFrame.2 = C 0x12 0 8 0 0 E\n"
         "RxFrame.0 = R 0x20 0 8 0 0 X\nRxFrame.1 = Bad 0x21 0 eight 0 0 X\nRxFrame.2 = S 0x22 0 8 0 0 X\n",
         RBS_BUS_CAN, 0);
    ASSERT_EQ(RBS_ReadFrames(inf, rbs, "", nullptr), 0);
    ASSERT_EQ(rbs->nTxFrames, 1);
    EXPECT_STREQ(rbs->TxFrames[0]->name, "A");
    ASSERT_EQ(rbs->nRxFrames, 1);
    EXPECT_STREQ(rbs->RxFrames[0]->name, "R");
    /* The receiving ECU is not simulated and lists no frames. */
    ASSERT_EQ(rbs->nECUs, 2);
    EXPECT_EQ(rbs->TxFrames[0]->ecu->simulated, 1);
    EXPECT_EQ(rbs->TxFrames[0]->ecu->nFrames, 1);
    EXPECT_EQ(rbs->RxFrames[0]->ecu->simulated, 0);
    EXPECT_EQ(rbs->RxFrames[0]->ecu->nFrames, 0);
    EXPECT_EQ(rbs->TxFrames[0]->ecu->state, 1);
    EXPECT_EQ(log.count(1, ""), 0);
}

TEST_F(Desc, CanFrameWordsAndTxModeInCycles)
{
    DeltaTScope dt(0.001);
    load("TxFrame.0 = Cyc 0x1FFFFFFF 1 64 1 1 E\nTxFrame.0.TxMode = Cyclic 100000 x 20000\n"
         "TxFrame.1 = Ev 0x100 0 8 0 0\nTxFrame.1.TxMode = OnEvent 100000 x 20000\n"
         "TxFrame.2 = None 0x101 0 8 0 0\nTxFrame.3 = Short 0x102 0 8 0\n",
         RBS_BUS_CAN, 0);
    ASSERT_EQ(RBS_ReadFrames(inf, rbs, "", nullptr), 0);
    ASSERT_EQ(rbs->nTxFrames, 3);
    const tRBSFrame* c = rbs->TxFrames[0];
    EXPECT_EQ(c->idWord, 0x1FFFFFFFu);
    EXPECT_EQ(c->lenFlags, 7);
    EXPECT_EQ(c->length, 64);
    EXPECT_STREQ(c->sender, "E");
    struct { const tRBSFrame* f; int cyclic, t, tMin, tMax; } rows[] = {
        {rbs->TxFrames[0], 1, 100, 100, 20},
        {rbs->TxFrames[1], 0, 100, 100, 20},
        {rbs->TxFrames[2], 0, -1, -1, -1},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.f->name);
        EXPECT_EQ(r.f->cyclic, r.cyclic);
        EXPECT_EQ(r.f->txTime, r.t);
        EXPECT_EQ(r.f->cycleTime, r.t);
        EXPECT_EQ(r.f->txTimeMin, r.tMin);
        EXPECT_EQ(r.f->txTimeMax, r.tMax);
    }
    /* Frames without a sender get an ECU each, with an empty name. */
    EXPECT_NE(rbs->TxFrames[1]->ecu, rbs->TxFrames[2]->ecu);
    EXPECT_STREQ(rbs->TxFrames[1]->ecu->name, "");
}

TEST_F(Desc, PDUSharedByTwoFramesOfOneECUAndMSBStart)
{
    load("TxFrame.0 = F0 0x10 0 8 0 0 E\nTxFrame.0.PDUs:\n\tP 7 MSB\n"
         "TxFrame.1 = F1 0x11 0 8 0 0 E\nTxFrame.1.PDUs:\n\tP 3 LSB 60\n\tMissing 0 LSB\n\tQ 0 LSB\n"
         "PDU.P = 8 0xAA\nPDU.P.E2E = 12\nPDU.P.TxMode = Cyclic 20000\nPDU.P.Signals:\n\tS 8 0 LSB \"\" UINT8 IDENTICAL 0\n"
         "PDU.Q = 2\n");
    ASSERT_EQ(RBS_ReadFrames(inf, rbs, "", nullptr), 0);
    ASSERT_EQ(rbs->nTxFrames, 2);
    tRBSECU* e = rbs->TxFrames[0]->ecu;
    ASSERT_EQ(e->nPDUs, 1);   /* the missing PDU ends F1's list: Q is not read */
    const tRBSPDU* p = e->PDUs[0];
    EXPECT_EQ(pduOf(rbs->TxFrames[0], 0), p);
    EXPECT_EQ(pduOf(rbs->TxFrames[1], 0), p);
    EXPECT_EQ(rbs->TxFrames[1]->nItems, 1);
    EXPECT_EQ(p->nFrames, 2);
    /* The first line set start 7 + 8 - 64 = -49; the second only start, order and update bit. */
    EXPECT_EQ(p->startBit, 3);
    EXPECT_EQ(p->byteOrder, 0);
    EXPECT_EQ(p->updateBit, 60);
    EXPECT_EQ(p->fillValue, 0xAA);
    EXPECT_EQ(p->e2eDataId, 12);
    EXPECT_EQ(p->cyclic, 1);
    EXPECT_EQ(p->txTime, 20000);   /* PDU times stay in microseconds */
    EXPECT_EQ(p->nItems, 1);
}

TEST_F(Desc, MSBPDUStartMovesByItsLength)
{
    load("TxFrame.0 = F0 0x10 0 8 0 0 E\nTxFrame.0.PDUs:\n\tP 7 MSB\nPDU.P = 8\n");
    ASSERT_EQ(RBS_ReadFrames(inf, rbs, "", nullptr), 0);
    EXPECT_EQ(pduOf(rbs->TxFrames[0], 0)->startBit, -49);
}

TEST_F(Desc, ContainerAndContainedPDUs)
{
    load("TxFrame.0 = F 0x10 0 64 1 0 E\nTxFrame.0.PDUs:\n\tC 0 LSB\n"
         "PDU.C = 64\nPDU.C.Container = 0.5 1 1 0 32\nPDU.C.ContainedPdus:\n\tA 8 0x100 0 1 0.1\n\tB 4 0x200 1 0 0\n"
         "\tBad 4 x 1 0 0\n\tD 2 0x300 1 0 0\nPDU.A = 8\nPDU.B = 4\nPDU.D = 2\n");
    ASSERT_EQ(RBS_ReadFrames(inf, rbs, "", nullptr), 0);
    const tRBSPDU* c = pduOf(rbs->TxFrames[0], 0);
    EXPECT_EQ(c->kind, RBS_PDU_Container);
    EXPECT_DOUBLE_EQ(c->timeout, 0.5);
    EXPECT_EQ(c->sendAlways, 1);
    EXPECT_EQ(c->collection, 1);
    EXPECT_EQ(c->threshold, 32);
    ASSERT_EQ(c->nItems, 2);
    const auto* b = static_cast<const tRBSPDU*>(c->items[1]);
    EXPECT_EQ(b->kind, RBS_PDU_Contained);
    EXPECT_EQ(b->startBit, 0x200);
    EXPECT_EQ(b->container, c);
    /* Short headers (4 bytes): 64 / (4 + 4) + 1 entries. */
    EXPECT_EQ(c->nCtrSlots, 9);
    EXPECT_EQ(rbs->TxFrames[0]->ecu->nPDUs, 3);
}

TEST_F(Desc, GatewayFramesGoWhereTheirInterfacesSay)
{
    load("Frame.0 = In 0x10 0 8 0 0 E\nFrame.0.RecvIf = 1\nFrame.0.SendIf = 0 2 3 1 9\n"
         "Frame.1 = Out 0x11 0 8 0 0 E\nFrame.1.SendIf = 2\n"
         "Frame.0.PDUs:\n\tP 0 LSB\nPDU.P = 8\nPDU.P.Signals:\n\tS 8 0 LSB \"\" UINT8 IDENTICAL 0\n",
         RBS_BUS_CAN, RBS_F_PDUMode | RBS_F_GatewayMode | RBS_F_DictDefGw);
    ASSERT_EQ(RBS_ReadFrames(inf, rbs, "", nullptr), 0);
    ASSERT_EQ(rbs->nRxFrames, 1);
    ASSERT_EQ(rbs->nTxFrames, 1);
    const tRBSFrame* in = rbs->RxFrames[0];
    EXPECT_EQ(in->ifIndex, 1);
    EXPECT_EQ(in->binding.can.sendIf[3], 1);   /* a fifth word is ignored */
    EXPECT_EQ(CAN_If_FrameIsGw(in), 1);
    EXPECT_EQ(rbs->TxFrames[0]->ifIndex, 2);
    EXPECT_EQ(rbs->TxFrames[0]->binding.can.recvIf[0], -1);
    /* A frame received and sent gets gateway copies of its new PDUs. */
    const tRBSECU* e = in->ecu;
    ASSERT_EQ(e->nPDUs, 1);
    ASSERT_NE(e->gwPDUs[0], nullptr);
    EXPECT_STREQ(e->gwPDUs[0]->name, "P");
    EXPECT_EQ(e->gwPDUs[0]->nItems, 1);
    ASSERT_NE(in->gwItems, nullptr);
    EXPECT_EQ(in->gwItems[0], e->gwPDUs[0]);
}

TEST_F(Desc, FlexRaySlotsAndCycleTimes)
{
    tRBSCardCfg cfg{};
    cfg.cycleLen = 0.005;
    cfg.nStaticSlots = 10;
    cfg.ccNr = 0;
    load("CC.0.TxFrame.0 = Stat 3 A 1 4 4 8 5 E\nCC.0.TxFrame.0.TxMode = OnEvent 777\n"
         "CC.0.TxFrame.1 = Dyn 20 A 0 1 4 8 x E\nCC.0.TxFrame.1.TxMode = OnEvent 5000\n"
         "CC.0.TxFrame.2 = DynCyc 21 A 0 0 4 8 1 E\nCC.0.TxFrame.2.TxMode = Cyclic\n"
         "CC.0.TxFrame.3 = Short 22 A 0 0 4\n",
         RBS_BUS_FlexRay, 0);
    rbs->nCCs = 1;
    rbs->CCs.fr[0].cfg = &cfg;
    ASSERT_EQ(RBS_ReadFrames(inf, rbs, "CC.0", &cfg), 0);
    ASSERT_EQ(rbs->nTxFrames, 3);
    const tRBSFrame* s = rbs->TxFrames[0];
    EXPECT_EQ(s->idWord & 0xFFF, 3u);
    EXPECT_EQ((s->idWord >> 12) & 0x7F, 4u);
    EXPECT_EQ((s->idWord >> 19) & 0x3F, 1u);
    EXPECT_EQ(s->lenFlags, 4);
    EXPECT_EQ(s->length, 8);
    EXPECT_EQ(s->cyclic, 1);
    EXPECT_EQ(s->cycleTime, 20000);
    EXPECT_EQ(s->segFlags & 1, 0);
    ASSERT_NE(s->TxBufs, nullptr);
    EXPECT_EQ(s->TxBufs[0]->bufIdx, 7);
    EXPECT_EQ(s->TxBufs[0]->cfg, &cfg);
    const tRBSFrame* d = rbs->TxFrames[1];
    EXPECT_EQ(d->cyclic, 0);
    EXPECT_EQ(d->cycleTime, 5000);
    EXPECT_EQ(d->segFlags & 1, 1);
    EXPECT_EQ(d->TxBufs[0]->bufIdx, -2);
    /* A cyclic dynamic frame without a time takes the controller's cycle. */
    EXPECT_EQ(rbs->TxFrames[2]->cycleTime, 5000);
}

TEST_F(Desc, SendBufferWords)
{
    tRBSCardCfg c0{}, c1{};
    c0.ccNr = 0;
    c1.ccNr = 1;
    load("x = 1\n", RBS_BUS_FlexRay, 0);
    rbs->nCCs = 2;
    rbs->CCs.fr[0] = {&c0, nullptr, nullptr, nullptr, 1};
    rbs->CCs.fr[1] = {&c1, nullptr, nullptr, nullptr, 0};
    auto* f = static_cast<tRBSFrame*>(calloc(1, sizeof(tRBSFrame)));
    f->name = strdup("F");
    f->idWord = 3u << 25;   /* both channels */
    RBS_Frame_AddSendBuf(rbs, f, "1,4", 1, 0);
    RBS_Frame_AddSendBuf(rbs, f, "1,5", 2, 0);
    RBS_Frame_AddSendBuf(rbs, f, "7,1", 3, 0);
    ASSERT_NE(f->TxBufs, nullptr);
    /* Controller number 1 is slot 0 (its nr); two buffers of one controller split A and B. */
    EXPECT_EQ(f->TxBufs[0]->cfg, &c0);
    EXPECT_EQ(f->TxBufs[0]->bufIdx, 6);
    EXPECT_EQ(f->TxBufs[0]->channel, 1);
    EXPECT_EQ(f->TxBufs[1]->channel, 2);
    EXPECT_EQ(f->TxBufs[2]->cfg, &c1);   /* 7 is unknown: controller 0, which is slot 1 */
    EXPECT_EQ(f->TxBufs[3], nullptr);
    EXPECT_EQ(log.count(1, "RBS 0: unknown Send buffer 7,1 specified for frame F"), 1);
    RBS_Frame_Delete(rbs, f);
}

/* A signal beyond its PDU, a coding that cannot be inverted and a negative send time were read
 * and never sent or sent as nonsense: each is refused with the key. */
TEST_F(Desc, SignalsOutsideTheirPDUAndImpossibleCodingsAreRefused)
{
    const std::string head = "TxFrame.0 = F 0x10 0 8 0 0 E\nTxFrame.0.PDUs:\n\tP 0 LSB\nPDU.P = 8\n";
    const struct {
        const char* body;
        const char* msg;
    } cases[] = {
        {"PDU.P.Signals:\n\tS 16 10000 LSB \"\" UINT16 LINEAR 0\n",
         "RBS: signal 'S' of 'PDU.P' (16 bits at bit 10000) lies outside its 8 bytes"},
        {"PDU.P.Signals:\n\tS 0 0 LSB \"\" UINT16 LINEAR 0\n", "RBS: signal 'S' of 'PDU.P' (0 bits at bit 0)"},
        {"PDU.P.Signals:\n\tS 16 0 LSB \"\" UINT16 LINEAR 0\nPDU.P.Signal.0.Coding. = [0, 100] 0 nan\n",
         "RBS: coding line 0 of 'PDU.P.Signal.0.Coding.' has factor nan"},
        {"PDU.P.Signals:\n\tS 16 0 LSB \"\" UINT16 LINEAR 0\nPDU.P.Signal.0.Coding. = [0, 100] 0 0\n",
         "RBS: coding line 0 of 'PDU.P.Signal.0.Coding.' has factor 0"},
        {"PDU.P.TxMode = Cyclic -20000\n", "RBS: 'PDU.P.TxMode' has the negative time -20000 us"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.msg);
        load(head + c.body);
        log.own.clear();
        RBS_ReadFrames(inf, rbs, "", nullptr);
        std::string all;
        for (const auto& kl : log.own)
            all += kl.second;
        EXPECT_EQ(log.count(2, c.msg), 1) << all;
        freeSim(rbs);
        InfoDestroy(inf);
        inf = nullptr;
        rbs = nullptr;
    }
}

TEST_F(Desc, PDUNamingItselfIsRefused)
{
    load("TxFrame.0 = F 0x10 0 64 1 0 E\nTxFrame.0.PDUs:\n\tC 0 LSB\n\tS 0 LSB\n\tM 0 LSB\n"
         "PDU.C = 64\nPDU.C.Container = 0\nPDU.C.ContainedPdus:\n\tC 8 1 0 0 0\n\tA 8 2 0 0 0\n"
         "PDU.A = 8\nPDU.A.AuthenticPDU = A\n"
         "PDU.S = 8\nPDU.S.AuthenticPDU = T\nPDU.T = 4\nPDU.T.AuthenticPDU = S\n"
         "PDU.M = 8\nPDU.M.Multiplexer = Sel 4 0 LSB\nPDU.M.PDUs:\n\tM 0 LSB\n");
    ASSERT_EQ(RBS_ReadFrames(inf, rbs, "", nullptr), 0);
    const tRBSFrame* f = rbs->TxFrames[0];
    ASSERT_EQ(f->nItems, 3);
    /* The container ends its list at the line naming itself. */
    EXPECT_EQ(pduOf(f, 0)->nItems, 0);
    /* S and T protect each other: T is read once, its own reference to S refused. */
    EXPECT_EQ(pduOf(f, 1)->partner->partner, pduOf(f, 1));
    EXPECT_EQ(pduOf(f, 2)->nItems, 0);
    EXPECT_EQ(log.count(1, "RBS 0: PDU C contains itself"), 1);
    EXPECT_EQ(log.count(1, "RBS 0: PDU M contains itself"), 1);
}
