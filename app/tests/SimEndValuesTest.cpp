// The values of the SimEnd file ("+<test run>" writes "END" with every quantity) are those at the
// run's end: the last stored sample's, for every quantity the run stores, whether the run ends at
// -tstop, by a manoeuvre's time limit or by its end condition; not those after the idle phase
// moved the car or a module's Delete reset its quantities.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

using kstest::readFile;

/* "Quant.<name> = <value>" lines of a SimEnd file. */
std::map<std::string, double> endValues(const fs::path& file)
{
    std::map<std::string, double> v;
    std::istringstream in(readFile(file));
    const std::regex line(R"(^Quant\.(\S+) = (\S+)$)");
    std::smatch m;
    for (std::string l; std::getline(in, l);)
        if (std::regex_match(l, m, line))
            v[m[1]] = std::strtod(m[2].str().c_str(), nullptr);
    return v;
}

class SimEndValues : public kstest::DemoProjectTest {
protected:
    SimEndValues() : DemoProjectTest("ks_simend_") {}

    /* Runs "+<run>" storing every quantity; each stored quantity's last sample against END. */
    void check(const std::string& run, double tstop, const std::string& keys)
    {
        SCOPED_TRACE(run);
        append(run, keys + "DStore.Format = erg\nDStore.Quantities:\n\t*\n");
        fs::remove(root / "END");
        const kstest::Erg e = kstest::runToErg(root, proj, out, "+" + run, tstop);
        ASSERT_GT(e.n, 10u);
        const auto end = endValues(root / "END");
        ASSERT_GT(end.size(), 1000u);
        /* the run's end is its last stored cycle */
        ASSERT_EQ(end.at("Time"), e["Time"][e.n - 1]);
        int compared = 0;
        for (const auto& [name, v] : e.ch) {
            /* the loop's pass counter and the wall clock go on after the last sample */
            if (name == "SC.CycleNo" || name == "Time.WC")
                continue;
            auto it = end.find(name);
            ASSERT_NE(it, end.end()) << name;
            const double last = v[e.n - 1];
            if (std::isnan(last) && std::isnan(it->second))
                continue;
            EXPECT_EQ(it->second, last) << name;
            compared++;
        }
        EXPECT_GT(compared, 1000);
        Checked = end;
    }
    std::map<std::string, double> Checked;
};

/* DemoCrash with a skin 2.24 m wide, which hits the pylon gate: the pylon detection's jut-out
 * was reset to 0 by its Delete before it reached the file. Every tenth cycle stored, the run
 * ending on a stored one. */
TEST_F(SimEndValues, AtTStopTheLastSampleAfterTheDeletes)
{
    std::ofstream(proj / "Data/Vehicle/DemoCarSensors", std::ios::app)
        << "Vehicle.OuterSkin = -0.65 1.12 0.2 3.6 -1.12 1.45\n";
    check("DemoCrash", 3, "DStore.Rate = 100\n");
    EXPECT_NEAR(Checked["PylonDetect.MaxJutOut"], 0.12, 0.02);
    EXPECT_EQ(Checked["Time"], 3);
}

/* SteadyTurn ended by its manoeuvre's time limit, BrakeStop (from 10 km/h) by its end
 * condition: the car still moving and turning, or just stopped, before the idle phase. */
TEST_F(SimEndValues, AtTheManoeuvresEnd)
{
    check("SteadyTurn", -1, "DrivMan.0.TimeLimit = 0.6\n");
    EXPECT_NEAR(Checked["Time"], 0.6, 1e-9);
    EXPECT_GT(Checked["Car.vx"], 19);
    EXPECT_GT(std::fabs(Checked["Car.YawRate"]), 0.03);
    check("BrakeStop", -1, "DrivMan.Init.Velocity = 10\nDrivMan.0.TimeLimit = 0.1\n");
    EXPECT_LT(Checked["Car.vx"], 0.01);
    EXPECT_LT(Checked["Time"], 3);
}

}  // namespace
