// The car's start at a test-run start, on the car built in code (1000 kg body with its centre of
// mass midway between the axles, four 40 kg corners, 200 kN/m tires of 0.31 m, springs preloaded
// to carry the body at zero travel) on a straight route along x. Expected figures come from those
// data: each wheel carries a quarter of body and corners, the tire deflects by load / stiffness.
#include "vehicle/tests/carBuild.h"
#include "vehicle/tests/vehicleTestUtil.h"

#include "records/DrivManRecord.h"
#include "vehicle/startcond/VhclStartCond.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <vector>

namespace {

using namespace cartest;

/* Counts the car's model evaluations and can end the start from within, as a stop request
 * would. */
struct Probe {
    static int calls;
    static int stopAfter;   /* evaluation in phase 3 after which the core's state changes; 0 never */
    static double noise;    /* m/s^2, added to the body's vertical acceleration in phase 2 with
                             * alternating sign: a system the solver cannot settle exactly */
    static void hook(tCarUserStateB* s)
    {
        calls++;
        if (stopAfter > 0 && Car.SimPhase == SP_PrepModel && --stopAfter == 0)
            SimCore.State = SCState_End;
        if (noise != 0.0 && Car.SimPhase == SP_PrepModelKO)
            s->a_0[2] += calls % 2 ? noise : -noise;
    }
};
int Probe::calls = 0;
int Probe::stopAfter = 0;
double Probe::noise = 0.0;

class StartCond : public ::testing::Test {
protected:
    CarBuild cb;
    void SetUp() override
    {
        ASSERT_EQ(cb.make(), 0);
        DrivMan.Init = tDrivManInit{};
        DrivMan.Init.Velocity = 10.0;
        Env.StartPos.s = 100;
        SimCore.State = SCState_StartSim;
        SimCore.TestRunInf = SimCore.VehicleInf = nullptr;
        AppStartInfo.DiagOutput = 0;
        Probe::calls = Probe::stopAfter = 0;
        Probe::noise = 0.0;
        car.UserFuncB = Probe::hook;
        Log_Reset();
    }
    void TearDown() override
    {
        DrivMan.Init = tDrivManInit{};
        AppStartInfo.DiagOutput = 0;
        Log_Reset();
    }
    /* The settings of the test run: keys into the car's parameter object, then read. */
    int read(const std::vector<std::pair<const char*, const char*>>& keys = {})
    {
        for (const auto& [k, v] : keys)
            cb.set(k, v);
        return VhclStartCond_Read(cb.inf);
    }
    static double wheelLoad() { return bodyLoadPerCorner() + CornerMass * G; }
    /* Fr1 height at rest on a flat road with the springs at zero travel */
    static double restHeight(double extraPerCorner = 0.0)
    {
        return TireRadius - (wheelLoad() + extraPerCorner) / TireStiffness - WheelZ;
    }
};

/* A start with no settings: at rest on its wheels at the route's start point, heading along it,
 * body and wheels at the manoeuvre's speed, and it stays at rest vertically as it runs. */
TEST_F(StartCond, DefaultStartsAtRestOnTheRoute)
{
    ASSERT_EQ(read(), 0);
    EXPECT_EQ(car.vhclStartCond.Kind, VSC_Default);
    ASSERT_EQ(Car_StartCond(), 0) << LogCatcher::text();
    EXPECT_EQ(Car.SimPhase, (uint32_t)SP_Sim);
    EXPECT_EQ(Log_nError, 0);

    /* the route follows the right lane, whose centre lies at y -1.75 */
    EXPECT_NEAR(car.Fr1.t_0[0], 100, 1e-6);
    EXPECT_NEAR(car.Fr1.t_0[1], -1.75, 1e-6);
    EXPECT_NEAR(car.Fr1.t_0[2], restHeight(), 2e-4);
    EXPECT_NEAR(car.Fr1.r_zyx[2], 0, 1e-9);
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(car.Corner[i]->q[0], 0.0, 2e-4) << i;
        EXPECT_NEAR(Car.Wheel[i].Fz, wheelLoad(), 0.005 * wheelLoad()) << i;
    }
    EXPECT_NEAR(cb.sumFz(), 4 * wheelLoad(), 1e-3 * 4 * wheelLoad());
    EXPECT_NEAR(car.Fr1.v_0[0], 10, 1e-9);
    EXPECT_EQ(Car.Fr1.t[0], car.Fr1.t_0[0]);
    EXPECT_EQ(Vehicle.StartPos[0], car.Fr1.t_0[0]);
    /* the wheels roll without slip: their rim speed times the rolling radius is the speed */
    for (int i = 0; i < 4; i++) {
        EXPECT_GT(Vehicle.WhlRotvStart[i], 10 / TireRadius * 0.97) << i;
        EXPECT_LT(Vehicle.WhlRotvStart[i], 10 / TireRadius * 1.05) << i;
        EXPECT_EQ(Vehicle.Wheel[i]->rotv, Vehicle.WhlRotvStart[i]) << i;
    }

