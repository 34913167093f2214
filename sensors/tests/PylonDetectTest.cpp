/*
 * Pylon detection against the demo road's gate (one marker at s 20 m on the right lane's centre,
 * pylons 2 m apart), with markers added where a case needs more; the car frame is set by hand.
 */
#include "sensors/PylonDetect.h"

#include "base/Log.h"
#include "core/SimCore.h"
#include "comm/SPad.h"
#include "maneuver/Env.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "vehicle/BodyFrame.h"
#include "records/VehicleRecord.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

tBodyFrame pdFr1;
std::vector<std::string> pdLog;

class PylonDetectTest : public ::testing::Test {
protected:
    tInfo* tr = nullptr;
    void SetUp() override
    {
        Env_Init();
        Log_Reset();
        DDict_Init();
        std::snprintf(SimCore.Dir.Data, sizeof SimCore.Dir.Data, "%s", KS_EXAMPLES "/demo/Data");
        SimCore.TestRunInf = tr = InfoCreate();
        SimCore.SimParam = InfoCreate();
        SimCore.CycPerSec = 1000;
        InfoSetString(tr, "FileIdent", "Kestrion-TestRun 9");
        InfoSetString(tr, "Road.FName", "DemoRoad");
        ASSERT_EQ(Env_New(), 0);
        ASSERT_EQ(BodyFrame_Init(), 0);
        pdFr1 = tBodyFrame{};
        ASSERT_NE(BodyFrame_Register("Vehicle_Fr1A", &pdFr1), nullptr);
        place(0, -1.75, 0);
        /* a car body 4.5 m long from x -1 m, 2.24 m wide */
        const double skin[6] = {-1.0, 1.12, 0.0, 3.5, -1.12, 1.4};
        std::memcpy(Vehicle.OuterSkin, skin, sizeof skin);
        ASSERT_EQ(SPad_Init(SimCore.SimParam, -1, nullptr), 0);
        SPad_Clear();
        PylonDetect_Init();
        SimCore.State = SCState_Idle;
    }
    void TearDown() override
    {
        SimCore.State = SCState_Idle;
        PylonDetect_Delete();
        SPad_Cleanup();
        BodyFrame_Cleanup();
        Env_Cleanup();
        InfoDestroy(tr);
        InfoDestroy(SimCore.SimParam);
        SimCore.TestRunInf = SimCore.SimParam = nullptr;
        SimCore.Dir.Data[0] = 0;
        SimCore.Time = 0;
        Vehicle = tVehicle{};
        DDict_Cleanup();
    }
    /* the frame origin at (x, y) with yaw psi */
    static void place(double x, double y, double psi)
    {
        pdFr1.t_0[0] = x;
        pdFr1.t_0[1] = y;
        const double c = std::cos(psi), s = std::sin(psi);
        const double R[9] = {c, -s, 0, s, c, 0, 0, 0, 1};
        std::memcpy(pdFr1.Tr2Fr0, R, sizeof R);
    }
    static int addGate(double s, double t, double width)
    {
        const int link = firstLink();
        tRoadMarkerParam p = {};
        p.DrvPylon = {s, t, 0, 0, 1, width, nullptr};
        const int id = RoadAddMarkerAuto(Env.Road, link, OT_MarkerDrvPylon, &p);
        EXPECT_GE(id, 0);
        EXPECT_GE(RoadBuilderFinish(Env.Road), 0);
        return id;
    }
    static int firstLink()
    {
        int* ids = nullptr;
        const int n = RoadGetLinkObjIds(Env.Road, &ids);
        const int link = n > 0 ? ids[0] : -1;
        std::free(ids);
        return link;
    }
    static int notes()
    {
        tSPadType* t = SPad_FindType("PylonHit");
        return t ? SPad_TypeGetNNotes(t) : 0;
    }
    int cycle()
    {
        SimCore.State = SCState_Simulate;
        const int rv = PylonDetect_Calc(0.001);
        SimCore.Time += 0.001;
        return rv;
    }
};

