// A power-split hybrid on the demo car (the data set powertrain/tests/data/PowerSplitCar: a
// generator of 0.005 kgm2 on the sun, the demo engine of 0.15 kgm2 on the carrier) through the
// full-throttle run of the electric demo car for 30 s. The carrier's inertia coupled through the
// previous cycle made such a set diverge within 0.1 s; coupled in the sub-step the run goes
// through: the set's speeds keep their kinematic relation and the power balance closes.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

class DemoPowerSplit : public kstest::DemoProjectTest {
protected:
    DemoPowerSplit() : DemoProjectTest("ks_powersplit_") {}
};

TEST_F(DemoPowerSplit, SmallGeneratorInertiaRunsWithItsKinematicsAndPowerBalance)
{
    fs::copy_file(KS_POWERTRAIN_DATA "/PowerSplitCar", proj / "Data/Vehicle/PowerSplitCar");
    std::string tr = kstest::readFile(proj / "Data/TestRun/FullThrottleBEV");
    tr = std::regex_replace(tr, std::regex("\nVehicle = [^\n]*\n"), "\nVehicle = PowerSplitCar\n");
    tr = std::regex_replace(tr, std::regex("\nDStore.Quantities:\n"),
                            "\nDStore.Quantities:\n\tPT.Engine.rotv PT.MotorISG.rotv PT.Motor.rotv PwrD.Total "
                            "PwrD.PT.Engine\n");
    std::ofstream(proj / "Data/TestRun/PowerSplitRun", std::ios::binary) << tr;
    const kstest::Erg e = kstest::runToErg(root, proj, out, "PowerSplitRun", 30, {"-noyux"});
    const std::string log = kstest::firstLog(proj);
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    ASSERT_GT(e.n, 1000u);
    EXPECT_NEAR(e["Time"][e.n - 1], 30.0, 0.01);
    EXPECT_GT(e["Car.vx"][e.n - 1], 30.0) << "the car drives";

    /* w_c = (c w_r + w_s) / (1 + c) to 0.1 rad/s, beside what the speeds change within the one
     * cycle between the samples the engine, the generator and the motor take their speeds in */
    const double c = 2.6;
    const auto& we = e["PT.Engine.rotv"];
    const auto& ws = e["PT.MotorISG.rotv"];
    const auto& wr = e["PT.Motor.rotv"];
    double worst = 0, worstAt = 0;
    for (size_t i = 1; i < e.n; i++) {
        const double skew = (std::fabs(ws[i] - ws[i - 1]) + c * std::fabs(wr[i] - wr[i - 1])) / (1 + c);
        const double off = std::fabs(we[i] - (c * wr[i] + ws[i]) / (1 + c)) - skew;
        if (off > worst) {
            worst = off;
            worstAt = e["Time"][i];
        }
        ASSERT_LT(std::fabs(we[i]), 800.0) << "engine speed at " << e["Time"][i];
    }
    EXPECT_LT(worst, 0.1) << "at " << worstAt;

    /* the power balance: its sum small against the engine's power, over the run and, after the
     * engine's start, in every sample */
    const auto& sum = e["PwrD.Total"];
    const auto& eng = e["PwrD.PT.Engine"];
    double sumE = 0, engE = 0, peak = 0;
    for (size_t i = 0; i < e.n; i++) {
        sumE += sum[i];
        engE += eng[i];
        peak = std::max(peak, std::fabs(eng[i]));
    }
    ASSERT_GT(peak, 50e3);
    EXPECT_LT(std::fabs(sumE), 0.005 * std::fabs(engE));
    for (size_t i = 0; i < e.n; i++) {
        if (e["Time"][i] > 6.0) {
            ASSERT_LT(std::fabs(sum[i]), 0.01 * peak) << "at " << e["Time"][i];
        }
    }
}

} // namespace
