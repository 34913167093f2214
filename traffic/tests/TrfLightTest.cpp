/* Traffic-light controllers on a road with three controls: phase switching with skipped phases,
 * the manual-only control, a start condition, phases set from outside, the look-ups and a
 * control without light heads. */
#include "traffic/TrfLight.h"

#include "core/SimCore.h"
#include "records/EnvRecord.h"
#include "params/Info.h"
#include "params/infoInt.h"
#include "quantities/DDict.h"
#include "road/Road.h"
#include "road/files/roadFiles.h"
#include "road/files/tests/roadStraightLink.h"
#include "trafficTestUtil.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using trftest::LogLines;

const std::string Link = "FileIdent = ZORRoad 9.0\n" + roadfiletest::straightLink() + "MaxUsedObjId = 100\n";

/* Controls 50 to 52, each with one light head on a mount. */
const std::string Lights =
    "Control.TrfLight.0 = 50 Skip \"\" 0 10 0 3 0 0\n"
    "Control.TrfLight.1 = 51 Manual \"\" 0 10 0 0 0 0\n"
    "Control.TrfLight.2 = 52 Cond \"Time > 5\" 0 4 0 6 0 0\n"
    "RL.2.Mount.0.ID = 62 2\n"
    "RL.2.Mount.0 = 100 0 -6 0 3 6 0 0 0 5 6\n"
    "RL.2.Mount.0.0.ID = 65\n"
    "RL.2.Mount.0.0 = 1 50 3 -2 0 0 0 0 0 1 0\n"
    "RL.2.Mount.0.1.ID = 66\n"
    "RL.2.Mount.0.1 = 1 51 3 -2 0 0 0 0 0 1 0\n"
    "RL.2.Mount.0.2.ID = 67\n"
    "RL.2.Mount.0.2 = 1 52 3 -2 0 0 0 0 0 1 0\n";

struct LightRoad {
    tRoad* road = RoadNew();
    explicit LightRoad(const std::string& text)
    {
        tInfo* info = InfoCreate();
        infoReadBuffer(info, "lights.rd", text.data(), text.size());
        EXPECT_EQ(RoadReadInfo(road, info), 0);
        InfoDestroy(info);
        Env.Road = road;
    }
    ~LightRoad()
    {
        Env.Road = nullptr;
        RoadDelete(road);
    }
};

class TrfLightTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DDict_Init();
        DDefDouble(nullptr, "Time", "s", &SimCore.Time, DVA_None);
        SimCore.Time = 0;
        TrfLight_Init();
    }
    void TearDown() override
    {
        TrfLight_Cleanup();
        DDict_Cleanup();
        SimCore.Time = 0;
    }
    void runTo(double t)
    {
        for (; SimCore.Time < t - 1e-9; SimCore.Time += 0.5)
            TrfLight_Calc();
        TrfLight_Calc();
    }
};

TEST_F(TrfLightTest, PhasesSwitchSkippingThoseWithoutDuration)
{
    LightRoad r(Link + Lights);
    LogLines log;
    ASSERT_EQ(TrfLight_New(), 0) << log.text();
    ASSERT_EQ(TrfLight.nLights, 3);
    EXPECT_EQ(log.count("Traffic Light 'Manual' works only in manual mode. For automatic mode at least two phase "
                        "times should be non zero", 0),
              1)
        << log.text();
    EXPECT_EQ(log.count("", 2), 0);
    const int skip = TrfLight_GetIdxByName("Skip");
    ASSERT_EQ(skip, 0);
    EXPECT_EQ(TrfLight_GetIdxByObjId(52), 2);
    EXPECT_EQ(TrfLight_GetIdxByObjId(-1), -1);
    EXPECT_EQ(TrfLight_GetIdxByName("None"), -1);
    EXPECT_EQ(TrfLight.Lights[skip].nGeo, 1);
    ASSERT_NE(DDictFind("TrfLight.Skip.State"), nullptr);
    EXPECT_EQ(DDictFind("TrfLight.Skip.State")->Addr, &TrfLight.Lights[skip].State);

    const tTrfLightState& l = TrfLight.Lights[skip];
    bool seen[5] = {};
    for (SimCore.Time = 0; SimCore.Time < 12.5 - 1e-9; SimCore.Time += 0.5) {
        TrfLight_Calc();
        seen[l.State] = true;
    }
    TrfLight_Calc();
    EXPECT_EQ(l.State, 2u);
    EXPECT_NEAR(l.tRemain, 0.5, 1e-9);
    EXPECT_TRUE(seen[0] && seen[2]);
    EXPECT_FALSE(seen[1] || seen[3] || seen[4]);
    runTo(14);   /* back to phase 0 after 3 s */
    EXPECT_EQ(l.State, 0u);
}

