/* The glue between the car records and the generated equations, on the helper car. */
#include "vehicle/tests/carTestUtil.h"

#include "quantities/DDict.h"
#include "vehicle/CarQuants.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

using cartest::G;

class CarGlue : public cartest::HelperCar {
protected:
    void SetUp() override { build(); }
    /* The centre-of-mass sensor as Vhcl_MV_Out reads it. */
    static void conMotion(double vx, double vy, double ax = 0.0, double ay = 0.0)
    {
        tBodySensor& S = car.ConBdy1Sensor.Sensor;
        S.Vel_0[0] = vx;
        S.Vel_0[1] = vy;
        S.Vel_0[2] = 0.0;
        S.Acc_0[0] = ax;
        S.Acc_0[1] = ay;
        S.Acc_0[2] = 0.0;
    }
};

TEST_F(CarGlue, CornerInputsOnlyFromPhase7)
{
    tVehicleWheel& W = *Vehicle.Wheel[0];
    W.Trq_B2WC = 5.0;
    W.Trq_DL2WC = 6.0;
    W.rotv = 3.0;
    W.rot = 0.5;
    Vehicle.WhlRotvStart[0] = 9.0;
    Vehicle.Trq_Supp2Bdy1[1] = 7.0;
    for (int p = SP_Unknown; p <= SP_PrepWhlRoad; p++) {
        Car.SimPhase = static_cast<uint32_t>(p);
        Vhcl_MV_InCorners();
        EXPECT_EQ(car.Corner[0]->trqB2WC, 0.0) << p;
        EXPECT_EQ(car.TireObj[0].IF.Rim_rotv, 0.0) << p;
        EXPECT_EQ(car.Trq_Supp2Bdy1[1], 0.0) << p;
    }
    struct Case {
        tSCState state;
        double rotv;
    } const cases[] = {{SCState_StartSim, 9.0}, {SCState_StartLastCycle, 9.0},
                       {SCState_Simulate, 3.0}};
    Car.SimPhase = SP_Sim;
    for (const Case& c : cases) {
        SimCore.State = c.state;
        Vhcl_MV_InCorners();
        EXPECT_EQ(car.Corner[0]->trqB2WC, 5.0);
        EXPECT_EQ(car.Corner[0]->trqDL2WC, 6.0);
        EXPECT_EQ(car.TireObj[0].IF.Rim_rotv, c.rotv) << c.state;
        EXPECT_EQ(car.TireObj[0].IF.Rim_rot, 0.5);
        EXPECT_EQ(car.Trq_Supp2Bdy1[1], 7.0);
    }
}

TEST_F(CarGlue, VehicleLoadsRebuildTheirTargetsSum)
{
    struct Case {
        int frame;
        double mass;
        const tMassBody* sum;
        double want;
    } const cases[] = {
        {0, 0.0, &car.PartA.VhclLoads, 0.0},
        {0, 500.0, &car.PartA.VhclLoads, 500.0},     /* changed in this very cycle */
        {1, 500.0, &car.PartB.VhclLoads, 500.0},     /* moved to part B */
        {0, 0.005, &car.PartA.VhclLoads, 0.0},       /* a lone crumb counts as nothing */
        {2, 80.0, &car.MountLoads[MOUNT_CAB].VhclLoads, 80.0},
    };
    for (const Case& c : cases) {
        Car.Load[0].MountFrame = c.frame;
        Car.Load[0].mass = c.mass;
        Car.Load[0].t[0] = 1.0;
        Vhcl_MV_InMass();
        EXPECT_EQ(c.sum->mass, c.want) << c.frame << " " << c.mass;
        EXPECT_NEAR(c.sum->weight, -G * c.want, 1e-9);
    }
    /* the old target of load 0 keeps its slot's last value: part B still holds 500 */
    EXPECT_EQ(car.PartB.VhclLoads.mass, 500.0);
    /* the cab's sum relative to its joint */
    EXPECT_NEAR(car.MountLoads[MOUNT_CAB].VhclLoadsJ.pos[0], 1.0, 1e-12);

    /* outside phase 7 nothing is taken */
    Car.SimPhase = SP_PrepWhlRoad;
    Car.Load[0].mass = 90.0;
    Vhcl_MV_InMass();
    EXPECT_EQ(car.MountLoads[MOUNT_CAB].VhclLoads.mass, 80.0);
}

