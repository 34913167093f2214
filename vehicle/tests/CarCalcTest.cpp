/* The car's per-cycle calculation on the helper car: free fall and rest against closed-form
 * values, the simulation states and standby modes, the limits, the jacks, the end phases. */
#include "vehicle/tests/carTestUtil.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include "base/Log.h"
#include "numerics/MassBody.h"
#include "vehicle/CarCalc.h"
#include "vehicle/PowerBalance.h"
#include "quantities/DDict.h"
#include "vehicle/generated/VhclEquations.h"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

using cartest::Dt;
using cartest::G;

class CarCalc : public cartest::HelperCar {};

/* Semi-implicit Euler from rest: v_n = -g n dt, drop = g dt^2 n (n + 1) / 2. */
TEST_F(CarCalc, FreeFallFollowsGravityExactly)
{
    build(true, 1.0);
    unloadSprings();
    const double z0 = car.Fr1.t_0[2];
    run(1);
    EXPECT_NEAR(car.Fr1.a_0[0], 0.0, 1e-12);
    EXPECT_NEAR(car.Fr1.a_0[1], 0.0, 1e-12);
    EXPECT_NEAR(car.Fr1.a_0[2], -G, 1e-12);
    run(99);
    EXPECT_NEAR(car.Fr1.v_0[2], -0.9806, 1e-9);
    EXPECT_NEAR(z0 - car.Fr1.t_0[2], 0.0495203, 1e-9);
    EXPECT_NEAR(G * Dt * Dt * 100 * 101 / 2, 0.0495203, 1e-12);
    EXPECT_EQ(sumFz(), 0.0);   /* lifted tires carry nothing */
    EXPECT_EQ(lastRv, 0);
}

TEST_F(CarCalc, RestsOnTheRoadWithTheWeightOnTheTires)
{
    build();
    run(3000);
    EXPECT_LT(std::fabs(car.Fr1.v_0[2]), 1e-4);
    const double weight = 1160 * G;
    EXPECT_NEAR(weight, 11374.96, 1e-9);
    EXPECT_NEAR(sumFz(), weight, weight * 1e-3);
    EXPECT_NEAR(Car.Con.v, 0.0, 1e-3);
}

/* A car turned by a yaw angle and sliding along the global x axis: each carrier sees that
 * motion in its own axes, and so does its tire's contact point. */
TEST_F(CarCalc, TiresSeeTheCarriersVelocityInTheirOwnAxes)
{
    build();
    const double yaw = 0.3;
    car.Fr1.t_0[0] = 5.0;   /* every wheel over the road */
    car.Fr1.r_zyx[2] = yaw;
    car.Fr1.v_0[0] = 0.5;
    run(1);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        const tBodyFrame& f = car.Corner[i]->frame;
        const double* R = f.Tr2Fr0;
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(f.v_1[k], R[k] * f.v_0[0] + R[3 + k] * f.v_0[1] + R[6 + k] * f.v_0[2], 1e-12);
        EXPECT_NEAR(f.v_1[0], 0.5 * std::cos(yaw), 1e-2);
        EXPECT_NEAR(f.v_1[1], -0.5 * std::sin(yaw), 1e-2);
        EXPECT_NEAR(car.Tire[i]->WC_v_C[1], f.v_1[1], 1e-12);
        EXPECT_NEAR(car.Tire[i]->P_v0_W[0], 0.5 * std::cos(yaw), 1e-2);
        EXPECT_NEAR(car.Tire[i]->P_v0_W[1], -0.5 * std::sin(yaw), 1e-2);
    }
}

/* Before Simulate the full calculation runs but nothing moves; after it only the vertical
 * translation does. */
TEST_F(CarCalc, StatesBeforeAndAfterSimulate)
{
    build(true, 0.1);
    unloadSprings();
    car.Fr1.v_0[0] = 5.0;
    for (tSCState st : {SCState_StartSim, SCState_StartLastCycle}) {
        SimCore.State = st;
        const double t[3] = {car.Fr1.t_0[0], car.Fr1.t_0[1], car.Fr1.t_0[2]};
        run(3);
        EXPECT_EQ(car.Fr1.t_0[0], t[0]);
        EXPECT_EQ(car.Fr1.t_0[2], t[2]);
        EXPECT_EQ(car.Fr1.v_0[0], 5.0);
        EXPECT_EQ(car.Fr1.v_0[2], 0.0);
        EXPECT_NEAR(car.Fr1.a_0[2], -G, 1e-9) << st;   /* lifted: accelerations computed */
    }
    /* the tire forces too, once the wheels touch */
    SimCore.State = SCState_StartSim;
    car.Fr1.t_0[2] -= 0.1;
    run(1);
    EXPECT_GT(sumFz(), 1000.0);

    SimCore.State = SCState_End;
    car.Fr1.t_0[2] += 0.1;
    const double x = car.Fr1.t_0[0];
    run(10);
    EXPECT_EQ(car.Fr1.v_0[0], 5.0);
    EXPECT_EQ(car.Fr1.t_0[0], x);
    EXPECT_LT(car.Fr1.v_0[2], -0.09);
}

