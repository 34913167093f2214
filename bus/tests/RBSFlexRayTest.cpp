/* FlexRay descriptions: controller keys, CHI files, the line and the structured layouts. */
#include "bus/can/RBSCanIf.h"
#include "bus/testing/RBSTestSim.h"
#include "bus/tests/rbsTestUtil.h"

#include <gtest/gtest.h>

using namespace rbstest;

struct FlexRay : ::testing::Test {
    static inline int loads = 0, applies = 0;
    LogCapture    log;
    TempProject   proj;
    tInfo*        desc = nullptr;
    tRBS*         rbs = nullptr;
    tRBSCardCfg   cfg[4]{};
    void SetUp() override
    {
        loads = applies = 0;
        static const tFRIfCardOps ops{
            [](int, int) { return ++applies, 0; },
            [](int, int) { return ++loads, 0; },
            [](tInfo*, const char*, tRBSCardCfg*) { return strdup("generated"); },
            nullptr,
            nullptr,
        };
        FR_If_SetCardOps(&ops);
        for (int i = 0; i < 4; i++) {
            cfg[i].ccNr = static_cast<uint8_t>(i);
            cfg[i].cardNr = 1;
            cfg[i].flags = 1;
            cfg[i].cycleLen = 0.005;
            cfg[i].nStaticSlots = 10;
        }
    }
    void TearDown() override
    {
        FR_If_SetCardOps(nullptr);
        if (rbs)
            for (tRBSCC& cc : rbs->CCs.fr) {
                free(cc.chiFName);
                free(cc.chiText);
                free(cc.prefix);
            }
        freeSim(rbs);
        InfoDestroy(desc);
    }
    void load(const std::string& text, int nCfg)
    {
        desc = infoFromText(text);
        rbs = newSim(RBS_BUS_FlexRay, 0, desc);
        for (int i = 0; i < nCfg; i++)
            rbs->CCs.fr[i].cfg = &cfg[i];
    }
};

TEST_F(FlexRay, SlotsMatchControllerKeysByPrefix)
{
    char a[] = "B", z[] = "Z";
    load("CC.0.Config.Prefix = A\nCC.1.Config.Prefix = B\nCC.1.SelfSyncStartupId = 7\n"
         "CC.0.Config.SelfSyncStartupId = 3\nCC.0.Config.Prefix = A\n",
         2);
    cfg[0].prefix = a;
    cfg[1].prefix = z;
    ASSERT_EQ(FR_If_ReadDesc(desc, rbs), 0);
    EXPECT_EQ(rbs->nCCs, 2);
    EXPECT_EQ(rbs->CCs.fr[0].nr, 1);   /* prefix B is controller key 1 */
    EXPECT_EQ(rbs->CCs.fr[1].nr, 1);   /* Z matches none: its own index */
    EXPECT_EQ(cfg[0].syncStartupId, 7);
    EXPECT_STREQ(rbs->CCs.fr[0].prefix, "B");
    EXPECT_STREQ(rbs->CCs.fr[0].chiText, "generated");
    EXPECT_EQ(applies, 2);
    EXPECT_EQ(loads, 0);
}

TEST_F(FlexRay, ChiFileReadTwiceUnchangedIsNotToldAgain)
{
    proj.write("Data/Config/cc0.chi", "CHI one");
    load("CC.0.Config.CHI_FileName = cc0.chi\nCC.0.Config.SelfSyncStartupId = 4\n", 1);
    ASSERT_EQ(RBS_ReadCCConfig(desc, "CC.0", 0, rbs), 0);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(applies, 0);
    EXPECT_STREQ(rbs->CCs.fr[0].chiText, "CHI one");
    EXPECT_NE(strstr(rbs->CCs.fr[0].chiFName, "Data/Config/cc0.chi"), nullptr);
    EXPECT_EQ(cfg[0].syncStartupId, 4);
    ASSERT_EQ(RBS_ReadCCConfig(desc, "CC.0", 0, rbs), 0);
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(applies, 0);
    proj.write("Data/Config/cc0.chi", "CHI two");
    ASSERT_EQ(RBS_ReadCCConfig(desc, "CC.0", 0, rbs), 0);
    EXPECT_EQ(loads, 2);
    EXPECT_EQ(applies, 1);
    EXPECT_STREQ(rbs->CCs.fr[0].chiText, "CHI two");
}

