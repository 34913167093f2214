// SimNet's vehicle and traffic data: the traffic objects that play the partners' vehicles and
// trailers, the own objects' visibility, the extrapolation between exchanges (against the
// python oracle oracle_simnet_extrapolate.py), the filter of the own data and the master's
// driven traffic.
#include "cosim/tests/SimNetRecord.h"
#include "cosim/tests/SimNetTestSupport.h"
#include "traffic/TrfLight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef KS_SOURCE_DIR
#define KS_SOURCE_DIR "."
#endif

namespace {

tSimNet_MainPos pose(double x, double y, double z, double rz, double vx = 0, double ax = 0)
{
    tSimNet_MainPos p{};
    double v[18] = {x, y, z, 0, 0, rz, vx, 0, 0, 0, 0, 0, ax, 0, 0, 0, 0, 0};
    memcpy(&p, v, sizeof p);
    return p;
}

/* One Simulate cycle as the steps run it: the input step's prepare (and, with data for this
 * cycle, its done mark), the traffic step, the output step's send test. */
int cycle(int64_t c, bool dataArrived)
{
    SimNet.SimCycle = c;
    if (KSCJob_Prep(SimNet.JobIn, (uint32_t)c, 0, nullptr, nullptr) == KSCJob_DoSomething && dataArrived)
        KSCJob_PrepSetDone(SimNet.JobIn, (uint32_t)c);
    const int rv = SimNet_Trf_Update();
    KSCJob_DoJobQuiet(SimNet.JobOut, (uint32_t)c, 1, nullptr, nullptr);
    return rv;
}

int hookCalls = 0;
void accHook(tSimNet_VhclData* el)
{
    hookCalls++;
    tSimNet_VhclDataRec r;
    memcpy(&r, el->Bytes, sizeof r);
    r.Vhcl.Fr1A = pose(1, 2, 3, 0, 4, 1.0);
    memcpy(el->Bytes, &r, sizeof r);
}

} // namespace

class SimNetData : public sntest::LogCapture {
protected:
    void SetUp() override
    {
        sntest::LogCapture::SetUp();
        sntest::handRecord(2, 0, SimNet_Mode_UDP);
        SimCore.DeltaT = 0.001;
        SimCore.State = SCState_Simulate;
        sntest::trafficObjs(6, 1.5, 0.2);
    }
    void TearDown() override
    {
        sntest::freeJobs();
        SimNet_Clear();
        Traffic_Cleanup();
        SimCore.State = SimCore.NextState = SCState_Idle;
        sntest::LogCapture::TearDown();
    }
    /* Application a is played by traffic object idx (with trailers at the following indices). */
    void plays(int a, int idx, const tSimNet_MainPos& p, int nTr = 0, double d = 0, double trRz = 0)
    {
        tSimNet_VhclDataRec r = sntest::vd(a);
        r.Vhcl.TrfIdx = idx;
        r.Vhcl.Fr1A = p;
        r.nTrailer = nTr;
        for (int t = 0; t < nTr; t++) {
            r.Tr[t].TrfIdx = idx + 1 + t;
            r.Tr[t].d = d;
            r.Tr[t].Pos = pose(10 + t, 20, 0.5, trRz);
        }
        sntest::setVd(a, r);
    }
};

TEST_F(SimNetData, PosesOfThePartnersObjects)
{
    struct Row {
        const char* what;
        int visible;
        double trRz;
        double expect[3];   /* position of the checked object */
        int obj;
        int ownState, ownTrState;
    } rows[] = {
        /* a vehicle at rest with zero angles: its position plus (0, 0, h/2 + zOff) */
        {"vehicle", 0, 0, {1, 2, 3 + 0.95}, 3, TrfState_Hidden, TrfState_Hidden},
        /* a trailer (d 1.0) turned by 90 degrees: (-1, 0, h/2 + zOff) in its frame */
        {"trailer", 0, M_PI / 2, {10, 20 - 1.0, 0.5 + 0.95}, 4, TrfState_Hidden, TrfState_Hidden},
        {"visible own objects", 1, 0, {10 - 1.0, 20, 0.5 + 0.95}, 4, TrfState_Moving, TrfState_FreeMotion},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        sntest::trafficObjs(6, 1.5, 0.2);
        sntest::syncParams(1, 1);   /* Sync.dt 1: received poses are applied as they are */
        SimNet.EgoTrfVisible = (uint8_t)r.visible;
        plays(0, 0, pose(7, 7, 7, 0.3), 1, 2.0, 0);   /* the own vehicle with a trailer */
        Traffic_GetByIdx(0)->State = TrfState_Hidden;
        Traffic_GetByIdx(1)->State = TrfState_Hidden;
        plays(1, 3, pose(1, 2, 3, 0), 1, 1.0, r.trRz);
        ASSERT_GE(cycle(0, false), 0);
        const tTrafficObj* o = Traffic_GetByIdx(r.obj);
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(o->t[k], r.expect[k], 1e-12) << k;
        EXPECT_EQ(Traffic_GetByIdx(0)->State, r.ownState);
        EXPECT_EQ(Traffic_GetByIdx(1)->State, r.ownTrState);
        /* the rotation follows the angles: Rz(0.3) of the own vehicle */
        EXPECT_NEAR(Traffic_GetByIdx(0)->Tr2Fr0[1], -std::sin(0.3), 1e-12);
        EXPECT_NEAR(Traffic_GetByIdx(0)->r[2], 0.3, 1e-15);
    }
}

