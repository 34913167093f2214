// The traffic follow models: the class frame on a traffic object's follow slot, the Generic
// speed and gap controller and the HDM against adas_oracle.py, their parameter errors, and the
// HDM's reaction time with its extensions on.
#include "traffic/TrfFollow.h"

#include "adasTestUtil.h"
#include "base/Log.h"
#include "base/Model.h"
#include "core/SimCore.h"
#include "params/Info.h"
#include "traffic/Traffic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using adastest::oracle;

class TrfFollowTest : public ::testing::Test {
protected:
    tInfo* inf = nullptr;
    tTrfFollowSlot slot{};
    tTrafficObj obj{};
    std::optional<adastest::LogLines> log;

    void SetUp() override
    {
        Log_Reset();
        log.emplace();
        Model_Init();
        ASSERT_EQ(TrfFollow_Register(), 0);
        inf = InfoCreate();
        obj.ObjId = 16000000;
        slot.DesrSpd = 20;
        slot.AccCapa = 10;
        slot.DecUrgent = -3;
        slot.TLId = -1;
    }
    void TearDown() override
    {
        TrfFollow_Delete(&slot);
        InfoDestroy(inf);
        Model_Cleanup();
        log.reset();
        Log_Reset();
    }
    void set(const std::string& key, const std::string& value) { InfoSetString(inf, key.c_str(), value.c_str()); }
    void generic()
    {
        const std::pair<const char*, const char*> keys[] = {
            {"DistPreview", "150"}, {"DecComf", "3"}, {"DecMax", "-8"}, {"AccMax", "2"}, {"PCtrlSpd", "0.5"},
            {"DistStand", "2"}, {"TimeGap", "1.5"}, {"RelSpdRef", "2"}, {"TAdaptDist", "4"},
            {"TAdaptRelSpd_low", "2"}, {"TAdaptRelSpd_high", "1"}};
        for (const auto& [k, v] : keys)
            set(std::string("Traffic.0.Long.Gen.") + k, v);
    }
    void hdmShared()
    {
        set("Traffic.0.Long.Kind", "HDM");
        set("Traffic.AutoDrv.Long.HDM.DecMax", "9");
        set("Traffic.AutoDrv.Long.HDM.TolMergeVhcl", "0");
        set("Traffic.AutoDrv.Long.HDM.TPersistAcc", "2");
        set("Traffic.AutoDrv.Long.HDM.TPersistDist", "5");
        set("Traffic.AutoDrv.Long.HDM.TAdaptTimeGap", "10");
        set("Traffic.0.Long.HDM.ActivateHDM", "0");
    }
    /* One Calc as the traffic object's driver makes it. */
    double calc(double v, double vTrg, double accLimit = 11)
    {
        obj.LongVel = v;
        slot.DesrSpd = vTrg;
        return TrfFollow_Calc(&obj, &slot, 0.01, accLimit);
    }
    void lead(double gap, double v, double a = 0, int id = 16000001)
    {
        slot.nTargets = 1;
        slot.Targets[0] = {id, v, a, gap};
    }
};

