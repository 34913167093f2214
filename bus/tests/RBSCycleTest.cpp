/*
 * The rest-bus cycle over simulations built in code: mapping evaluation, transmit scheduling,
 * composition and receive.
 */
#include "bus/can/RBSCanIf.h"
#include "bus/rbs/rbsInt.h"
#include "bus/secoc/SecOC.h"
#include "bus/tests/rbsCycleRig.h"
#include "bus/tests/rbsTestUtil.h"
#include "core/SimCore.h"
#include "quantities/RTExpr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using rbstest::fromHex;
using rbstest::Rig;

namespace {

int nCalls = 0;
int countingRollCnt(unsigned char*, int, int, int* par)
{
    nCalls++;
    return par[0] + 1;
}
int fixedCRC(unsigned char*, int, int, int*)
{
    nCalls++;
    return 0x5A;
}

} // namespace

struct Cycle : ::testing::Test {
    double savedDeltaT = DeltaT;
    void SetUp() override
    {
        nCalls = 0;
        DeltaT = 0.001;
        SimCore.CycleNo = 0;
        SimCore.TCycleBegin = 100.0;
        SimCore.State = SCState_Idle;
    }
    void TearDown() override { DeltaT = savedDeltaT; }
};

/* ---------------- Mapping evaluation ---------------- */

TEST_F(Cycle, ProfileTwoCounterTakesTheReceivedValueAsNewReference)
{
    Rig g(true);
    tRBSPDU* p = g.pdu(RBS_PDU_Signal, 1, 0, {g.sig(0, 4)});
    auto* s = static_cast<tRBSSignal*>(p->items[0]);
    tRBSSignalFunc* sf = g.bind(5, {s});
    sf->counter = 13;
    sf->counterPass = 99;
    struct Step { int value; int state; } steps[] = {{14, RBS_SS_Valid}, {15, RBS_SS_Valid}, {0, RBS_SS_Valid},
                                                     {15, RBS_SS_Invalid}, {1, RBS_SS_Invalid}, {2, RBS_SS_Valid}};
    uint32_t cycle = 1;
    for (const Step& st : steps) {
        SimCore.CycleNo = cycle++;
        g.d(s) = st.value;
        EXPECT_EQ(RBS_Map_ApplyRx(&g.rbs, sf, nullptr, p, 0, 4, p->data), 0);
        EXPECT_EQ(s->state, st.state) << st.value;
    }
    // A second reception in the same cycle must repeat the counter the first one stored.
    g.d(s) = 2;
    RBS_Map_ApplyRx(&g.rbs, sf, nullptr, p, 0, 4, p->data);
    EXPECT_EQ(s->state, RBS_SS_Valid);
    g.d(s) = 3;
    RBS_Map_ApplyRx(&g.rbs, sf, nullptr, p, 0, 4, p->data);
    EXPECT_EQ(s->state, RBS_SS_Invalid);
}

TEST_F(Cycle, RollingCounterRunsOncePerCycle)
{
    Rig g(true);
    tRBSPDU* p = g.pdu(RBS_PDU_Signal, 1, 0, {g.sig(0, 4)});
    auto* s = static_cast<tRBSSignal*>(p->items[0]);
    tRBSSignalFunc* sf = g.bind(4, {s});
    sf->u1.func = countingRollCnt;
    sf->args.iargs[0] = 1;
    sf->counter = 4;
    sf->counterPass = 99;
    SimCore.CycleNo = 7;
    g.d(s) = 5;
    RBS_Map_ApplyRx(&g.rbs, sf, nullptr, p, 0, 4, p->data);
    EXPECT_EQ(s->state, RBS_SS_Valid);
    g.d(s) = 5;   // the same cycle: compared with 5, no new call
    RBS_Map_ApplyRx(&g.rbs, sf, nullptr, p, 0, 4, p->data);
    EXPECT_EQ(s->state, RBS_SS_Valid);
    EXPECT_EQ(nCalls, 1);
}