TEST_F(SimNetData, ConstantVelocityPartnerNeedsNoCorrection)
{
    sntest::syncParams(10, 1);
    const double v = 12.5, x0 = 3;
    auto measured = [&](int64_t c) { return pose(x0 + v * (double)(c + 1) * 0.001, 0, 0, 0, v); };
    plays(1, 3, measured(-1));   /* from the synchronised start */
    for (int64_t c = 0; c < 100; c++) {
        const bool arrives = c >= 1 && (c - 1) % 10 == 0;
        if (arrives)
            plays(1, 3, measured(c - 1));
        ASSERT_GE(cycle(c, arrives), 0);
        const tSimNet_Vhcl& x = SimNet.Vhcl[1];
        EXPECT_NEAR(x.State[12], 0.0, 1e-6) << c;   /* no correction acceleration */
        EXPECT_NEAR(x.State[6], v, 1e-9) << c;
        EXPECT_NEAR(Traffic_GetByIdx(3)->t[0], x0 + v * (double)(c + 1) * 0.001, 1e-9) << c;
    }
}

TEST_F(SimNetData, ExtrapolationFollowsTheOracle)
{
    std::ifstream in(std::string(KS_SOURCE_DIR) + "/cosim/tests/data/simnet_extrapolate.csv");
    ASSERT_TRUE(in) << "oracle fixture missing";
    std::string line;
    std::getline(in, line);
    struct Ref {
        int c;
        double x, v, xTrue;
    };
    std::vector<Ref> ref;
    while (std::getline(in, line)) {
        std::stringstream ss(line);
        Ref r{};
        char comma;
        ss >> r.c >> comma >> r.x >> comma >> r.v >> comma >> r.xTrue;
        ref.push_back(r);
    }
    ASSERT_GT(ref.size(), 200u);
    sntest::syncParams(10, 1);
    const double X0 = 5, V0 = 10, A = 2;
    auto measured = [&](int64_t c) {
        const double t = (double)(c + 1) * 0.001;
        return pose(X0 + V0 * t + 0.5 * A * t * t, 0, 0, 0, V0 + A * t, A);
    };
    size_t k = 0;
    double worst = 0;
    plays(1, 3, measured(-1));
    for (int64_t c = 0; c < 300; c++) {
        const bool arrives = c >= 1 && (c - 1) % 10 == 0;
        if (arrives)
            plays(1, 3, measured(c - 1));
        ASSERT_GE(cycle(c, arrives), 0);
        if (k < ref.size() && ref[k].c == c) {
            EXPECT_NEAR(Traffic_GetByIdx(3)->t[0], ref[k].x, 1e-9) << c;
            EXPECT_NEAR(SimNet.Vhcl[1].State[6], ref[k].v, 1e-9) << c;
            worst = std::max(worst, std::fabs(ref[k].x - ref[k].xTrue));
            k++;
        }
    }
    EXPECT_EQ(k, ref.size());
    EXPECT_LT(worst, 0.01);   /* the estimate stays near the partner */
}

TEST_F(SimNetData, AccelerationsAndAngleRateEstimates)
{
    sntest::syncParams(10, 1);
    uint8_t init = 0;
    double st[18] = {}, snap[18] = {}, prev[3] = {};
    double recv[18] = {};
    recv[12] = 3.0;   /* received acceleration */
    recv[9] = 0.2;    /* received roll rate */
    /* first reception, in the first Sync.dt cycles: the acceleration counts as 0, no estimate */
    SimNet.SimCycle = 1;
    simnet_Extrapolate(&init, 1, 0, st, recv, snap, prev);
    EXPECT_EQ(init, 1);
    EXPECT_EQ(st[12], 0.0);
    EXPECT_EQ(st[15], 0.0);
    EXPECT_EQ(prev[0], 0.2);
    /* later: the received acceleration, and (rates - previous rates) / (Sync.dt DeltaT) */
    memcpy(snap, recv, sizeof snap);
    memcpy(st, recv, sizeof st);
    double r2[18];
    memcpy(r2, recv, sizeof r2);
    r2[9] = 0.3;
    SimNet.SimCycle = 11;
    simnet_Extrapolate(&init, 1, 1, st, r2, snap, prev);
    EXPECT_NEAR(st[12], 3.0, 1e-12);
    EXPECT_NEAR(st[15], 0.1 / 0.01 + 50 * 0.1, 1e-9);   /* estimate plus the rate correction */
    EXPECT_EQ(memcmp(st, snap, sizeof st), 0);            /* send cycle: snapshot taken */
    /* an angle error across +-pi is corrected the short way */
    uint8_t i2 = 1;
    double s2[18] = {}, n2[18] = {}, rv[18] = {};
    n2[5] = M_PI - 0.01;
    rv[5] = -M_PI + 0.01;
    simnet_Extrapolate(&i2, 1, 0, s2, rv, n2, nullptr);
    EXPECT_NEAR(s2[17], SimNet.SimParams.K_pos * 0.02, 1e-9);
}

