// The driven distance the program reports: the SimEnd file's "Dist" (and the distance field of the
// front end's messages, from the same source: comm/tests/FrontEndTest.cpp) is the car's, not 0.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

namespace fs = std::filesystem;

namespace {

class DriveDistance : public kstest::DemoProjectTest {
protected:
    DriveDistance() : DemoProjectTest("ks_dist_") {}
};

/* DemoDrive to its end: the SimEnd file's Dist is the car's distance at the last sample. */
TEST_F(DriveDistance, SimEndFileGivesTheDrivenDistance)
{
    append("DemoDrive", "DStore.Format = erg\nDStore.Quantities:\n\tTime Car.Distance\n");
    fs::remove(root / "END");
    const kstest::Erg e = kstest::runToErg(root, proj, out, "+DemoDrive", -1, {"-noyux"});
    ASSERT_GT(e.n, 100u);
    const double driven = e["Car.Distance"][e.n - 1];
    EXPECT_GT(driven, 400) << "DemoDrive drives some 480 m";
    const std::string end = kstest::readFile(root / "END");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(end, m, std::regex(R"((^|\n)Dist = (\S+))"))) << end;
    EXPECT_NEAR(std::strtod(m[2].str().c_str(), nullptr), driven, 0.01 * driven) << end;
    std::printf("DemoDrive: Dist %s, Car.Distance %.2f m at %.2f s\n", m[2].str().c_str(), driven, e["Time"][e.n - 1]);
}

}  // namespace
