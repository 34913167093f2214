// The demo car's power balance, as the program runs the demo's BrakeStop test run and a copy of
// it without the pedal: the power terms of all parts of the car sum to zero (energy is neither
// made nor lost unbooked) while the car and its wheels slow down. Invariants only, no figures of
// the demo car's data.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using kstest::Erg;
using kstest::readFile;

class DemoPowerBalance : public ::testing::Test {
protected:
    fs::path root, proj, out;

    void SetUp() override
    {
        kstest::copyDemo("ks_powerbalance_", root, proj, out);
        kstest::brakeRunsPastTheStop(proj);
    }
    void TearDown() override
    {
        std::error_code ec;
        if (!HasFailure())
            fs::remove_all(root, ec);
    }

    /* BrakeStop under another name, storing the balance's sums too; without the pedal when pedal
     * is false. */
    void copyBrakeStop(const std::string& name, bool pedal)
    {
        std::string tr = readFile(proj / "Data/TestRun/BrakeStop");
        tr = std::regex_replace(tr, std::regex("\nDStore.Quantities:\n"),
                                "\nDStore.Quantities:\n\tPwrD.Total PwrD.Brake.Total PwrS.PT PwrL.Total\n");
        if (!pedal)
            tr = std::regex_replace(tr, std::regex("\nDrivMan.1.Brake = [^\n]*\n"), "\nDrivMan.1.Brake = 0 0 0\n");
        std::ofstream(proj / "Data/TestRun" / name, std::ios::binary) << tr;
    }
};

/* Braking to a stop: from the sample where the pedal has reached its level to the end (the stop
 * and standing still included), the sum stays within 1 % of the brake power at its peak. The
 * wheels' spin slows down with the car, so the powertrain's stored power is negative then. */
TEST_F(DemoPowerBalance, ClosesWhileBrakingToAStop)
{
    copyBrakeStop("BrakeStopPower", true);
    const Erg e = kstest::runToErg(root, proj, out, "BrakeStopPower", 10);
    ASSERT_GT(e.n, 9000u);
    const auto& pedal = e["VC.Brake"];
    const auto& total = e["PwrD.Total"];
    const auto& brake = e["PwrD.Brake.Total"];
    ASSERT_FALSE(pedal.empty() || total.empty() || brake.empty());

    const double level = *std::max_element(pedal.begin(), pedal.end());
    ASSERT_GT(level, 0.0);
    const size_t from = std::find_if(pedal.begin(), pedal.end(), [level](double p) { return p >= level; }) - pedal.begin();
    const size_t peak = std::max_element(brake.begin(), brake.end()) - brake.begin();
    ASSERT_GT(peak, from);
    EXPECT_LT(e["PwrS.PT"][peak], 0.0);
    EXPECT_LT(std::fabs(e["Car.vx"][e.n - 1]), 0.01) << "the car does not stop";

    const double bound = 0.01 * brake[peak];
    for (size_t i = from; i < e.n; i++)
        ASSERT_LT(std::fabs(total[i]), bound) << "at " << e["Time"][i] << " s, brake power " << brake[i] << " W";
}

/* Rolling without the pedal, once the body has settled on its springs (before, the wheel carriers
 * bounce against the body, which the chassis' lumped inertia term does not follow): the sum stays
 * within 1 % of the power the car loses, mostly to the tires' rolling resistance. */
TEST_F(DemoPowerBalance, ClosesWhileCoasting)
{
    copyBrakeStop("BrakeStopCoast", false);
    const Erg e = kstest::runToErg(root, proj, out, "BrakeStopCoast", 8);
    ASSERT_GT(e.n, 7000u);
    const auto& total = e["PwrD.Total"];
    const auto& loss = e["PwrL.Total"];
    ASSERT_FALSE(total.empty() || loss.empty());
    for (size_t i = 0; i < e.n; i++)
        ASSERT_EQ(e["VC.Brake"][i], 0.0) << e["Time"][i];

    int checked = 0;
    for (size_t i = e.at(3.0); i < e.n; i++) {
        ASSERT_GT(loss[i], 0.0) << e["Time"][i];
        ASSERT_LT(std::fabs(total[i]), 0.01 * loss[i]) << "at " << e["Time"][i] << " s, loss " << loss[i] << " W";
        ASSERT_LT(e["PwrS.PT"][i], 0.0) << "the wheels' spin slows down, at " << e["Time"][i];
        checked++;
    }
    EXPECT_GT(checked, 4000);
}

} // namespace
