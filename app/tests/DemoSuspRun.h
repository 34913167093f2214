/* The frame of the demo tests of the suspension kinds: a run on the test's own copy of the demo
 * project that writes its end file END, the clean end the kinds' runs must reach, standing and
 * braking as they are checked, and the braking figure they are compared by. */
#ifndef KS_APP_TESTS_DEMOSUSPRUN_H
#define KS_APP_TESTS_DEMOSUSPRUN_H

#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace kstest {

/* DemoCar's mass (kg) and gravity. */
constexpr double DemoCarMass = 1300.0, DemoCarG = 9.806;

/* The mean deceleration (m/s^2) while braking at full pressure, from 2 s to the last record
 * above 3 m/s. */
inline double brakingDecel(const Erg& e)
{
    const size_t a = e.at(2.0);
    size_t b = a;
    while (b < e.n && e["Car.vx"][b] > 3)
        b++;
    double s = 0;
    for (size_t i = a; i < b; i++)
        s += e["Car.ax"][i];
    return b > a ? -s / (double)(b - a) : NAN;
}

class DemoSuspRun : public DemoProjectTest {
protected:
    explicit DemoSuspRun(const char* prefix) : DemoProjectTest(prefix) {}
    /* With "+" the program writes its end file END; no viewer. */
    Erg run(const std::string& tr, double tstop, const std::vector<std::string>& extra = {})
    {
        std::vector<std::string> args = {"-noyux"};
        args.insert(args.end(), extra.begin(), extra.end());
        return runToErg(root, proj, out, "+" + tr, tstop, args);
    }
    std::string log() { return firstLog(proj); }
    std::string end() { return readFile(root / "END"); }
    /* The last run ended at the end of the simulation, without errors, instability or a call to
     * adapt the data. */
    void expectCleanEnd()
    {
        const std::string l = log(), e = end();
        EXPECT_NE(e.find("EndState = SIM_END"), std::string::npos) << e;
        EXPECT_NE(e.find("nErrors = 0"), std::string::npos) << e;
        EXPECT_EQ(l.find("ERROR"), std::string::npos) << l;
        EXPECT_EQ(l.find("Model instability"), std::string::npos);
        EXPECT_EQ(l.find("Please adapt"), std::string::npos);
    }
    /* A 10 s run that ended cleanly with the car standing on its wheels: their loads carry
     * DemoCar's mass and the body rests. */
    void expectStands(const Erg& e)
    {
        ASSERT_GT(e.n, 9000u);
        expectCleanEnd();
        const size_t last = e.n - 1;
        const double fz = e["Car.FzFL"][last] + e["Car.FzFR"][last] + e["Car.FzRL"][last] + e["Car.FzRR"][last];
        EXPECT_NEAR(fz / (DemoCarG * DemoCarMass), 1.0, 0.005);
        EXPECT_LT(std::fabs(e["Car.Fr1.vz"][last]), 1e-3);
    }
    /* A braking run that ended cleanly, braked like ref (their mean decelerations within the
     * relative tol) and stands. */
    void expectBrakesLike(const Erg& e, const Erg& ref, double tol)
    {
        ASSERT_GT(e.n, 5000u);
        expectCleanEnd();
        EXPECT_NEAR(brakingDecel(e) / brakingDecel(ref), 1.0, tol);
        EXPECT_LT(std::fabs(e["Car.vx"][e.n - 1]), 0.01);
    }
};

} // namespace kstest

#endif