TEST_F(SimNetData, OwnDataAreFilteredBeforeTheSend)
{
    SimNet_SetDataSetHook(accHook);
    for (int dt : {10, 1}) {
        SCOPED_TRACE(dt);
        sntest::handRecord(2, 1, SimNet_Mode_UDP);
        SimNet_SetDataSetHook(accHook);
        sntest::syncParams(dt, 1);
        hookCalls = 0;
        SimNet.App[1].Basic.CycleUse = 21;
        SimCore.Time = 1.5;
        simnet_DataCollect();
        simnet_DataCollect();
        EXPECT_EQ(hookCalls, 2);
        const tSimNet_VhclDataRec r = sntest::vd(1);
        double v[18];
        memcpy(v, &r.Vhcl.Fr1A, sizeof v);
        /* y := y + 0.01 (1 - y) twice; Sync.dt 1 sends them as they are */
        EXPECT_NEAR(v[12], dt > 1 ? 0.0199 : 1.0, 1e-12);
        EXPECT_EQ(v[0], 1.0);
        EXPECT_EQ(+r.CycleUse, 21);
        EXPECT_EQ(+r.Time, 1.5);
    }
}

TEST_F(SimNetData, MasterDrivesTheUnplayedTraffic)
{
    sntest::syncParams(1, 1);
    SimNet.SimParams.nTrfObjs = 3;
    plays(0, 0, pose(0, 0, 0, 0));
    plays(1, 2, pose(0, 0, 0, 0));
    for (int i = 0; i < 6; i++)
        Traffic_GetByIdx(i)->t[0] = 100 + i;
    SimCore.State = SCState_StartLastCycle;
    simnet_DataCollect();
    /* objects 1, 3, 4, 5 are no application's: one more than the mapping counts */
    EXPECT_TRUE(sntest::logged("SimNet00: Inconsistency between SimNet mapping and traffic configuration detected."))
        << sntest::allLines();
    EXPECT_EQ(+SimNet.Trf[0].Elm.TrfIdx, 1);
    EXPECT_EQ(+SimNet.Trf[2].Elm.TrfIdx, 4);
    EXPECT_EQ(+SimNet.Trf[2].Elm.Pos.t[0], 104.0);

    /* a secondary applies them without offset, and the lights it has */
    sntest::handRecord(2, 1, SimNet_Mode_UDP);
    sntest::syncParams(1, 1);
    SimNet.SimParams.nTrfObjs = 2;
    SimNet.SimParams.nTLCtrl = 3;   /* more than this road has */
    SimNet.Trf[0].Elm.TrfIdx = 5;
    SimNet.Trf[0].Elm.Pos = pose(1, 2, 3, 0.5);
    SimNet.Trf[1].Elm.TrfIdx = 77;   /* no such object */
    SimNet.TL[0] = {1, 3, 2.5};
    tTrfLightState lights[1] = {};
    TrfLight.nLights = 1;
    TrfLight.Lights = lights;
    SimCore.State = SCState_Simulate;
    EXPECT_GE(cycle(0, false), 0);
    TrfLight.nLights = 0;
    TrfLight.Lights = nullptr;
    EXPECT_EQ(Traffic_GetByIdx(5)->t[2], 3.0);
    EXPECT_EQ(Traffic_GetByIdx(5)->r[2], 0.5);
    EXPECT_EQ(lights[0].State, 3u);
    EXPECT_EQ(lights[0].tRemain, 2.5);
}

TEST_F(SimNetData, MissedExchangeFailsTheTrafficStep)
{
    sntest::syncParams(10, 1);
    plays(1, 3, pose(0, 0, 0, 0));
    EXPECT_EQ(cycle(0, false), 0);
    EXPECT_EQ(cycle(1, false), 0);   /* the data did not come: still waiting */
    EXPECT_EQ(cycle(2, false), -1);
    EXPECT_TRUE(sntest::logged("SimNet00: Error during data exchange with other applications!")) << sntest::allLines();
    /* SimNet off for the run: nothing happens */
    SimNet.RunOn = 0;
    EXPECT_EQ(cycle(3, false), 0);
}