TEST_F(CarGlue, HitchLoadsOnlyWithATrailer)
{
    Vehicle.HitchFrc[0] = 100.0;
    Vehicle.HitchTrq[2] = 5.0;
    Vhcl_MV_InHitch();
    EXPECT_EQ(car.Hitch.Frc2Car[0], 0.0);
    Vehicle_nTrailer = 1;
    Vhcl_MV_InHitch();
    EXPECT_EQ(car.Hitch.Frc2Car[0], 100.0);
    EXPECT_EQ(Car.Hitch.Frc2Car[0], 100.0);
    EXPECT_EQ(car.Hitch.Trq2Car[2], 5.0);
    Vehicle_nTrailer = 0;
}

/* The side slip looks at the previous call's speed; the track radius is capped. */
TEST_F(CarGlue, SpeedsSideSlipAndTrack)
{
    const double ang = 0.3;
    struct Case {
        double prevSpeed, speed;
        double slip;
    } const cases[] = {
        {0.9, 0.9, 0.0},
        {0.9, 1.1, 0.0},     /* previous call below 1 m/s */
        {1.1, 1.1, ang},
        {1.1, 0.5, ang},     /* previous call above 1 m/s */
    };
    for (const Case& c : cases) {
        conMotion(c.prevSpeed * std::cos(ang), c.prevSpeed * std::sin(ang));
        Vhcl_MV_Out();
        conMotion(c.speed * std::cos(ang), c.speed * std::sin(ang));
        Vhcl_MV_Out();
        EXPECT_NEAR(Car.SideSlipAngle, c.slip, 1e-12) << c.prevSpeed << " " << c.speed;
        EXPECT_NEAR(Car.Con.vHori, c.speed, 1e-12);
    }

    conMotion(20.0, 0.0);
    Vhcl_MV_Out();
    EXPECT_EQ(Car.TrackRadius, 1000.0);
    EXPECT_EQ(Car.TrackCurv, 0.001);
    EXPECT_EQ(Car.Con.alHori, 0.0);

    conMotion(0.0, 10.0, -2.0, 0.0);     /* turning left at 2 m/s^2 */
    Vhcl_MV_Out();
    EXPECT_NEAR(Car.Con.alHori, 2.0, 1e-12);
    EXPECT_NEAR(Car.TrackRadius, 50.0, 1e-12);
    EXPECT_NEAR(Car.Con.atHori, 0.0, 1e-12);
}

TEST_F(CarGlue, WheelAngleOnlyWhileMoving)
{
    car.TireObj[0].IF.Rim_rot = 1.5;
    conMotion(0.05, 0.0);
    Vhcl_MV_Out();
    EXPECT_EQ(Car.Wheel[0].rot, 0.0);
    conMotion(0.2, 0.0);
    Vhcl_MV_Out();
    EXPECT_EQ(Car.Wheel[0].rot, 1.5);
}

TEST_F(CarGlue, LevelCarHasNoKinematicRoll)
{
    run(1);
    EXPECT_NEAR(Car.RollKin_F, 0.0, 1e-7);
    EXPECT_NEAR(Car.RollKin_R, 0.0, 1e-7);
    /* the left carriers raised by 2 cm over the 2 m track */
    for (int i : {0, 2})
        car.Corner[i]->frame.t_0[2] += 0.02;
    Vhcl_MV_Out();
    EXPECT_NEAR(std::fabs(Car.RollKin_F), std::atan2(0.02, 2.0), 1e-9);
    EXPECT_NEAR(Car.RollKin_R, Car.RollKin_F, 1e-12);
    /* the outputs reach Car and Vehicle */
    EXPECT_EQ(Vehicle.Fr1.t_0[2], car.Fr1.t_0[2]);
    EXPECT_EQ(Vehicle.Wheel[1]->Fz, Car.Wheel[1].Fz);
    EXPECT_GT(Car.Wheel[1].Fz, 2000.0);
}

/* Vehicle's wheel records: the carrier's position and angles, the tire's forces and slips, with
 * a twin tire's forces beside the main one's and the slips and belt speed their means; a wheel
 * without a record is left out. */
