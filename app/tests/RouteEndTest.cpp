// A run whose car passes the end of its route before -tstop ends there and says so in its log:
// the demo's runs whose last manoeuvre has no limit on a route that is no closed lap.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

namespace {

class RouteEnd : public kstest::DemoProjectTest {
protected:
    RouteEnd() : DemoProjectTest("ks_routeend_") {}
};

/* The ends examples/demo/README.md quotes: the run's last stored time and the log's line. */
TEST_F(RouteEnd, RunsEndingWithTheirRouteSayWhy)
{
    struct Case {
        const char* run;
        double t, dist;
    };
    for (const Case c : {Case{"DemoSteer", 47.55, 656.2}, Case{"DemoFollow", 38.3, 656.2}, Case{"DemoStart", 52.5, 656.2},
                         Case{"FullThrottle", 35.7, 996.4}, Case{"FullThrottleBEV", 34.3, 996.4}}) {
        SCOPED_TRACE(c.run);
        append(c.run, "DStore.Format = erg\nDStore.Quantities:\n\tTime Car.Distance\n");
        const kstest::Erg e = kstest::runToErg(root, proj, out, c.run, 80, {"-noyux"});
        ASSERT_GT(e.n, 100u);
        EXPECT_NEAR(e["Time"][e.n - 1], c.t, 0.05) << "before -tstop 80";
        const std::string log = kstest::firstLog(proj);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(log, m,
                                      std::regex(R"(DrivMan: the manoeuvres end at T=(\S+) s \(distance (\S+) m\): )"
                                                 R"(the vehicle passed the end of its route)")))
            << log;
        EXPECT_NEAR(std::strtod(m[1].str().c_str(), nullptr), c.t, 0.05);
        EXPECT_NEAR(std::strtod(m[2].str().c_str(), nullptr), c.dist, 0.5);
        if (std::string(c.run) == "DemoSteer") {
            EXPECT_NE(log.find("DrivMan: the manoeuvres end at T=47.550 s (distance 656.2 m)"), std::string::npos);
        }
    }
}

/* A run that -tstop ends logs no such line. */
TEST_F(RouteEnd, ARunEndedByTstopLogsNone)
{
    append("DemoSteer", "DStore.Format = erg\n");
    kstest::runToErg(root, proj, out, "DemoSteer", 5, {"-noyux"});
    EXPECT_EQ(kstest::firstLog(proj).find("DrivMan: the manoeuvres end"), std::string::npos);
}

}  // namespace