TEST_F(TrfLightTest, ManualOnlyStartConditionAndPhasesFromOutside)
{
    LightRoad r(Link + Lights);
    ASSERT_EQ(TrfLight_New(), 0);
    tTrfLightState& manual = TrfLight.Lights[1];
    tTrfLightState& cond = TrfLight.Lights[2];
    tTrfLightState& skip = TrfLight.Lights[0];
    EXPECT_EQ(manual.Mode, 1u);
    manual.Mode = 0;
    runTo(5);
    EXPECT_EQ(manual.Mode, 1u);   /* manual only, whatever is set */
    EXPECT_EQ(manual.State, 0u);
    /* the start condition holds phase and remaining time until Time > 5 */
    EXPECT_EQ(cond.State, 0u);
    EXPECT_EQ(cond.tRemain, 0);
    runTo(5.5);
    EXPECT_EQ(cond.State, 2u);
    EXPECT_NEAR(cond.tRemain, 6, 1e-9);
    /* a phase of duration 0 set from outside goes on at once to the next one */
    skip.State = 1;
    runTo(6);
    EXPECT_EQ(skip.State, 2u);
    EXPECT_NEAR(skip.tRemain, 2.5, 1e-9);   /* switched at 5.5 */
    /* a phase set in automatic mode starts its full time (set at 6) */
    cond.State = 0;
    runTo(7);
    EXPECT_EQ(cond.State, 0u);
    EXPECT_NEAR(cond.tRemain, 4 - 1, 1e-9);
    /* in manual mode the phase is what is set, also beyond the last one */
    cond.Mode = 1;
    cond.State = 4;
    runTo(30);
    EXPECT_EQ(cond.State, 4u);
    /* back to automatic with a phase number beyond the last: phase 0 */
    cond.Mode = 0;
    cond.State = 9;
    runTo(30.5);
    EXPECT_EQ(cond.State, 0u);
}

TEST_F(TrfLightTest, FindNextFromTheRouteStartFindsNone)
{
    double dist = 7;
    EXPECT_EQ(TrfLight_FindNext(0, 0, &dist), -1);
    EXPECT_EQ(dist, -1.0);
    EXPECT_EQ(TrfLight_FindOnRoute(0, 10, 0, &dist), -1);
    EXPECT_EQ(dist, -1.0);
    EXPECT_EQ(TrfLight_FindNext(-1, 10, &dist), -1);
}

TEST_F(TrfLightTest, AControlWithoutLightHeadsFailsTheStart)
{
    LightRoad r(Link + "Control.TrfLight.0 = 50 Lonely \"\" 0 10 0 3 0 0\n");
    LogLines log;
    EXPECT_EQ(TrfLight_New(), -1);
    EXPECT_TRUE(log.has("Traffic light controller 'Lonely': no traffic light geometry objects found", 2))
        << log.text();
    EXPECT_EQ(TrfLight.nLights, 0);
    /* the names stay declared, on dummies */
    ASSERT_NE(DDictFind("TrfLight.Lonely.Mode"), nullptr);
}

TEST_F(TrfLightTest, ARoadWithoutControlsHasNoLight)
{
    LightRoad r(Link);
    EXPECT_EQ(TrfLight_New(), 0);
    EXPECT_EQ(TrfLight.nLights, 0);
    EXPECT_EQ(TrfLight_Calc(), 0);
}

} // namespace
