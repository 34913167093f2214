/* The surrounding-object areas on the demo road with hand-moved frames and traffic objects: one
 * area per vehicle unit, the range margin, the shift threshold, objects leaving and coming
 * back, the depth limit, the shrink factor and a wrong index. */
#include "sensors/Surrounding.h"

#include "core/BodyFrameRecord.h"
#include "traffic/tests/trafficRunFixture.h"
#include "vehicle/BodyFrame.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using trftest::TrafficRun;

tBodyFrame surFr1A, surTr2;

class SurroundingRun : public TrafficRun {
protected:
    void SetUp() override
    {
        TrafficRun::SetUp();
        ASSERT_EQ(BodyFrame_Init(), 0);
        surFr1A = tBodyFrame{};
        surTr2 = tBodyFrame{};
        ASSERT_NE(BodyFrame_Register("Vehicle_Fr1A", &surFr1A), nullptr);
        ASSERT_NE(BodyFrame_Register("Trailer2_Fr1A", &surTr2), nullptr);
        surFr1A.t_0[0] = 10;
        surFr1A.t_0[1] = -1.75;
        surTr2.t_0[0] = -5;
        surTr2.t_0[1] = -1.75;
        Surrounding_Init();
        SimCore.State = SCState_Idle;
        SimCore.CycleNo = 0;
    }
    void TearDown() override
    {
        Surrounding_Delete();
        SimCore.State = SCState_Idle;
        BodyFrame_Cleanup();
        TrafficRun::TearDown();
    }
    void update(int idx)
    {
        SimCore.State = SCState_Simulate;
        SimCore.CycleNo++;
        Surrounding_Update(idx);
    }
    /* the slot holding an object id, -1 none */
    static int slotOf(const tSurrounding* s, int objId)
    {
        for (int k = 0; k < s->Capacity; ++k)
            if (s->Objs[k].ObjId == objId && s->Objs[k].Kind == 3)
                return k;
        return -1;
    }
};

TEST_F(SurroundingRun, OneAreaPerUnitAndItsRange)
{
    Traffic.nObjs = 0;
    int a = -1, b = -1, c = -1, d = -1;
    tSurrounding* s1 = Surrounding_Get(0, 100, &a);   /* Vehicle_Fr1A */
    ASSERT_NE(s1, nullptr);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(s1->Group, 0);
    EXPECT_DOUBLE_EQ(surrounding[a].Range, 120);   /* 20 m more when made */
    tSurrounding* s2 = Surrounding_Get(1, 150, &b);   /* Vehicle_Fr1B */
    EXPECT_EQ(s2, s1);
    EXPECT_EQ(b, a);
    EXPECT_DOUBLE_EQ(surrounding[a].Range, 150);   /* widened: no margin */
    EXPECT_DOUBLE_EQ(surrounding[a].OuterExt[1], 150);   /* and filled anew */
    EXPECT_EQ(Surrounding_Get(1, 110, &b), s1);
    EXPECT_DOUBLE_EQ(surrounding[a].Range, 150);
    tSurrounding* s3 = Surrounding_Get(25, 80, &c);    /* Trailer2_Fr2RL */
    ASSERT_NE(s3, nullptr);
    EXPECT_EQ(c, 1);
    EXPECT_EQ(s3->Group, 2);
    EXPECT_DOUBLE_EQ(s3->Pos[0], -5);
    /* frames of no unit follow the vehicle */
    tSurrounding* s4 = Surrounding_Get(29, 50, &d);
    ASSERT_NE(s4, nullptr);
    EXPECT_EQ(s4->Group, 3);
    EXPECT_DOUBLE_EQ(s4->Pos[0], 10);
    EXPECT_EQ(SurroundingCount, 3);
    EXPECT_EQ(s1, &Surrounding[0]);   /* the first record stayed where it was */
}