TEST_F(PylonDetectTest, GateOfTheDemoRoadGivesTwoPylonsAndQuantities)
{
    ASSERT_EQ(PylonDetect_New(), 0);
    ASSERT_EQ(PylonDetect.nPylons, 2);
    const tPylon* p = PylonDetect.Pylons;
    EXPECT_EQ(p[0].No, 1);
    EXPECT_EQ(p[1].No, -1);
    EXPECT_EQ(p[0].RefObjId, -1);
    EXPECT_NEAR(p[0].s, 20, 1e-9);
    EXPECT_NEAR(p[0].Pos[0], 20, 1e-9);
    EXPECT_NEAR(p[0].Pos[1], -0.75, 1e-9);
    EXPECT_NEAR(p[1].Pos[1], -2.75, 1e-9);
    EXPECT_NEAR(p[0].Dir[0], 1, 1e-9);
    /* 1.1 x the farthest corner (3.5, 1.12, 0) plus the default offset */
    EXPECT_NEAR(PylonDetect.BBRadius, 1.1 * std::hypot(3.5, 1.12) + 0.5, 1e-12);
    EXPECT_NE(DDictFind("PylonDetect.MaxJutOut"), nullptr);
    EXPECT_NE(DDictFind("PylonDetect.CurJutOut"), nullptr);
}

/* Log lines of the informational log, caught through the log hook. */
struct LogCatch {
    LogCatch() { Log_SetHook(&LogCatch::hook); pdLog.clear(); }
    ~LogCatch() { Log_SetHook(nullptr); }
    static int hook(int, const char* text)
    {
        pdLog.emplace_back(text);
        return 0;
    }
    static int count(const std::string& part)
    {
        int n = 0;
        for (const auto& l : pdLog)
            n += l.find(part) != std::string::npos;
        return n;
    }
};

TEST_F(PylonDetectTest, ThreeMarkersNumberLeftThenRightWithPairIndices)
{
    addGate(60, -1.75, 3.0);
    addGate(100, -1.75, 2.2);
    InfoSetString(tr, "PylonDetect.Log", "PreSim");
    LogCatch lc;
    ASSERT_EQ(PylonDetect_New(), 0);
    ASSERT_EQ(PylonDetect.nPylons, 6);
    const int no[6] = {1, -1, 2, -2, 3, -3};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(PylonDetect.Pylons[i].No, no[i]) << i;
    EXPECT_NEAR(PylonDetect.Pylons[2].Pos[1], -0.25, 1e-9);   /* half of 3.0 m to the left */
    EXPECT_EQ(LogCatch::count("Pylons: 6, x=["), 1);
    EXPECT_EQ(LogCatch::count("  0 L  s="), 1);
    EXPECT_EQ(LogCatch::count("  0 R  s="), 1);
    EXPECT_EQ(LogCatch::count("  2 R  s= 100.000"), 1);

    /* drive through the three gates: each pylon of the two tight gates is hit once, the wide gate not */
    for (int i = 0; i <= 1300; i++) {
        place(i * 0.1, -1.75, 0);
        ASSERT_EQ(cycle(), 0);
    }
    EXPECT_EQ(notes(), 4);
    EXPECT_EQ(LogCatch::count("Pylon 1 "), 0);
    EXPECT_EQ(LogCatch::count("Pylon 0 L hit"), 1);
    EXPECT_EQ(LogCatch::count("Pylon 2 R hit"), 1);
    tSPadType* t = SPad_FindType("PylonHit");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(SPad_TypeGetField(t, 2), "sRoad");
    /* the 3.0 m gate is passed cleanly; the 2.0 m and 2.2 m gates give 0.12 and 0.02 */
    EXPECT_NEAR(PylonDetect.MaxJutOut, 0.12, 1e-9);
}

TEST_F(PylonDetectTest, LogSwitchesAreCaseSensitiveAndOffsetCountsByItsSize)
{
    struct Case {
        const char* log;
        const char* offset;
        int pre, sim;
    } cases[] = {{"Pre Sim", "-0.5", 1, 1}, {"xSimx", "0.5", 0, 1}, {"pre sim", "0", 0, 0}, {"PRE", "2", 0, 0}};
    const double base = 1.1 * std::hypot(3.5, 1.12);
    for (const Case& c : cases) {
        InfoSetString(tr, "PylonDetect.Log", c.log);
        InfoSetString(tr, "PylonDetect.BBox_Offset", c.offset);
        DDict_Cleanup();
        DDict_Init();
        ASSERT_EQ(PylonDetect_New(), 0);
        EXPECT_EQ(PylonDetect.LogPre, c.pre) << c.log;
        EXPECT_EQ(PylonDetect.LogSim, c.sim) << c.log;
        EXPECT_NEAR(PylonDetect.BBRadius, base + std::fabs(std::stod(c.offset)), 1e-12) << c.offset;
    }
}