TEST_F(CarGlue, VehicleWheelsTakeCarriersAndTires)
{
    run(1);
    car.TwinTiresOn[0] = 1;   /* wheels 2 and 3 */
    for (int i = 0; i < 4; i++) {
        tSuspCorner* c = car.Corner[i];
        for (int k = 0; k < 6; k++)
            c->tot[SUSP_TX + k] = 0.01 * (k + 1) + i;
        c->bearing.trq = -0.5 * i;
        for (int k = 0; k < 3; k++) {
            c->tire.Frc_W[k] = 100.0 * (k + 1) + i;
            c->tireTwin.Frc_W[k] = -10.0 * (k + 1) - i;
        }
        c->tire.Trq_T2W = 3.0 + i;
        c->tireTwin.Trq_T2W = 0.25;
        car.TireObj[i].IF.Slp = 0.1 * i;
        car.TireObj[i].IF.Alpha = -0.02 * i;
    }
    tVehicleWheel* const held = Vehicle.Wheel[1];
    const tVehicleWheel before = *held;
    Vehicle.Wheel[1] = nullptr;
    Vhcl_MV_Out();
    Vehicle.Wheel[1] = held;
    EXPECT_EQ(std::memcmp(held, &before, sizeof before), 0);
    for (int i : {0, 2, 3}) {
        const tVehicleWheel& W = *Vehicle.Wheel[i];
        const tCarWheel& CW = Car.Wheel[i];
        const double* t = &car.Corner[i]->tot[SUSP_TX];
        const double pose[6] = {W.tx, W.ty, W.tz, W.rx, W.ry, W.rz};
        EXPECT_EQ(std::memcmp(pose, t, sizeof pose), 0) << i;
        EXPECT_EQ(W.Fx, 100.0 + i) << i;
        EXPECT_EQ(W.Fz, 300.0 + i) << i;
        EXPECT_EQ(W.Trq_WhlBearing, -0.5 * i) << i;
        if (i == 0) {
            EXPECT_EQ(W.Trq_T2W, 3.0);
            EXPECT_EQ(W.LongSlip, CW.LongSlip);
            EXPECT_EQ(W.SideSlip, CW.SlipAngle);
            EXPECT_EQ(W.vBelt, CW.v);
            continue;
        }
        const tCarWheel& TW = Car.Wheel[i + 6];
        EXPECT_EQ(W.FxTwin, -10.0 - i) << i;
        EXPECT_EQ(W.FzTwin, -30.0 - i) << i;
        EXPECT_EQ(W.Trq_T2W, 3.0 + i + 0.25) << i;
        EXPECT_EQ(W.LongSlip, 0.5 * (CW.LongSlip + TW.LongSlip)) << i;
        EXPECT_EQ(W.SideSlip, 0.5 * (CW.SlipAngle + TW.SlipAngle)) << i;
        EXPECT_EQ(W.vBelt, 0.5 * (CW.v + TW.v)) << i;
    }
    car.TwinTiresOn[0] = 0;
}

/* In the simulation phase the kinematic roll angles, which only their quantities and the rig
 * read, are computed while a reader takes them: a name looked up counts from the next call, and
 * its value is then the one computed every cycle. */
TEST_F(CarGlue, KinematicRollOnlyWhileAReaderTakesIt)
{
    run(1);
    ASSERT_EQ(DDict_Init(), 0);
    ASSERT_EQ(Car_DeclQuants(), 0);
    for (int i : {0, 2})
        car.Corner[i]->frame.t_0[2] += 0.02;
    Car.SimPhase = SP_Sim;
    Car.RollKin_F = Car.RollKin_R = 7.0;
    Vhcl_MV_Out();
    EXPECT_EQ(Car.RollKin_F, 7.0);
    EXPECT_EQ(Car.RollKin_R, 7.0);
    ASSERT_NE(DDictFind("Car.RollKin_F"), nullptr);
    Vhcl_MV_Out();
    const double front = Car.RollKin_F;
    EXPECT_NEAR(std::fabs(front), std::atan2(0.02, 2.0), 1e-9);
    EXPECT_EQ(Car.RollKin_R, 7.0);
    /* outside the simulation phase both are computed, to the same bits */
    Car.SimPhase = SP_PrepWhlRoad;
    Vhcl_MV_Out();
    EXPECT_EQ(Car.RollKin_F, front);
    EXPECT_NE(Car.RollKin_R, 7.0);
    DDict_Cleanup();
}

/* The side-slip values feed only their quantities: in the simulation phase they are formed
 * while a reader takes one, to the bits of the plain formula; the first call after one that left
 * them has no angle of its own previous call, so its rate is 0. */