TEST_F(SurroundingRun, ShiftsOnlyPastTheThreshold)
{
    Traffic.nObjs = 0;
    int a = -1;
    ASSERT_NE(Surrounding_Get(0, 100, &a), nullptr);
    const tSurroundingPriv& p = surrounding[a];
    const double xmin0 = p.RoadBox[0];
    surFr1A.t_0[0] += 0.15;
    update(a);
    EXPECT_DOUBLE_EQ(p.RoadBox[0], xmin0);
    EXPECT_NEAR(p.dxSum, 0.15, 1e-12);
    surFr1A.t_0[0] += 0.15;
    update(a);
    EXPECT_EQ(p.Dir, 1);
    EXPECT_NEAR(p.RoadBox[0], xmin0 + 0.3, 1e-12);
    EXPECT_DOUBLE_EQ(p.dxSum, 0);
    /* one update per cycle, however often asked */
    surFr1A.t_0[0] += 0.5;
    Surrounding_Update(a);
    update(a);
    const double x = Surrounding[a].Pos[0];
    Surrounding_Update(a);
    EXPECT_DOUBLE_EQ(Surrounding[a].Pos[0], x);
    trftest::LogLines log;
    Surrounding_Update(5);
    EXPECT_NE(log.text().find("Surrounding: Called Surrounding_Update() with wrong index"), std::string::npos);
}

TEST_F(SurroundingRun, ObjectsLeaveAndComeBack)
{
    car(0, 40, 0, {{"t 100", "v 0"}});
    car(1, 60, 0, {{"t 100", "v 0"}});
    start(2);
    int a = -1;
    tSurrounding* s = Surrounding_Get(0, 100, &a);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->nTrafficObj, 2);
    const int k0 = slotOf(s, o(0).ObjId);
    ASSERT_GE(k0, 0);
    const int serial0 = s->Objs[k0].Serial;
    /* out of the box: emptied at once */
    const double x0 = o(0).t[0];
    o(0).t[0] = 10 + 500;
    update(a);
    EXPECT_EQ(slotOf(s, o(0).ObjId), -1);
    EXPECT_EQ(s->nTrafficObj, 1);
    /* taken again from the next update on, as a new occupant */
    o(0).t[0] = x0;
    update(a);
    const int k1 = slotOf(s, o(0).ObjId);
    ASSERT_GE(k1, 0);
    EXPECT_NE(s->Objs[k1].Serial, serial0);   /* a new occupant */
    EXPECT_EQ(s->nTrafficObj, 2);
    /* 900 m below the area is too deep */
    o(1).t[2] = s->Pos[2] - 900;
    update(a);
    EXPECT_EQ(slotOf(s, o(1).ObjId), -1);
    EXPECT_EQ(s->nTrafficObj, 1);
}

TEST_F(SurroundingRun, CrowdShrinksTheTrafficRegionUntilItFits)
{
    for (int i = 0; i < 900; ++i)
        car(i, 20 + 0.1 * i, 0, {{"t 100", "v 0"}});
    start(900);
    int a = -1;
    tSurrounding* s = Surrounding_Get(0, 100, &a);
    ASSERT_NE(s, nullptr);
    const tSurroundingPriv& p = surrounding[a];
    EXPECT_LE(s->nTrafficObj, 800);
    EXPECT_GT(s->nTrafficObj, 400);
    EXPECT_LT(p.TrfExt[1], 120 * 0.85);   /* at least the first shrink */
    int held = 0;
    for (int k = 0; k < s->Capacity; ++k)
        held += s->Objs[k].Kind == 3;
    EXPECT_EQ(held, s->nTrafficObj);
    EXPECT_EQ(p.nFree + s->nTrafficObj + s->nRoadObj, 800);
}

TEST(Surrounding, ShrinkFactor)
{
    /* nothing held, 800 free of 800, 900 wanted */
    const double f = 0.9 * (1 - std::sqrt(1.0) + std::sqrt(800.0 / 900.0));
    EXPECT_NEAR(Surrounding_ShrinkFactor(0, 800, 800, 900), f, 1e-12);
    EXPECT_NEAR(f, 0.8485, 1e-4);
}

} // namespace