TEST_F(TrfFollowTest, GenericCasesAgreeWithTheOracle)
{
    generic();
    ASSERT_EQ(TrfFollow_New(inf, 0, &slot, "Traffic.0.", 0.01), 0) << log->all();
    EXPECT_EQ(slot.AccMax, 2);
    EXPECT_EQ(slot.DecMax, -8);
    EXPECT_EQ(slot.DecComf, -3);   /* stored negative */
    EXPECT_EQ(slot.DistPreview, 150);
    EXPECT_EQ(slot.TimeReact, 0);

    struct Case {
        const char* name;
        double v, vTrg, gap, vLead, tl, lim1v, lim1ds;
    } cases[] = {
        {"gen_below", 10, 20, -1, 0, 0, -1, 0},      /* 10 m/s below: AccMax */
        {"gen_above", 12, 10, -1, 0, 0, -1, 0},      /* 2 m/s above: -1 (DecComf 3) */
        {"gen_stopline", 10, 10, -1, 0, 20, -1, 0},  /* stop line 20 m ahead: -v^2/2d */
        {"gen_gap_far", 20, 25, 30, 18, 0, -1, 0},
        {"gen_gap02", 5, 5, 0.2, 5, 0, -1, 0},
        {"gen_gap02_nopenalty", 5, 5, 0.6, 5, 0, -1, 0},
        {"gen_limit_ahead", 25, 30, -1, 0, 0, 10, 60},   /* braking distance beyond the limit's */
        {"gen_limit_far", 25, 30, -1, 0, 0, 10, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slot.nTargets = 0;
        if (c.gap >= 0)
            lead(c.gap, c.vLead);
        slot.dDist2TL = c.tl;
        slot.nSpeedLim = c.lim1v >= 0 ? 2 : 0;
        slot.SpeedLim[0] = {30, 0};
        slot.SpeedLim[1] = {c.lim1v, c.lim1ds};
        EXPECT_NEAR(calc(c.v, c.vTrg), oracle(c.name), 1e-9);
    }
    /* the gap control is linear in the gap: below 0.5 m it takes (0.5 - 0.2) * 3 = 0.9 more */
    slot.nSpeedLim = 0;
    slot.dDist2TL = 0;
    lead(0.6, 5);
    const double at06 = calc(5, 5);
    lead(0.2, 5);
    EXPECT_NEAR(calc(5, 5), at06 - 0.4 / 4 / 1 - 0.9, 1e-12);
    /* the cap */
    slot.nTargets = 0;
    EXPECT_EQ(calc(10, 20, 0.5), 0.5);
    EXPECT_NEAR(TrfFollow_GetDesiredDist(&obj, &slot, 1.2, 20, 15), oracle("gen_desdist"), 1e-9);
    EXPECT_EQ(TrfFollow_Update(&obj, &slot), 0);
}

TEST_F(TrfFollowTest, RefusalsNameTheirReason)
{
    struct Case {
        const char* key;
        const char* value;
        const char* message;
    } cases[] = {
        {"Traffic.0.Long.FName", "MyFollow", "Traffic.0.Long: Model in external file not supported"},
        {"Traffic.0.Long.Gen.TAdaptDist", "0",
         "Traffic follow 'Generic' object 0: parameter 'TAdaptDist' must be positive and non zero"},
        {"Traffic.0.Long.Gen.TAdaptRelSpd_high", "-1",
         "Traffic follow 'Generic' object 0: parameter 'TAdaptRelSpd_high' must be positive and non zero"},
        {"Traffic.0.Long.Kind", "Magic", "Traffic.0.Long: Unknown kind 'Magic', version 0"},
        {"Traffic.0.Long.Gen.TimeGap", "", "No entry 'Traffic.0.Long.Gen.TimeGap'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        InfoDestroy(inf);
        inf = InfoCreate();
        generic();
        set(c.key, c.value);
        log->clear();
        EXPECT_EQ(TrfFollow_New(inf, 0, &slot, "Traffic.0.", 0.01), -1);
        EXPECT_TRUE(log->has(c.message)) << log->all();
        EXPECT_EQ(slot.Inst, nullptr);
        /* without a model: no limit from it, no desired distance */
        EXPECT_EQ(calc(10, 20), 11);
        EXPECT_EQ(TrfFollow_GetDesiredDist(&obj, &slot, 1, 10, 10), -1);
    }
}

/* A kind whose Calc fails: the frame gives 11 m/s^2 and -1 m. */
void* failNew(tInfo*, tTrfFollowNew*, int, const char*, const char*)
{
    static int inst;
    return &inst;
}
int failCalc(void*, tTrfFollowIF*)
{
    return -1;
}
void failDelete(void*) {}

TEST_F(TrfFollowTest, AFailingKindGivesNoLimit)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &failNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &failCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &failDelete);
    ASSERT_EQ(Model_RegisterStd(ModelClass_TrfFollow, "Broken", &d), 0);
    set("Traffic.0.Long.Kind", "Broken");
    ASSERT_EQ(TrfFollow_New(inf, 0, &slot, "Traffic.0.", 0.01), 0);
    EXPECT_EQ(calc(10, 20), 11);
    EXPECT_EQ(TrfFollow_GetDesiredDist(&obj, &slot, 1, 10, 10), -1);
    EXPECT_EQ(TrfFollow_Update(&obj, &slot), -1);
    TrfFollow_Delete(&slot);
    EXPECT_EQ(slot.Inst, nullptr);
    EXPECT_EQ(calc(10, 20), 11);
}

