/* Wheel corners: names, quantity words, word keys, declared quantities, the car's reset, the
 * steering's loads. */
#include "vehicle/SuspCorner.h"

#include "brake_steer/Steering.h"
#include "numerics/LinMap.h"
#include "params/Info.h"
#include "quantities/DDict.h"
#include "vehicle/Car.h"
#include "vehicle/Suspension.h"
#include "vehicle/Vehicle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Checks the wheel corner code in small pieces: lookup of names and words, the reset of the car's
// corners, the loads passed to the steering, spin inertia, the release of force maps and the
// quantities a corner declares. The lookups need no car. Tests on the global car use the
// CarCorners fixture, which points car.Corner into the axles by hand. The last two tests work on a
// zeroed corner of their own on the stack.
TEST(SuspCornerNames, IndexTable)
{
    struct Row {
        int index;
        const char *corner, *susp, *shortName;
    };
    // Besides the low indices, higher ones such as 14, 21 and 25 name corners too. The rest must
    // give an empty string and not a null pointer, which EXPECT_STREQ tells apart.
    const Row rows[] = {
        {0, "front left", "SuspF", "fl"},   {5, "rear2 right", "SuspR2", "rr2"},
        {4, "rear2 left", "SuspR2", "rl2"}, {7, "front2 right", "SuspF2", "fr2"},
        {14, "middle left", "SuspM", "ml"}, {21, "front right", "SuspF", "fr"},
        {25, "middle right", "SuspM", "mr"},
        {-1, "", "", ""}, {8, "", "", ""}, {9, "", "", ""}, {16, "", "", ""},
        {19, "", "", ""}, {26, "", "", ""}, {1000, "", "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        EXPECT_STREQ(SuspCorner_CornerName(r.index), r.corner);
        EXPECT_STREQ(SuspCorner_Name(r.index), r.susp);
        EXPECT_STREQ(SuspCorner_ShortName(r.index), r.shortName);
    }
}

TEST(SuspCornerNames, KinQuantWords)
{
    EXPECT_EQ(SuspKnC_KinQuantIndex("lShock"), 7);
    EXPECT_EQ(SuspKnC_KinQuantIndex("lBump"), 8);
    EXPECT_EQ(SuspKnC_KinQuantIndex("aStabi"), 9);
    // Matching is exact: a capital letter or a trailing blank makes the word unknown.
    EXPECT_EQ(SuspKnC_KinQuantIndex("LSpring"), -1);
    EXPECT_EQ(SuspKnC_KinQuantIndex("tz "), -1);
    EXPECT_EQ(SuspKnC_KinQuantIndex(nullptr), -1);
    // The round trip ties names and indices together, so a table whose order no longer fits the
    // indices fails here.
    for (int k = 0; k < SUSP_NKIN; k++)
        EXPECT_EQ(SuspKnC_KinQuantIndex(SuspKnC_KinQuantName(k)), k);
    EXPECT_STREQ(SuspKnC_KinQuantName(10), "");
    EXPECT_STREQ(SuspKnC_KinQuantName(-1), "");
}

TEST(SuspCornerNames, WordKeys)
{
    tInfo* inf = InfoCreate();
    ASSERT_NE(inf, nullptr);
    const struct {
        const char* value;
        int side, rot;
    } rows[] = {{"left", 1, 0}, {"right", 2, 0}, {"left+right", 3, 0}, {"", 0, 0},
                {"Left", 0, 0}, {"zyx", 0, 1}, {"zxy", 0, 2}, {"xyz", 0, 0}};
    // Both readers get the same key, so a side word must be 0 as a rotation order and the reverse.
    // The sides act as bits, left 1 and right 2, together 3. As a rotation order xyz yields 0,
    // just like an unknown word.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        InfoSetString(inf, "W", r.value);
        EXPECT_EQ(SuspKnC_GetSideWord(inf, "W"), r.side);
        EXPECT_EQ(SuspKnC_GetRotOrderWord(inf, "W"), r.rot);
    }
    EXPECT_EQ(SuspKnC_GetSideWord(inf, "Missing"), 0);
    EXPECT_EQ(SuspKnC_GetRotOrderWord(inf, "Missing"), 0);
    InfoDestroy(inf);
}

class CarCorners : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing car also nulls Corner, so the pointers are set next. The axle order gives the
        // index: front 0 and 1, rear 2 and 3, second rear 4 and 5, second front 6 and 7.
        std::memset(&car, 0, sizeof car);
        tSuspAxle* axles[4] = {&car.AxleF, &car.AxleR, &car.AxleR2, &car.AxleF2};
        for (int a = 0; a < 4; a++) {
            car.Corner[2 * a] = &axles[a]->Main;
            car.Corner[2 * a + 1] = &axles[a]->Opp;
        }
        Vehicle_Init();
        Vehicle.nWheels = 6;
    }
    void TearDown() override
    {
        // car is global; without this the next test would inherit the corners and their pointers.
        std::memset(&car, 0, sizeof car);
        Vehicle_Init();
    }
};