TEST_F(CarGlue, SideSlipOnlyWhileAReaderTakesIt)
{
    run(1);
    ASSERT_EQ(DDict_Init(), 0);
    ASSERT_EQ(Car_DeclQuants(), 0);
    car.Fr1.r_zyx[2] = 0.0;
    car.dt = 0.001;
    Car.SimPhase = SP_Sim;
    conMotion(10.0, 1.0);
    Car.Con.vHori = 10.0;   /* the previous call's speed */
    Car.SideSlipAngle = Car.SideSlipAngle2 = Car.SideSlipAngleVel = 7.0;
    Vhcl_MV_Out();
    EXPECT_EQ(Car.SideSlipAngle, 7.0);
    EXPECT_EQ(Car.SideSlipAngle2, 7.0);
    EXPECT_EQ(Car.SideSlipAngleVel, 7.0);

    ASSERT_NE(DDictFind("Car.SideSlipAngleVel"), nullptr);
    Vhcl_MV_Out();
    const double slip = std::atan2(1.0, 10.0);
    EXPECT_EQ(Car.SideSlipAngle, slip);
    EXPECT_EQ(Car.SideSlipAngle2, slip);
    EXPECT_EQ(Car.SideSlipAngleVel, 0.0);
    conMotion(10.0, -2.0);
    Vhcl_MV_Out();
    const double slip2 = std::atan2(-2.0, 10.0);
    EXPECT_EQ(Car.SideSlipAngle, slip2);
    EXPECT_EQ(Car.SideSlipAngle2, slip2 + 6.283185307179586);
    EXPECT_EQ(Car.SideSlipAngleVel, (slip2 - slip) / 0.001);
    DDict_Cleanup();
}

/* The horizontal accelerations and the track radius feed only their quantities: in the
 * simulation phase they are formed while a reader takes one of them, by any of its names; the
 * speeds are formed in every call. */
TEST_F(CarGlue, TrackOnlyWhileAReaderTakesIt)
{
    run(1);
    Car.SimPhase = SP_Sim;
    for (const char* name : {"Car.atHori", "Car.alHori", "Car.Con.atHori", "Car.Con.alHori",
                             "Car.TrackRadius", "Car.TrackCurv"}) {
        ASSERT_EQ(DDict_Init(), 0);
        ASSERT_EQ(Car_DeclQuants(), 0);
        conMotion(0.0, 10.0, -2.0, 0.0);     /* turning left at 2 m/s^2 */
        Car.Con.atHori = Car.Con.alHori = Car.TrackRadius = Car.TrackCurv = 7.0;
        Vhcl_MV_Out();
        EXPECT_EQ(Car.Con.vHori, 10.0);
        EXPECT_EQ(Car.Con.v, 10.0);
        EXPECT_EQ(Car.Con.alHori, 7.0) << name;
        EXPECT_EQ(Car.TrackRadius, 7.0) << name;
        ASSERT_NE(DDictFind(name), nullptr);
        Vhcl_MV_Out();
        EXPECT_NEAR(Car.Con.alHori, 2.0, 1e-12) << name;
        EXPECT_NEAR(Car.Con.atHori, 0.0, 1e-12) << name;
        EXPECT_NEAR(Car.TrackRadius, 50.0, 1e-12) << name;
        EXPECT_EQ(Car.TrackCurv, 1.0 / Car.TrackRadius) << name;
        DDict_Cleanup();
    }
}

/* Vehicle's frame takes every bit of the car's frame state (a negative zero, a NaN's payload)
 * and keeps the header the frame registry owns. */
TEST_F(CarGlue, VehicleFrameTakesTheStateAndKeepsItsHeader)
{
    const tBodyFrame saved = Vehicle.Fr1;
    char name[] = "mine";
    Vehicle.Fr1.name = name;
    Vehicle.Fr1.Owned = 1;
    Vehicle.Fr1.Used = 1;
    Vehicle.Fr1.Id = 7;
    Vehicle.Fr1.CycleNo = 42;
    car.Fr1.t_0[0] = -0.0;
    car.Fr1.AccMat_1[8] = std::nan("0x5");
    car.Fr1.g_1[2] = -G;
    Vhcl_MV_Out();
    const tBodyFrame& V = Vehicle.Fr1;
    EXPECT_EQ(std::memcmp(&V, &car.Fr1, offsetof(tBodyFrame, name)), 0);
    EXPECT_EQ(V.name, name);
    EXPECT_EQ(V.Owned, 1);
    EXPECT_EQ(V.Used, 1);
    EXPECT_EQ(V.Id, 7);
    EXPECT_EQ(V.CycleNo, 42);
    Vehicle.Fr1 = saved;
}

} // namespace