    SimCore.State = SCState_Simulate;
    double vzMax = 0;
    for (int k = 0; k < 1000; k++) {
        cb.run(1);
        vzMax = std::max(vzMax, std::fabs(Car.Fr1.v[2]));
    }
    EXPECT_EQ(cb.lastRv, 0);
    EXPECT_LT(vzMax, 1e-3);
    EXPECT_NEAR(Car.Fr1.v[0], 10, 0.05);
}

/* The dummy tire's contact and load with a longitudinal force law: 50 kN per unit of slip, 20 N
 * already at zero slip, and a rolling-resistance torque of 1 % of the load on 0.31 m. */
int rollingTireCalc(void*, void* ifp, double)
{
    tTireIF* IF = static_cast<tTireIF*>(ifp);
    if (IF->TireCalcMode == TireCalcPrepModel || IF->TireCalcMode == TireCalcPrepOrientation)
        return 0;
    const double vx = IF->P_v0_W[0];
    IF->Slp = (IF->vBelt - vx) / std::max(std::fabs(vx), 1.0);
    IF->Frc_W[0] = 50000 * IF->Slp + 20;
    IF->Trq_W[1] = (IF->vBelt >= 0 ? -1 : 1) * 0.01 * IF->Frc_W[2] * 0.31;
    IF->rBelt_eff = IF->rLoaded;
    return 0;
}

/* A rolling car starts with each wheel in spin balance: its tire's force at the ground carries
 * the rolling-resistance torque, Fx = -My / r, rather than the wheel rolling without slip and
 * spinning down after the start. The body starts pitched by that braking: front wheels loaded
 * more than rear ones, the sum still the weight. */
TEST_F(StartCond, RollingWheelsStartInSpinBalance)
{
    for (int i = 0; i < 4; i++)
        Model_SetSlot(&car.TireObj[i].Descr, MODEL_SLOT_CALC, rollingTireCalc);
    ASSERT_EQ(read(), 0);
    ASSERT_EQ(Car_StartCond(), 0) << LogCatcher::text();
    for (int i = 0; i < 4; i++) {
        const tTireIF& IF = car.TireObj[i].IF;
        const double My = 0.01 * IF.Frc_W[2] * 0.31;
        EXPECT_NEAR(IF.Frc_W[0], -My / IF.rLoaded, 0.001 * My / IF.rLoaded) << i;
        EXPECT_LT(IF.Slp, -20.0 / 50000) << i;
        EXPECT_EQ(Vehicle.WhlRotvStart[i], IF.Rim_rotv) << i;
    }
    EXPECT_GT(Car.Wheel[0].Fz, Car.Wheel[2].Fz + 1.0);
    EXPECT_GT(Car.Wheel[1].Fz, Car.Wheel[3].Fz + 1.0);
    EXPECT_NEAR(cb.sumFz(), 4 * wheelLoad(), 1e-3 * 4 * wheelLoad());
}

/* A start stays where the test run puts it while its wheels stand on the route, at s 0 too; one
 * whose rear wheels would stand before the route's beginning moves forward until they stand
 * 0.5 m inside, but not on a closed route; a start point beyond the route's end fails with
 * phase 8. */