TEST_F(Cycle, CRCChecksAndTheStateCodeInTheQuantity)
{
    Rig g(true);
    g.rbs.sigStateCode[RBS_SS_Valid] = 17;
    g.rbs.sigStateCode[RBS_SS_Invalid] = 23;
    tRBSPDU* p = g.pdu(RBS_PDU_Signal, 2, 0, {g.sig(0, 8)});
    auto* s = static_cast<tRBSSignal*>(p->items[0]);
    tRBSSignalFunc* sf = g.bind(3, {s});
    double q = 0;
    sf->qAddr = &q;
    sf->qType = DDT_Double;
    // Without a function: Valid.
    RBS_Map_ApplyRx(&g.rbs, sf, nullptr, p, 0, 5, p->data);
    EXPECT_EQ(s->state, 17);
    sf->u1.func = fixedCRC;
    for (auto [value, code] : {std::pair{0x5A, 17}, {0x5B, 23}}) {
        g.d(s) = value;
        for (int phase : {5, 4, 3})
            RBS_Map_ApplyRx(&g.rbs, sf, nullptr, p, 0, phase, p->data);
        EXPECT_EQ(s->state, code);
        EXPECT_EQ(q, code);   // the user sees the configured code
    }
    // A quantity mapping not resolved yet is skipped both ways.
    tRBSSignalFunc* lin = g.bind(1, {s});
    g.d(s) = 3;
    RBS_Map_ApplyTx(nullptr, &g.rbs, lin, nullptr, nullptr);
    RBS_Map_ApplyRx(&g.rbs, lin, nullptr, p, 0, 3, p->data);
    EXPECT_EQ(g.d(s), 3);
}

/* ---------------- Transmit scheduling ---------------- */