TEST_F(CarCalc, StandbyModes)
{
    build(true, 0.05);
    Car.StandbyMode = 1;
    car.Fr1.rv_zyx[0] = 0.2;
    car.Fr1.rv_zyx[1] = 0.1;
    const double t[3] = {car.Fr1.t_0[0], car.Fr1.t_0[1], car.Fr1.t_0[2]};
    for (int k = 0; k < 5; k++) {
        run(1);
        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(car.Fr1.t_0[i], t[i]);
            EXPECT_EQ(car.Fr1.v_0[i], 0.0);
            EXPECT_EQ(car.Fr1.r_zyx[i], 0.0);
        }
        EXPECT_EQ(car.Fr1.rv_zyx[0], 0.0);
        EXPECT_EQ(car.Fr1.rv_zyx[1], 0.0);
    }

    /* a push along and across the car: only the part along the wheel base counts */
    Car.StandbyMode = 2;
    car.Fr1.t_0[2] -= 0.05;
    run(300);
    const double v0[3] = {car.Fr1.v_0[0], car.Fr1.v_0[1], car.Fr1.v_0[2]};
    const double t1[3] = {car.Fr1.t_0[0], car.Fr1.t_0[1], car.Fr1.t_0[2]};
    Car.Virtual.Frc_0[0] = 1160.0;
    Car.Virtual.Frc_0[1] = 500.0;
    run(10);
    EXPECT_NEAR(car.Road.FrW.ex[0], 1.0, 1e-9);
    EXPECT_GT(car.Fr1.v_0[0] - v0[0], 0.009);   /* about 1 m/s^2 for 10 ms */
    EXPECT_NEAR(car.Fr1.v_0[1], v0[1], 1e-9);
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(car.Fr1.t_0[i], t1[i]);
}

TEST_F(CarCalc, LimitsLogEveryPhase7Cycle)
{
    build();
    LogCatcher log;
    const int nErr = Log_nError;
    Car.StandbyMode = 1;   /* holds the angle where it is */
    car.Fr1.r_zyx[0] = 81 * 0.017453292;
    run(2);
    EXPECT_EQ(Log_nError - nErr, 2);
    const std::string roll = "Roll angle too high (81.00 deg)";
    const size_t first = log.text().find(roll);
    ASSERT_NE(first, std::string::npos) << log.text();
    EXPECT_NE(log.text().find(roll, first + 1), std::string::npos);

    /* outside phase 7 nothing is tested */
    Car.SimPhase = SP_PrepWhlRoad;
    const int n2 = Log_nError;
    run(1);
    EXPECT_EQ(Log_nError, n2);
}

TEST_F(CarCalc, WheelSpeedLimit)
{
    struct Case {
        double rotv;
        const char* msg;
    } const cases[] = {
        {1000.0 / 0.31, nullptr},                              /* exactly 1000 m/s passes */
        {1000.1 / 0.31, "Wheelspeed too high of tire 0: +3600.360"},
        {-1000.1 / 0.31, "Wheelspeed too high of tire 0: -3600.360"},
    };
    build();
    for (const Case& c : cases) {
        LogCatcher log;
        const int nErr = Log_nError;
        car.Fr1.r_zyx[0] = 0.0;
        Vehicle.Wheel[0]->rotv = c.rotv;
        car.TireObj[0].IF.rBelt_eff = 0.31;
        run(1);
        EXPECT_NEAR(Car.Wheel[0].v, c.rotv * 0.31, 1e-9);
        if (c.msg) {
            EXPECT_TRUE(log.has(c.msg)) << log.text();
            EXPECT_EQ(Log_nError - nErr, 1);
        } else {
            EXPECT_EQ(Log_nError, nErr) << log.text();
        }
    }
}

TEST(CarTwinMask, TheRearAxlesFlagsGiveTheirWheels)
{
    const int saved[2] = {car.TwinTiresOn[0], car.TwinTiresOn[1]};
    for (int rear : {0, 1, -3})
        for (int rear2 : {0, 1, 7}) {
            car.TwinTiresOn[0] = rear;
            car.TwinTiresOn[1] = rear2;
            const unsigned twins = Car_TwinMask();
            for (int i = 0; i < CAR_NWHEELS; i++) {
                const bool want = ((i == 2 || i == 3) && rear != 0) || ((i == 4 || i == 5) && rear2 != 0);
                EXPECT_EQ((twins >> i & 1u) != 0, want) << rear << " " << rear2 << " wheel " << i;
            }
        }
    car.TwinTiresOn[0] = saved[0];
    car.TwinTiresOn[1] = saved[1];
}

