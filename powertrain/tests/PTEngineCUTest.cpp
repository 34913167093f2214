/* The engine control unit "Basic": target modes, limits, the fuel cut-off, the engine start and
 * stall, the idle-speed controller's default and the unset-targets warning. */
#include "powertrain/tests/ptTestKinds.h"

#include "numerics/LinMap.h"
#include "powertrain/components/PTEngineKinds.h"
#include "quantities/DDict.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr double Rpm = 0.104719755;

class PTEngineCUBasic : public PTFixture {
protected:
    void SetUp() override
    {
        PTFixture::SetUp();
        PTEngineCU_Basic_Register();
        DDict_Init();
        tPTEngineCfgIF& e = powerTrain.Engine.CfgIF;
        e.rotv_idle = 800 * Rpm;
        e.rotv_off = 500 * Rpm;
        e.rotv_max = 6000 * Rpm;
        const float x[2] = {0.0f, 1000.0f}, full[2] = {200.0f, 200.0f}, drag[2] = {-20.0f, -20.0f};
        e.TrqFull = full_ = LinMap_NewFlt(x, full, 2, 0);
        e.TrqDrag = drag_ = LinMap_NewFlt(x, drag, 2, 0);
    }
    void TearDown() override
    {
        PTEngineCU_Delete();
        LinMap_Delete(full_);
        LinMap_Delete(drag_);
        DDict_Cleanup();
        PTFixture::TearDown();
    }
    /* The unit made from p with the ignition on and no targets set. */
    void make(PTParams& p)
    {
        p.set("PowerTrain.ECU.Kind", "Basic");
        ASSERT_EQ(PTEngineCU_New(p.inf), 0);
        C().Ignition = 1;
        C().EngineOut.set_ISC = 0;
        C().EngineOut.FuelCutOff = 0;
        C().EngineOut.Load = PT_NOTSET;
        C().EngineOut.Trq_trg = PT_NOTSET;
        C().EngineOut.rotv_trg = PT_NOTSET;
    }
    static tPTControlIF& C() { return PowerTrain.ControlIF; }
    static tPTEngineCUIF& IF() { return PowerTrain.EngineCUIF; }
    /* One step at engine speed n (rad/s) and engine torque trq. */
    void step(double n, double trq = 0.0, double dt = 0.001)
    {
        PowerTrain.EngineIF.rotv = n;
        PowerTrain.EngineIF.Trq = trq;
        PTEngineCU_Calc(dt);
    }
    LinMap* full_ = nullptr;
    LinMap* drag_ = nullptr;
};

TEST_F(PTEngineCUBasic, SpeedTargetHeldBetweenIdleAndMaximum)
{
    PTParams p;
    make(p);
    struct Case {
        double trg, n, expect;   /* load after one step from rest of the controller */
    } const cases[] = {
        /* below idle: the error is to idle (83.78 rad/s) */
        {10.0, 100.0, 0.1 * (800 * Rpm - 100.0) + std::clamp(50.0 * (800 * Rpm - 100.0) * 0.001, 0.0, 1.0)},
        /* above the maximum: to 6000 rpm */
        {1000.0, 600.0, 0.1 * (6000 * Rpm - 600.0) + 50.0 * (6000 * Rpm - 600.0) * 0.001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.trg);
        PTEngineCU_Delete();
        make(p);
        C().EngineOut.rotv_trg = c.trg;
        step(c.n);
        const double want = std::clamp(c.expect, 0.0, 1.0);
        EXPECT_NEAR(IF().Load, want, 1e-9);
    }
    /* the raised target at idle: the speed error is zero, nothing to add */
    PTEngineCU_Delete();
    make(p);
    C().EngineOut.rotv_trg = 10.0;
    step(800 * Rpm + 1e-9);
    EXPECT_NEAR(IF().Load, 0.0, 1e-6);
    C().EngineOut.rotv_trg = 1000.0;
    step(6000 * Rpm);
    EXPECT_NEAR(IF().Load, 0.0, 1e-6);
}