/* Calc on the demo gate (pylons at x 20, y -0.75 and -2.75), the car heading east. */
TEST_F(PylonDetectTest, HitTestAtTheSideLineAndTheCornerLevels)
{
    ASSERT_EQ(PylonDetect_New(), 0);
    struct Case {
        const char* what;
        double x, y;
        int hitL, hitR;
        double jut;
    } cases[] = {
        /* the car is wider than the gate: the other pylon is 0.24 m inside */
        {"left pylon on the left side line", 18, -0.75 - 1.12, 1, 1, 0.24},
        {"right pylon on the right side line", 18, -2.75 + 1.12, 1, 1, 0.24},
        {"centred: both jut 0.12", 18, -1.75, 1, 1, 0.12},
        {"level with the rear corner", 21, -1.75, 1, 1, 0.12},
        {"0.001 m behind the rear corner", 21.001, -1.75, 0, 0, 0},
        {"level with the front", 16.5, -1.75, 1, 1, 0.12},
        {"0.001 m before the front", 16.499, -1.75, 0, 0, 0},
        {"left pylon outside", 18, -3.0, 0, 1, 1.37},
    };
    for (const Case& c : cases) {
        PylonDetect.Pylons[0].Hit = PylonDetect.Pylons[1].Hit = 0;
        place(c.x, c.y, 0);
        ASSERT_EQ(cycle(), 0);
        EXPECT_EQ(PylonDetect.Pylons[0].Hit, c.hitL) << c.what;
        EXPECT_EQ(PylonDetect.Pylons[1].Hit, c.hitR) << c.what;
        EXPECT_NEAR(PylonDetect.CurJutOut, c.jut, 1e-9) << c.what;
    }
}

TEST_F(PylonDetectTest, APylonOnTheSideLineIsAHitWithoutJutOut)
{
    addGate(60, -1.75, 3.0);   /* pylons at y -0.25 and -3.25, wider than the car */
    ASSERT_EQ(PylonDetect_New(), 0);
    place(58, -0.25 - 1.12, 0);
    ASSERT_EQ(cycle(), 0);
    EXPECT_EQ(PylonDetect.Pylons[2].Hit, 1);
    EXPECT_EQ(PylonDetect.Pylons[3].Hit, 0);
    EXPECT_NEAR(PylonDetect.CurJutOut, 0, 1e-12);
}

TEST_F(PylonDetectTest, AHitIsReportedOnceUntilThePylonIsClearForACycle)
{
    InfoSetString(tr, "PylonDetect.Log", "Sim");
    LogCatch lc;
    ASSERT_EQ(PylonDetect_New(), 0);
    place(18, -1.3, 0);   /* left pylon hit (jut 0.57), right pylon clear */
    for (int i = 0; i < 50; i++)
        cycle();
    EXPECT_EQ(notes(), 1);
    EXPECT_EQ(LogCatch::count("Pylon 0 L hit, t=0.000 s=20.000, P=(20.000; -0.750)"), 1);
    const double jut = PylonDetect.CurJutOut;
    EXPECT_NEAR(jut, 0.57, 1e-9);
    place(18, -3.5, 0);   /* one cycle clear of the left pylon */
    cycle();
    EXPECT_EQ(PylonDetect.Pylons[0].Hit, 0);
    EXPECT_NEAR(PylonDetect.MaxJutOut, 1.87, 1e-9);   /* the right pylon, 1.87 m inside */
    place(18, -1.3, 0);
    cycle();
    EXPECT_EQ(LogCatch::count("Pylon 0 L hit"), 2);
    EXPECT_EQ(notes(), 3);   /* left twice, right once */
    /* out of the widened box: nothing changes, not even the current jut-out */
    place(500, 500, 0);
    cycle();
    EXPECT_NEAR(PylonDetect.CurJutOut, 0.57, 1e-9);
    EXPECT_EQ(PylonDetect.Pylons[0].Hit, 1);
    EXPECT_NEAR(PylonDetect.MaxJutOut, 1.87, 1e-9);
    /* outside Simulate Calc does nothing */
    SimCore.State = SCState_Idle;
    EXPECT_EQ(PylonDetect_Calc(0.001), 0);
}

TEST_F(PylonDetectTest, NoteLimitFollowsThePylonCount)
{
    struct Case {
        int markers;
        int limit;
    } cases[] = {{100, 50}, {20, 20}};
    for (const Case& c : cases) {
        SPad_Clear();
        DDict_Cleanup();
        DDict_Init();
        ASSERT_EQ(PylonDetect_New(), 0);
        /* the pylon list stands in for a road with that many gates, all under the car */
        std::free(PylonDetect.Pylons);
        PylonDetect.nPylons = 2 * c.markers;
        PylonDetect.Pylons = static_cast<tPylon*>(std::calloc(PylonDetect.nPylons, sizeof(tPylon)));
        for (int i = 0; i < PylonDetect.nPylons; i++) {
            tPylon& p = PylonDetect.Pylons[i];
            p.No = i % 2 == 0 ? i / 2 + 1 : -(i / 2 + 1);
            p.Pos[0] = 18 + 0.01 * (i / 2);
            p.Pos[1] = -1.75 + (i % 2 == 0 ? 0.5 : -0.5);
            p.Dir[0] = 1;
        }
        place(18, -1.75, 0);
        cycle();
        EXPECT_EQ(notes(), c.limit) << c.markers;
    }
}

