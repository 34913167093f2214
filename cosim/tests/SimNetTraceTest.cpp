// SimNet's trace levels 2, 3 and 10 to 12 and the duration line of the levels above 1: which
// level gives which lines, and that no other level gives them.
#include "cosim/tests/SimNetRecord.h"
#include "cosim/tests/SimNetTestSupport.h"
#include "base/Utils.h"

#include <gtest/gtest.h>

#include <string>

namespace simnet_trace_test {

int count(const std::string& text)
{
    int n = 0;
    for (const auto& l : sntest::lines())
        n += l.find(text) != std::string::npos;
    return n;
}

tSimNet_MainPos at(double x, double v)
{
    tSimNet_MainPos p{};
    p.t[0] = x;
    p.v[0] = v;
    return p;
}

class SimNetTrace : public sntest::LogCapture {
protected:
    void TearDown() override
    {
        sntest::freeJobs();
        SimNet_Clear();
        Traffic_Cleanup();
        SimCore.State = SimCore.NextState = SCState_Idle;
        SimCore.Time = 0;
        sntest::LogCapture::TearDown();
    }
};

/* Level 2: the input step's start and end; level 3: the core state and the error count as the
 * input and output steps see them change (the first look only takes note). */
TEST_F(SimNetTrace, StepsAndChangesOfTheCycleSteps)
{
    for (int level : {0, 1, 2, 3, 4}) {
        SCOPED_TRACE(level);
        sntest::handRecord(2, 0, SimNet_Mode_UDP);
        SimNet.Debug = level;
        SimNet.CfgState = SimNet.State = SimNet_State_Idle;
        sntest::lines().clear();
        SimCore.State = SimCore.NextState = SCState_Idle;
        SimNet_In();
        SimNet_Out();
        SimCore.State = SimCore.NextState = SCState_Start;   /* a run starts without SimNet */
        LogErrF(EC_General, "an error in between");
        SimNet_In();
        SimNet_Out();
        const int steps = count("SimNet_In (Start), AppStr = SimNet00, SCState = Idle, SimNet State = Idle");
        const int ends = count("SimNet_In (End), AppStr = SimNet00, SCState = Idle, SimNet State = Idle");
        EXPECT_EQ(steps, level == 2 ? 1 : 0) << sntest::allLines();
        EXPECT_EQ(ends, level == 2 ? 1 : 0) << sntest::allLines();
        for (const char* fn : {"SimNet_In", "SimNet_Out"}) {
            const std::string pre = std::string("SimNet00: ") + fn + " (Start) -> ";
            EXPECT_EQ(count(pre + "SCState switched from 'Idle' to 'Start'"), level == 3 ? 1 : 0)
                << sntest::allLines();
            EXPECT_EQ(count(pre + "nError '0' to '1'"), level == 3 ? 1 : 0) << sntest::allLines();
        }
        EXPECT_EQ(count("SimNet00: SimCore.TAccel="), level == 3 ? 2 : 0);
        Log_Reset();
        Log_SetHook(sntest::capture);
    }
}

/* The duration line: at levels above 1, after a trace point more than 0.1 ms after the last. */
TEST_F(SimNetTrace, DurationLineAboveLevelOne)
{
    sntest::handRecord(2, 1, SimNet_Mode_UDP);
    struct Row {
        int level;
        double ago;   // s since the previous trace point
        bool line;
    } rows[] = {{2, 0.002, true}, {12, 0.002, true}, {1, 0.002, false}, {0, 0.002, false}, {3, 0.0, false}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.level);
        sntest::lines().clear();
        SimNet.Debug = r.level;
        SimNet.TracePointWC = SysGetTime() - r.ago;
        simnet_TraceDuration();
        const std::string pre = "\nSimNet01: Duration(" + std::to_string(r.level) + ") = ";
        EXPECT_EQ(count(pre), r.line ? 1 : 0) << sntest::allLines();
        if (r.line) {
            const std::string& l = sntest::lines().back();
            const double ms = std::stod(l.substr(l.find(" = ") + 3));
            EXPECT_GE(ms, 2.0);
            EXPECT_LT(ms, 1000.0);
            EXPECT_NE(l.find("ms\n"), std::string::npos) << l;
        }
    }
}

/* Levels 10 to 12 on a secondary: the master's vehicle (12) and its second trailer (11) in the
 * first 0.2 s, the first master-driven traffic object (10) in the first 0.1 s of simulation time. */
TEST_F(SimNetTrace, ExtrapolationTracesEarlyInTheRun)
{
    struct Row {
        int level, vhcl, trailer2, trf;
    } rows[] = {{12, 199, 0, 0}, {11, 0, 199, 0}, {10, 0, 0, 99}, {9, 0, 0, 0}, {0, 0, 0, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.level);
        sntest::freeJobs();
        sntest::handRecord(2, 1, SimNet_Mode_UDP);
        sntest::trafficObjs(6, 1.5, 0.2);
        SimCore.DeltaT = 0.001;
        SimCore.State = SimCore.NextState = SCState_Simulate;
        sntest::syncParams(10, 1);
        SimNet.RunOn = 1;
        SimNet.Debug = r.level;
        tSimNet_VhclDataRec m = sntest::vd(0);
        m.Vhcl.TrfIdx = 0;
        m.Vhcl.Fr1A = at(0, 10);
        m.nTrailer = 2;
        for (int t = 0; t < 2; t++) {
            m.Tr[t].TrfIdx = 1 + t;
            m.Tr[t].Pos = at(-5.0 * (t + 1), 10);
        }
        sntest::setVd(0, m);
        SimNet.SimParams.nTrfObjs = 1;
        SimNet.Trf[0].Elm.TrfIdx = 4;
        SimNet.Trf[0].Elm.Pos = at(50, 5);
        sntest::lines().clear();
        for (int64_t c = 0; c < 300; c++) {
            SimCore.Time = (double)(c + 1) * 0.001;
            SimNet.SimCycle = c;
            if (KSCJob_Prep(SimNet.JobIn, (uint32_t)c, 0, nullptr, nullptr) == KSCJob_DoSomething)
                KSCJob_PrepSetDone(SimNet.JobIn, (uint32_t)c);
            ASSERT_GE(SimNet_Trf_Update(), 0);
            KSCJob_DoJobQuiet(SimNet.JobOut, (uint32_t)c, 1, nullptr, nullptr);
        }
        EXPECT_EQ(count("SimNet01: Extrapolate Vhcl 0: Time="), r.vhcl);
        EXPECT_EQ(count("SimNet01: Extrapolate Vhcl 0 Trailer 2: Time="), r.trailer2);
        EXPECT_EQ(count("SimNet01: Extrapolate Trf 0: Time="), r.trf);
        EXPECT_EQ(count("Extrapolate"), r.vhcl + r.trailer2 + r.trf) << sntest::allLines().substr(0, 2000);
        Traffic_Cleanup();
    }
}

} // namespace simnet_trace_test