TEST_F(CarCalc, NonFiniteStateIsReportedOncePerRun)
{
    build();
    LogCatcher log;
    SimCore.Time = 1.25;
    const int nErr = Log_nError;
    run(1);
    EXPECT_EQ(Log_nError, nErr);
    car.Fr1.v_0[1] = std::numeric_limits<double>::quiet_NaN();
    run(3);
    EXPECT_EQ(Log_nError - nErr, 1) << log.text();
    EXPECT_TRUE(log.has("Vehicle state not finite at t=1.251 s")) << log.text();

    /* a corner coordinate counts as well, in the next run */
    teardown();
    build();
    car.Corner[2]->q[1] = std::numeric_limits<double>::infinity();
    const int n2 = Log_nError;
    run(1);
    EXPECT_EQ(Log_nError - n2, 1);

    /* so do the flexible frame's joint angle and rate, which a rigid car never reads */
    for (int rate = 0; rate < 2; rate++) {
        teardown();
        build();
        double* joint = rate ? &car.FlexJoint.qp[1] : &car.FlexJoint.q[0];
        *joint = std::numeric_limits<double>::quiet_NaN();
        const int n3 = Log_nError;
        run(1);
        EXPECT_EQ(Log_nError, n3) << "rigid, " << rate;
        VehicleModelId = 1;
        run(1);
        VehicleModelId = 0;
        EXPECT_EQ(Log_nError - n3, 1) << "flexible, " << rate;
    }

    /* values near the largest double are finite: the test of all values at once must not
     * overflow on them */
    teardown();
    build();
    const double big = 0.9 * std::numeric_limits<double>::max();
    car.FlexJoint.q[0] = car.FlexJoint.q[1] = big;
    car.FlexJoint.qp[0] = big;
    car.FlexJoint.qp[1] = -big;
    const int n4 = Log_nError;
    VehicleModelId = 1;
    run(1);
    VehicleModelId = 0;
    EXPECT_EQ(Log_nError, n4) << log.text();
}

/* A jack lifts its target at most JackTzvMax dt per cycle, finds the ground once per lift and
 * pushes only once the lift reaches the jack point. */
TEST_F(CarCalc, JackLiftsFromTheGroundItFoundOnce)
{
    build();
    run(200);   /* settle */
    tCarJack& J = car.Jack[0];
    Car.Jack.tz[0] = 0.05;
    run(1);
    EXPECT_EQ(J.Valid, 1);
    EXPECT_NEAR(J.tz, 1e-4, 1e-15);
    EXPECT_NEAR(J.Ground[0], 1.6, 1e-3);
    EXPECT_NEAR(J.Ground[1], 0.7, 1e-3);
    EXPECT_NEAR(J.Ground[2], 0.0, 1e-12);
    /* a moved ground point proves it is not evaluated again during this lift */
    J.Ground[2] = -0.001;
    const double pz = J.Sensor.Pos_0[2];
    const int toContact = static_cast<int>((pz + 0.001) / 1e-4);
    run(toContact - 5);
    EXPECT_EQ(J.Ground[2], -0.001);
    EXPECT_EQ(J.Frc[2], 0.0);
    EXPECT_NEAR(J.tz, (toContact - 4) * 1e-4, 1e-12);
    run(30);
    EXPECT_GT(J.Frc[2], 0.0);
    for (int j = 1; j < 4; j++)
        EXPECT_EQ(car.Jack[j].Frc[2], 0.0);

    /* back down: once target and lift are 0 the jack forgets its ground point */
    Car.Jack.tz[0] = 0.0;
    run(1000);
    EXPECT_EQ(J.tz, 0.0);
    EXPECT_EQ(J.Valid, 0);
    Car.Jack.tz[0] = 0.01;
    run(1);
    EXPECT_NEAR(J.Ground[2], 0.0, 1e-12);
}

TEST_F(CarCalc, DebugLineInTheFirstSimulateCycle)
{
    build();
    SimCore.LogVerbose = 1;
    SimCore.PrintInterval = 2000;
    LogCatcher log;
    run(1);
    EXPECT_TRUE(log.has("t=0.000  v=")) << log.text();
    EXPECT_TRUE(log.has("rpm G0 g0.000 b0.000 c0.000")) << log.text();
    const std::string once = log.text();
    run(5);
    EXPECT_EQ(log.text(), once);
}

