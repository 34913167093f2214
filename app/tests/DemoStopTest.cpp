// The demo's stop at a distance as a whole run of the program: DemoStop drives DemoCar at 50 km/h
// for 5 s, then orders a stop 40 m on; the driver brings the car to rest there and holds it.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

class DemoStop : public kstest::DemoProjectTest {
protected:
    DemoStop() : DemoProjectTest("ks_demostop_") {}
};

TEST_F(DemoStop, CarRestsFortyMetresAfterTheOrder)
{
    const kstest::Erg e = kstest::runToErg(root, proj, out, "DemoStop", 20, {"-noyux"});
    ASSERT_GT(e.n, 1000u);
    const std::string log = kstest::firstLog(proj);
    EXPECT_NE(log.find("SIM_END\t"), std::string::npos) << log;
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    size_t begin = 0;
    while (begin < e.n && e["DM.ManNo"][begin] < 1)
        begin++;
    ASSERT_LT(begin, e.n);
    EXPECT_NEAR(e["Car.vx"][begin], 50 / 3.6, 0.5);
    size_t rest = begin;
    while (rest < e.n && std::fabs(e["Car.vx"][rest]) > 0.01)
        rest++;
    ASSERT_LT(rest, e.n) << "never at rest";
    const double d = e["Car.Distance"][rest] - e["Car.Distance"][begin];
    EXPECT_NEAR(d, 40, 1) << "at " << e["Time"][rest];
    /* the remaining distance where the braking phase ends */
    EXPECT_GE(e["DM.StopDist"][rest], -0.9);
    EXPECT_LE(e["DM.StopDist"][rest], 0.2);
    /* stays at rest to the end */
    for (size_t i = rest; i < e.n; i++)
        ASSERT_LT(std::fabs(e["Car.Distance"][i] - e["Car.Distance"][rest]), 0.05) << e["Time"][i];
}

} // namespace