TEST_F(PTEngineCUBasic, LoadDemandAndLoadLimitAtPTC)
{
    PTParams p;
    make(p);
    C().EngineOut.Load = 0.5;
    step(200.0);
    EXPECT_DOUBLE_EQ(IF().Load, 0.5);
    tDDictEntry* e = DDictFind("PT.ECU.Load_lim_max");
    ASSERT_NE(e, nullptr);
    ASSERT_NE(DDictFind("PT.ECU.Load_lim_min"), nullptr);
    *static_cast<double*>(e->Addr) = 0.3;
    step(200.0);
    EXPECT_DOUBLE_EQ(IF().Load, 0.3);
    /* every mode is limited: a torque target at full load too */
    C().EngineOut.Load = PT_NOTSET;
    C().EngineOut.Trq_trg = 200.0;
    step(200.0, 200.0);
    EXPECT_DOUBLE_EQ(IF().Load, 0.3);
    /* the unset lower limit is clamped in place to 0 */
    EXPECT_EQ(*static_cast<double*>(DDictFind("PT.ECU.Load_lim_min")->Addr), 0.0);
}

TEST_F(PTEngineCUBasic, TorqueTargetBelowDragRaisedToIt)
{
    PTParams p;
    make(p);
    C().EngineOut.Trq_trg = -100.0;
    step(200.0, -20.0);
    /* T = -20 = drag: feed-forward 0, no error */
    EXPECT_NEAR(IF().Load, 0.0, 1e-12);
    C().EngineOut.Trq_trg = 90.0;
    PTEngineCU_Delete();
    make(p);
    C().EngineOut.Trq_trg = 90.0;
    step(200.0, 90.0);
    EXPECT_NEAR(IF().Load, (90.0 + 20.0) / 220.0, 1e-12);
}

TEST_F(PTEngineCUBasic, FuelCutOffStartAndStall)
{
    PTParams p;
    make(p);
    C().EngineOut.Load = 0.0;
    C().EngineOut.FuelCutOff = PT_NOTSET;
    step(2.5 * 800 * Rpm);
    EXPECT_EQ(IF().FuelCutOff, 1);
    EXPECT_EQ(IF().Engine_on, 1);
    step(1.5 * 800 * Rpm);
    EXPECT_EQ(IF().FuelCutOff, 0);
    /* stalled below rotv_off: reset */
    C().EngineOut.Load = 0.5;
    step(400 * Rpm);
    EXPECT_EQ(IF().Engine_on, 0);
    EXPECT_EQ(IF().Load, 0.0);
    /* not on again until above idle */
    step(300 * Rpm);
    EXPECT_EQ(IF().Engine_on, 0);
    EXPECT_EQ(IF().Load, 0.0);
    step(810 * Rpm);
    EXPECT_EQ(IF().Engine_on, 1);
    EXPECT_DOUBLE_EQ(IF().Load, 0.5);
    /* forced cut-off: no load */
    C().EngineOut.FuelCutOff = 1;
    step(810 * Rpm);
    EXPECT_EQ(IF().Load, 0.0);
    /* ignition off: everything 0 */
    C().EngineOut.FuelCutOff = 0;
    C().Ignition = 0;
    step(810 * Rpm);
    EXPECT_EQ(IF().Engine_on, 0);
    EXPECT_EQ(IF().TrqFull, 0.0);
}

TEST_F(PTEngineCUBasic, IdleControllerDefaultOffSpeed)
{
    powerTrain.Engine.CfgIF.rotv_idle = 750.6 * Rpm;
    PTParams p;
    make(p);
    C().EngineOut.set_ISC = 1;
    /* below idle at zero load the integral builds up */
    C().EngineOut.Load = 0.0;
    step(760 * Rpm);   /* started */
    step(700 * Rpm);
    const double err = 50.6 * Rpm;
    EXPECT_NEAR(IF().Load, 0.1 * err + 50.0 * err * 0.001, 1e-9);
    /* with a load the integral fades out towards the default off speed of 950 rpm */
    C().EngineOut.Load = 0.01;
    step(949 * Rpm);
    const double f = 1.0 - (949.0 - 750.6) / (950.0 - 750.6);
    EXPECT_NEAR(IF().Load, 0.01 + 50.0 * err * 0.001 * f, 1e-9);
    step(951 * Rpm);
    EXPECT_DOUBLE_EQ(IF().Load, 0.01);
}