TEST_F(CarCalc, EndPhasesRampDownAndReset)
{
    build(true, 0.02);
    car.Fr1.v_0[0] = 2.0;
    car.Fr1.rv_zyx[2] = 0.3;
    car.Corner[0]->q[1] = 0.5;
    GetIdle_ReadParams(nullptr, &car.Idle);
    run(1);
    SimCore.State = SCState_EndIdleGet;
    run(1);
    EXPECT_EQ(Car.SimPhase, static_cast<uint32_t>(SP_EndIdleGet));
    EXPECT_LT(car.Fr1.v_1[0], 2.0);
    EXPECT_GT(car.Fr1.v_1[0], 0.0);
    EXPECT_EQ(car.Corner[0]->q[1], 0.0);
    run(20000);
    EXPECT_NEAR(car.Fr1.v_1[0], 0.0, 1e-9);

    SimCore.State = SCState_EndIdleSet;
    car.Fr1.v_0[0] = 1.0;
    car.Fr1.a_0[2] = 3.0;
    run(1);
    EXPECT_EQ(Car.SimPhase, static_cast<uint32_t>(SP_EndIdleSet));
    for (const double* v : {car.Fr1.v_0, car.Fr1.a_0, car.Fr1.omega_0, car.Fr1.rv_zyx,
                            car.Fr1.ra_zyx})
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(v[i], 0.0);
    EXPECT_EQ(car.Fr1.g_1[2], -G);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(car.Corner[i]->q[1], 0.0);
        EXPECT_EQ(car.Corner[i]->tire.Frc_W[2], 0.0);
        EXPECT_EQ(car.TireObj[i].IF.Rim_rotv, 0.0);
    }

    /* Idle: outputs only, nothing moves */
    SimCore.State = SCState_Idle;
    const double z = car.Fr1.t_0[2];
    run(3);
    EXPECT_EQ(Car.SimPhase, static_cast<uint32_t>(SP_Idle));
    EXPECT_EQ(car.Fr1.t_0[2], z);
}

/* A body on stiff damped mounts whose forces the test writes each cycle through the user hook,
 * as a data set's mounts would: the car with it comes to rest with the whole weight on the
 * tires. */
struct MountedCase {
    int slot;
    double mass;
    void (*dyn)(void);
};
MountedCase Mounted;

void mountForces(tCarUserStateA*)
{
    tMount& m = car.Mount[Mounted.slot];
    const double k = 2e5, d = 2000, kr = 2e4, dr = 200;
    const double F[MOUNT_NGENFRC] = {-k * m.t[0] - d * m.v[0], -k * m.t[1] - d * m.v[1],
                                     Mounted.mass * G - k * m.t[2] - d * m.v[2],
                                     -kr * m.rx - dr * m.rvx, -kr * m.ry - dr * m.rvy};
    for (int i = 0; i < MOUNT_NGENFRC; i++)
        m.GenFrcEl[i].El.Frc = F[i];
}

TEST_F(CarCalc, MountedBodiesRestOnTheirMounts)
{
    const MountedCase cases[] = {{MOUNT_ENG, 150.0, Vhcl_CarEng_MV_Dyn_Calc},
                                 {MOUNT_CAB, 300.0, Vhcl_CarCab_MV_Dyn_Calc}};
    for (const MountedCase& c : cases) {
        extraCornerLoad = c.mass * G / 4;
        build();
        Mounted = c;
        const double joint[3] = {1.0, 0.0, 0.9};   /* above the body's centre of mass */
        tMount& m = car.Mount[c.slot];
        MountTest_Activate(&m, joint);
        const double I[3] = {10, 20, 20}, com[3] = {0, 0, 0};
        MountTest_SetBody(&m.RelBody, c.mass, I, com);
        for (tMountGenFrcEl& e : m.GenFrcEl)
            e.El.Kind = MountFrcEl_DVA;   /* the hook's force stands in Simulate */
        car.MountFirstActive = c.slot;
        Car_SelectEquations();
        EXPECT_EQ(Vhcl_MV_Dyn_Calc, c.dyn);
        car.UserFuncA = mountForces;
        run(3000);
        EXPECT_LT(std::fabs(car.Fr1.v_0[2]), 1e-4) << c.slot;
        EXPECT_LT(std::fabs(m.v[2]), 1e-4);
        const double weight = (1160 + c.mass) * G;
        EXPECT_NEAR(sumFz(), weight, weight * 5e-3) << c.slot;
        teardown();
    }
}