TEST_F(FlexRay, MissingChiOrConfigurationStopsTheControllers)
{
    load("CC.0.Config.CHI_FileName = none.chi\n", 2);
    EXPECT_EQ(RBS_ReadCCConfig(desc, "CC.0", 2, rbs), -1);
    EXPECT_EQ(FR_If_ReadDesc(desc, rbs), 0);
    EXPECT_EQ(rbs->nCCs, 0);
    EXPECT_EQ(log.count(2, "RBS 0: CHI file 'none.chi' for CC 0 on FlexCard 1 not found"), 1);
    FR_If_SetCardOps(nullptr);
    EXPECT_EQ(RBS_ReadCCConfig(desc, "CC.1", 1, rbs), -4);
}

TEST_F(FlexRay, LineLayoutPerController)
{
    load("CC.0.TxFrame.0 = S0 3 A 0 4 4 8 1 E\nCC.1.TxFrame.0 = S1 4 A 0 0 4 8 1 E\nCC.1.RxFrame.0 = R 5 A 0 0 4 8 2 X\n"
         "PDUMode = 0\nConfig.Container = MSB\n",
         2);
    ASSERT_EQ(FR_If_ReadDesc(desc, rbs), 0);
    ASSERT_EQ(rbs->nTxFrames, 2);
    EXPECT_EQ(rbs->TxFrames[0]->cycleTime, 20000);
    EXPECT_EQ(rbs->TxFrames[1]->cycleTime, 5000);
    EXPECT_EQ(rbs->TxFrames[1]->TxBufs[0]->cfg, &cfg[1]);
    ASSERT_EQ(rbs->nRxFrames, 1);
    EXPECT_EQ(rbs->RxFrames[0]->RxBufs[0]->bufIdx, 4);
    EXPECT_EQ(rbs->containerMSB, 1u);
}

TEST_F(FlexRay, StructuredFramesAndSignals)
{
    load("CC.0.TxFrame.0.Name = Stat\nCC.0.TxFrame.0.Id = 3\nCC.0.TxFrame.0.Length = 4\nCC.0.TxFrame.0.BufIdx = 5\n"
         "CC.0.TxFrame.0.CycleRepetition = 4\nCC.0.TxFrame.0.BaseCycle = 1\nCC.0.TxFrame.0.TxCycleTime = 999\n"
         "CC.0.TxFrame.0.Multiplexer.0.Name = Sel\nCC.0.TxFrame.0.Multiplexer.0.Size = 4\n"
         "CC.0.TxFrame.0.Signal.0.Name = V\nCC.0.TxFrame.0.Signal.0.Unit = (null)\nCC.0.TxFrame.0.Signal.0.Type = UINT16\n"
         "CC.0.TxFrame.0.Signal.0.EncType = LINEAR\nCC.0.TxFrame.0.Signal.0.Start = 8\nCC.0.TxFrame.0.Signal.0.Size = 16\n"
         "CC.0.TxFrame.0.Signal.0.ByteOrder = MSB\nCC.0.TxFrame.0.Signal.0.Multiplexed = Sel 2\n"
         "CC.0.TxFrame.0.Signal.0.Coding.0.Vn0 = 4\nCC.0.TxFrame.0.Signal.0.Coding.0.Vn1 = 3\n"
         "CC.0.TxFrame.0.Signal.0.Coding.0.Vd0 = 2\nCC.0.TxFrame.0.Signal.0.Coding.1.Max = 9\n"
         "CC.0.TxFrame.0.Signal.1.Name = T\nCC.0.TxFrame.0.Signal.1.EncType = TEXTTABLE\n"
         "CC.0.TxFrame.0.Signal.1.Coding.0.Text = On\n"
         "CC.0.TxFrame.1.Name = Dyn\nCC.0.TxFrame.1.Id = 20\nCC.0.TxFrame.1.TxMode = OnEvent\n"
         "CC.0.TxFrame.1.TxCycleTime = 7\n"
         "CC.0.TxFrame.2.Name = DynCyc\nCC.0.TxFrame.2.Id = 21\nCC.0.TxFrame.2.TxMode = Cyclic\n",
         1);
    ASSERT_EQ(FR_If_ReadCCs(desc, rbs), 0);
    EXPECT_EQ(rbs->RxFrames, nullptr);
    EXPECT_EQ(rbs->nRxFrames, 0);
    ASSERT_EQ(rbs->nTxFrames, 3);
    const tRBSFrame* s = rbs->TxFrames[0];
    EXPECT_EQ(s->cyclic, 1);
    EXPECT_EQ(s->cycleTime, 20);   /* milliseconds, whatever TxCycleTime says */
    EXPECT_EQ(s->txTime, 999);
    EXPECT_EQ(s->txTimeMin, 20);
    EXPECT_EQ(s->txTimeMax, 999);
    EXPECT_EQ(s->length, 8);
    EXPECT_EQ(s->idWord, 3u | (4u << 12) | (1u << 19));
    EXPECT_EQ(s->TxBufs[0]->bufIdx, 7);
    ASSERT_EQ(s->nItems, 3);
    const auto* sel = static_cast<const tRBSSignal*>(s->items[0]);
    EXPECT_EQ(sel->role, RBS_SIG_Selector);
    EXPECT_EQ(sel->dataType, RBS_DT_BYTEFIELD);
    const auto* v = static_cast<const tRBSSignal*>(s->items[1]);
    EXPECT_STREQ(v->unit, "");
    EXPECT_EQ(v->byteOrder, 1);
    EXPECT_EQ(v->muxValue, 2);
    ASSERT_EQ(v->nCoding, 2);
    EXPECT_DOUBLE_EQ(v->coding[0].factor, 1.5);
    EXPECT_DOUBLE_EQ(v->coding[0].offset, 2);
    EXPECT_DOUBLE_EQ(v->coding[1].rawMax, 9);
    const auto* t = static_cast<const tRBSSignal*>(s->items[2]);
    ASSERT_EQ(t->nCoding, 1);
    EXPECT_STREQ(t->coding[0].text, "On");
    const tRBSFrame* d = rbs->TxFrames[1];
    EXPECT_EQ(d->cyclic, 0);
    EXPECT_EQ(d->cycleTime, 7);
    EXPECT_EQ(d->segFlags & 1, 1);
    EXPECT_EQ(rbs->TxFrames[2]->cycleTime, 5);
}