TEST_F(StartCond, StartPointOnTheRoute)
{
    LogCatcher log;
    const struct {
        double s;      /* m, the test run's start point */
        int closed;
        double x;      /* m, where the car starts */
    } cases[] = {
        {0, 0, 0},         /* rear wheel centres at x 0.1: on the road */
        {-0.5, 0, 0.4},    /* the rear wheels at -0.4: moved by 0.9 m */
        {0, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.s);
        log.text().clear();
        Env.StartPos.s = c.s;
        Env.Route.Closed = c.closed;
        ASSERT_EQ(read(), 0);
        const int rv = Car_StartCond();
        Env.Route.Closed = 0;
        ASSERT_EQ(rv, 0) << log.text();
        EXPECT_NEAR(car.Fr1.t_0[0], c.x, 1e-6);
        EXPECT_EQ(log.has("vehicle start moved"), c.x != c.s) << log.text();
    }
    Env.StartPos.s = -0.5;
    ASSERT_EQ(read(), 0);
    ASSERT_EQ(Car_StartCond(), 0);
    EXPECT_TRUE(log.has("vehicle start moved from s=-0.500 m to s=0.400 m")) << log.text();

    Env.StartPos.s = 2000;
    ASSERT_EQ(read(), 0);
    EXPECT_EQ(Car_StartCond(), -1);
    EXPECT_EQ(Car.SimPhase, (uint32_t)SP_End);
    EXPECT_TRUE(log.has("StartCondition: failed to get start position")) << log.text();
}

/* A reconfiguration of the running test run puts the car at the pose kept from its start, which
 * stays as it is. */
TEST_F(StartCond, ReconfigurationStartsAtTheKeptPose)
{
    LogCatcher log;
    SimCore.LogVerbose = 4;
    ASSERT_EQ(read(), 0);
    ASSERT_EQ(Car_StartCond(), 0);
    EXPECT_TRUE(log.has("Vehicle Positioning:")) << log.text();
    const double kept[3] = {Vehicle.StartPos[0], Vehicle.StartPos[1], Vehicle.StartPos[2]};
    EXPECT_NEAR(kept[0], 100, 1e-6);

    log.text().clear();
    Vehicle.StartPos[0] = 250;
    Vehicle.StartRot[1] = 0.5;   /* yaw */
    SimCore.Reco.Active = 1;
    ASSERT_EQ(read(), 0);
    const int rv = Car_StartCond();
    SimCore.Reco.Active = 0;
    SimCore.LogVerbose = 0;
    ASSERT_EQ(rv, 0) << log.text();
    EXPECT_FALSE(log.has("Vehicle Positioning:"));
    EXPECT_NEAR(car.Fr1.t_0[0], 250, 1e-6);
    EXPECT_NEAR(car.Fr1.t_0[1], kept[1], 1e-6);
    EXPECT_NEAR(car.Fr1.r_zyx[2], 0.5, 1e-9);
    EXPECT_EQ(Vehicle.StartPos[0], 250.0);
    /* the velocity turned with the car */
    EXPECT_NEAR(car.Fr1.v_0[0], 10 * std::cos(0.5), 1e-6);
    EXPECT_NEAR(car.Fr1.v_0[1], 10 * std::sin(0.5), 1e-6);
}