/* The user hooks see the body's state and change it. */
TEST_F(CarCalc, UserHooksChangeTheBodyState)
{
    build(true, 1.0);
    car.UserFuncA = [](tCarUserStateA* s) { s->v_0[0] = 7.0; };
    car.UserFuncB = [](tCarUserStateB* s) { s->a_0[2] = 0.0; };
    run(1);
    EXPECT_NEAR(car.Fr1.v_0[0], 7.0, 1e-6);
    EXPECT_EQ(car.Fr1.v_0[2], 0.0);
    EXPECT_NEAR(car.Fr1.t_0[0], 7.0 * Dt, 1e-9);
}

/* The virtual loads in the body axes equal R^T x_0 + x_1 to the bit, whether they are unset or
 * hold a zero of the other sign, a value or a NaN, and for a turned and a non-finite frame. */
TEST_F(CarCalc, VirtualLoadsInBodyAxesAreThePlainSum)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double angle[3];       /* roll, pitch, yaw */
        int vec, comp;         /* input set: 0 Frc_1, 1 Frc_0, 2 Trq_1, 3 Trq_0; B for vec + 4 */
        double value;
    };
    /* pitched up and yawed back, the body's x axis has no positive component in Fr0: its
     * products with +0 are all -0 */
    const Case cases[] = {
        {"unset, upright", {0, 0, 0}, -1, 0, 0.0},
        {"unset, turned", {0.9, 0.7, -2.2}, -1, 0, 0.0},
        {"-0 in Frc_1", {0.9, 0.7, -2.2}, 0, 0, -0.0},
        {"-0 in Frc_0", {0.9, 0.7, -2.2}, 1, 2, -0.0},
        {"-0 in B Trq_1", {0.9, 0.7, -2.2}, 6, 0, -0.0},
        {"value in B Trq_0", {0.3, 0.1, 1.0}, 7, 1, 250.0},
        {"NaN in Frc_1", {0.3, 0.1, 1.0}, 0, 2, nan},
        {"unset, NaN angle", {nan, 0, 0}, -1, 0, 0.0},
    };
    auto sets = [] {
        return std::array<double*, 8>{Car.Virtual.Frc_1,  Car.Virtual.Frc_0,  Car.Virtual.Trq_1,
                                      Car.Virtual.Trq_0,  Car.VirtualB.Frc_1, Car.VirtualB.Frc_0,
                                      Car.VirtualB.Trq_1, Car.VirtualB.Trq_0};
    };
    int negZeros = 0;
    for (const Case& c : cases) {
        build();
        LogCatcher log;   /* turned over, the car leaves the road */
        for (double* v : sets())
            v[0] = v[1] = v[2] = 0.0;
        if (c.vec >= 0)
            sets()[c.vec][c.comp] = c.value;
        for (int k = 0; k < 3; k++)
            car.Fr1.r_zyx[k] = c.angle[k];
        run(1);
        const double* const out[4] = {car.VirtualFrc_1, car.VirtualTrq_1, car.VirtualBFrc_1,
                                      car.VirtualBTrq_1};
        for (int k = 0; k < 4; k++) {
            const double* R = k < 2 ? car.Fr1.Tr2Fr0 : car.Fr1B.Tr2Fr0;
            const double* x1 = sets()[2 * k];
            const double* x0 = sets()[2 * k + 1];
            for (int i = 0; i < 3; i++) {
                const double a = R[i] * x0[0] + R[3 + i] * x0[1] + R[6 + i] * x0[2];
                const double want = a + x1[i];
                negZeros += a == 0.0 && std::signbit(a);
                EXPECT_EQ(std::memcmp(&out[k][i], &want, sizeof want), 0)
                    << c.what << ": sum " << k << "[" << i << "] " << out[k][i] << " for " << want;
            }
        }
        teardown();
    }
    EXPECT_GT(negZeros, 0);   /* the sign of zero was put to the test */
}

} // namespace

/* The car's sums of bodies with their loads are formed again only when one of their terms or
 * one of the sums themselves differs in any bit from the last call: each change must reach the
 * sums, and the sums must equal those formed from scratch to the bit. */