TEST(PylonDetectRefObj, AgainstTheMarkerDirectionTheLeftPylonMeetsTheRightCorner)
{
    /* a hand-made list in reference-object mode: the gate's direction is east, the car drives west */
    SimCore.Time = 0;   /* whatever test ran before */
    Env_Init();
    Env.Route.ObjId = -1;
    tBodyFrame fr{};
    const double R[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
    std::memcpy(fr.Tr2Fr0, R, sizeof R);
    fr.t_0[0] = 22;
    fr.t_0[1] = 0;
    tPylonDetect& pd = PylonDetect;
    PylonDetect_Init();
    const double oc[4][3] = {{3.5, 1.12, 0}, {3.5, -1.12, 0}, {-1, 1.12, 0}, {-1, -1.12, 0}};
    std::memcpy(pd.OC, oc, sizeof oc);
    pd.OverAll[0] = 4.5;
    pd.OverAll[1] = 2.24;
    pd.BBRadius = 10;
    pd.BBRadius2 = 100;
    pd.xMinW = -100, pd.xMaxW = 100, pd.yMinW = -100, pd.yMaxW = 100;
    pd.Fr1A = &fr;
    pd.nPylons = 2;
    pd.Pylons = static_cast<tPylon*>(std::calloc(2, sizeof(tPylon)));
    /* left pylon (north, y 1) and right pylon (south, y -1) of a marker at (20, 0) */
    pd.Pylons[0] = {1, 7, 20, {20, 1, 0}, {1, 0, 0}, 0};
    pd.Pylons[1] = {-1, 7, 20, {20, -1, 0}, {1, 0, 0}, 0};
    pd.LogSim = 1;
    SPad_Cleanup();   /* no notes of a test before */
    ASSERT_EQ(SPad_Init(nullptr, -1, nullptr), 0);
    SPad_Clear();
    {
        LogCatch lc;
        SimCore.State = SCState_Simulate;
        EXPECT_EQ(PylonDetect_Calc(0.001), 0);
        SimCore.State = SCState_Idle;
        /* heading west, the car's right side is to the north: the left pylon is 0.12 m inside it */
        EXPECT_EQ(pd.Pylons[0].Hit, 1);
        EXPECT_EQ(pd.Pylons[1].Hit, 1);
        EXPECT_NEAR(pd.CurJutOut, 0.12, 1e-9);
        EXPECT_EQ(LogCatch::count("Pylon 0 L hit, t=0.000 refObjId=7 sRef=20.000"), 1);
        EXPECT_EQ(LogCatch::count("Pylon 0 R hit"), 1);
    }
    tSPadType* t = SPad_FindType("PylonHit");
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(SPad_TypeGetField(t, 2), "refObjId");
    PylonDetect_Delete();
    SPad_Cleanup();
    Env_Cleanup();
}

TEST_F(PylonDetectTest, WithoutMarkersTheDetectionIsOff)
{
    Env_Delete();
    InfoSetString(tr, "Road.FName", "Oval");
    ASSERT_EQ(Env_New(), 0);
    ASSERT_EQ(PylonDetect_New(), 0);
    EXPECT_EQ(PylonDetect.nPylons, 0);
    EXPECT_EQ(DDictFind("PylonDetect.MaxJutOut"), nullptr);
    EXPECT_EQ(DDictFind("PylonDetect.CurJutOut"), nullptr);
    EXPECT_EQ(cycle(), 1);
    EXPECT_EQ(cycle(), 1);
    EXPECT_EQ(notes(), 0);
}

TEST_F(PylonDetectTest, WithoutTheCarFrameTheDetectionIsOffWithAWarning)
{
    BodyFrame_Cleanup();
    ASSERT_EQ(BodyFrame_Init(), 0);
    const int warn = Log_nWarn;
    ASSERT_EQ(PylonDetect_New(), 0);
    EXPECT_EQ(PylonDetect.nPylons, 0);
    EXPECT_EQ(Log_nWarn, warn + 1);
    EXPECT_EQ(DDictFind("PylonDetect.MaxJutOut"), nullptr);
}

}  // namespace
