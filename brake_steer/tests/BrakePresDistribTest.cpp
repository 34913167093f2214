// The pressure-distribution system: static maps, response delay, build-up time and its
// correction, the lag against the scipy oracle (oracle_presdistrib.py), park-brake defaults,
// an unsupported pressure source, odd wheel counts and missing required keys.
#include "brake_steer/tests/BrakeTestUtil.h"

#include "numerics/LinMap.h"
#include "params/InfoAccess.h"

#include <cmath>
#include <memory>

namespace {

// Drives the pressure-distribution system directly through its New, Calc and Delete functions,
// without a brake around it. create() fills cfg with the static maps, step() feeds S.Pedal, and
// the tests read pressures and torques back from S.
struct PresDistrib : BrakeFixture {
    tHydBrakeCfgIF cfg{};
    tHydBrakeSystemIF S{};
    void* inst = nullptr;

    void* create(tKeys keys, int nWheels = 4)
    {
        vhcl = infoWith(keys);
        // Both interface records start from zero for each system, so maps and outputs of an
        // earlier one can't satisfy an expectation.
        cfg = tHydBrakeCfgIF{};
        cfg.BrakeKind = BrakeKind_Hyd;
        cfg.nWheels = nWheels;
        S = tHydBrakeSystemIF{};
        inst = HydBrakeSystem_PresDistrib_New(vhcl, &cfg, "Brake.System.Kind");
        return inst;
    }
    void TearDown() override
    {
        // Runs before the base tear-down destroys the data set. inst is null when the last
        // create() was refused, so Delete has to accept null.
        HydBrakeSystem_PresDistrib_Delete(inst);
        BrakeFixture::TearDown();
    }
    void step(double pedal, double dt)
    {
        S.Pedal = pedal;
        HydBrakeSystem_PresDistrib_Calc(inst, &S, dt);
    }
};

TEST_F(PresDistrib, StaticMapsAndParkDefaults)
{
    LogCatcher log;
    ASSERT_NE(create({{"Brake.System.PedalAct2pMC", "100"}, {"Brake.System.pWB2Trq", "10 10 10 10"}}), nullptr);
    for (int i = 0; i < 4; i++) {
        ASSERT_NE(cfg.Trq_stat[i], nullptr);
        // Full pedal gives 100 bar and each wheel has a gain of 10 Nm/bar, so 1000 Nm; half pedal
        // gives 50 bar and 500 Nm.
        EXPECT_NEAR(LinMap_Eval(cfg.Trq_stat[i], 1.0), 1000, 0.01);
        EXPECT_NEAR(LinMap_Eval(cfg.Trq_stat[i], 0.5), 500, 0.01);
    }
    // Slots beyond nWheels stay null, so users of Trq_stat must stop at the wheel count.
    EXPECT_EQ(cfg.Trq_stat[4], nullptr);
    EXPECT_NEAR(LinMap_Eval(cfg.Ped2pMC, 1.0), 100, 0.01);
    EXPECT_EQ(cfg.MapsOwned, 0);
    EXPECT_TRUE(log.has("HydBrakeSystem 'PresDistrib': missing key 'Brake.System.Park.Torque_max'; using default "
                        "values for park brake."));
    /* The state after New is at rest: pedal 0 gives nothing. */
    S.Park = 1;
    // One step with the pedal released and the park brake fully on. The park torque follows at
    // once and comes from the default values, which brake only the third and fourth wheel.
    step(0, 0.001);
    EXPECT_NEAR(S.pWB[0], 0, 1e-9);
    const double park[4] = {0, 0, 1000, 1000};
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(S.Trq_PB[i], park[i]);
}

TEST_F(PresDistrib, ResponseDelayAndZeroBuildUp)
{
    ASSERT_NE(create({{"Brake.System.PedalAct2pMC", "100"}, {"Brake.System.pWB2Trq", "10 10 10 10"}}), nullptr);
    // The master-cylinder pressure follows the pedal in the same step, while the wheel pressure is
    // held back by the default response time of 5 ms, which is five steps of 1 ms.
    for (int k = 0; k < 5; k++) {
        step(1, 0.001);
        EXPECT_EQ(S.pWB[0], 0) << k;
        EXPECT_EQ(S.pMC, 100);
    }
    for (int k = 0; k < 5; k++)
        step(1, 0.001);
    EXPECT_GT(S.pWB[0], 0);
    // create() only overwrites inst, so the first system has to be deleted before the second is
    // made.
    HydBrakeSystem_PresDistrib_Delete(inst);

    ASSERT_NE(create({{"Brake.System.PedalAct2pMC", "100"}, {"Brake.System.pWB2Trq", "10 10 10 10"},
                      {"Brake.System.tBuildUp", "0"}}),
              nullptr);
    // No response time is given here, yet the first step already delivers 0.4 * 100 = 40 bar and
    // 400 Nm. A build-up time of 0 therefore bypasses the default delay as well as the lag.
    step(0.4, 0.001);
    EXPECT_EQ(S.pWB[3], 40);
    EXPECT_EQ(S.Trq_WB[3], 400);
}

/* Its static characteristics take the lag through every pedal position: the first cycle starts
 * from a lag at rest, however slowly it builds up. */
TEST_F(PresDistrib, TheFirstCycleStartsWithoutPressureForEveryBuildUpTime)
{
    for (const char* t : {"0.08", "0.25", "0.5", "1"}) {
        ASSERT_NE(create({{"Brake.System.PedalAct2pMC", "100"}, {"Brake.System.pWB2Trq", "10 10 10 10"},
                          {"Brake.System.tBuildUp", t}}),
                  nullptr)
            << t;
        // The comparison with 0 is exact: even a small remainder from taking the maps would fail,
        // and slow build-up times would leave the largest one.
        step(0, 0.001);
        for (int i = 0; i < 4; i++) {
            EXPECT_EQ(S.pWB[i], 0) << t;
            EXPECT_EQ(S.Trq_WB[i], 0) << t;
        }
        // inst is cleared after the delete; otherwise TearDown would delete the last system of the
        // loop again.
        HydBrakeSystem_PresDistrib_Delete(inst);
        inst = nullptr;
    }
}

TEST_F(PresDistrib, LagFollowsTheOracle)
{
    auto rows = fixtureRows("presdistrib_lag.txt");
    ASSERT_GT(rows.size(), 20u);
    ASSERT_NE(create({{"Brake.System.PedalAct2pMC", "100"}, {"Brake.System.pWB2Trq", "10 10 10 10"}}), nullptr);
    // Steps far shorter than the usual 1 ms keep the integration error small against the
    // tolerance. tResp repeats the system's default, since the oracle's time starts only after the
    // delay.
    const double dt = 1e-5, tResp = 0.005;
    double t = 0;   /* since the pedal step */
    size_t r = 0;
    double worst = 0;
    // The second condition bounds the loop at 1 s of simulated time, in case the rows are never
    // reached.
    for (int k = 0; r < rows.size() && k < 100000; k++) {
        step(1, dt);
        const double tLag = t - tResp;   /* the lag's own time */
        const double tRow = std::stod(rows[r][0]);
        // Takes the step nearest to the row's time, within half a step. A row at 0.01 s is
        // compared when t is 0.015 s, at about k = 1500.
        if (tLag >= tRow - dt / 2) {
            worst = std::max(worst, std::fabs(S.pWB[0] - std::stod(rows[r][1])));
            r++;
        }
        t += dt;
    }
    // Without this, rows that were never reached would go unnoticed, because worst covers only the
    // compared ones.
    EXPECT_EQ(r, rows.size());
    EXPECT_LT(worst, 0.005 * 100) << "largest deviation " << worst << " bar";
}

TEST_F(PresDistrib, ParameterCases)
{
    {
        LogCatcher log;
        // A negative build-up time is corrected with a message, not refused: New still returns a
        // system.
        ASSERT_NE(create({{"Brake.System.PedalAct2pMC", "100"}, {"Brake.System.pWB2Trq", "10 10 10 10"},
                          {"Brake.System.tBuildUp", "-0.02"}}),
                  nullptr);
        EXPECT_TRUE(log.has("HydBrakeSystem 'PresDistrib': build-up time can only be zero or greater than 80ms. "
                            "Time is corrected to 80ms"));
        HydBrakeSystem_PresDistrib_Delete(inst);
    }
    {
        LogCatcher log;
        // An unknown pressure source is reported but accepted. The system then runs with no
        // master-cylinder pressure, while the pedal force is still calculated, 300 N at full
        // pedal.
        ASSERT_NE(create({{"Brake.System.pMC_based_on", "Pressure"}, {"Brake.System.pWB2Trq", "10 10 10 10"}}),
                  nullptr);
        EXPECT_TRUE(log.has("Unsupported argument for 'Brake.System.pMC_based_on'"));
        step(1, 0.001);
        EXPECT_EQ(S.pMC, 0);
        EXPECT_EQ(S.PedFrc, 300);
        HydBrakeSystem_PresDistrib_Delete(inst);
    }
    /* From the pedal force: 150 N at full pedal, 0.5 bar/N. */
    ASSERT_NE(create({{"Brake.System.pMC_based_on", "PedalForce"}, {"Brake.System.Pedal2PedalFrc", "150"},
                      {"Brake.System.PedalForce2pMC", "0.5"}, {"Brake.System.pWB2Trq", "10 10 10 10"}}),
              nullptr);
    // The two gains are chained: 1.0 * 150 N * 0.5 bar/N = 75 bar.
    EXPECT_NEAR(LinMap_Eval(cfg.Ped2pMC, 1.0), 75, 0.01);
    HydBrakeSystem_PresDistrib_Delete(inst);
    /* Missing required keys fail New. */
    inst = nullptr;
    EXPECT_EQ(create({{"Brake.System.PedalAct2pMC", "100"}}), nullptr);
    // A refused New leaves the data set with the fixture, so it is released here before create()
    // replaces the pointer.
    InfoDestroy(vhcl);
    EXPECT_EQ(create({{"Brake.System.pMC_based_on", "PedalForce"}, {"Brake.System.pWB2Trq", "10 10 10 10"}}),
              nullptr);
    InfoDestroy(vhcl);
    EXPECT_EQ(create({{"Brake.System.PedalAct2pMC", "1"}, {"Brake.System.pWB2Trq", "10 10 10 10"},
                      {"Brake.System.Park.Torque_max", "1 1 1 1 1"}}),
              nullptr);
    /* One gain per wheel: fewer would leave wheels without brake torque. */
    InfoDestroy(vhcl);
    {
        LogCatcher log;
        EXPECT_EQ(create({{"Brake.System.PedalAct2pMC", "100"}, {"Brake.System.pWB2Trq", "14"}}), nullptr);
        EXPECT_TRUE(log.has("HydBrakeSystem 'PresDistrib': key 'Brake.System.pWB2Trq' needs 4 values, one per "
                            "wheel, got 1"));
    }
    /* Not a hydraulic brake. */
    cfg.BrakeKind = BrakeKind_Air;
    // Reuses the data set and cfg of the refused case above; only the brake kind is changed.
    EXPECT_EQ(HydBrakeSystem_PresDistrib_New(vhcl, &cfg, "Brake.System.Kind"), nullptr);
}

TEST_F(PresDistrib, OddWheelCountLeavesOnePressureAtZero)
{
    ASSERT_NE(create({{"Brake.System.PedalAct2pMC", "100"}, {"Brake.System.pWB2Trq", "1 1 1 1 1 1 1"},
                      {"Brake.System.tBuildUp", "0"}, {"Brake.System.tResp", "0"}},
                     7),
              nullptr);
    // With response and build-up time 0 a single step shows the final pressures.
    step(1, 0.001);
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(S.pWB[i], 100) << i;
    // All seven gains are 1, so the missing torque of the seventh wheel comes from its pressure
    // and not from its gain.
    EXPECT_EQ(S.pWB[6], 0);
    EXPECT_EQ(S.Trq_WB[6], 0);
}

} // namespace