/* Kind "value" solves nothing: position, attitude, velocity and wheel speeds as given, loads on. */
TEST_F(StartCond, ValueTakesTheSettingsAsTheStartState)
{
    car.PartA.VhclLoad[0].mass = car.PartA.VhclLoads.mass = 100;
    car.PartA.VhclLoad[0].weight = car.PartA.VhclLoads.weight = -980.6;
    ASSERT_EQ(read({{"VhclStartCond.Kind", "value"},
                    {"VhclStartCond.Fr1.t_0", "5 1 0.3"},
                    {"VhclStartCond.Fr1.r_zyx", "0 1 90"},
                    {"VhclStartCond.Fr1.v_0", "0 4 0"},
                    {"VhclStartCond.WFL.rotv", "11"},
                    {"VhclStartCond.WFR.rotv", "12"},
                    {"VhclStartCond.WRL.rotv", "13"},
                    {"VhclStartCond.WRR.rotv", "14"}}),
              0);
    ASSERT_EQ(Car_StartCond(), 0) << LogCatcher::text();
    EXPECT_EQ(Car.SimPhase, (uint32_t)SP_Sim);
    EXPECT_EQ(car.Fr1.t_0[0], 5.0);
    EXPECT_EQ(car.Fr1.t_0[2], 0.3);
    EXPECT_NEAR(car.Fr1.r_zyx[1], 0.017453292, 1e-12);
    EXPECT_NEAR(car.Fr1.r_zyx[2], 1.5707963, 1e-7);
    EXPECT_EQ(car.Fr1.v_0[1], 4.0);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(Vehicle.WhlRotvStart[i], 11.0 + i) << i;
    EXPECT_EQ(car.PartA.VhclLoads.weight, -980.6);
    EXPECT_EQ(car.PartA.VhclLoad[0].mass, 100.0);
}

/* 100 kg on Fr1 go on in 19 steps of 50 N and a 20th that completes them; the car then carries
 * them: the four wheels together carry the whole weight. */
TEST_F(StartCond, LoadsRampIn50NSteps)
{
    LogCatcher log;
    AppStartInfo.DiagOutput = 1;
    tMassBody load{};
    load.mass = 100;
    load.weight = -980.6;
    load.pos[0] = 1.0;
    load.pos[2] = 0.5;
    car.PartA.VhclLoad[1] = car.PartA.VhclLoads = load;
    ASSERT_EQ(read(), 0);
    ASSERT_EQ(Car_StartCond(), 0) << log.text();

    std::vector<double> G_;
    const std::regex re("nIteration: [0-9]+ [0-9]+ SP PrepModel G= *(-?[0-9.]+)");
    const std::string t = log.text();
    for (std::sregex_iterator it(t.begin(), t.end(), re), end; it != end; ++it)
        G_.push_back(std::stod((*it)[1]));
    ASSERT_EQ(G_.size(), 20u) << t;
    for (int k = 0; k < 19; k++)
        EXPECT_NEAR(G_[k], -50.0 * (k + 1), 0.05) << k;
    EXPECT_NEAR(G_[19], -980.6, 0.05);
    EXPECT_EQ(car.PartA.VhclLoad[1].mass, 100.0);
    EXPECT_NEAR(cb.sumFz(), 4 * wheelLoad() + 980.6, 1e-3 * 4 * wheelLoad());
    EXPECT_NEAR(car.Fr1.t_0[2] - restHeight(), -980.6 / 4 * (1 / TireStiffness + 1 / SpringRate), 3e-4);
}

/* A stop request during the ramp ends the start with -2 and phase 8, the Fr1 loads complete. */
TEST_F(StartCond, StopRequestDuringTheRampEndsTheStart)
{
    car.PartA.VhclLoad[0].mass = car.PartA.VhclLoads.mass = 100;
    car.PartA.VhclLoad[0].weight = car.PartA.VhclLoads.weight = -980.6;
    ASSERT_EQ(read(), 0);
    Probe::stopAfter = 30;
    EXPECT_EQ(Car_StartCond(), -2);
    EXPECT_EQ(Car.SimPhase, (uint32_t)SP_End);
    EXPECT_EQ(car.PartA.VhclLoads.weight, -980.6);
    EXPECT_EQ(car.PartA.VhclLoad[0].weight, -980.6);
    EXPECT_EQ(Log_nError, 0);
}

/* A solve that ends at the solver's iteration limit with a small residual is taken, with a
 * warning that names the phase and the solver's result; one far from rest fails the start. */
TEST_F(StartCond, UnsettledSolveIsTakenWithAWarning)
{
    LogCatcher log;
    ASSERT_EQ(read(), 0);
    Probe::noise = 0.5;
    ASSERT_EQ(Car_StartCond(), 0) << log.text();
    EXPECT_TRUE(std::regex_search(log.text(), std::regex("WARNING.*Calculating vehicle equilibrium state: iteration "
                                                         "limit reached.*refal=-[123]\\)")))
        << log.text();
    EXPECT_EQ(Car.SimPhase, (uint32_t)SP_Sim);

    ASSERT_EQ(read(), 0);
    Probe::noise = 50;
    EXPECT_EQ(Car_StartCond(), -1);
    EXPECT_TRUE(log.has("ERROR\t\tCalculating vehicle equilibrium state (nIter=")) << log.text();
    EXPECT_EQ(Car.SimPhase, (uint32_t)SP_End);
}

