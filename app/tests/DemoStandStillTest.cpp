// A car braked to rest stands: after the demo's stops the tyres' spring-back is a bounded motion
// that settles, not a creep on standing wheels. DemoStop and DemoDriver stop and hold the car on
// the foot and parking brakes; BrakeStop, run past its own end condition, holds it on the pedal.
#include "app/tests/ErgFile.h"
#include "app/tests/ProgramTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

class DemoStandStill : public ::testing::Test {
protected:
    void SetUp() override { kstest::copyDemo("ks_demostand_", root, proj, out); }
    void TearDown() override
    {
        std::error_code ec;
        if (!HasFailure())
            fs::remove_all(root, ec);
    }
    fs::path root, proj, out;
};

/* From the first sample at rest (speed at or below 0) the body's spring-back stays within a
 * few millimetres; from one second on it moves less than 2 mm (the tyres' stand-still spring
 * relaxes against its damper within about 0.4 s, so what is left of a 15 mm release after a
 * second is about 1 mm) and its speed ends below 1e-4 m/s. */
TEST_F(DemoStandStill, BrakedCarSettlesWithoutCreeping)
{
    const std::string q = "DStore.Quantities=Car.vx Car.Fr1.tx Car.Fr1.ty";
    struct Case {
        const char* run;
        double tstop;
        std::vector<std::string> kv;
    };
    const Case cases[] = {
        {"DemoStop", 20, {}},
        {"DemoDriver", 20, {}},
        {"BrakeStop", 16, {"-kv", "DrivMan.1.EndCondition="}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.run);
        std::vector<std::string> args = {"-noyux", "-kv", q};
        args.insert(args.end(), c.kv.begin(), c.kv.end());
        const kstest::Erg e = kstest::runToErg(root, proj, out, c.run, c.tstop, args);
        ASSERT_GT(e.n, 1000u);
        const auto &t = e["Time"], &v = e["Car.vx"], &x = e["Car.Fr1.tx"], &y = e["Car.Fr1.ty"];
        size_t rest = 0;   /* the first sample at rest after driving */
        bool moved = false;
        for (; rest < e.n && !(moved && v[rest] <= 0); ++rest)
            moved = moved || v[rest] > 1;
        ASSERT_LT(rest, e.n) << "never at rest";
        const size_t one = e.at(t[rest] + 1);
        ASSERT_LT(one, e.n);
        ASSERT_GT(t[e.n - 1] - t[rest], 4) << "a short stand";
        double back = 0, after = 0;
        for (size_t i = rest; i < e.n; ++i) {
            back = std::max(back, std::hypot(x[i] - x[rest], y[i] - y[rest]));
            if (i >= one)
                after = std::max(after, std::hypot(x[i] - x[one], y[i] - y[one]));
        }
        EXPECT_LT(back, 0.03) << "spring-back from rest at " << t[rest];
        EXPECT_LT(after, 0.002) << "moves after " << t[one];
        EXPECT_LT(std::fabs(v[e.n - 1]), 1e-4);
    }
}

} // namespace