/* A kind that keeps the record it is handed. */
tTrfFollowIF seen;
int seeCalc(void*, tTrfFollowIF* IF)
{
    seen = *IF;
    return 0;
}

/* The record a kind gets holds the slot's limits and targets up to their counts and zeros past
 * them, whatever the slot holds there, and its outputs start at 0. */
TEST_F(TrfFollowTest, AKindGetsZerosPastTheCounts)
{
    tModelClassDescr d{};
    Model_SetSlot(&d, MODEL_SLOT_NEW, &failNew);
    Model_SetSlot(&d, MODEL_SLOT_CALC, &seeCalc);
    Model_SetSlot(&d, MODEL_SLOT_DELETE, &failDelete);
    ASSERT_EQ(Model_RegisterStd(ModelClass_TrfFollow, "Seeing", &d), 0);
    set("Traffic.0.Long.Kind", "Seeing");
    ASSERT_EQ(TrfFollow_New(inf, 0, &slot, "Traffic.0.", 0.01), 0);
    slot.nSpeedLim = 1;
    slot.SpeedLim[0] = {25, 0};
    slot.SpeedLim[1] = slot.SpeedLim[2] = {99, 99};
    lead(30, 12, 0.5);
    slot.Targets[1] = {16000002, 99, 99, 99};
    slot.TLId = 7;
    slot.dDist2TL = 40;
    obj.LongAcc = 0.25;
    calc(10, 20, 3);
    EXPECT_EQ(seen.Mode, TrfFollow_ModeAcc);
    EXPECT_EQ(seen.Id, 16000000);
    EXPECT_EQ(seen.TGapFac, 1);
    EXPECT_EQ(seen.v, 10);
    EXPECT_EQ(seen.vTrg, 20);
    EXPECT_EQ(seen.a, 0.25);
    EXPECT_EQ(seen.AccLimit, 3);
    EXPECT_EQ(seen.AccCapa, 10);
    EXPECT_EQ(seen.DecUrgent, -3);
    EXPECT_EQ(seen.nLimits, 1);
    EXPECT_EQ(seen.Limit[0].v, 25);
    for (int k = 1; k < 3; k++)
        EXPECT_TRUE(seen.Limit[k].v == 0 && seen.Limit[k].ds == 0) << k;
    EXPECT_EQ(seen.nAhead, 1);
    EXPECT_TRUE(seen.Ahead[0].Value == 16000001 && seen.Ahead[0].v == 12 && seen.Ahead[0].a == 0.5 &&
                seen.Ahead[0].ds == 30);
    EXPECT_TRUE(seen.Ahead[1].Value == 0 && seen.Ahead[1].v == 0 && seen.Ahead[1].a == 0 && seen.Ahead[1].ds == 0);
    EXPECT_EQ(seen.TrfLightId, 7);
    EXPECT_EQ(seen.TrfLightDist, 40);
    EXPECT_TRUE(seen.Acc == 0 && seen.DesiredDist == 0);
    /* the desired distance's record: its own lead and the slot's capability and urgency bound,
     * but none of the slot's limits, objects or light */
    slot.nTargets = 2;
    EXPECT_EQ(TrfFollow_GetDesiredDist(&obj, &slot, 1.5, 8, 6), -1);   /* the kind leaves it at -1 */
    EXPECT_EQ(seen.Mode, TrfFollow_ModeDesiredDist);
    EXPECT_TRUE(seen.TGapFac == 1.5 && seen.v == 8 && seen.nAhead == 1 && seen.Ahead[0].v == 6);
    EXPECT_TRUE(seen.Ahead[0].Value == 0 && seen.Ahead[0].a == 0 && seen.Ahead[0].ds == 0);
    EXPECT_TRUE(seen.Ahead[1].Value == 0 && seen.Ahead[1].v == 0 && seen.Ahead[1].a == 0 && seen.Ahead[1].ds == 0);
    EXPECT_TRUE(seen.Id == 16000000 && seen.AccCapa == 10 && seen.DecUrgent == -3);
    EXPECT_EQ(seen.nLimits, 0);
    for (int k = 0; k < 3; k++)
        EXPECT_TRUE(seen.Limit[k].v == 0 && seen.Limit[k].ds == 0) << k;
    EXPECT_TRUE(seen.TrfLightId < 0 && seen.TrfLightDist <= 0);
}