/* A mounted cab without mass fails the start before anything is evaluated. */
TEST_F(StartCond, MountedBodyWithoutMassFailsFirst)
{
    LogCatcher log;
    ASSERT_EQ(read(), 0);
    car.Mount[MOUNT_CAB].Active = 1;
    car.Mount[MOUNT_CAB].RelBody = tMassBody{};
    EXPECT_EQ(Car_StartCond(), -1);
    EXPECT_TRUE(log.has("Elastically mounted body 'Cab' without mass or inertia.")) << log.text();
    EXPECT_EQ(Car.SimPhase, (uint32_t)SP_End);
    EXPECT_EQ(Probe::calls, 0);
    car.Mount[MOUNT_CAB].Active = 0;
}

/* "KinCfg" adjusts the spring preloads so that the body rests at the given position: springs
 * read 2 cm too long carry the body at zero travel again, their preload giving back the load. */
TEST_F(StartCond, KinCfgFindsThePreloadsForTheDesignPosition)
{
    const double l0 = car.Corner[0]->spring.offset;
    for (int i = 0; i < 4; i++)
        car.Corner[i]->spring.offset += 0.02;
    ASSERT_EQ(read({{"VhclStartCond.Kind", "KinCfg"}}), 0);
    ASSERT_EQ(Car_StartCond(), 0) << LogCatcher::text();
    for (int i = 0; i < 4; i++) {
        EXPECT_NEAR(car.Corner[i]->spring.offset, l0, 1e-4) << i;
        EXPECT_NEAR(car.Corner[i]->q[0], 0.0, 1e-4) << i;
    }
    EXPECT_NEAR(car.Fr1.t_0[2], restHeight(), 2e-4);
}

/* An open spring length is an unknown until the body rests at the given travel, then closed. */
TEST_F(StartCond, OpenSpringLengthIsFoundAndClosed)
{
    const double l0 = car.Corner[2]->spring.offset;
    car.Corner[2]->spring.l0Free = 1;
    car.Corner[2]->spring.offset = 0.2;
    ASSERT_EQ(read(), 0);
    ASSERT_EQ(Car_StartCond(), 0) << LogCatcher::text();
    EXPECT_NEAR(car.Corner[2]->spring.offset, l0, 1e-4);
    EXPECT_EQ(car.Corner[2]->spring.l0Free, 0);
}

/* The model check's equilibrium: the unloaded car at rest, the loads back on afterwards, an open
 * spring length left open. */
TEST_F(StartCond, ModelCheckEquilibriumOfTheUnloadedCar)
{
    car.PartA.VhclLoad[0].mass = car.PartA.VhclLoads.mass = 100;
    car.PartA.VhclLoad[0].weight = car.PartA.VhclLoads.weight = -980.6;
    car.Corner[3]->spring.l0Free = 1;
    const double l0 = car.Corner[3]->spring.offset;
    car.Corner[3]->spring.offset = 0.2;
    Car_SetSimPhase(SP_Sim);
    car.Fr1.t_0[2] += 0.05;
    ASSERT_EQ(Car_StartCondMC(), 0);
    EXPECT_EQ(Car.SimPhase, (uint32_t)SP_Sim);
    EXPECT_NEAR(car.Fr1.t_0[2], restHeight(), 2e-4);
    EXPECT_NEAR(car.Corner[3]->spring.offset, l0, 1e-4);
    EXPECT_EQ(car.Corner[3]->spring.l0Free, 1);
    EXPECT_EQ(car.PartA.VhclLoads.weight, -980.6);
    EXPECT_EQ(car.PartA.VhclLoad[0].mass, 100.0);
    EXPECT_EQ(Log_nError, 0);
}

} // namespace