TEST_F(FlexRay, RoutingTableLines)
{
    load("x = 1\n", 3);
    rbs->nCCs = 3;
    tInfo* par = infoFromText("GwRoute:\n\t5.1.4 0 2\n\t6.0.0.A 1\n\t7.0.0 0 9 x\n\t8.0 0\n\t9.0.0 5\n\t10.0.0 1,2\n\t11\n");
    ASSERT_EQ(FR_If_ReadRoutes(par, "GwRoute", rbs), 0);
    ASSERT_EQ(rbs->nFrRoutes, 2);
    const tRBSFrRoute& r0 = rbs->frRoutes[0];
    EXPECT_EQ(r0.source, &cfg[0]);
    EXPECT_EQ(r0.frame, 5u | (4u << 12) | (1u << 19));
    ASSERT_EQ(r0.nDest, 1);
    EXPECT_EQ(r0.dest[0].cfg, &cfg[2]);
    /* No destination words: every other controller. */
    const tRBSFrRoute& r1 = rbs->frRoutes[1];
    EXPECT_EQ(r1.source, &cfg[1]);
    ASSERT_EQ(r1.nDest, 2);
    EXPECT_EQ(r1.dest[0].cfg, &cfg[0]);
    EXPECT_EQ(r1.dest[1].cfg, &cfg[2]);
    EXPECT_EQ(log.count(1, "RBS 0: Invalid Destination CC 9 in routing table GwRoute:"), 1);
    EXPECT_EQ(log.count(1, "RBS 0: Invalid Destination CC definition 0 in routing table GwRoute:"), 1);
    EXPECT_EQ(log.count(1, "RBS 0: Invalid Frame definition 8.0 in routing table GwRoute:"), 1);
    EXPECT_EQ(log.count(1, "RBS 0: Invalid Source CC 5 in routing table GwRoute:"), 1);
    EXPECT_EQ(log.count(1, "RBS 0: Invalid Source CC 1,2 in routing table GwRoute:"), 1);   /* no card knows it */
    EXPECT_EQ(log.count(1, "RBS 0: Invalid Route definition in routing table GwRoute:"), 1);
    EXPECT_EQ(FR_If_ReadRoutes(par, "None", rbs), -1);
    InfoDestroy(par);
}

TEST_F(FlexRay, PDUsOfOldDescriptionsBelowTheFirstController)
{
    const int saved = BusInfoVersion;
    load("PDUMode = 1\nCC.0.TxFrame.0 = F 3 A 0 0 4 8 1 E\nCC.0.TxFrame.0.PDUs:\n\tP 0 LSB\n"
         "CC.0.PDU.P = 4\nPDU.P = 6\n",
         1);
    struct { int version, length; } rows[] = {{2, 4}, {3, 6}};
    for (auto& r : rows) {
        BusInfoVersion = r.version;
        ASSERT_EQ(FR_If_ReadDesc(desc, rbs), 0);
        ASSERT_EQ(rbs->nTxFrames, 1) << r.version;
        EXPECT_EQ(static_cast<const tRBSPDU*>(rbs->TxFrames[0]->items[0])->length, r.length) << r.version;
        RBSTest_FreeSimContents(rbs);
    }
    BusInfoVersion = saved;
}