TEST_F(PTEngineCUBasic, NoTargetWarnsAndGivesNoLoad)
{
    PTParams p;
    make(p);
    PTLog log;
    step(200.0);
    EXPECT_TRUE(log.has("ECU Basic: target speed, torque and load are simultaneously set to NOTSET"));
    EXPECT_EQ(IF().Load, 0.0);
}

TEST_F(PTEngineCUBasic, UnknownOrMissingKindFails)
{
    PTParams p;
    EXPECT_EQ(PTEngineCU_New(p.inf), -1);
    p.set("PowerTrain.ECU.Kind", "Nope");
    PTLog log;
    EXPECT_EQ(PTEngineCU_New(p.inf), -1);
    EXPECT_TRUE(log.has("PowerTrain.ECU: Unknown kind 'Nope', version 0"));
}

/* A Generic cycle's early sub-steps take the curves' bounds only where the limits' tests come out
 * as with the values: loads, controller states and the published curves stay bit for bit those of
 * sub-steps that all evaluate the curves, with limits below, at and above the curves' extremes,
 * speeds beyond the table and the external torque added once per cycle. */
TEST_F(PTEngineCUBasic, EarlySubStepsDecideTheLimitsAsTheCurvesWould)
{
    LinMap_Delete(full_);
    LinMap_Delete(drag_);
    const float x[3] = {0.0f, 300.0f, 1000.0f}, full[3] = {100.0f, 250.0f, 180.0f}, drag[3] = {-10.0f, -30.0f, -60.0f};
    powerTrain.Engine.CfgIF.TrqFull = full_ = LinMap_NewFlt(x, full, 3, 0);
    powerTrain.Engine.CfgIF.TrqDrag = drag_ = LinMap_NewFlt(x, drag, 3, 0);
    struct Phase {
        double limMax, limMin, load, trq;   /* PT_NOTSET: default or unset */
    } const phases[] = {
        {PT_NOTSET, PT_NOTSET, 0.4, PT_NOTSET},   /* the defaults: bounds decide */
        {240.0, PT_NOTSET, 0.7, PT_NOTSET},       /* the full-load curve crosses the limit */
        {250.0, PT_NOTSET, 0.7, PT_NOTSET},       /* the curve's top */
        {260.0, PT_NOTSET, 0.7, PT_NOTSET},       /* above it */
        {PT_NOTSET, -25.0, 0.0, PT_NOTSET},       /* the drag curve crosses the lower limit */
        {PT_NOTSET, -61.0, 0.1, PT_NOTSET},       /* below the drag curve */
        {std::nan(""), PT_NOTSET, 0.5, PT_NOTSET},
        {PT_NOTSET, PT_NOTSET, PT_NOTSET, 120.0}, /* a torque target reads the curves */
    };
    const double speeds[] = {60.0, 90.0, 299.0, 300.0, 640.0, 999.0, 1000.0, 1000.5, 1400.0, 80.0};
    struct Out {
        double load, trqFull, trqDrag, trqOpt;
    };
    auto run = [&](bool generic) {
        std::vector<Out> out;
        PTEngineCU_Delete();
        IF() = tPTEngineCUIF{};
        PTParams p;
        make(p);
        PowerTrain.Engine.Trq_Ext2E = 5.0;
        C().EngineOut.set_ISC = 1;
        double* limMax = static_cast<double*>(DDictFind("PT.ECU.Trq_lim_max")->Addr);
        double* limMin = static_cast<double*>(DDictFind("PT.ECU.Trq_lim_min")->Addr);
        const double limMax0 = *limMax, limMin0 = *limMin;
        int s = 0;
        for (const Phase& ph : phases) {
            *limMax = ph.limMax == static_cast<double>(PT_NOTSET) ? limMax0 : ph.limMax;
            *limMin = ph.limMin == static_cast<double>(PT_NOTSET) ? limMin0 : ph.limMin;
            C().EngineOut.Load = ph.load;
            C().EngineOut.Trq_trg = ph.trq;
            for (double n : speeds) {
                powerTrain.EarlySubStep = generic && s % 5 != 4 ? 1 : 0;
                step(n, 0.3 * n);
                out.push_back({IF().Load, IF().TrqFull, IF().TrqDrag, IF().TrqOpt});
                s++;
            }
        }
        powerTrain.EarlySubStep = 0;
        PowerTrain.Engine.Trq_Ext2E = 0.0;
        return out;
    };
    const std::vector<Out> every = run(false), generic = run(true);
    ASSERT_EQ(every.size(), generic.size());
    for (size_t k = 0; k < every.size(); k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(std::memcmp(&every[k].load, &generic[k].load, sizeof(double)), 0);
        if (k % 5 == 4) {
            EXPECT_EQ(std::memcmp(&every[k], &generic[k], sizeof(Out)), 0);
            /* the curves once with the external torque; no opt curve: 0 with it */
            EXPECT_EQ(generic[k].trqOpt, 5.0);
        }
    }
}