namespace car_mass_sums_test {

void body(tMassBody* b, double m, double x, double y, double z, double ixx)
{
    MassBody_Clear(b);
    b->mass = m;
    b->weight = -9.806 * m;
    b->pos[0] = x;
    b->pos[1] = y;
    b->pos[2] = z;
    b->I[0][0] = ixx;
    b->I[1][1] = 2.0 * ixx;
    b->I[2][2] = 2.5 * ixx;
}

/* The sums as Car_CalcMassSums forms them, from the records as they are now. */
struct Sums {
    tMassBody a, b, con, frozen;
};

Sums fromScratch()
{
    Sums s;
    MassBody_Copy(&s.a, &car.PartA.Mass);
    MassBody_Add(&s.a, &car.PartA.VhclLoads);
    MassBody_Add(&s.a, &car.MountLoads[MOUNT_CAB].VhclLoads);
    MassBody_Copy(&s.b, &car.PartB.Mass);
    MassBody_Add(&s.b, &car.PartB.VhclLoads);
    MassBody_Add(&s.b, &car.MountLoads[MOUNT_PLF].VhclLoads);
    MassBody_Copy(&s.con, &s.a);
    MassBody_Add(&s.con, &s.b);
    MassBody_Copy(&s.frozen, &car.PartA.Mass);
    MassBody_Add(&s.frozen, &car.PartB.Mass);
    return s;
}

bool same(const tMassBody& x, const tMassBody& y)
{
    return std::memcmp(&x, &y, sizeof x) == 0;
}

class CarMassSums : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(&car, 0, sizeof car);
        Vehicle.nWheels = 0;   /* the bodies alone: no carriers */
        body(&car.PartA.Mass, 900.0, 1.1, 0.0, 0.5, 300.0);
        body(&car.PartA.VhclLoads, 80.0, 0.4, 0.3, 0.6, 2.0);
        body(&car.MountLoads[MOUNT_CAB].VhclLoads, 20.0, 0.9, -0.2, 1.1, 0.5);
        body(&car.PartB.Mass, 500.0, -1.3, 0.0, 0.55, 200.0);
        body(&car.PartB.VhclLoads, 60.0, -1.9, 0.1, 0.7, 1.5);
        body(&car.MountLoads[MOUNT_PLF].VhclLoads, 10.0, -2.2, 0.0, 0.9, 0.2);
    }
    void TearDown() override
    {
        std::memset(&car, 0, sizeof car);
        Vehicle.nWheels = 0;
    }
    void expectFromScratch(const char* what)
    {
        const Sums s = fromScratch();
        EXPECT_TRUE(same(car.PartA.ConBdy1, s.a)) << what;
        EXPECT_TRUE(same(car.PartB.ConBdy1, s.b)) << what;
        EXPECT_TRUE(same(car.ConBdy1, s.con)) << what;
        EXPECT_TRUE(same(car.ConBdy1Frozen, s.frozen)) << what;
        EXPECT_TRUE(same(car.GenBdy1, s.con)) << what;
    }
};

/* The cycle's sums are formed again after a writer marked a term changed, whichever field it
 * wrote; a sum written from outside is undone by the kept sums. */
TEST_F(CarMassSums, MarkedTermsAreSummedAgainByTheCycle)
{
    Car_CalcMassSums(0);
    expectFromScratch("first");
    struct Term {
        const char* name;
        double* field;
    } const terms[] = {
        {"A mass", &car.PartA.Mass.mass},
        {"A inertia", &car.PartA.Mass.I[2][2]},
        {"A loads' position", &car.PartA.VhclLoads.pos[0]},
        {"cab loads' mass", &car.MountLoads[MOUNT_CAB].VhclLoads.mass},
        {"B position", &car.PartB.Mass.pos[2]},
        {"B loads' inertia", &car.PartB.VhclLoads.I[0][0]},
        {"platform loads' position", &car.MountLoads[MOUNT_PLF].VhclLoads.pos[1]},
        {"A loads' product xy", &car.PartA.VhclLoads.I[0][1]},
        {"B product yz", &car.PartB.Mass.I[1][2]},
        {"A loads' weight", &car.PartA.VhclLoads.weight},
    };
    auto cycleSums = [this](const char* what) {
        Car_UpdateMassProps();
        Car_FormGenInertias();
        expectFromScratch(what);
    };
    for (const Term& t : terms) {
        const double was = *t.field;
        *t.field = was * 1.25 + 0.5;
        Car_MassTermsChanged();
        cycleSums(t.name);
        *t.field = was;
        Car_MassTermsChanged();
        cycleSums(t.name);
    }
    /* sums written from outside are the kept ones again after the cycle */
    for (double* sum : {&car.PartA.ConBdy1.mass, &car.PartB.ConBdy1.pos[0], &car.ConBdy1.I[1][1],
                        &car.ConBdy1Frozen.mass}) {
        *sum += 1.0;
        cycleSums("a sum written from outside");
    }
}

/* The cycle's sums form the generalized bodies' masses and centres only; their inertias come
 * when asked for, and the records then equal the full sums' to the bit. */