TEST_F(Cycle, FrameCycleCounts)
{
    struct Case { int count; std::vector<uint32_t> passes; } cases[] = {
        {10, {0, 10, 20}}, {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
        {-1, {}}};
    for (const Case& c : cases) {
        Rig g(false);
        tRBSFrame* f = g.frame(8, {g.sig(0, 8)}, c.count);
        f->cyclic = 1;
        std::vector<uint32_t> got;
        for (uint32_t pass = 0; pass < 25; pass++) {
            CAN_If_UpdateFrame(pass, &g.rbs, f, 0);
            if (f->pending)
                got.push_back(pass);
            f->pending = 0;
        }
        EXPECT_EQ(got, c.passes) << c.count;
    }
}

TEST_F(Cycle, TriggerMakesANegativeCountFrameDueAndARisingEdgeFiresOnce)
{
    DDict_Init();
    double cond = 0;
    DDefDouble(nullptr, "RbsTest.Cond", "", &cond, DVA_None);
    Rig g(true);
    tRBSPDU* p = g.pdu(RBS_PDU_Signal, 1, 0, {g.sig(0, 8)});
    tRBSFrame* fr = g.frame(8, {p}, 10);
    tRBSTrigger& t = g.triggers.emplace_back();
    t.kind = 1;
    ASSERT_EQ(UDF_Compile(&t.compiled, "RbsTest.Cond", "RbsTest"), 0);
    p->trigger = &t;
    std::vector<uint32_t> updates;
    const double conds[] = {0, 0, 0, 0, 1, 1, 0};   // the edge at pass 4
    for (uint32_t pass = 1; pass < 25; pass++) {
        cond = pass < 7 ? conds[pass] : 0;
        CAN_If_UpdateFrame(pass, &g.rbs, fr, 0);
        if (p->updated == 1) {
            updates.push_back(pass);
            p->updated = 2;   // as composition leaves it
        }
        if (pass == 6) {
            EXPECT_EQ(t.pending, 1);   // the frame's pass comes later
        }
    }
    EXPECT_EQ(updates, std::vector<uint32_t>{10});
    EXPECT_EQ(t.pending, 0);

    // Signal mode: a frame with a negative count goes only by its trigger.
    Rig s(false);
    tRBSFrame* f = s.frame(8, {s.sig(0, 8)}, -1);
    f->cyclic = 1;
    tRBSTrigger& lv = s.triggers.emplace_back();
    lv.kind = 3;
    ASSERT_EQ(UDF_Compile(&lv.compiled, "RbsTest.Cond", "RbsTest"), 0);
    f->trigger = &lv;
    cond = 0;
    CAN_If_UpdateFrame(0, &s.rbs, f, 0);
    EXPECT_EQ(f->pending, 0);
    cond = 1;
    CAN_If_UpdateFrame(1, &s.rbs, f, 0);
    EXPECT_EQ(f->pending, 1);
    UDF_Delete(t.compiled);
    UDF_Delete(lv.compiled);
    DDict_Cleanup();
}

TEST_F(Cycle, PDUCycleIsDueByWholeCycles)
{
    Rig g(true);
    tRBSPDU* p = g.pdu(RBS_PDU_Signal, 1, 0, {});
    p->cycleTime = 10000;
    p->lastUpdate = 100.0;
    struct Case { double elapsed; int due; } cases[] = {{0.0096, 1}, {0.0094, 0}, {0.010, 1}, {0.0089, 0}};
    for (const Case& c : cases) {
        SimCore.TCycleBegin = 100.0 + c.elapsed;
        EXPECT_EQ(RBS_PDUCycleDue(p), c.due) << c.elapsed;
    }
}

TEST_F(Cycle, ContainerCollection)
{
    Rig g(true);
    // A 64-byte container with short headers holding 50 bytes refuses a 12-byte PDU.
    tRBSPDU* big = g.pdu(RBS_PDU_Contained, 12, 0x21, {});
    big->cyclic = 1;
    big->cycleTime = 0;
    big->collection = 1;
    tRBSPDU* c = g.pdu(RBS_PDU_Container, 64, 0, {big});
    c->collection = 1;
    g.container(c, 4);
    c->fillLen = 50;
    RBS_ContainerCollect(1, &g.rbs, c);
    EXPECT_EQ(c->sendFlag, 1);
    EXPECT_EQ(c->fillLen, 50);
    EXPECT_EQ(c->nCtrEntries, 0);

    // A queued PDU goes in twice, a last-is-best one once.
    tRBSPDU* q = g.pdu(RBS_PDU_Contained, 4, 0x31, {});
    tRBSPDU* l = g.pdu(RBS_PDU_Contained, 4, 0x32, {});
    for (tRBSPDU* p : {q, l}) {
        p->cyclic = 1;
        p->cycleTime = 0;
        p->sendAlways = 1;   // contained PDUs that do not send their container
    }
    q->collection = 1;
    tRBSPDU* c2 = g.pdu(RBS_PDU_Container, 64, 0, {q, l});
    c2->collection = 1;
    g.container(c2, 8);
    RBS_ContainerCollect(1, &g.rbs, c2);
    RBS_ContainerCollect(2, &g.rbs, c2);
    EXPECT_EQ(c2->sendFlag, 0);
    EXPECT_EQ(c2->nCtrEntries, 3);
    EXPECT_EQ(c2->fillLen, 24);
    EXPECT_EQ(c2->ctrSlots[1].pdu, l);
    EXPECT_EQ(c2->ctrSlots[1].pass, 2u);   // the last-is-best entry only moved to pass 2
    EXPECT_EQ(c2->ctrSlots[2].pdu, q);
    EXPECT_EQ(std::vector<unsigned char>(c2->data, c2->data + 4), fromHex("31000004"));
}

TEST_F(Cycle, DeactivatedECUFrameIsNeverUpdated)
{
    Rig g(false);
    tRBSECU& e = g.ecus.emplace_back();
    e.state = 1;
    g.rbs.flags |= RBS_F_SupportECUDeactivation;
    tRBSFrame* f = g.frame(8, {g.sig(0, 8)}, 0);
    f->ecu = &e;
    for (uint32_t pass = 0; pass < 5; pass++)
        CAN_If_UpdateFrame(pass, &g.rbs, f, 0);
    EXPECT_EQ(f->pending, 0);
    e.state = 0;
    CAN_If_UpdateFrame(5, &g.rbs, f, 0);
    EXPECT_EQ(f->pending, 1);
}

/* ---------------- Composition ---------------- */

TEST_F(Cycle, SignalEncoding)
{
    Rig g(true);
    tRBSSignal* s = g.sig(0, 8, RBS_DT_UINT8);
    tRBSCoding lin{};
    lin.factor = 0.5;
    lin.offset = 10;
    lin.rawMin = lin.rawMax = lin.physMin = lin.physMax = std::numeric_limits<double>::quiet_NaN();
    s->compuMethod = RBS_CM_LINEAR;
    s->coding = &lin;
    s->nCoding = 1;
    unsigned char buf[8] = {};
    g.d(s) = 15.3;
    RBS_SignalEncode(&g.rbs, s, buf, 0, 8);
    EXPECT_EQ(buf[0], 11);   // 10.6 rounded
    // In state Invalid the invalid value goes out, whatever the value.
    s->invFlags = 1;
    s->invalidValue[0] = 0xFE;
    s->state = RBS_SS_Invalid;
    RBS_SignalEncode(&g.rbs, s, buf, 0, 8);
    EXPECT_EQ(buf[0], 0xFE);
    s->coding = nullptr;
    s->nCoding = 0;
}

TEST_F(Cycle, CountersOfTheBindings)
{
    Rig g(true);
    tRBSSignal* a = g.sig(0, 4);
    tRBSSignal* b = g.sig(8, 4);
    tRBSPDU* p = g.pdu(RBS_PDU_Signal, 2, 0, {a, b});
    tRBSSignalFunc* p2 = g.bind(5, {a});
    p2->counter = 12;
    std::vector<int> seq;
    for (uint32_t pass = 0; pass < 5; pass++) {
        a->state = RBS_SS_Valid;
        RBS_BindingApply(pass, &g.rbs, p2, nullptr, p, 1, p->data);
        seq.push_back(static_cast<int>(g.d(a)));
    }
    EXPECT_EQ(seq, (std::vector<int>{13, 14, 15, 0, 1}));
    // A rolling counter shared by two signals packed in one pass moves once; both carry it.
    a->nFuncs = 0;
    tRBSSignalFunc* rc = g.bind(4, {a, b});
    rc->u1.func = countingRollCnt;
    rc->args.iargs[0] = 1;
    rc->counter = 6;
    rc->counterPass = 99;
    a->state = b->state = RBS_SS_Valid;
    RBS_SignalsPack(3, &g.rbs, p, nullptr, p->data, 0, RBS_PDU_DATA_SIZE, RBS_SS_Valid);
    EXPECT_EQ(nCalls, 1);
    EXPECT_EQ(p->data[0] & 0x0F, 7);
    EXPECT_EQ(p->data[1] & 0x0F, 7);
}

TEST_F(Cycle, NoUpdateSendsUpdateBitZeroWithoutCounterCRCOrSecuring)
{
    for (int state : {RBS_SS_Valid, RBS_SS_NoUpdate}) {
        SCOPED_TRACE(state);
        nCalls = 0;
        Rig g(true);
        tRBSSignal* crc = g.sig(0, 8);
        tRBSSignal* cnt = g.sig(8, 4);
        tRBSPDU* p = g.pdu(RBS_PDU_Secured, 4, 8, {crc, cnt});
        p->updateBit = 7;
        p->state = static_cast<uint8_t>(state);
        g.bind(3, {crc})->u1.func = fixedCRC;
        tRBSSignalFunc* rc = g.bind(4, {cnt});
        rc->u1.func = countingRollCnt;
        rc->args.iargs[0] = 1;
        rc->counterPass = 99;
        crc->state = cnt->state = RBS_SS_Valid;
        int generated = 0;
        static int* gen;
        gen = &generated;
        tSecOCCSM csm{};
        csm.Generate = [](const unsigned char*, int, const unsigned char*, int, unsigned char* mac, int* len, void*) {
            (*gen)++;
            mac[0] = 0xAB;
            *len = 16;
            return 0;
        };
        static const unsigned char key[16] = {};
        tSecOCPDU rec{};
        rec.csm = &csm;
        rec.key = key;
        rec.keyLen = 16;
        rec.authenticLen = 16;
        rec.authLen = 8;
        rec.authPos = 31;
        rec.pdu = p;
        p->secoc = &rec;
        tSecOC cfg{};
        g.rbs.secoc = &cfg;
        tRBSFrame* f = g.frame(8, {p}, 0);
        unsigned char buf[RBS_PDU_DATA_SIZE];
        RBS_FrameCompose(0, &g.rbs, f, buf, 8);
        const bool upd = state == RBS_SS_Valid;
        EXPECT_EQ(buf[0] >> 7, upd ? 1 : 0);
        EXPECT_EQ(nCalls, upd ? 2 : 0);
        EXPECT_EQ(generated, upd ? 1 : 0);
        EXPECT_EQ(buf[4], upd ? 0xAB : 0x00);
        EXPECT_EQ(p->updated, 2);
        EXPECT_EQ(RBS_PDUCompose(0, &g.rbs, f, p), -1);   // built once per pass
        g.rbs.secoc = nullptr;
    }
}

/* The further composition forms: a secured PDU's authentic part composed and secured into a
 * caller's buffer reports a failed securing (the frame path keeps the unsecured bytes), and one
 * container composed alone. */
TEST_F(Cycle, SecuredPartIntoABufferReportsAFailedSecuring)
{
    Rig g(true);
    tRBSSignal* v = g.sig(0, 8);
    tRBSPDU* p = g.pdu(RBS_PDU_Secured, 4, 8, {v});
    p->state = RBS_SS_Valid;
    tSecOCFVM fvm{};
    fvm.TxAcquire = [](void*, uint16_t, uint64_t*, int*) { return -1; };
    tSecOCPDU rec{};
    rec.fvMode = SECOC_FV_FVM;
    rec.fvLen = 8;
    rec.pdu = p;
    p->secoc = &rec;
    tSecOC cfg{};
    cfg.fvm = &fvm;
    g.rbs.secoc = &cfg;
    tRBSFrame* f = g.frame(8, {p}, 0);
    unsigned char buf[RBS_PDU_DATA_SIZE] = {};
    EXPECT_EQ(RBS_SecuredPDUCompose(0, &g.rbs, f, p, buf), -1);
    fvm.TxAcquire = [](void*, uint16_t, uint64_t* fv, int*) {
        *fv = 5;
        return 0;
    };
    EXPECT_EQ(RBS_SecuredPDUCompose(0, &g.rbs, f, p, buf), 0);
    EXPECT_EQ(RBS_ContainerCompose(0, &g.rbs, f, p), -1);   /* no container */
    g.rbs.secoc = nullptr;
}

namespace {
std::vector<tCANMsg> sentMsgs;
int captureSend(int, int, tCANMsg* m)
{
    sentMsgs.push_back(*m);
    return 0;
}
} // namespace

TEST_F(Cycle, ContainerLastInItsFrameSetsTheLength)
{
    sentMsgs.clear();
    Rig g(true);
    tRBSSignal* s = g.sig(0, 8);
    tRBSPDU* head = g.pdu(RBS_PDU_Signal, 2, 0, {s});
    tRBSPDU* in = g.pdu(RBS_PDU_Contained, 1, 0x12, {g.sig(0, 8)});
    tRBSPDU* c = g.pdu(RBS_PDU_Container, 6, 16, {in});
    c->collection = 1;
    g.container(c, 2);
    tRBSFrame* f = g.frame(8, {head, c}, 0);
    tRBSIfSlot& slot = g.rbs.CCs.can[0];
    slot.module = 7;
    slot.send = captureSend;
    g.rbs.nCCs = 1;
    // The contained PDU is placed: header 12 00 00 01 and one data byte.
    in->cyclic = 1;
    in->cycleTime = 0;
    g.d(static_cast<tRBSSignal*>(in->items[0])) = 0x77;
    g.d(s) = 0x42;
    CAN_If_UpdateFrame(0, &g.rbs, f, 0);
    ASSERT_EQ(c->sendFlag, 1);
    ASSERT_EQ(f->pending, 1);
    EXPECT_EQ(RBS_Send(0), 0);   // no simulation in the table; the frame goes through the layer
    ASSERT_EQ(CAN_If_SendFrame(0, &g.rbs, f, &slot), 0);
    ASSERT_EQ(sentMsgs.size(), 1u);
    EXPECT_EQ((sentMsgs[0].flags >> 2) & 0x0F, 2 + 5);   // (16 + 7) / 8 + fill length 5
    EXPECT_EQ(std::vector<unsigned char>(sentMsgs[0].data, sentMsgs[0].data + 7), fromHex("42001200000177"));
    EXPECT_EQ(c->fillLen, 0);
    EXPECT_EQ(c->nCtrEntries, 0);
}

/* ---------------- Receive ---------------- */

TEST_F(Cycle, UpdateBitZeroGivesNoUpdateWithoutDecodeOrMapping)
{
    Rig g(true);
    tRBSSignal* s = g.sig(8, 8);
    tRBSPDU* p = g.pdu(RBS_PDU_Signal, 2, 0, {s});
    p->updateBit = 7;
    tRBSFrame* f = g.frame(8, {p}, 0);
    double q = -1;
    tRBSSignalFunc* sf = g.bind(1, {s});
    sf->qAddr = &q;
    sf->qType = DDT_Double;
    g.d(s) = 5;
    const auto off = fromHex("0033");
    RBS_FrameReceive(&g.rbs, 0, 0, f, off.data(), 2);
    EXPECT_EQ(p->state, RBS_SS_NoUpdate);
    EXPECT_EQ(g.d(s), 5);
    EXPECT_EQ(q, -1);
    const auto on = fromHex("8033");
    RBS_FrameReceive(&g.rbs, 0, 0, f, on.data(), 2);
    EXPECT_EQ(p->state, RBS_SS_Valid);
    EXPECT_EQ(g.d(s), 0x33);
    EXPECT_EQ(q, 0x33);
}

TEST_F(Cycle, FailedSecOCCheckIsInvalidAndNotDecoded)
{
    Rig g(true);
    g.rbs.flags |= RBS_F_GatewayMode;
    tRBSSignal* s = g.sig(0, 8);
    tRBSPDU* p = g.pdu(RBS_PDU_Secured, 4, 0, {s});
    tSecOCCSM csm{};
    csm.Verify = [](const unsigned char*, int, const unsigned char*, int, const unsigned char* mac, int, void*) {
        return mac[0] == 0x99 ? 0 : -1;
    };
    static const unsigned char key[16] = {};
    tSecOCPDU rec{};
    rec.csm = &csm;
    rec.key = key;
    rec.keyLen = 16;
    rec.authenticLen = 8;
    rec.authLen = 8;
    rec.authPos = 31;
    rec.pdu = p;
    p->secoc = &rec;
    tSecOC cfg{};
    g.rbs.secoc = &cfg;
    tRBSFrame* f = g.frame(4, {p}, 0);
    g.d(s) = 1;
    const auto bad = fromHex("21000098");
    RBS_FrameReceive(&g.rbs, 0, 0, f, bad.data(), 4);
    EXPECT_EQ(p->state, RBS_SS_Invalid);
    EXPECT_EQ(g.d(s), 1);
    EXPECT_EQ(f->forward, 1);   // gateway mode forwards whatever the check said
    const auto good = fromHex("21000099");
    RBS_FrameReceive(&g.rbs, 0, 0, f, good.data(), 4);
    EXPECT_EQ(p->state, RBS_SS_Valid);
    EXPECT_EQ(g.d(s), 0x21);
}

TEST_F(Cycle, ContainerContentIsReadInsideTheReceivedLength)
{
    struct Case { const char* bytes; int len; double value; } cases[] = {
        {"120000 03 aabbcc 000000", 11, 0xaa},                   // one PDU, then the end marker
        {"770000 05 0102030405 120000 03 aabbcc", 16, 0xaa},    // an unknown identifier is skipped by its length
        {"120000 03 aabb", 6, -1},                              // the PDU crosses the received length
        {"1200", 2, -1},                                        // so does the header
        {"770000 ff 120000 03 aabbcc", 11, -1},                 // a length field beyond the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        Rig g(true);
        tRBSSignal* s = g.sig(0, 8);
        tRBSPDU* in = g.pdu(RBS_PDU_Contained, 3, 0x12, {s});
        tRBSPDU* ctr = g.pdu(RBS_PDU_Container, 32, 0, {in});
        ctr->collection = 1;
        g.container(ctr, 4);
        tRBSFrame* f = g.frame(32, {ctr}, 0);
        g.d(s) = -1;
        std::string hex(c.bytes);
        hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
        const auto data = fromHex(hex);
        RBS_FrameReceive(&g.rbs, 0, 0, f, data.data(), c.len);
        EXPECT_EQ(g.d(s), c.value);
    }
}

TEST_F(Cycle, MultiplexedPDUDecodesItsSelectedParts)
{
    Rig g(true);
    tRBSSignal* sel = g.sig(0, 8);
    tRBSSignal* s1 = g.sig(0, 8);
    tRBSSignal* s2 = g.sig(0, 8);
    tRBSSignal* sAll = g.sig(0, 8);
    tRBSPDU* p1 = g.pdu(RBS_PDU_Signal, 1, 8, {s1});
    tRBSPDU* p2 = g.pdu(RBS_PDU_Signal, 1, 16, {s2});
    tRBSPDU* pAll = g.pdu(RBS_PDU_Signal, 1, 24, {sAll});
    p1->selValue = 1;
    p2->selValue = 2;
    tRBSPDU* mux = g.pdu(RBS_PDU_Mux, 4, 0, {p1, p2, pAll});
    tRBSSignal* selList[2] = {sel, nullptr};
    mux->selector = selList;
    mux->nSelector = 1;
    sel->parent = mux;
    tRBSFrame* f = g.frame(4, {mux}, 0);
    for (tRBSSignal* s : {s1, s2, sAll})
        g.d(s) = -1;
    const auto data = fromHex("02112233");
    RBS_FrameReceive(&g.rbs, 0, 0, f, data.data(), 4);
    EXPECT_EQ(g.d(sel), 2);
    EXPECT_EQ(g.d(s1), -1);
    EXPECT_EQ(g.d(s2), 0x22);
    EXPECT_EQ(g.d(sAll), 0x33);
}

/* ---------------- Mended limits and decided open points ---------------- */

namespace {
int sumCRC(unsigned char* d, int len, int, int*)
{
    int s = 0;
    for (int i = 0; i < len; i++)
        s += d[i];
    return s & 0xFF;
}
} // namespace

TEST_F(Cycle, CRCCopiesOfTheLongestPDUStayInTheirBuffers)
{
    // A description may give 255 bytes: the copies the CRC runs over hold all of them.
    Rig g(true);
    tRBSSignal* crc = g.sig(2032, 8);
    tRBSPDU* p = g.pdu(RBS_PDU_Signal, 255, 0, {crc});
    tRBSSignalFunc* sf = g.bind(3, {crc});
    sf->u1.func = sumCRC;
    unsigned char buf[RBS_PDU_DATA_SIZE] = {};
    for (int i = 0; i < 255; i++)
        buf[i] = static_cast<unsigned char>(i);
    int want = 0;
    for (int i = 0; i < 255; i++)
        want += i;
    crc->state = RBS_SS_Valid;
    RBS_BindingApply(0, &g.rbs, sf, nullptr, p, 2, buf);
    EXPECT_EQ(g.d(crc), want & 0xFF);
    RBS_Map_ApplyRx(&g.rbs, sf, nullptr, p, 0, 5, buf);
    EXPECT_EQ(crc->state, RBS_SS_Valid);
}

TEST_F(Cycle, ContainerWithoutPartnerGoesOutUnsecuredWithOneWarning)
{
    rbstest::LogCapture log;
    Rig g(true);
    tRBSPDU* in = g.pdu(RBS_PDU_Contained, 2, 0x12, {g.sig(0, 8)});
    tSecOCPDU rec{};
    in->secoc = &rec;
    tRBSPDU* c = g.pdu(RBS_PDU_Container, 16, 0, {in});
    c->name = const_cast<char*>("Ctr");
    c->collection = 1;
    g.container(c, 2);
    tSecOC cfg{};
    g.rbs.secoc = &cfg;
    unsigned char buf[RBS_PDU_DATA_SIZE] = {};
    for (int k = 0; k < 2; k++) {
        RBS_ContainerEntrySet(in, c, 32, 0, 0);
        c->fillLen = 6;
        c->sendFlag = 1;
        RBS_ContainerFlush(&g.rbs, nullptr, c, buf, 0);
        EXPECT_EQ(c->fillLen, 0);
    }
    EXPECT_EQ(rec.fvValue, 0u);   // nothing secured
    EXPECT_EQ(log.count(1, "Container PDU Ctr has no secured partner"), 1);
    c->name = nullptr;
}

namespace {
int refuse(tRBS*, void*, tRBSBinding*)
{
    return -1;
}
} // namespace

TEST_F(Cycle, RefusedFrameStaysPending)
{
    sentMsgs.clear();
    Rig g(false);
    tRBSSignal* s = g.sig(0, 8);
    tRBSFrame* f = g.frame(8, {s}, 0);
    g.rbs.CCs.can[0].send = captureSend;
    g.rbs.CCs.can[0].module = 7;
    g.rbs.nCCs = 1;
    g.rbs.TxHook.func = reinterpret_cast<tRBSFunc>(&refuse);
    g.d(s) = 5;
    CAN_If_UpdateFrame(0, &g.rbs, f, 0);
    EXPECT_LT(CAN_If_SendFrame(0, &g.rbs, f, &g.rbs.CCs.can[0]), 0);
    EXPECT_EQ(f->pending, 1);
    g.rbs.TxHook.func = nullptr;
    EXPECT_EQ(CAN_If_SendFrame(1, &g.rbs, f, &g.rbs.CCs.can[0]), 0);
    ASSERT_EQ(sentMsgs.size(), 1u);
    EXPECT_EQ(sentMsgs[0].data[0], 5);
}