TEST_F(CarCorners, InitClearsAndLinksTheCorners)
{
    // Leaves stale values in corner 5, which is AxleR2.Opp, so that the zeros and the index
    // checked below can only come from the reset.
    car.AxleR2.Opp.q[0] = 0.3;
    car.AxleR2.Opp.kin[2] = 0.1;
    car.AxleR2.Opp.index = 99;
    CarCorner_Init();
    const tSuspCorner* c = car.Corner[5];
    EXPECT_EQ(c->index, 5);
    EXPECT_EQ(c->mirror, car.Corner[4]);
    EXPECT_EQ(car.Corner[4]->mirror, c);
    EXPECT_EQ(c->body, &car.Fr1);
    for (int i = 0; i < 9; i++)
        EXPECT_EQ(c->frame.Tr2Fr0[i], i % 4 == 0 ? 1.0 : 0.0);
    EXPECT_EQ(c->q[0], 0.0);
    EXPECT_EQ(c->kin[2], 0.0);

    // With this model the rear axles hang on a second body, Fr1B, while the front ones stay on
    // Fr1. The global id goes back to 0 before the checks. Corner 6 is linked as well, although
    // the vehicle has six wheels.
    VehicleModelId = 1;
    CarCorner_Init();
    VehicleModelId = 0;
    EXPECT_EQ(car.Corner[1]->body, &car.Fr1);
    EXPECT_EQ(car.Corner[2]->body, &car.Fr1B);
    EXPECT_EQ(car.Corner[5]->body, &car.Fr1B);
    EXPECT_EQ(car.Corner[6]->body, &car.Fr1);
}

/* The corners' loads on the steer coordinates into the steering's inputs: the front wheels'
 * own, plus the second front axle's share on a vehicle of more than five wheels, or the rear
 * wheels' on a four-wheeler. Wheel i bears 100 (i + 1) N and i + 1 kg where it is built. */
TEST_F(CarCorners, SteerLoadsIntoTheSteeringInputs)
{
    struct Case {
        int nWheels;
        unsigned built;
        double L, R, RL;   /* N; RL -1: not written */
    };
    // Bit i of built stands for corner i. With eight wheels and ratio 0.5, L is 100 + 0.5 * 700 =
    // 450 N and its inertia 1 + 0.5 * 7 = 4.5 kg, which is why the checks can divide by 100.
    const Case cases[] = {
        {4, 0x0fu, 100, 200, 300},
        {8, 0xffu, 100 + 0.5 * 700, 200 + 0.5 * 800, -1},
        {8, 0x3fu, 100, 200, -1},   /* no second front axle */
        {6, 0x3fu, 100, 200, -1},
        {2, 0x01u, 100, 0, -1},     /* a corner that is not built adds nothing */
    };
    tSuspCorner* all[CAR_NWHEELS];
    std::copy(car.Corner, car.Corner + CAR_NWHEELS, all);
    car.SteerRatioF2 = 0.5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nWheels * 1000 + c.built);
        Vehicle.nWheels = c.nWheels;
        for (int i = 0; i < CAR_NWHEELS; i++) {
            // The shift binds tighter than &, so this tests bit i: 0x3f keeps corners 0 to 5.
            // Loads are written through all[], which still reaches the corners taken out of the
            // car; those must not show in the result.
            car.Corner[i] = c.built >> i & 1u ? all[i] : nullptr;
            all[i]->GenFrc[2] = 100.0 * (i + 1);
            all[i]->GenInert[2] = i + 1.0;
        }
        // -1 marks fields that the call leaves alone. L and R have to be written in each case, as
        // 0 where the corner is absent.
        Steering.L.Frc = Steering.R.Frc = Steering.RL.Frc = Steering.RL.Inert = -1;
        CarCorner_SteerLoads();
        EXPECT_DOUBLE_EQ(Steering.L.Frc, c.L);
        EXPECT_DOUBLE_EQ(Steering.R.Frc, c.R);
        EXPECT_DOUBLE_EQ(Steering.L.Inert, c.L / 100);
        EXPECT_DOUBLE_EQ(Steering.RL.Frc, c.RL);
        EXPECT_DOUBLE_EQ(Steering.RL.Inert, c.RL < 0 ? -1 : c.RL / 100);
    }
    std::copy(all, all + CAR_NWHEELS, car.Corner);
}