TEST_F(CarMassSums, CycleLeavesTheGeneralizedInertiasUntilAsked)
{
    tSuspCorner* corners[4] = {&car.AxleF.Main, &car.AxleF.Opp, &car.AxleR.Main, &car.AxleR.Opp};
    const double x[4] = {1.4, 1.4, -1.2, -1.2}, y[4] = {0.75, -0.75, 0.74, -0.74};
    for (int i = 0; i < 4; i++) {
        tSuspCorner* c = corners[i];
        car.Corner[i] = c;
        body(&c->carrier, 30.0 + i, 0.0, 0.0, 0.0, 0.8 + 0.1 * i);
        c->carrierPos[0] = x[i];
        c->carrierPos[1] = y[i];
        c->carrierPos[2] = 0.3;
        c->tot[SUSP_TX] = 0.001 * i;
        c->tot[SUSP_TY] = -0.002;
        c->tot[SUSP_TZ] = 0.01 * (i + 1);
    }
    Vehicle.nWheels = 4;
    Car_CalcMassSums(1);
    const tMassBody full[3] = {car.PartA.GenBdy1, car.PartB.GenBdy1, car.GenBdy1};
    tMassBody* gen[3] = {&car.PartA.GenBdy1, &car.PartB.GenBdy1, &car.GenBdy1};
    for (tMassBody* g : gen)
        for (auto& row : g->I)
            for (double& v : row)
                v = std::numeric_limits<double>::quiet_NaN();

    Car_UpdateMassProps();
    for (int k = 0; k < 3; k++) {
        EXPECT_EQ(std::memcmp(&gen[k]->mass, &full[k].mass, sizeof full[k].mass), 0) << k;
        EXPECT_EQ(std::memcmp(&gen[k]->weight, &full[k].weight, sizeof full[k].weight), 0) << k;
        EXPECT_EQ(std::memcmp(gen[k]->pos, full[k].pos, sizeof full[k].pos), 0) << k;
        EXPECT_TRUE(std::isnan(gen[k]->I[0][0])) << k;
    }
    Car_FormGenInertias();
    for (int k = 0; k < 3; k++)
        EXPECT_TRUE(same(*gen[k], full[k])) << k;
    /* asked again without a cycle in between: left as formed */
    car.GenBdy1.I[1][1] = 1.0;
    Car_FormGenInertias();
    EXPECT_EQ(car.GenBdy1.I[1][1], 1.0);
}

/* B's centre-of-mass sensor is left in the simulation phase of a rigid car only while no report
 * reads it: the cycle's tire report (log level above 2) and a flexible frame still take it. The
 * sensor has no frame here, so its move to the centre of mass is what tells it was formed. */
TEST_F(CarMassSums, RigidCarsBSensorOnlyWhereRead)
{
    const uint32_t phase = Car.SimPhase;
    const int verbose = SimCore.LogVerbose, model = VehicleModelId;
    const struct {
        uint32_t phase;
        int verbose, model;
        bool formed;
    } cases[] = {
        {SP_Sim, 0, 0, false}, {SP_Sim, 3, 0, true}, {SP_Sim, 0, 1, true},
        {SP_PrepModel, 0, 0, true}, {SP_End, 0, 0, true},
    };
    for (const auto& c : cases) {
        car.PartB.Con.Sensor.pos[0] = 0.0;
        Car.SimPhase = c.phase;
        SimCore.LogVerbose = c.verbose;
        VehicleModelId = c.model;
        Car_UpdateMassProps();
        EXPECT_EQ(car.PartB.Con.Sensor.pos[0], c.formed ? car.PartB.ConBdy1.pos[0] : 0.0)
            << c.phase << " " << c.verbose << " " << c.model;
    }
    Car.SimPhase = phase;
    SimCore.LogVerbose = verbose;
    VehicleModelId = model;
}

/* The generalized body's sensor is formed in the simulation phase only while a reader takes one
 * of its quantities or the car's copies of it ("Car.Gen."), every other phase forms it; the
 * balance is off here. The sensor has no frame, so its move to the centre of mass tells. */