TEST_F(PTEngineCUBasic, EarlySubStepRepeatsOnlyWhatWouldWriteItselfAgain)
{
    /* After a few early sub-steps at one speed the frame's answer for the next: a yes must leave
     * every output as it is (the angle is no input of the kind) step after step; the question
     * changes nothing. */
    struct Case {
        int isc;
        double load, trqTrg, n, trq;
        bool repeats;
    } const cases[] = {
        {0, 0.4, PT_NOTSET, 300.0, 60.0, true},         /* a load demand */
        {1, 0.0, PT_NOTSET, 800 * Rpm, 0.0, true},      /* idling at the idle speed */
        {1, 0.0, PT_NOTSET, 790 * Rpm, 0.0, false},     /* below it the controller integrates */
        {1, 0.3, PT_NOTSET, 850 * Rpm, 0.0, true},      /* a load above the controller's */
        {0, 0.4, PT_NOTSET, 2000.0, 60.0, true},        /* beyond the curves' table: their values */
        {0, PT_NOTSET, 100.0, 300.0, 60.0, false},      /* a torque target integrates the error */
        {0, PT_NOTSET, PT_NOTSET, 300.0, 60.0, false},  /* no target warns */
    };
    /* the instance's controllers and limits, as quantities */
    ScopedSimParams simParams;
    InfoSetString(SimParameters, "DataDict.AddQuants", "ECU-Basic");
    auto state = [] {
        std::vector<uint64_t> v;
        for (const char* q : {"Trq_lim_max", "Load_lim_max", "Trq_lim_min", "Load_lim_min", "ISCtrl.Load",
                              "ISCtrl.Load_P", "ISCtrl.Load_I", "TrqCtrl.Load_P", "TrqCtrl.Load_I", "RotvCtrl.Load_P",
                              "RotvCtrl.Load_I"})
            v.push_back(std::bit_cast<uint64_t>(*static_cast<double*>(DDictFind(("PT.ECU." + std::string(q)).c_str())->Addr)));
        return v;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        PTEngineCU_Delete();
        IF() = tPTEngineCUIF{};
        PTParams p;
        make(p);
        C().EngineOut.set_ISC = c.isc;
        C().EngineOut.Load = c.load;
        C().EngineOut.Trq_trg = c.trqTrg;
        powerTrain.EarlySubStep = 1;
        step(1000 * Rpm, c.trq);   /* started */
        for (int k = 0; k < 3; k++)
            step(c.n, c.trq);
        /* no target resets the unit */
        ASSERT_EQ(IF().Engine_on, c.load != double(PT_NOTSET) || c.trqTrg != double(PT_NOTSET) ? 1 : 0);
        powerTrain.LaterSubStep = 1;
        tPTEngineCUIF before;
        std::memcpy(&before, &IF(), sizeof before);
        const std::vector<uint64_t> kept = state();
        const bool yes = PTEngineCU_Repeats(0.001);
        EXPECT_EQ(yes, c.repeats);
        EXPECT_EQ(std::memcmp(&before, &IF(), sizeof before), 0) << "the question changed the interface";
        EXPECT_EQ(state(), kept) << "the question changed the instance";
        if (yes)
            for (int k = 0; k < 3; k++) {
                PowerTrain.EngineIF.rot += 1.0;
                step(c.n, c.trq);
                tPTEngineCUIF after;
                std::memcpy(&after, &IF(), sizeof after);
                after.rot = before.rot;
                EXPECT_EQ(std::memcmp(&after, &before, sizeof after), 0) << k;
                EXPECT_EQ(state(), kept) << k;
            }
        powerTrain.EarlySubStep = powerTrain.LaterSubStep = 0;
    }
}

} // namespace