TEST_F(TrfFollowTest, HDMInTheMiddleOfEveryRangeAgreesWithTheOracle)
{
    hdmShared();
    set("Traffic.0.Long.HDM.ActivateHDM", "1");
    ASSERT_EQ(TrfFollow_New(inf, 0, &slot, "Traffic.0.", 0.01), 0) << log->all();
    EXPECT_NEAR(slot.TimeReact, 0.8, 1e-12);   /* T_react 0.8 s less dt, reported plus dt */
    EXPECT_NEAR(slot.AccMax, 2.0, 1e-12);      /* a_max */
    EXPECT_NEAR(slot.DecComf, -1.5, 1e-12);    /* b */
    EXPECT_EQ(slot.DecMax, -9);
    EXPECT_NEAR(slot.DistPreview, 250, 1e-9);
    /* s0 2 m and T 0.9 s from the desired distance to a leader of the own speed */
    EXPECT_NEAR(TrfFollow_GetDesiredDist(&obj, &slot, 1, 0, 0), 2.0, 1e-12);
    EXPECT_NEAR(TrfFollow_GetDesiredDist(&obj, &slot, 1, 10, 10), 11.0, 1e-12);
    EXPECT_NEAR(TrfFollow_GetDesiredDist(&obj, &slot, 1, 20, 15), oracle("hdm_desdist"), 1e-9);
    /* mode 1 leaves the extensions out: free road at 10 of 20 m/s */
    tTrfFollowIF IF{};
    IF.Mode = TrfFollow_ModeAccBasic;
    IF.v = 10;
    IF.vTrg = 20;
    IF.AccCapa = 10;
    IF.AccLimit = 11;
    IF.TrfLightDist = 0;
    auto kindCalc = Model_SlotFunc<int(void*, tTrfFollowIF*)>(&slot.Descr, MODEL_SLOT_CALC);
    ASSERT_NE(kindCalc, nullptr);
    ASSERT_EQ(kindCalc(slot.Inst, &IF), 0);
    EXPECT_NEAR(IF.Acc, oracle("hdm_free"), 1e-12);
    TrfFollow_Delete(&slot);

    /* without extensions (ActivateHDM 0); TolMergeVhcl 0 unless a case sets it */
    struct Case {
        const char* name;
        const char* tol;
        double v, vTrg, gap, vLead, aLead, tl, limv, limds;
    } cases[] = {
        {"hdm_free", "0", 10, 20, -1, 0, 0, 0, -1, 0},            /* delta 4: 2 (1 - 1/16) */
        {"hdm_leader", "0", 20, 30, 40, 15, 0, 0, -1, 0},
        {"hdm_leader_blend", "0.8", 20, 30, 25, 15, -1, 0, -1, 0},
        {"hdm_stopline", "0", 12, 20, -1, 0, 0, 30, -1, 0},
        {"hdm_above", "0", 25, 20, -1, 0, 0, 0, -1, 0},
        {"hdm_limit_ahead", "0", 25, 30, -1, 0, 0, 0, 10, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set("Traffic.0.Long.HDM.ActivateHDM", "0");
        set("Traffic.AutoDrv.Long.HDM.TolMergeVhcl", c.tol);
        ASSERT_EQ(TrfFollow_New(inf, 0, &slot, "Traffic.0.", 0.01), 0) << log->all();
        EXPECT_EQ(slot.TimeReact, 0);
        slot.nTargets = 0;
        if (c.gap >= 0)
            lead(c.gap, c.vLead, c.aLead);
        slot.dDist2TL = c.tl;
        slot.nSpeedLim = c.limv >= 0 ? 2 : 0;
        slot.SpeedLim[0] = {30 / 1.1, 0};   /* the current limit times the compliance 1.1 */
        slot.SpeedLim[1] = {c.limv / 1.1, c.limds};
        EXPECT_NEAR(calc(c.v, c.vTrg), oracle(c.name), 1e-6);
        TrfFollow_Delete(&slot);
    }
}

TEST_F(TrfFollowTest, HDMParameterErrors)
{
    struct Case {
        const char* key;
        const char* value;
        const char* message;
    } cases[] = {
        {"Traffic.AutoDrv.Long.HDM.AccMax", "1 2 3", "Traffic follow 'HDM' object 0: Wrong number of values for maximum acceleration"},
        {"Traffic.AutoDrv.Long.HDM.DecComf", "2 1", "Traffic follow 'HDM' object 0: Minimum value for comfort deceleration must be lower"},
        {"Traffic.AutoDrv.Long.HDM.SDAcc", "-0.1 0.1", "Traffic follow 'HDM' object 0: Values for standard deviation of acceleration must be positive"},
        {"Traffic.0.Long.HDM.Param", "0.5 0.5 0.5", "Traffic follow 'HDM' object 0: Wrong number of values for object parameters"},
        {"Traffic.AutoDrv.Long.HDM.TPersistAcc", "", "No entry 'Traffic.AutoDrv.Long.HDM.TPersistAcc'"},
        {"Traffic.0.Long.Kind", "HDM 2", "Traffic.0.Long: Unknown kind 'HDM', version 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        InfoDestroy(inf);
        inf = InfoCreate();
        hdmShared();
        set(c.key, c.value);
        log->clear();
        EXPECT_EQ(TrfFollow_New(inf, 0, &slot, "Traffic.0.", 0.01), -1);
        EXPECT_TRUE(log->has(c.message)) << log->all();
    }
    /* a failing New forgets the shared ranges: the next object reads them again, here fine */
    InfoDestroy(inf);
    inf = InfoCreate();
    hdmShared();
    EXPECT_EQ(TrfFollow_New(inf, 0, &slot, "Traffic.0.", 0.01), 0) << log->all();
}

TEST_F(TrfFollowTest, HDMRefusesAReactionBufferAbove402Samples)
{
    hdmShared();
    set("Traffic.AutoDrv.Long.HDM.TimeReact", "1 5");
    set("Traffic.0.Long.HDM.Param", "0.5 0.5 0.5 0.5 0.5 0 0.5");
    set("Traffic.0.Long.HDM.ActivateHDM", "1");
    EXPECT_EQ(TrfFollow_New(inf, 0, &slot, "Traffic.0.", 0.01), -1);
    EXPECT_TRUE(log->has("Traffic follow 'HDM' object 0: size of maximum reaction buffer reached")) << log->all();
    /* 4 s fits at a step of 0.01 s: 400 + 2 samples */
    set("Traffic.AutoDrv.Long.HDM.TimeReact", "1 4.01");
    EXPECT_EQ(TrfFollow_New(inf, 0, &slot, "Traffic.0.", 0.01), 0) << log->all();
}

/* With the extensions and every deviation 0 the model is deterministic: a leader that brakes is
 * seen one reaction time later, while the model without extensions reacts at once. */
TEST_F(TrfFollowTest, HDMExtensionsActOnWhatWasSeenOneReactionTimeAgo)
{
    hdmShared();
    for (const char* k : {"SDAcc", "SDrelAppRate", "SDrelDist"})
        set(std::string("Traffic.AutoDrv.Long.HDM.") + k, "0 0.1");
    set("Traffic.0.Long.HDM.Param", "1 0.5 1 0.5 0.5 0.5 0.5");   /* p0, p2 1: no deviations */
    set("Traffic.0.Long.HDM.ActivateHDM", "1");
    const double dt = 0.01;
    ASSERT_EQ(TrfFollow_New(inf, 0, &slot, "Traffic.0.", dt), 0) << log->all();
    const double tReact = slot.TimeReact - dt;
    ASSERT_NEAR(tReact, 0.8 - dt, 1e-12);
    ASSERT_EQ(TrfFollow_Update(&obj, &slot), 0);

    /* 3 s behind a leader 60 m ahead at the own speed, then it has braked to 10 m/s */
    double steady = 0;
    int k = 0;
    for (; k * dt < 3; k++) {
        lead(60, 20);
        steady = calc(20, 20);
    }
    EXPECT_TRUE(std::isfinite(steady));
    double before = 0, after = 0;
    for (int j = 0; j * dt < 2; j++, k++) {
        lead(60, 10);
        const double a = calc(20, 20);
        if (j * dt < tReact - 2 * dt)
            before = std::max(before, std::fabs(a - steady));
        if (j * dt > tReact + 3 * dt && j * dt < tReact + 5 * dt)
            after = a;
    }
    EXPECT_LT(before, 1e-9) << "reacted before the reaction time";
    EXPECT_LT(after, steady - 0.5) << "did not react after the reaction time";
}

} // namespace