TEST_F(CarMassSums, GeneralizedBodySensorOnlyWhileRead)
{
    const uint32_t phase = Car.SimPhase;
    const int32_t power = PowerCalcOn;
    PowerCalcOn = 0;
    ASSERT_EQ(DDict_Init(), 0);
    /* every name the gate may ask, declared: an unknown one counts as read */
    static double store[30];
    const char* const names[30] = {
        "Car.Gen.tx",        "Car.Gen.ty",        "Car.Gen.tz",        "Car.Gen.vx_1",
        "Car.Gen.vy_1",      "Car.Gen.vz_1",      "Car.Gen.ax",        "Car.Gen.ay",
        "Car.Gen.az",        "Car.Gen.ax_1",      "Car.Gen.ay_1",      "Car.Gen.az_1",
        "car.GenBdy1.t_0.x", "car.GenBdy1.t_0.y", "car.GenBdy1.t_0.z", "car.GenBdy1.t_1.x",
        "car.GenBdy1.t_1.y", "car.GenBdy1.t_1.z", "car.GenBdy1.v_0.x", "car.GenBdy1.v_0.y",
        "car.GenBdy1.v_0.z", "car.GenBdy1.v_1.x", "car.GenBdy1.v_1.y", "car.GenBdy1.v_1.z",
        "car.GenBdy1.a_0.x", "car.GenBdy1.a_0.y", "car.GenBdy1.a_0.z", "car.GenBdy1.a_1.x",
        "car.GenBdy1.a_1.y", "car.GenBdy1.a_1.z"};
    for (int k = 0; k < 30; k++)
        DDefDouble(nullptr, names[k], "", &store[k], 0);
    const auto formed = [](uint32_t p) {
        car.GenBdy1Sensor.pos[0] = 0.0;
        Car.SimPhase = p;
        Car_UpdateMassProps();
        return car.GenBdy1Sensor.pos[0] == car.GenBdy1.pos[0];
    };
    Car_MassTermsChanged();   /* the sums of this fixture's bodies, not those kept before */
    EXPECT_TRUE(formed(SP_PrepModel));
    ASSERT_NE(car.GenBdy1.pos[0], 0.0);
    /* without the sensor's reader the cycle leaves the generalized bodies whole to the ask,
     * which forms them as the full sums do */
    Car_CalcMassSums(1);
    const tMassBody full = car.GenBdy1;
    car.GenBdy1.pos[0] = car.GenBdy1.mass = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(formed(SP_Sim));
    EXPECT_TRUE(std::isnan(car.GenBdy1.mass));
    Car_FormGenInertias();
    EXPECT_TRUE(same(car.GenBdy1, full));
    EXPECT_FALSE(formed(SP_Sim));
    EXPECT_TRUE(formed(SP_End));
    EXPECT_FALSE(formed(SP_Sim));
    ASSERT_NE(DDictFind("Car.Gen.vy_1"), nullptr);   /* a reader from now on */
    EXPECT_TRUE(formed(SP_Sim));
    DDict_Cleanup();
    Car.SimPhase = phase;
    PowerCalcOn = power;
}

/* The hitch sensor is formed in the simulation phase only while a trailer, the cycle print
 * (log level above 2) or a reader of the hitch's quantities takes it; every other phase forms it.
 * The sensor sits at Fr1's origin, so its point there tells it was formed. */
TEST_F(CarMassSums, HitchSensorOnlyWhileRead)
{
    const uint32_t phase = Car.SimPhase;
    const int verbose = SimCore.LogVerbose, trailers = Vehicle_nTrailer;
    ASSERT_EQ(DDict_Init(), 0);
    /* every name the gate may ask, declared: an unknown one counts as read */
    static double store[9];
    const char* const names[9] = {"Car.Hitch.tx", "Car.Hitch.ty", "Car.Hitch.tz",
                                  "Car.Hitch.vx", "Car.Hitch.vy", "Car.Hitch.vz",
                                  "Vhcl.Hitch.x", "Vhcl.Hitch.y", "Vhcl.Hitch.z"};
    for (int k = 0; k < 9; k++)
        DDefDouble(nullptr, names[k], "", &store[k], 0);
    car.Fr1.t_0[0] = 2.5;
    car.Fr1.CycleNo = static_cast<int32_t>(SimCore.CycleNo);
    car.HitchMount.Frame = &car.Fr1;
    BodySensor_SetCalcFlags(&car.HitchMount, BODYSENSOR_CALC_FR0);
    const auto formed = [](uint32_t p, int verb, int nTrailer) {
        car.HitchMount.Pos_0[0] = 0.0;
        Car.SimPhase = p;
        SimCore.LogVerbose = verb;
        Vehicle_nTrailer = nTrailer;
        Car_UpdateMassProps();
        return car.HitchMount.Pos_0[0] == 2.5;
    };
    EXPECT_TRUE(formed(SP_PrepModel, 0, 0));
    EXPECT_FALSE(formed(SP_Sim, 0, 0));
    EXPECT_TRUE(formed(SP_Sim, 0, 1));
    EXPECT_TRUE(formed(SP_Sim, 3, 0));
    EXPECT_TRUE(formed(SP_End, 0, 0));
    EXPECT_FALSE(formed(SP_Sim, 0, 0));
    ASSERT_NE(DDictFind("Vhcl.Hitch.y"), nullptr);   /* a reader from now on */
    EXPECT_TRUE(formed(SP_Sim, 0, 0));
    DDict_Cleanup();
    car.HitchMount.Frame = nullptr;
    Car.SimPhase = phase;
    SimCore.LogVerbose = verbose;
    Vehicle_nTrailer = trailers;
}

} // namespace car_mass_sums_test