TEST_F(CarCorners, WheelSpinInertiaAddsTheTwinOnlyWhereItIsOn)
{
    CarCorner_Init();
    for (int i = 0; i < CAR_NWHEELS; i++) {
        // Different inertias show which corner was read: 1 + 2 = 3 for corner 2, and 13 with its
        // twin. TwinTiresOn[0] covers corners 2 and 3, TwinTiresOn[1] the second rear pair.
        car.Corner[i]->wheel.I[1][1] = 1.0 + i;
        car.Corner[i]->wheelTwin.I[1][1] = 10.0;
    }
    EXPECT_EQ(CarCorner_WheelSpinInertia(2), 3.0);
    car.TwinTiresOn[0] = 1;
    EXPECT_EQ(CarCorner_WheelSpinInertia(2), 13.0);
    EXPECT_EQ(CarCorner_WheelSpinInertia(3), 14.0);
    EXPECT_EQ(CarCorner_WheelSpinInertia(4), 5.0);
    car.TwinTiresOn[1] = 1;
    EXPECT_EQ(CarCorner_WheelSpinInertia(5), 16.0);
    EXPECT_EQ(CarCorner_WheelSpinInertia(0), 1.0);
    EXPECT_EQ(CarCorner_WheelSpinInertia(-1), 0.0);
    EXPECT_EQ(CarCorner_WheelSpinInertia(7), 0.0);   /* above the six wheels */
}

TEST(SuspCornerMaps, FreeReleasesEveryMapOnce)
{
    tSuspCorner c;
    // Zeroing makes the map pointers that this test does not fill null before SuspFrcEl_Free sees
    // them.
    std::memset(&c, 0, sizeof c);
    const double x[2] = {0, 1};
    const float y[2] = {0, 100};
    c.spring.map = LinMap_NewDbl(x, y, 2, 0);
    c.bufPull.map = LinMap_NewDbl(x, y, 2, 0);
    c.stabi.map = LinMap_NewDbl(x, y, 2, 0);
    ASSERT_NE(c.spring.map, nullptr);
    SuspFrcEl_Free(&c);
    EXPECT_EQ(c.spring.map, nullptr);
    EXPECT_EQ(c.bufPull.map, nullptr);
    EXPECT_EQ(c.stabi.map, nullptr);
    SuspFrcEl_Free(&c);   /* nothing left: no double free */
}

TEST(SuspCornerQuants, DeclaresByActiveCoordinates)
{
    ASSERT_EQ(DDict_Init(), 0);
    tSuspCorner c;
    std::memset(&c, 0, sizeof c);
    // Coordinates 0 and 2 are active, so q0pp and GenFrc0 exist while q1 and GenFrc1 do not.
    c.coordFlags = SUSP_COORD_Q0 | SUSP_COORD_Q2;
    SuspCorner_DeclQuants(&c, "Car.", "FL");
    const char* present[] = {"Car.CFL.C.t_0.x", "Car.CFL.q0pp", "Car.CFL.GenFrc0",
        "Car.CFL.Maggi2.z", "Car.CFL.lStabi_dq2", "Car.SpringFL.Frc_tot.q2", "Car.CFL.CastorAng",
        "Car.CFL.KingpinOffset", "Car.CFL.TrqGyro_2.z", "Car.CFL.rz_ext", "Car.CFL.tzv_ext",
        "Car.CFL.rzv", "Car.SpringFL.l_kin", "Car.SecSpringFL.Frc_tot.q0", "Car.DampFL.TopMnt.v",
        "Car.BufferFL.Frc_ext", "Car.StabiFL.v", "Car.CFL.AxleFrc", "Car.CFL.Frc2CExt_0.y"};
    for (const char* n : present)
        EXPECT_NE(DDictFind(n), nullptr) << n;
    EXPECT_EQ(DDictFind("Car.CFL.q1"), nullptr);
    EXPECT_EQ(DDictFind("Car.CFL.GenFrc1"), nullptr);
    EXPECT_EQ(DDictFind("Car.CFL.TrqGyro_2.y"), nullptr);

    const tDDictEntry* e = DDictFind("Car.CFL.rz_ext");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Place, DVA_VC);
    // The dictionary holds addresses into c, so it has to be emptied before c goes out of scope.
    EXPECT_EQ(e->Addr, &c.ext[5]);
    e = DDictFind("Car.StabiFL.l");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Addr, &c.tot[SUSP_LSTABI]);
    // Each coordinate takes three places in q, so the rate of coordinate 2 is at 3 * 2 + 1 = 7.
    EXPECT_EQ(DDictFind("Car.CFL.q2p")->Addr, &c.q[7]);
    DDict_Cleanup();
}

} // namespace
